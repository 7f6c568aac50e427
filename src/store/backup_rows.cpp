#include "store/backup_rows.hpp"

#include <cmath>

namespace keldravine::store {

namespace {

using json::Value;
using Kind = records::CellKind;
using Column = records::BackupColumn;

Result<Value> read_backup_row(const db::Row& row, std::span<const Column> columns) {
  Value object = Value::object();
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
    const auto& column = columns[static_cast<size_t>(i)];
    Value& member = object[std::string(column.json_key())];
    switch (column.kind) {
      case Kind::text: member = KEL_TRY(row.text(i)); break;
      case Kind::opt_text: {
        auto value = KEL_TRY(row.opt_text(i));
        member = value ? Value(*value) : Value(nullptr);
        break;
      }
      case Kind::integer: {
        auto value = KEL_TRY(row.opt_i32(i));
        member = value ? Value(*value) : Value(nullptr);
        break;
      }
      case Kind::real: {
        auto value = KEL_TRY(row.opt_real(i));
        member = value && std::isfinite(*value) ? Value(*value) : Value(nullptr);
        break;
      }
    }
  }
  return object;
}

}  // namespace

Status insert_row(db::Connection& conn, std::string_view table, const std::vector<std::string_view>& columns,
                  const std::vector<Cell>& cells) {
  std::string sql = "INSERT INTO " + std::string(table) + " (";
  std::string values;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i) {
      sql += ", ";
      values += ", ";
    }
    sql += columns[i];
    values += "?" + std::to_string(i + 1);
  }
  sql += ") VALUES (" + values + ")";
  auto stmt = KEL_TRY(conn.prepare(sql));
  for (size_t i = 0; i < cells.size(); ++i) {
    const int position = static_cast<int>(i + 1);
    KEL_TRY_STATUS(std::visit(
        [&](const auto& value) -> Status {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::string>) {
            return stmt.bind(position, db::Bind(std::string_view(value)));
          } else {
            return stmt.bind(position, db::Bind(value));
          }
        },
        cells[i]));
  }
  while (KEL_TRY(stmt.step())) {
  }
  return {};
}

Status for_each_backup_row(db::Connection& conn, std::string_view table, std::span<const Column> columns,
                           std::string_view owner, const std::function<bool(const std::string&)>& wanted,
                           const std::function<void(std::string, Value)>& fn) {
  std::string sql = "SELECT ";
  if (owner.empty()) {
    for (const auto& column : columns) {
      if (sql.size() > 7) sql += ", ";
      sql += column.name;
    }
    sql += " FROM " + std::string(table);
  } else {
    for (const auto& column : columns) sql += "x." + std::string(column.name) + ", ";
    sql += std::string(owner) + " ORDER BY x.rowid";
  }
  auto stmt = KEL_TRY(conn.prepare(sql));
  const int owner_column = static_cast<int>(columns.size());
  while (KEL_TRY(stmt.step())) {
    if (owner.empty()) {
      auto object = KEL_TRY(read_backup_row(stmt.row(), columns));
      std::string trust_id = object["trust_id"].get<std::string>();
      if (wanted(trust_id)) fn(std::move(trust_id), std::move(object));
    } else {
      auto trust_id = KEL_TRY(stmt.row().text(owner_column));
      if (!wanted(trust_id)) continue;
      auto object = KEL_TRY(read_backup_row(stmt.row(), columns));
      fn(std::move(trust_id), std::move(object));
    }
  }
  return {};
}

Result<std::vector<std::string>> read_trust_ids(db::Connection& conn) {
  std::vector<std::string> trust_ids;
  auto stmt = KEL_TRY(conn.prepare("SELECT id FROM trusts"));
  for (;;) {
    auto has_row = stmt.step();
    if (!has_row || !*has_row) break;
    if (auto id = stmt.row().text(0)) trust_ids.push_back(std::move(*id));
  }
  return trust_ids;
}

Result<std::optional<Value>> read_rows_as_text(db::Connection& conn, std::string_view table, std::string_view trust_id,
                                               const CellText& text) {
  auto stmt = conn.prepare("SELECT * FROM " + std::string(table) + " WHERE trust_id = ?1");
  if (!stmt) return std::optional<Value>{};
  KEL_TRY_STATUS(stmt->bind_all({trust_id}));
  auto row = stmt->row();
  std::vector<std::string> names;
  for (int i = 0; i < row.column_count(); ++i) names.push_back(row.column_name(i));
  Value rows = Value::array();
  for (;;) {
    auto has_row = stmt->step();
    if (!has_row || !*has_row) break;
    Value object = Value::object();
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
      object[names[static_cast<size_t>(i)]] = text(row, i, names[static_cast<size_t>(i)]);
    }
    rows.push_back(std::move(object));
  }
  return std::optional<Value>(std::move(rows));
}

}  // namespace keldravine::store
