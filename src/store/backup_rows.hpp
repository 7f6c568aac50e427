#pragma once

// The rows a backup carries, read and written table by table. Which tables and columns those are
// comes from the entity catalogue and the backup's own history table list; this file only holds
// the statements.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "db/sqlite.hpp"
#include "base/result.hpp"
#include "records/catalogue.hpp"
#include "base/json.hpp"

namespace keldravine::store {

using Cell = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

// One row into `table`, the cells bound in the order of `columns`.
Status insert_row(db::Connection& conn, std::string_view table, const std::vector<std::string_view>& columns,
                  const std::vector<Cell>& cells);

// Calls fn(trust id, row object) for every row of `table` whose trust is `wanted`, its `columns`
// read by kind into an object keyed by each column's key. Without `owner` the row's own trust_id names its trust and
// rows come in table order; with it (a join of the row, as x, to its trust, the trust's id last)
// rows come in rowid order and rows the join finds no trust for are not read.
Status for_each_backup_row(db::Connection& conn, std::string_view table, std::span<const records::BackupColumn> columns,
                           std::string_view owner, const std::function<bool(const std::string&)>& wanted,
                           const std::function<void(std::string, json::Value)>& fn);

// The ids of every trust; a failing step ends the list.
Result<std::vector<std::string>> read_trust_ids(db::Connection& conn);

// Every column of a trust's rows of `table`, each cell as `text` gives it; none when the table
// cannot be read at all. A failing step ends the list.
using CellText = std::function<std::string(const db::Row&, int index, std::string_view column)>;
Result<std::optional<json::Value>> read_rows_as_text(db::Connection& conn, std::string_view table,
                                                     std::string_view trust_id, const CellText& text);

}  // namespace keldravine::store
