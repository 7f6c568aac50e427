/*
 * Serialises use of one connection: lock() hands out a Held that keeps the mutex until it is
 * destroyed, and open() prepares the schema under such a lock.
 */
#include "db/database.hpp"

#include "db/schema.hpp"
#include "base/protected_files.hpp"

namespace keldravine::db {

Held::Held(Database& owner, std::unique_lock<std::mutex> lock, Connection* conn)
    : owner_(&owner), lock_(std::move(lock)), conn_(conn), exceptions_at_entry_(std::uncaught_exceptions()) {}

Held::~Held() {
  // Comparing with the count taken at construction ignores an exception already in flight then (1
  // before, 1 now). A moved-from Held owns no lock and never poisons.
  if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_) owner_->poisoned_ = true;
}

Result<Held> Database::lock() {
  std::unique_lock<std::mutex> guard(mutex_);
  if (poisoned_) return fail(std::string(kPoisoned));
  return Held(*this, std::move(guard), &conn_);
}

Result<std::unique_ptr<Database>> Database::open(const std::string& path) {
  auto conn = open_connection(path);
  if (!conn) return std::unexpected(conn.error());
  auto database = std::make_unique<Database>(std::move(*conn), path);
  app::protect_database_file(path);
  {
    auto held = database->lock();
    if (!held) return std::unexpected(held.error());
    if (auto prepared = prepare_schema(**held); !prepared) return std::unexpected(prepared.error());
  }
  return database;
}

}  // namespace keldravine::db
