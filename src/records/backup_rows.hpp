#pragma once

// The rows a full backup carries: as the store reads them for the export, and as the import
// hands them to the store to write.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "records/catalogue.hpp"
#include "records/trust.hpp"

namespace keldravine::records {

// One value bound into a column.
using Cell = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

// One row to insert: `cells` bound in the order of `columns`.
struct RowWrite {
  std::string_view table;
  std::vector<std::string_view> columns;
  std::vector<Cell> cells;
};

// One trust's rows as the export reads them, each an object keyed as the backup keys it.
struct TrustBackupRows {
  Trust trust;
  std::array<std::vector<json::Value>, kEntityKinds.size()> entities;  // in catalogue order
  std::array<std::vector<json::Value>, kHistoryKinds.size()> history;  // in catalogue order
  std::optional<std::string> clause_config;  // none when it cannot be read
  // The links of the trust's assets to its beneficiaries, as (asset id, beneficiary id).
  std::vector<std::pair<std::string, std::string>> asset_links;
};

// One trust's personal tables, decrypted, for the unencrypted export: every column as text.
struct DecryptedTrust {
  std::string id;
  std::vector<std::pair<std::string_view, json::Value>> tables;  // table, array of row objects
};

}  // namespace keldravine::records
