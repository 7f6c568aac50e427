/*
 * Wraps SQLite's C calls so that each failure comes back as a value carrying error text.
 * open_connection makes the Connection, prepare compiles a Statement on it, bind_all fills the
 * marks, step moves to a row, and a Row reads columns from that same statement. A Row owns
 * nothing: it holds the statement's pointer and shows whatever row the statement stands on now, so
 * it must not outlive the statement. The typed readers check the stored type before they fetch,
 * because SQLite would otherwise convert the value.
 */
#include "db/sqlite.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/utf8.hpp"

namespace keldravine::db {

namespace {

const char* type_name(int sqlite_type) {
  switch (sqlite_type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_TEXT: return "Text";
    case SQLITE_BLOB: return "Blob";
    default: return "Null";
  }
}

// The file holds names and terms in clear, so a new one is made readable by its owner only.
// SQLite gives its journal files the mode of the database file. Any failure here is left to
// sqlite3_open_v2, whose own error text is the one reported. Answers whether a file was made.
bool create_private_file(const std::string& path) {
  // None of these is a plain path: an empty name opens a temporary database, ":memory:" has no
  // file, and "file:" is a URI for SQLite to parse.
  if (path.empty() || path == ":memory:" || path.starts_with("file:")) return false;
  // O_EXCL makes the open fail when the file exists, so an old database keeps its mode and the
  // answer is false. The new file is empty, which SQLite accepts as a new database.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

std::string Row::type_error(int index) const {
  return std::string("Invalid column type ") + type_name(sqlite3_column_type(stmt_, index)) +
         " at index: " + std::to_string(index) + ", name: " + column_name(index);
}

int Row::column_count() const { return sqlite3_column_count(stmt_); }

std::string Row::column_name(int index) const {
  const char* name = sqlite3_column_name(stmt_, index);
  return name ? name : "";
}

bool Row::is_null(int index) const { return sqlite3_column_type(stmt_, index) == SQLITE_NULL; }

Result<std::string> Row::checked_text(int index) const {
  // The text must be fetched before its length: sqlite3_column_text may convert the encoding, and
  // sqlite3_column_bytes then counts the UTF-8 bytes. Using the length keeps any NUL inside the
  // value.
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  std::string value(data ? data : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, index)));
  if (auto problem = utf8::first_problem(value)) {
    return fail("Conversion error from type Text at index: " + std::to_string(index) + ", " + *problem);
  }
  return value;
}

// The bounds check comes first because SQLite leaves the result for a bad index undefined.
Result<int> Row::stored_type(int index) const {
  if (index < 0 || index >= sqlite3_column_count(stmt_)) return fail("Invalid column index: " + std::to_string(index));
  return sqlite3_column_type(stmt_, index);
}

Result<std::string> Row::text(int index) const {
  if (KEL_TRY(stored_type(index)) != SQLITE_TEXT) return fail(type_error(index));
  return checked_text(index);
}

// Only a stored NULL gives the empty optional. A value of another type still fails, as in text():
// a stored 5 gives "Invalid column type Integer at index: ...".
Result<std::optional<std::string>> Row::opt_text(int index) const {
  if (KEL_TRY(stored_type(index)) == SQLITE_NULL) return std::optional<std::string>{};
  auto value = text(index);
  if (!value) return std::unexpected(value.error());
  return std::optional<std::string>(std::move(*value));
}

Result<bool> Row::flag(int index) const {
  if (KEL_TRY(stored_type(index)) != SQLITE_INTEGER) return fail(type_error(index));
  return sqlite3_column_int64(stmt_, index) != 0;
}

Result<std::optional<bool>> Row::opt_flag(int index) const {
  if (KEL_TRY(stored_type(index)) == SQLITE_NULL) return std::optional<bool>{};
  auto value = flag(index);
  if (!value) return std::unexpected(value.error());
  return std::optional<bool>(*value);
}

Result<std::int64_t> Row::i64(int index) const {
  if (KEL_TRY(stored_type(index)) != SQLITE_INTEGER) return fail(type_error(index));
  return sqlite3_column_int64(stmt_, index);
}

Result<std::optional<std::int64_t>> Row::opt_i64(int index) const {
  if (KEL_TRY(stored_type(index)) == SQLITE_NULL) return std::optional<std::int64_t>{};
  auto value = i64(index);
  if (!value) return std::unexpected(value.error());
  return std::optional<std::int64_t>(*value);
}

Result<std::int32_t> Row::i32(int index) const {
  auto value = i64(index);
  if (!value) return std::unexpected(value.error());
  // Refused rather than cut to 32 bits: 3000000000 is above 2147483647, so it fails with its value
  // in the message.
  if (*value < INT32_MIN || *value > INT32_MAX) {
    return fail("Integer " + std::to_string(*value) + " out of range at index " + std::to_string(index));
  }
  return static_cast<std::int32_t>(*value);
}

Result<std::optional<std::int32_t>> Row::opt_i32(int index) const {
  if (KEL_TRY(stored_type(index)) == SQLITE_NULL) return std::optional<std::int32_t>{};
  auto value = i32(index);
  if (!value) return std::unexpected(value.error());
  return std::optional<std::int32_t>(*value);
}

Result<double> Row::real(int index) const {
  switch (KEL_TRY(stored_type(index))) {
    case SQLITE_FLOAT: return sqlite3_column_double(stmt_, index);
    case SQLITE_INTEGER: return static_cast<double>(sqlite3_column_int64(stmt_, index));
    default: return fail(type_error(index));
  }
}

Result<std::optional<double>> Row::opt_real(int index) const {
  if (KEL_TRY(stored_type(index)) == SQLITE_NULL) return std::optional<double>{};
  auto value = real(index);
  if (!value) return std::unexpected(value.error());
  return std::optional<double>(*value);
}

Column Row::column(int index) const {
  Column out;
  switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER:
      out.kind = Column::Kind::integer;
      out.integer = sqlite3_column_int64(stmt_, index);
      break;
    case SQLITE_FLOAT:
      out.kind = Column::Kind::real;
      out.real = sqlite3_column_double(stmt_, index);
      break;
    case SQLITE_TEXT: {
      out.kind = Column::Kind::text;
      const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
      out.text.assign(data ? data : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, index)));
      break;
    }
    case SQLITE_BLOB: {
      out.kind = Column::Kind::blob;
      // SQLite answers a null pointer for a blob of zero length, so that case becomes empty text
      // with kind blob.
      const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, index));
      out.text.assign(data ? data : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, index)));
      break;
    }
    default: break;
  }
  return out;
}

