/*
 * Reads stored rows out as JSON and writes rows back in, along three paths. read_backup_rows scans
 * each entity, history and link table once and files the rows under their trusts, keeping cells
 * typed and as stored. read_decrypted_trusts instead queries per trust and kind and turns the
 * cells into text, decrypting the personal ones. insert_row and RowWriter share one way of
 * building the insert and binding its cells. Table and column names are joined into the SQL, since
 * parameters can stand only for values, so the names must come from the catalogue.
 */
#include "store/backup_rows.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <span>
#include <unordered_map>

#include "base/utf8.hpp"
#include "encryption/encryption.hpp"
#include "encryption/pii.hpp"
#include "store/clause_configs.hpp"
#include "store/trusts.hpp"

namespace keldravine::store {

namespace {

using json::Value;
using Kind = records::CellKind;
using Column = records::BackupColumn;

// Cells are read by position, so the statement must select exactly these columns in this order.
// The first cell that fails to read ends the whole row with its error; nothing partial comes back.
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
        // JSON has no infinity or NaN, so a stored infinity becomes null just as NULL does, while
        // 2.5 stays 2.5.
        member = value && std::isfinite(*value) ? Value(*value) : Value(nullptr);
        break;
      }
    }
  }
  return object;
}

// Calls fn(trust id, row object) for every row of `table` whose trust is `wanted`. An entity row's
// own trust_id names its trust and rows come in table order. A history row comes in rowid order
// with its trust's id read last: its own trust_id, or its parent's, and a row whose parent is gone
// is not read.
struct Owner {
  bool history = false;
  std::string_view parent_table = {};
  std::string_view parent_column = {};
};

// Entity columns must include a text column whose JSON key is trust_id, because the owner is taken
// from the finished object. The first unreadable cell, or a failing step, ends the scan with an
// error after fn has already received the earlier rows.
Status for_each_backup_row(db::Connection& conn, std::string_view table, std::span<const Column> columns,
                           const Owner& owner, const std::function<bool(const std::string&)>& wanted,
                           const std::function<void(std::string, Value)>& fn) {
  std::string sql = "SELECT ";
  const bool direct = !owner.history;
  if (direct) {
    for (const auto& column : columns) {
      // "SELECT " is 7 characters long, so a longer text means a column is already there and needs
      // a comma after it.
      if (sql.size() > 7) sql += ", ";
      sql += column.name;
    }
    sql += " FROM " + std::string(table);
  } else {
    // Each column leaves a trailing comma for the trust id that follows: columns a and b with a
    // parent give "SELECT x.a, x.b, p.trust_id FROM ...".
    for (const auto& column : columns) sql += "x." + std::string(column.name) + ", ";
    if (owner.parent_table.empty()) {
      sql += "x.trust_id FROM " + std::string(table) + " x";
    } else {
      sql += "p.trust_id FROM " + std::string(table) + " x JOIN " + std::string(owner.parent_table) +
             " p ON p.id = x." + std::string(owner.parent_column);
    }
    sql += " ORDER BY x.rowid";
  }
  auto stmt = KEL_TRY(conn.prepare(sql));
  // The trust id sits just past the catalogue columns: with 5 of them at positions 0 to 4, it is
  // read at 5.
  const int owner_column = static_cast<int>(columns.size());
  while (KEL_TRY(stmt.step())) {
    if (direct) {
      auto object = KEL_TRY(read_backup_row(stmt.row(), columns));
      std::string trust_id = object["trust_id"].get<std::string>();
      if (wanted(trust_id)) fn(std::move(trust_id), std::move(object));
    } else {
      auto trust_id = KEL_TRY(stmt.row().text(owner_column));
      // Testing the owner first means a row of an unwanted trust is passed over without reading
      // its other cells, so a bad value there cannot stop the scan. The entity branch has to read
      // the whole row before it knows the owner.
      if (!wanted(trust_id)) continue;
      auto object = KEL_TRY(read_backup_row(stmt.row(), columns));
      fn(std::move(trust_id), std::move(object));
    }
  }
  return {};
}

