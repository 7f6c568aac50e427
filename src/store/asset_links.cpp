/*
 * Keeps the links between assets and beneficiaries in asset_beneficiaries, and looks up an asset's
 * trust in assets. Replacing an asset's links clears them and then adds the new ones through the
 * single-link insert.
 */
#include "store/asset_links.hpp"

namespace keldravine::store {

Result<std::vector<std::string>> read_asset_beneficiaries(db::Connection& conn, std::string_view asset_id) {
  return conn.query_all("SELECT beneficiary_id FROM asset_beneficiaries WHERE asset_id = ?1", {asset_id},
                        [](const db::Row& row) { return row.text(0); });
}

Result<std::string> asset_trust_id(db::Connection& conn, std::string_view asset_id) {
  return conn.query_row("SELECT trust_id FROM assets WHERE id = ?1", {asset_id},
                        [](const db::Row& row) { return row.text(0); });
}

Status link_asset_beneficiary(db::Connection& conn, std::string_view asset_id, std::string_view beneficiary_id,
                              std::string_view trust_id) {
  KEL_TRY(conn.execute(
      "INSERT OR IGNORE INTO asset_beneficiaries (asset_id, beneficiary_id, trust_id) VALUES (?1, ?2, ?3)",
      {asset_id, beneficiary_id, trust_id}));
  return {};
}

Status replace_asset_beneficiaries(db::Connection& conn, std::string_view asset_id, std::string_view trust_id,
                                   const std::vector<std::string>& beneficiary_ids) {
  // Clearing first means a beneficiary missing from the new list loses its link, and an empty list
  // leaves the asset with none.
  KEL_TRY(conn.execute("DELETE FROM asset_beneficiaries WHERE asset_id = ?1", {asset_id}));
  for (const auto& beneficiary_id : beneficiary_ids) {
    // A beneficiary named twice in the list meets its own link the second time, and OR IGNORE
    // passes over it.
    KEL_TRY_STATUS(link_asset_beneficiary(conn, asset_id, beneficiary_id, trust_id));
  }
  return {};
}

}  // namespace keldravine::store
