/*
 * Upgrades a database file step by step, driven by a table of numbered migrations. run_migrations
 * reads the highest version recorded in schema_version, applies the later entries in table order,
 * and records each one after it succeeds. A run that stops between the change and its record
 * repeats that migration next time, so the steps are written to bear repetition: tolerant ALTERs,
 * CREATE IF NOT EXISTS, inserts that keep existing rows, and an UPDATE that sets fixed values.
 */
#include "db/migrations.hpp"

#include <string>

#include "db/schema.hpp"
#include "db/template_seed.hpp"
#include "base/clock.hpp"

namespace keldravine::db {

namespace {

// The auto_regenerate column comes from the late-column step; only the version row is written.
Status add_auto_regenerate(Connection&) { return {}; }

Status add_assignment_and_vesting_templates(Connection& conn) {
  // One statement per row, so that a row the user has edited since keeps its text.
  constexpr std::string_view ids[] = {
      "asset_assignment_real_estate",     "asset_assignment_bank_account", "asset_assignment_investment",
      "asset_assignment_vehicle",         "asset_assignment_personal_property",
      "asset_assignment_business",        "age_based_vesting",
  };
  for (auto id : ids) {
    KEL_TRY_STATUS(insert_templates(conn, std::span(&id, 1), OnExisting::keep, true));
  }
  return {};
}

// A file whose assets table came from the current base tables already has these four columns, so
// each ALTER there ends in a duplicate-column error that execute_tolerant accepts.
Status add_asset_address_columns(Connection& conn) {
  for (std::string_view column : {"address", "city", "state", "zip"}) {
    KEL_TRY_STATUS(execute_tolerant(conn, "ALTER TABLE assets ADD COLUMN " + std::string(column) + " TEXT"));
  }
  return {};
}

// SQLite accepts a NOT NULL column in ADD COLUMN only with a non-null default; existing trusts
// therefore read 0, not notarised.
Status add_terms_notarized(Connection& conn) {
  return execute_tolerant(conn, "ALTER TABLE trusts ADD COLUMN terms_notarized INTEGER NOT NULL DEFAULT 0");
}

Status create_amendment_tables(Connection& conn) {
  return conn.exec_batch(R"sql(
CREATE TABLE IF NOT EXISTS amendments (
    id TEXT PRIMARY KEY,
    trust_id TEXT NOT NULL,
    name TEXT NOT NULL,
    description TEXT,
    effective_date TEXT,
    status TEXT DEFAULT 'draft',
    created_at TEXT,
    updated_at TEXT,
    FOREIGN KEY (trust_id) REFERENCES trusts(id)
);

CREATE TABLE IF NOT EXISTS amendment_clauses (
    id TEXT PRIMARY KEY,
    amendment_id TEXT NOT NULL,
    clause_id TEXT NOT NULL,
    action TEXT NOT NULL,
    original_text TEXT,
    new_text TEXT,
    created_at TEXT,
    FOREIGN KEY (amendment_id) REFERENCES amendments(id)
);

CREATE TABLE IF NOT EXISTS amendment_signatures (
    id TEXT PRIMARY KEY,
    amendment_id TEXT NOT NULL,
    signer_name TEXT NOT NULL,
    signer_type TEXT,
    signed_date TEXT,
    notes TEXT,
    created_at TEXT,
    FOREIGN KEY (amendment_id) REFERENCES amendments(id)
);

CREATE TABLE IF NOT EXISTS terms_versions (
    id TEXT PRIMARY KEY,
    trust_id TEXT NOT NULL,
    version_number INTEGER NOT NULL,
    terms_text TEXT NOT NULL,
    generated_from_amendment_id TEXT,
    created_at TEXT,
    FOREIGN KEY (trust_id) REFERENCES trusts(id)
);
)sql");
}

// Unlike the template inserts, this overwrites the row even if its text was edited. When the row
// is absent the UPDATE matches nothing and still counts as success, so the migration is recorded.
Status use_per_person_beneficiary_sentences(Connection& conn) {
  auto updated = conn.execute(
      "UPDATE templates SET default_terms = '{{BENEFICIARY_DETAILS}}', required_fields = 'beneficiary_details' "
      "WHERE id = 'beneficiary_designation'");
  if (!updated) return std::unexpected(updated.error());
  return {};
}

// Needs the amendment_clauses table that migration 6 creates, so it must stay after it.
Status add_is_included_in_terms(Connection& conn) {
  return execute_tolerant(conn,
                          "ALTER TABLE amendment_clauses ADD COLUMN is_included_in_terms INTEGER NOT NULL DEFAULT 0");
}

Status add_insurance_and_other_templates(Connection& conn) {
  constexpr std::string_view ids[] = {"asset_assignment_insurance", "asset_assignment_other"};
  return insert_templates(conn, ids, OnExisting::keep, false);
}

// A code opens the batch's recovery key, which opens the database key (encryption/key_wrap.hpp).
// Rows of earlier batches keep NULLs and reset with the key the keyring holds.
Status add_recovery_key_columns(Connection& conn) {
  // The base recovery_codes table has only hash and consumed, so new files gain these columns here
  // too. If the second ALTER fails, the next run finds key_salt present and carries on.
  for (std::string_view column : {"key_salt TEXT", "key_iterations INTEGER", "wrapped_recovery_key TEXT"}) {
    KEL_TRY_STATUS(execute_tolerant(conn, "ALTER TABLE recovery_codes ADD COLUMN " + std::string(column)));
  }
  return {};
}

// Keep versions ascending: the current version is the highest one recorded, so a lower number
// placed after a higher one would be skipped for good if the run stopped between them. A new entry
// also needs kSchemaVersion raised to match.
constexpr Migration kMigrations[] = {
    {2, "Add auto_regenerate column to trusts table", add_auto_regenerate},
    {3, "Add asset assignment and age-based vesting templates", add_assignment_and_vesting_templates},
    {4, "Add address columns to assets table", add_asset_address_columns},
    {5, "Add terms_notarized column to trusts table", add_terms_notarized},
    {6, "Create amendments, amendment_clauses, amendment_signatures, terms_versions tables",
     create_amendment_tables},
    {7, "Update beneficiary_designation template to use per-person sentences", use_per_person_beneficiary_sentences},
    {8, "Add is_included_in_terms to amendment_clauses", add_is_included_in_terms},
    {9, "Add missing asset assignment templates for insurance and other/custom assets",
     add_insurance_and_other_templates},
    {10, "Add recovery key columns to recovery_codes table", add_recovery_key_columns},
    {11, "Reword seeded clause templates that read wrongly with some values", reword_seeded_templates},
};

}  // namespace

std::span<const Migration> migrations() { return kMigrations; }

int current_schema_version(Connection& conn) {
  // MAX over an empty table gives NULL, which COALESCE turns into 0.
  auto version = conn.query_row("SELECT COALESCE(MAX(version), 0) FROM schema_version", {},
                                [](const Row& row) { return row.i32(0); });
  return version ? *version : 0;
}

Status run_migrations(Connection& conn) {
  const int current = current_schema_version(conn);
  for (const auto& migration : kMigrations) {
    // With version 8 recorded, entries 2 to 8 are skipped and 9, 10 and 11 run.
    if (migration.version <= current) continue;
    KEL_TRY_STATUS(migration.apply(conn));
    const std::string applied_at = clock::now_rfc3339();
    // Written only after apply succeeded. OR REPLACE overwrites a row that already holds this
    // version instead of failing on the primary key.
    KEL_TRY(conn.execute("INSERT OR REPLACE INTO schema_version (version, applied_at, description) VALUES (?, ?, ?)",
                         {migration.version, applied_at, migration.description}));
  }
  return {};
}

}  // namespace keldravine::db
