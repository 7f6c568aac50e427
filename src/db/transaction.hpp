#pragma once

#include <functional>
#include <string_view>

#include "db/sqlite.hpp"
#include "base/result.hpp"

namespace keldravine::db {

// One transaction on the held connection; rolled back unless committed. A COMMIT that fails is
// followed by a ROLLBACK, so no transaction ever stays open on the one connection every later
// command uses.
class Transaction {
 public:
  // "BEGIN", or e.g. "BEGIN IMMEDIATE" where the writer must hold the file from the start.
  static Result<Transaction> begin(Connection& conn, std::string_view statement = "BEGIN");

  Transaction(Transaction&& other) noexcept : conn_(other.conn_), open_(other.open_) { other.open_ = false; }
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  // The COMMIT's own error text when it fails (the transaction is rolled back then).
  Status commit();
  // The ROLLBACK's error text when it fails; nothing to do once committed or rolled back.
  Status rollback();

 private:
  explicit Transaction(Connection& conn) : conn_(&conn) {}
  Connection* conn_;
  bool open_ = true;
};

// BEGIN, the body, COMMIT; a failing body is rolled back and answers its own text, or the
// ROLLBACK's when that fails too.
Status run_in_transaction(Connection& conn, const std::function<Status()>& body);

}  // namespace keldravine::db
