#pragma once

// The asset schedules and the document exhibit that end a terms export, shared by the PDF and
// the DOCX layouts: which sections appear, how assets group under their schedule titles, and
// the text of every line. Where a line goes is the layouts' business.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/export_rows.hpp"

namespace keldravine::services {

namespace pdf_service {

using Asset = records::ExportAsset;
using Document = records::ExportDocument;

}  // namespace pdf_service

namespace schedules {

inline constexpr std::string_view kExhibitTitle = "EXHIBIT - TRUST DOCUMENTS";

// The schedule an asset type falls under, by exact comparison; anything unknown is E.
std::string_view schedule_title(std::string_view asset_type);

struct Group {
  std::string_view title;
  std::vector<const pdf_service::Asset*> assets;  // in input order
};

// The groups that receive at least one asset, in title order A to E.
std::vector<Group> group_assets(const std::vector<pdf_service::Asset>& assets);

// " - $1234.50" from cents; empty without a value.
std::string value_text(std::optional<double> cents);

struct AssetLines {
  std::string main;                        // "{name} {value_text}"
  std::optional<std::string> institution;  // "    Institution: {}"
  std::optional<std::string> account;      // "    Account: {}"
};
AssetLines asset_lines(const pdf_service::Asset& asset);

// "{name} ({type})"
std::string exhibit_line(const pdf_service::Document& document);

// Whether a section is written at all.
inline bool writes_schedules(bool include_assets, const std::vector<pdf_service::Asset>& assets) {
  return include_assets && !assets.empty();
}
inline bool writes_exhibit(bool include_documents, const std::vector<pdf_service::Document>& documents) {
  return include_documents && !documents.empty();
}

}  // namespace schedules
}  // namespace keldravine::services