// Never fails: text that is not valid UTF-8, and a cell that is neither text, integer nor real,
// both come out as the empty text. Only text cells are looked up as personal and decrypted.
std::string cell_text(const db::Row& row, int index, std::string_view table, std::string_view column) {
  auto cell = row.column(index);
  switch (cell.kind) {
    case db::Column::Kind::text:
      if (!utf8::is_valid(cell.text)) return "";
      return encryption::is_personal_column(table, column) ? encryption::decrypt_field_with_stored_key(cell.text)
                                                           : cell.text;
    case db::Column::Kind::integer: return std::to_string(cell.integer);
    case db::Column::Kind::real: {
      // SQLite's own text of a REAL, as CAST(x AS TEXT) gives it.
      char buffer[64];
      // The "!" keeps a decimal point with at least one digit after it, so 1500.0 gives "1500.0"
      // and not "1500". The size comes before the buffer here, the reverse of the standard
      // snprintf.
      sqlite3_snprintf(sizeof buffer, buffer, "%!.15g", cell.real);
      return buffer;
    }
    default: return "";
  }
}

// Every column of a trust's rows of `table` as text; none when the table cannot be read at all.
Result<std::optional<Value>> read_rows_as_text(db::Connection& conn, std::string_view table,
                                               std::string_view trust_id) {
  auto stmt = conn.prepare("SELECT * FROM " + std::string(table) + " WHERE trust_id = ?1");
  // A statement that cannot be prepared, as when the table does not exist, is answered with none
  // and not with an error, so the caller can go on to the next table.
  if (!stmt) return std::optional<Value>{};
  KEL_TRY_STATUS(stmt->bind_all({trust_id}));
  // Taken before the first step because the column names are known once the statement is prepared.
  // The same row object is then read after each step.
  auto row = stmt->row();
  std::vector<std::string> names;
  for (int i = 0; i < row.column_count(); ++i) names.push_back(row.column_name(i));
  Value rows = Value::array();
  for (;;) {
    auto has_row = stmt->step();
    if (!has_row || !*has_row) break;
    Value object = Value::object();
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
      object[names[static_cast<size_t>(i)]] = cell_text(row, i, table, names[static_cast<size_t>(i)]);
    }
    rows.push_back(std::move(object));
  }
  return std::optional<Value>(std::move(rows));
}

}  // namespace

namespace {

// Columns a and b of table t give "INSERT INTO t (a, b) VALUES (?1, ?2)". At least one column is
// needed, as SQLite does not accept an empty list.
std::string insert_sql(std::string_view table, const std::vector<std::string_view>& columns) {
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
  return sql;
}

// Cell i goes to parameter i + 1, since SQLite counts parameters from 1. There must be one cell
// per column: a parameter that was never bound is inserted as NULL. A failed bind returns before
// anything is run.
Status bind_and_run(db::Statement& stmt, const std::vector<Cell>& cells) {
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
  // An insert gives no rows, so the first step normally does all the work and ends the loop.
  while (KEL_TRY(stmt.step())) {
  }
  return {};
}

}  // namespace

Status insert_row(db::Connection& conn, std::string_view table, const std::vector<std::string_view>& columns,
                  const std::vector<Cell>& cells) {
  auto stmt = KEL_TRY(conn.prepare(insert_sql(table, columns)));
  return bind_and_run(stmt, cells);
}

Status insert_row(db::Connection& conn, const records::RowWrite& row) {
  return insert_row(conn, row.table, row.columns, row.cells);
}

// A statement is reused only when the table and the column list both match, order included; the
// same columns in another order get a statement of their own, because the cells are bound by
// position.
Status RowWriter::insert(const records::RowWrite& row) {
  auto found = std::find_if(prepared_.begin(), prepared_.end(), [&](const Prepared& p) {
    return p.table == row.table && p.columns == row.columns;
  });
  if (found == prepared_.end()) {
    auto statement = KEL_TRY(conn_.prepare(insert_sql(row.table, row.columns)));
    // Growing the vector may move its elements, so found is taken again from the insertion. A
    // failed prepare has already returned, leaving the list as it was.
    found = prepared_.insert(prepared_.end(), Prepared{row.table, row.columns, std::move(statement)});
  }
  // Reset whatever happened, so that a failed row leaves nothing bound for the next one.
  auto done = bind_and_run(found->statement, row.cells);
  // If the reset fails, its error is returned in place of the row's own result.
  KEL_TRY_STATUS(found->statement.reset());
  return done;
}

