/*
 * Sorts assets into lettered schedules and formats the lines for them and for the document
 * exhibit. schedule_title maps a type to one of five title constants, and group_assets runs
 * through the titles in kTitleOrder, collecting the assets that map to each. The line functions
 * are independent of the grouping and work on one record at a time.
 */
#include "services/schedules.hpp"

#include <fmt/format.h>

#include <array>

namespace keldravine::services::schedules {

namespace {

constexpr std::string_view kRealProperty = "SCHEDULE A - REAL PROPERTY";
constexpr std::string_view kFinancialAccounts = "SCHEDULE B - FINANCIAL ACCOUNTS";
constexpr std::string_view kPersonalProperty = "SCHEDULE C - PERSONAL PROPERTY";
constexpr std::string_view kBusinessInterests = "SCHEDULE D - BUSINESS INTERESTS";
constexpr std::string_view kOtherAssets = "SCHEDULE E - OTHER ASSETS";

// Every title that schedule_title can return must be listed here, since group_assets looks only
// for these; an asset under an unlisted title would be left out of all groups.
constexpr std::array<std::string_view, 5> kTitleOrder{kRealProperty, kFinancialAccounts, kPersonalProperty,
                                                      kBusinessInterests, kOtherAssets};

}  // namespace

std::string_view schedule_title(std::string_view asset_type) {
  if (asset_type == "real_estate") return kRealProperty;
  if (asset_type == "bank_account" || asset_type == "investment" || asset_type == "insurance") return kFinancialAccounts;
  if (asset_type == "vehicle" || asset_type == "personal_property") return kPersonalProperty;
  if (asset_type == "business_interest") return kBusinessInterests;
  return kOtherAssets;
}

std::vector<Group> group_assets(const std::vector<pdf_service::Asset>& assets) {
  std::vector<Group> groups;
  for (std::string_view title : kTitleOrder) {
    // The group points into `assets` instead of copying, so the caller's vector must outlive the
    // groups and must not reallocate meanwhile.
    Group group{title, {}};
    for (const auto& asset : assets)
      if (schedule_title(asset.type) == title) group.assets.push_back(&asset);
    if (!group.assets.empty()) groups.push_back(std::move(group));
  }
  return groups;
}

std::string value_text(std::optional<double> cents) {
  if (!cents) return {};
  return fmt::format(" - ${:.2f}", *cents / 100.0);
}

AssetLines asset_lines(const pdf_service::Asset& asset) {
  AssetLines lines{fmt::format("{} {}", asset.name, value_text(asset.value)), std::nullopt, std::nullopt};
  // An empty text counts as missing, so no label is printed with nothing after it.
  if (asset.institution && !asset.institution->empty())
    lines.institution = fmt::format("    Institution: {}", *asset.institution);
  if (asset.account_number && !asset.account_number->empty())
    lines.account = fmt::format("    Account: {}", *asset.account_number);
  return lines;
}

std::string exhibit_line(const pdf_service::Document& document) {
  return fmt::format("{} ({})", document.name, document.type);
}

}  // namespace keldravine::services::schedules
