/*
 * Reads and replaces the beneficiary links of one asset, each command working on the connection it
 * gets from the database lock.
 */
#include "commands/asset_links.hpp"

#include "db/transaction.hpp"
#include "store/asset_links.hpp"

namespace keldravine::commands {

Result<std::vector<std::string>> get_asset_beneficiaries(db::Database& database, std::string asset_id) {
  auto held = KEL_TRY(database.lock());
  return store::read_asset_beneficiaries(*held, asset_id);
}

Status set_asset_beneficiaries(db::Database& database, std::string asset_id,
                               std::vector<std::string> beneficiary_ids) {
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  // Looked up before the transaction opens, so an asset whose trust cannot be read ends the
  // command before any write.
  const auto trust_id = KEL_TRY(store::asset_trust_id(conn, asset_id));
  return db::run_in_transaction(
      conn, [&]() -> Status { return store::replace_asset_beneficiaries(conn, asset_id, trust_id, beneficiary_ids); });
}

}  // namespace keldravine::commands