// No table has an index on trust_id, so reading the tables once per trust would scan every table
// for every trust. Each table is read once instead and its rows go to their trusts, in the order
// the table gives them -- the order a per-trust read would give too.
Result<std::vector<records::TrustBackupRows>> read_backup_rows(db::Connection& conn) {
  auto trusts = KEL_TRY(read_trusts_in_table_order(conn));
  // out runs parallel to trusts, and position maps a trust id to its index in both.
  std::vector<records::TrustBackupRows> out(trusts.size());
  std::unordered_map<std::string, size_t> position;
  for (size_t i = 0; i < trusts.size(); ++i) position.emplace(trusts[i].id, i);
  // Rows whose trust is not in the list are filtered out by this test, which is also what lets the
  // callbacks below use position.at without it throwing.
  const auto known = [&](const std::string& trust_id) { return position.contains(trust_id); };

  for (size_t k = 0; k < records::kEntityKinds.size(); ++k) {
    const auto& kind = records::kEntityKinds[k];
    KEL_TRY_STATUS(for_each_backup_row(conn, kind.table, kind.backup, Owner{}, known, [&](std::string owner, Value row) {
      // Slot k follows the order of kEntityKinds, so whoever reads the result must index by the
      // same catalogue order; history does likewise with h.
      out[position.at(owner)].entities[k].push_back(std::move(row));
    }));
  }
  for (size_t h = 0; h < records::kHistoryKinds.size(); ++h) {
    const auto& kind = records::kHistoryKinds[h];
    KEL_TRY_STATUS(for_each_backup_row(conn, kind.table, kind.backup, Owner{true, kind.parent_table, kind.parent_column}, known,
                                       [&](std::string owner, Value row) {
                                         out[position.at(owner)].history[h].push_back(std::move(row));
                                       }));
  }
  {
    auto links = KEL_TRY(conn.prepare("SELECT trust_id, asset_id, beneficiary_id FROM asset_beneficiaries ORDER BY rowid"));
    for (;;) {
      if (!KEL_TRY(links.step())) break;
      const auto row = links.row();
      auto owner = KEL_TRY(row.text(0));
      auto found = position.find(owner);
      // A link to an unknown trust is skipped before its other two cells are read.
      if (found == position.end()) continue;
      out[found->second].asset_links.emplace_back(KEL_TRY(row.text(1)), KEL_TRY(row.text(2)));
    }
  }
  for (size_t i = 0; i < trusts.size(); ++i) {
    auto clauses = read_clause_config(conn, trusts[i].id);
    // A trust without a configuration, or one whose read fails, keeps the default value and does
    // not fail the backup.
    if (clauses) out[i].clause_config = std::move(*clauses);
    // Moved last, because the clause lookup above still needs the trust's id.
    out[i].trust = std::move(trusts[i]);
  }
  return out;
}

Result<std::vector<std::string>> read_trust_ids(db::Connection& conn) {
  std::vector<std::string> trust_ids;
  auto stmt = KEL_TRY(conn.prepare("SELECT id FROM trusts"));
  for (;;) {
    auto has_row = stmt.step();
    if (!has_row || !*has_row) break;
    // An id that does not read as text is skipped and the list goes on. Only a failed prepare is
    // returned as an error.
    if (auto id = stmt.row().text(0)) trust_ids.push_back(std::move(*id));
  }
  return trust_ids;
}

// The ids are collected in full first, and then one query runs per trust and personal kind.
Result<std::vector<records::DecryptedTrust>> read_decrypted_trusts(db::Connection& conn) {
  const auto trust_ids = KEL_TRY(read_trust_ids(conn));
  std::vector<records::DecryptedTrust> trusts;
  for (const auto& trust_id : trust_ids) {
    records::DecryptedTrust trust{trust_id, {}};
    for (const auto& kind : records::kEntityKinds) {
      if (kind.personal.empty()) continue;
      auto rows = KEL_TRY(read_rows_as_text(conn, kind.table, trust_id));
      // A table that was read but holds no rows for the trust is still listed, with an empty
      // array; only an unreadable one is absent.
      if (rows) trust.tables.emplace_back(kind.table, std::move(*rows));
    }
    trusts.push_back(std::move(trust));
  }
  return trusts;
}

}  // namespace keldravine::store
