/*
 * Gathers from the database what the terms generator needs about a trust and returns it as plain
 * records. read_placeholder_sources does most of the work: it fills one PlaceholderSources query
 * by query, using the helpers above it for former grantor names, beneficiaries and asset
 * allocations. Queries wrapped in KEL_TRY end the whole read with their error, while those tested
 * with an if leave their part at its default. The reads open no transaction of their own, so a
 * caller that needs them all from one state of the file must hold one.
 */
#include "store/terms_sources.hpp"

#include <utility>

#include "store/clause_configs.hpp"
#include "records/fields.hpp"

namespace keldravine::store {

namespace {

using records::Beneficiary;
using records::Grantor;
using records::Trustee;

Result<std::string> first_text(const db::Row& row) { return row.text(0); }

// Collects the names found in the version rows of these grantors. DISTINCT drops repeats across
// all of them, so two grantors who share a name yield it once.
Result<std::vector<std::string>> version_names(db::Connection& conn, const std::vector<Grantor>& grantors) {
  std::vector<std::string> names;
  // Without grantors there is nothing to look up, so no statement is prepared.
  if (grantors.empty()) return names;
  // One bound parameter per grantor id.
  std::string sql = "SELECT DISTINCT name FROM grantor_versions WHERE grantor_id IN (";
  // Three grantors give "IN (?,?,?)". Only the number of marks depends on the data; the ids
  // themselves are bound.
  for (size_t i = 0; i < grantors.size(); ++i) sql += i ? ",?" : "?";
  sql += ")";
  auto stmt = KEL_TRY(conn.prepare(sql));
  // SQLite numbers parameters from 1, so grantors[0] goes to parameter 1.
  for (size_t i = 0; i < grantors.size(); ++i) KEL_TRY_STATUS(stmt.bind(static_cast<int>(i + 1), grantors[i].id));
  while (KEL_TRY(stmt.step())) names.push_back(KEL_TRY(stmt.row().text(0)));
  return names;
}

// Reads by position: the indexes must follow the column order of the beneficiaries SELECT in
// read_placeholder_sources. A column added in the middle there shifts all those after it here.
Result<Beneficiary> read_beneficiary(const db::Row& row) {
  Beneficiary b;
  b.name = KEL_TRY(row.text(0));
  b.percentage = KEL_TRY(row.opt_real(1));
  b.conditions = KEL_TRY(row.opt_text(2));
  // Only a stored 1 counts as primary; NULL, 0 and any other number give false.
  b.is_primary = KEL_TRY(row.opt_i32(3)) == std::optional<std::int32_t>(1);
  b.relationship = KEL_TRY(row.opt_text(4));
  b.address = KEL_TRY(row.opt_text(5));
  b.city = KEL_TRY(row.opt_text(6));
  b.state = KEL_TRY(row.opt_text(7));
  b.zip = KEL_TRY(row.opt_text(8));
  return b;
}

// Runs one name query per asset while the asset statement is still being stepped. An asset without
// beneficiaries is kept, with an empty list of names.
Result<std::vector<records::AssetAllocation>> read_allocations(db::Connection& conn, std::string_view trust_id) {
  std::vector<records::AssetAllocation> allocations;
  auto assets = KEL_TRY(conn.prepare("SELECT id, name FROM assets WHERE trust_id = ?"));
  KEL_TRY_STATUS(assets.bind_all({trust_id}));
  while (KEL_TRY(assets.step())) {
    const auto row = assets.row();
    const auto asset_id = KEL_TRY(row.text(0));
    records::AssetAllocation allocation{KEL_TRY(row.text(1)), {}};
    allocation.beneficiary_names = KEL_TRY(conn.query_all(
        "SELECT b.name FROM beneficiaries b JOIN asset_beneficiaries ab ON b.id = ab.beneficiary_id WHERE "
        "ab.asset_id = ?",
        {asset_id}, first_text));
    allocations.push_back(std::move(allocation));
  }
  return allocations;
}

}  // namespace

std::optional<std::string> read_trust_state(db::Connection& conn, std::string_view trust_id) {
  auto state = conn.query_row("SELECT state FROM trusts WHERE id = ?", {trust_id},
                              [](const db::Row& row) { return row.opt_text(0); });
  // Two kinds of nothing meet here: no readable row returns none at this line, and a NULL state
  // returns the empty optional the row held.
  if (!state) return std::nullopt;
  return std::move(*state);
}

Result<records::ClauseTemplate> read_clause_template(db::Connection& conn, std::string_view clause_id) {
  return conn.query_row("SELECT default_terms, state_variations FROM templates WHERE id = ?", {clause_id},
                        [](const db::Row& row) -> Result<records::ClauseTemplate> {
                          // The terms are read as required text, while state_variations may be
                          // NULL.
                          return records::ClauseTemplate{KEL_TRY(row.text(0)), KEL_TRY(row.opt_text(1))};
                        });
}

Result<std::vector<records::IncludedAmendmentClause>> read_included_amendment_clauses(db::Connection& conn,
                                                                                      std::string_view trust_id) {
  return conn.query_all(
      "SELECT a.name, ac.new_text\n"
      "             FROM amendment_clauses ac\n"
      "             JOIN amendments a ON a.id = ac.amendment_id\n"
      "             WHERE a.trust_id = ? AND ac.is_included_in_terms = 1\n"
      "             ORDER BY a.created_at DESC, ac.created_at ASC",
      {trust_id}, [](const db::Row& row) -> Result<records::IncludedAmendmentClause> {
        // Both columns are read as required text, and the first one that fails ends the list.
        return records::IncludedAmendmentClause{KEL_TRY(row.text(0)), KEL_TRY(row.text(1))};
      });
}

Result<records::PlaceholderSources> read_placeholder_sources(db::Connection& conn, std::string_view trust_id) {
  records::PlaceholderSources sources;

  sources.grantors = KEL_TRY(conn.query_all(
      "SELECT id, name, address, city, state, zip, email FROM grantors WHERE trust_id = ?", {trust_id},
      [](const db::Row& row) -> Result<Grantor> {
        Grantor g;
        // Columns are paired with members by position, so this list and the SELECT must keep the
        // same order. The same holds for the trustee and trust reads below.
        KEL_TRY_STATUS(records::read_members(row, g, &Grantor::id, &Grantor::name, &Grantor::address, &Grantor::city,
                                             &Grantor::state, &Grantor::zip, &Grantor::email));
        return g;
      }));
  // Has to come after the grantors are stored, because their ids are what it searches by.
  sources.grantor_version_names = KEL_TRY(version_names(conn, sources.grantors));

  auto primary = conn.query_row(
      "SELECT name, address, city, state, zip, email, phone, powers FROM trustees WHERE trust_id = ? AND role = "
      "'primary' LIMIT 1",
      {trust_id}, [](const db::Row& row) -> Result<Trustee> {
        Trustee t;
        KEL_TRY_STATUS(records::read_members(row, t, &Trustee::name, &Trustee::address, &Trustee::city,
                                             &Trustee::state, &Trustee::zip, &Trustee::email, &Trustee::phone,
                                             &Trustee::powers));
        return t;
      });
  // An error and a missing row are treated alike: the primary trustee stays unset and the read
  // goes on.
  if (primary) sources.primary_trustee = std::move(*primary);
  if (auto successor = conn.query_row("SELECT name FROM trustees WHERE trust_id = ? AND role = 'successor' LIMIT 1",
                                      {trust_id}, first_text)) {
    sources.successor_trustee_name = std::move(*successor);
  }
  sources.co_trustee_names = KEL_TRY(
      conn.query_all("SELECT name FROM trustees WHERE trust_id = ? AND role = 'co_trustee'", {trust_id}, first_text));

  sources.beneficiaries = KEL_TRY(conn.query_all(
      "SELECT name, percentage, conditions, is_primary, relationship, address, city, state, zip FROM beneficiaries "
      "WHERE trust_id = ?",
      {trust_id}, read_beneficiary));

  if (auto clauses = read_clause_config(conn, trust_id)) sources.clause_configuration = std::move(*clauses);

  if (auto name = conn.query_row("SELECT name FROM trust_protectors WHERE trust_id = ? LIMIT 1", {trust_id},
                                 first_text)) {
    sources.protector_name = std::move(*name);
  }
  // Asked apart from the name, so a protector whose powers are NULL or empty does not hide the
  // powers of another. With two protectors the name and the powers may therefore come from
  // different rows.
  if (auto powers = conn.query_row(
          "SELECT powers FROM trust_protectors WHERE trust_id = ? AND powers IS NOT NULL AND powers != '' LIMIT 1",
          {trust_id}, first_text)) {
    sources.protector_powers = std::move(*powers);
  }

  if (auto trust = conn.query_row(
          "SELECT name, type, state, effective_date, established_date FROM trusts WHERE id = ?", {trust_id},
          [](const db::Row& row) -> Result<records::Trust> {
            using records::Trust;
            Trust t;
            KEL_TRY_STATUS(records::read_members(row, t, &Trust::name, &Trust::type, &Trust::state,
                                                 &Trust::effective_date, &Trust::established_date));
            return t;
          })) {
    sources.trust = std::move(*trust);
  }

  // SUM over no rows is NULL in SQLite; COALESCE makes that 0, so a trust without assets has a
  // total of 0.
  sources.total_asset_value = KEL_TRY(conn.query_row("SELECT COALESCE(SUM(value), 0) FROM assets WHERE trust_id = ?",
                                                     {trust_id}, [](const db::Row& row) { return row.real(0); }));
  sources.allocations = KEL_TRY(read_allocations(conn, trust_id));
  return sources;
}

}  // namespace keldravine::store
