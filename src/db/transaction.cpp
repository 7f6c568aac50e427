#include "db/transaction.hpp"

#include "base/logging.hpp"

namespace keldravine::db {

Transaction::~Transaction() {
  logging::drop(logging::kDb, "rolling back an unfinished transaction", rollback());
}

Result<Transaction> Transaction::begin(Connection& conn, std::string_view statement) {
  KEL_TRY_STATUS(conn.exec_batch(statement));
  return Transaction(conn);
}

Status Transaction::commit() {
  if (!open_) return {};
  if (auto committed = conn_->exec_batch("COMMIT"); !committed) {
    // The COMMIT's own text is the one to report.
    logging::drop(logging::kDb, "rolling back after a failed COMMIT", rollback());
    return committed;
  }
  open_ = false;
  return {};
}

Status Transaction::rollback() {
  if (!open_) return {};
  open_ = false;
  // SQLite may already have rolled back by itself (a failed COMMIT, a full disk).
  if (!conn_->in_transaction()) return {};
  return conn_->exec_batch("ROLLBACK");
}

Status run_in_transaction(Connection& conn, const std::function<Status()>& body) {
  auto transaction = KEL_TRY(Transaction::begin(conn));
  if (auto done = body(); !done) {
    KEL_TRY_STATUS(transaction.rollback());
    return done;
  }
  return transaction.commit();
}

}  // namespace keldravine::db