Status Statement::bind(int position, const Bind& param) {
  int rc = SQLITE_OK;
  sqlite3_stmt* stmt = stmt_.get();
  if (std::holds_alternative<std::nullptr_t>(param.value)) {
    rc = sqlite3_bind_null(stmt, position);
  } else if (auto* integer = std::get_if<std::int64_t>(&param.value)) {
    rc = sqlite3_bind_int64(stmt, position, *integer);
  } else if (auto* real = std::get_if<double>(&param.value)) {
    rc = sqlite3_bind_double(stmt, position, *real);
  } else {
    auto text = std::get<std::string_view>(param.value);
    // SQLITE_TRANSIENT makes SQLite copy the bytes during this call, so the caller's string may be
    // a temporary. A view whose data pointer is null is bound as NULL, while "" is bound as empty
    // text.
    rc = sqlite3_bind_text64(stmt, position, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }
  if (rc != SQLITE_OK) return fail(sqlite3_errmsg(db_));
  return {};
}

Status Statement::bind_all(std::initializer_list<Bind> params) {
  const int expected = sqlite3_bind_parameter_count(stmt_.get());
  // SQLite reads an unbound mark as NULL without complaint, so a wrong count is refused here. Two
  // values for three marks give "Got 2, needed 3".
  if (static_cast<int>(params.size()) != expected) {
    return fail("Wrong number of parameters passed to query. Got " + std::to_string(params.size()) + ", needed " +
                std::to_string(expected));
  }
  int position = 1;
  for (const auto& param : params) {
    if (auto bound = bind(position++, param); !bound) return bound;
  }
  return {};
}

Result<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return fail(sqlite3_errmsg(db_));
}

// Makes the statement ready to run again. sqlite3_reset alone keeps the old bindings, so they are
// cleared too. Its return code would only repeat the failure of the last step, which step() has
// already given.
Status Statement::reset() {
  sqlite3_reset(stmt_.get());
  sqlite3_clear_bindings(stmt_.get());
  return {};
}

std::string Connection::error_text() const { return sqlite3_errmsg(db_.get()); }

Status Connection::exec_batch(std::string_view sql) {
  std::string owned(sql);
  char* message = nullptr;
  // Stops at the first failing statement; outside a transaction, the ones before it stay done. The
  // message belongs to SQLite's allocator, hence the copy before sqlite3_free.
  const int rc = sqlite3_exec(db_.get(), owned.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errstr(rc);
    sqlite3_free(message);
    return fail(std::move(text));
  }
  return {};
}

Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // The length is passed, so the view needs no closing NUL. Only the first statement in the text
  // is compiled.
  const int rc = sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return fail(sqlite3_errmsg(db_.get()));
  }
  return Statement(stmt, db_.get());
}

// Steps until done, dropping any rows. The count is SQLite's last one for INSERT, UPDATE or
// DELETE, so after another kind of statement it is an older number.
Result<std::int64_t> Connection::execute(std::string_view sql, std::initializer_list<Bind> params) {
  auto stmt = prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto bound = stmt->bind_all(params); !bound) return std::unexpected(bound.error());
  for (;;) {
    auto has_row = stmt->step();
    if (!has_row) return std::unexpected(has_row.error());
    if (!*has_row) break;
  }
  return changes();
}

Result<Connection> open_connection(const std::string& path) {
  sqlite3* raw = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const bool created = create_private_file(path);
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  // Takes ownership before rc is looked at, since a failed open can still give a handle that must
  // be closed.
  Connection conn(raw);
  if (rc != SQLITE_OK) {
    std::string text = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    // Only a file made by this call is removed, so a failed open leaves an existing database in
    // place.
    if (created) ::unlink(path.c_str());
    return fail(std::move(text));
  }
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, 5000);
  // Debian's SQLite does not default to these; the application's build did.
  if (auto set = conn.exec_batch("PRAGMA foreign_keys = ON; PRAGMA synchronous = FULL;"); !set) {
    return std::unexpected(set.error());
  }
  return conn;
}

}  // namespace keldravine::db
