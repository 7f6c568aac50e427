#include "commands/asset_links.hpp"

#include "store/trusts.hpp"

#include "db/transaction.hpp"

namespace keldravine::commands {

Result<std::vector<std::string>> get_asset_beneficiaries(db::Database& database, std::string asset_id) {
  auto held = KEL_TRY(database.lock());
  return held->query_all("SELECT beneficiary_id FROM asset_beneficiaries WHERE asset_id = ?1", {asset_id},
                         [](const db::Row& row) { return row.text(0); });
}

Status set_asset_beneficiaries(db::Database& database, std::string asset_id,
                               std::vector<std::string> beneficiary_ids) {
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  const auto trust_id = KEL_TRY(conn.query_row("SELECT trust_id FROM assets WHERE id = ?1", {asset_id},
                                               [](const db::Row& row) { return row.text(0); }));
  return db::run_in_transaction(conn, [&]() -> Status {
    KEL_TRY(conn.execute("DELETE FROM asset_beneficiaries WHERE asset_id = ?1", {asset_id}));
    for (const auto& beneficiary_id : beneficiary_ids) {
      KEL_TRY(conn.execute(
          "INSERT OR IGNORE INTO asset_beneficiaries (asset_id, beneficiary_id, trust_id) VALUES (?1, ?2, ?3)",
          {asset_id, beneficiary_id, trust_id}));
    }
    return {};
  });
}

}  // namespace keldravine::commands
