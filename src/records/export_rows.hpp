#pragma once

// What a terms export lists of a trust's assets and documents, as read for printing.

#include <optional>
#include <string>
#include <string_view>

namespace keldravine::records {

// What a personal value that cannot be shown in clear is printed as.
inline constexpr std::string_view kMaskedPersonalValue = "****";

// One asset as the terms exports print it.
struct ExportAsset {
  std::string name;
  std::string type;                          // the stored type key; chooses the schedule
  std::optional<std::string> description;    // carried, never printed
  std::optional<double> value;               // cents
  std::optional<std::string> account_number; // as stored, then as printed: in full, masked or ""
  std::optional<std::string> institution;
};

// One document as the exhibit lists it.
struct ExportDocument {
  std::string name;
  std::string type;
};

}  // namespace keldravine::records
