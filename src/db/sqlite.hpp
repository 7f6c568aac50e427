#pragma once

// A thin RAII layer over SQLite: one connection, prepared statements, positional binding and
// a typed row reader that never lets sqlite3_column_* convert a value silently. Error texts
// are the ones the commands hand to the page unchanged.

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace keldravine::db {

inline constexpr std::string_view kNoRows = "Query returned no rows";

// One bound parameter. Optional values bind NULL when empty.
using Param = std::variant<std::nullptr_t, std::int64_t, double, std::string_view>;

struct Bind {
  Param value;
  Bind(std::nullptr_t) : value(nullptr) {}
  Bind(bool v) : value(std::int64_t{v ? 1 : 0}) {}
  Bind(int v) : value(std::int64_t{v}) {}
  Bind(unsigned v) : value(std::int64_t{v}) {}
  Bind(long v) : value(std::int64_t{v}) {}
  Bind(long long v) : value(std::int64_t{v}) {}
  Bind(double v) : value(v) {}
  Bind(const char* v) : value(std::string_view(v)) {}
  Bind(std::string_view v) : value(v) {}
  Bind(const std::string& v) : value(std::string_view(v)) {}
  template <class T>
  Bind(const std::optional<T>& v) : value(nullptr) {
    if (v) value = Bind(*v).value;
  }
};

// A column value as stored, for readers that copy rows generically (backup, decrypted export).
struct Column {
  enum class Kind { null, integer, real, text, blob } kind = Kind::null;
  std::int64_t integer = 0;
  double real = 0;
  std::string text;  // text or blob bytes
};

class Statement;

// A row of a running statement. Readers name the column index; the column's name appears in
// the error text.
class Row {
 public:
  explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}

  Result<std::string> text(int index) const;
  Result<std::optional<std::string>> opt_text(int index) const;
  Result<bool> flag(int index) const;  // INTEGER, true when non-zero
  Result<std::optional<bool>> opt_flag(int index) const;
  Result<std::int32_t> i32(int index) const;
  Result<std::optional<std::int32_t>> opt_i32(int index) const;
  Result<std::int64_t> i64(int index) const;
  Result<std::optional<std::int64_t>> opt_i64(int index) const;
  Result<double> real(int index) const;  // REAL, or INTEGER converted
  Result<std::optional<double>> opt_real(int index) const;
  Column column(int index) const;
  bool is_null(int index) const;

  int column_count() const;
  std::string column_name(int index) const;

 private:
  Result<int> stored_type(int index) const;  // the SQLITE_* type, or the bad-index error
  std::string type_error(int index) const;
  Result<std::string> checked_text(int index) const;
  sqlite3_stmt* stmt_;
};

class Connection;

class Statement {
 public:
  Statement() = default;
  Statement(sqlite3_stmt* stmt, sqlite3* db) : stmt_(stmt), db_(db) {}

  Status bind_all(std::initializer_list<Bind> params);
  Status bind(int position, const Bind& param);  // position counts from 1

  // Steps once: a row (true), done (false) or the database's error text.
  Result<bool> step();
  Row row() const { return Row(stmt_.get()); }
  Status reset();

 private:
  struct Finalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
  };
  std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
  sqlite3* db_ = nullptr;
};

// The held connection. Only code that holds the database mutex can reach one.
class Connection {
 public:
  Connection() = default;
  explicit Connection(sqlite3* db) : db_(db) {}

  sqlite3* raw() const { return db_.get(); }
  std::string error_text() const;

  // Runs a batch of statements without parameters.
  Status exec_batch(std::string_view sql);
  Result<Statement> prepare(std::string_view sql);

  // Runs one statement to its end; answers the number of rows it changed.
  Result<std::int64_t> execute(std::string_view sql, std::initializer_list<Bind> params = {});

  // Exactly one row is wanted: none gives "Query returned no rows".
  template <class Fn>
  auto query_row(std::string_view sql, std::initializer_list<Bind> params, Fn&& read)
      -> decltype(read(std::declval<const Row&>())) {
    auto stmt = prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    if (auto bound = stmt->bind_all(params); !bound) return std::unexpected(bound.error());
    auto has_row = stmt->step();
    if (!has_row) return std::unexpected(has_row.error());
    if (!*has_row) return not_found(std::string(kNoRows));
    return read(stmt->row());
  }

  // Every row, read in order; the first failing row ends the read.
  template <class Fn>
  auto query_all(std::string_view sql, std::initializer_list<Bind> params, Fn&& read)
      -> Result<std::vector<typename decltype(read(std::declval<const Row&>()))::value_type>> {
    using T = typename decltype(read(std::declval<const Row&>()))::value_type;
    auto stmt = prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    if (auto bound = stmt->bind_all(params); !bound) return std::unexpected(bound.error());
    std::vector<T> rows;
    for (;;) {
      auto has_row = stmt->step();
      if (!has_row) return std::unexpected(has_row.error());
      if (!*has_row) break;
      auto value = read(stmt->row());
      if (!value) return std::unexpected(value.error());
      rows.push_back(std::move(*value));
    }
    return rows;
  }

  // The rows that can be read, in order: an unreadable row is left out and a failing step ends the
  // list quietly; only preparing and binding fail. For listings that show what they can.
  template <class Fn>
  auto query_readable(std::string_view sql, std::initializer_list<Bind> params, Fn&& read)
      -> Result<std::vector<typename decltype(read(std::declval<const Row&>()))::value_type>> {
    using T = typename decltype(read(std::declval<const Row&>()))::value_type;
    auto stmt = prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    if (auto bound = stmt->bind_all(params); !bound) return std::unexpected(bound.error());
    std::vector<T> rows;
    for (;;) {
      auto has_row = stmt->step();
      if (!has_row || !*has_row) break;
      if (auto value = read(stmt->row())) rows.push_back(std::move(*value));
    }
    return rows;
  }

  std::int64_t changes() const { return sqlite3_changes64(db_.get()); }
  bool in_transaction() const { return sqlite3_get_autocommit(db_.get()) == 0; }

 private:
  struct Close {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  std::unique_ptr<sqlite3, Close> db_;
};

// Opens a connection with the application's flags (read-write, create, URI, no SQLite mutex),
// extended result codes, a 5 s busy timeout, foreign keys on and synchronous FULL.
Result<Connection> open_connection(const std::string& path);

}  // namespace keldravine::db
