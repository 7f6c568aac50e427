/*
 * Brings a newly opened database, empty or written by an earlier version, to the layout the
 * program expects. prepare_schema creates missing tables, adds late columns, seeds the templates
 * and then runs the numbered migrations. The first three steps run on every open, so they must
 * cope with finding their work done; only the migrations are skipped by recorded version.
 * execute_tolerant and already_there carry that tolerance for single statements, and the
 * migrations use the same helper for their own ALTERs.
 */
#include "db/schema.hpp"

#include "db/migrations.hpp"
#include "db/template_seed.hpp"

namespace keldravine::db {

namespace {

// Column order is the order of a file created by this version, late columns included; older
// files hold the late columns at the end of their tables, so readers address columns by name.
constexpr std::string_view kBaseTables = R"sql(
CREATE TABLE IF NOT EXISTS trusts (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    type TEXT NOT NULL,
    state TEXT,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    established_date TEXT,
    effective_date TEXT,
    terms TEXT,
    is_draft INTEGER DEFAULT 1,
    is_encrypted INTEGER DEFAULT 0,
    auto_regenerate INTEGER DEFAULT 1,
    trust_settings TEXT,
    terms_notarized INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS beneficiaries (
    id TEXT PRIMARY KEY,
    trust_id TEXT NOT NULL,
    name TEXT NOT NULL,
    relationship TEXT,
    date_of_birth TEXT,
    address TEXT,
    city TEXT,
    state TEXT,
    zip TEXT,
    email TEXT,
    phone TEXT,
    percentage REAL,
    is_primary INTEGER,
    conditions TEXT,
    created_at TEXT,
    updated_at TEXT,
    FOREIGN KEY (trust_id) REFERENCES trusts(id)
);

CREATE TABLE IF NOT EXISTS trustees (
    id TEXT PRIMARY KEY,
    trust_id TEXT NOT NULL,
    name TEXT NOT NULL,
    role TEXT,
    date_of_birth TEXT,
    address TEXT,
    city TEXT,
    state TEXT,
    zip TEXT,
    email TEXT,
    phone TEXT,
    powers TEXT,
    compensation TEXT,
    successor_for TEXT,
    created_at TEXT,
    updated_at TEXT,
    FOREIGN KEY (trust_id) REFERENCES trusts(id)
);

CREATE TABLE IF NOT EXISTS grantors (
    id TEXT PRIMARY KEY,
    trust_id TEXT NOT NULL,
    name TEXT NOT NULL,
    address TEXT,
    city TEXT,
    state TEXT,
    zip TEXT,
    email TEXT,
    phone TEXT,
    conditions TEXT,
    created_at TEXT,
    updated_at TEXT,
    FOREIGN KEY (trust_id) REFERENCES trusts(id)
);

CREATE TABLE IF NOT EXISTS grantor_versions (
    id TEXT PRIMARY KEY,
    grantor_id TEXT NOT NULL,
    version INTEGER NOT NULL,
    name TEXT,
    address TEXT,
    city TEXT,
    state TEXT,
    zip TEXT,
    email TEXT,
    phone TEXT,
    conditions TEXT,
    created_at TEXT,
    FOREIGN KEY (grantor_id) REFERENCES grantors(id)
);

CREATE TABLE IF NOT EXISTS representatives (
    id TEXT PRIMARY KEY,
    trust_id TEXT NOT NULL,
    name TEXT NOT NULL,
    role TEXT,
    phone TEXT,
    email TEXT,
    address TEXT,
    city TEXT,
    state TEXT,
    zip TEXT,
    authority TEXT,
    created_at TEXT,
    updated_at TEXT,
    FOREIGN KEY (trust_id) REFERENCES trusts(id)
);

CREATE TABLE IF NOT EXISTS trust_protectors (
    id TEXT PRIMARY KEY,
    trust_id TEXT NOT NULL,
    name TEXT,
    role TEXT,
    phone TEXT,
    email TEXT,
    address TEXT,
    city TEXT,
    state TEXT,
    zip TEXT,
    contact TEXT,
    powers TEXT,
    conditions TEXT,
    created_at TEXT,
    updated_at TEXT,
    FOREIGN KEY (trust_id) REFERENCES trusts(id)
);

CREATE TABLE IF NOT EXISTS assets (
    id TEXT PRIMARY KEY,
    trust_id TEXT NOT NULL,
    name TEXT NOT NULL,
    type TEXT NOT NULL,
    description TEXT,
    value REAL,
    account_number TEXT,
    institution TEXT,
    location TEXT,
    allocated_to TEXT,
    notes TEXT,
    created_at TEXT,
    updated_at TEXT,
    address TEXT,
    city TEXT,
    state TEXT,
    zip TEXT,
    FOREIGN KEY (trust_id) REFERENCES trusts(id)
);

CREATE TABLE IF NOT EXISTS asset_beneficiaries (
    asset_id TEXT NOT NULL,
    beneficiary_id TEXT NOT NULL,
    trust_id TEXT NOT NULL,
    PRIMARY KEY (asset_id, beneficiary_id),
    FOREIGN KEY (asset_id) REFERENCES assets(id),
    FOREIGN KEY (beneficiary_id) REFERENCES beneficiaries(id),
    FOREIGN KEY (trust_id) REFERENCES trusts(id)
);

CREATE TABLE IF NOT EXISTS documents (
    id TEXT PRIMARY KEY,
    trust_id TEXT NOT NULL,
    name TEXT NOT NULL,
    type TEXT NOT NULL,
    file_path TEXT,
    file_hash TEXT,
    is_notarized INTEGER,
    notarization_date TEXT,
    notarization_doc TEXT,
    created_at TEXT,
    updated_at TEXT,
    FOREIGN KEY (trust_id) REFERENCES trusts(id)
);

CREATE TABLE IF NOT EXISTS meeting_minutes (
    id TEXT PRIMARY KEY,
    trust_id TEXT NOT NULL,
    name TEXT,
    meeting_date TEXT NOT NULL,
    meeting_time TEXT,
    meeting_type TEXT,
    location TEXT,
    attendees TEXT,
    agenda TEXT,
    discussion TEXT,
    decisions TEXT,
    votes_for INTEGER,
    votes_against INTEGER,
    votes_abstain INTEGER,
    action_items TEXT,
    next_meeting_date TEXT,
    conducted_by TEXT,
    notes TEXT,
    created_at TEXT,
    updated_at TEXT,
    FOREIGN KEY (trust_id) REFERENCES trusts(id)
);

CREATE TABLE IF NOT EXISTS trust_clause_configs (
    trust_id TEXT PRIMARY KEY,
    clauses TEXT NOT NULL,
    FOREIGN KEY (trust_id) REFERENCES trusts(id)
);

CREATE TABLE IF NOT EXISTS trust_clause_configs_temp (
    id TEXT PRIMARY KEY,
    trust_id TEXT NOT NULL,
    clauses TEXT NOT NULL,
    created_at TEXT NOT NULL,
    FOREIGN KEY (trust_id) REFERENCES trusts(id)
);

CREATE TABLE IF NOT EXISTS templates (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    description TEXT,
    type TEXT NOT NULL,
    default_terms TEXT,
    required_fields TEXT,
    clauses TEXT,
    trust_type TEXT DEFAULT 'all'
);

CREATE TABLE IF NOT EXISTS audit_logs (
    id TEXT PRIMARY KEY,
    trust_id TEXT NOT NULL,
    action TEXT NOT NULL,
    entity_type TEXT NOT NULL,
    entity_id TEXT NOT NULL,
    details TEXT,
    timestamp TEXT NOT NULL,
    FOREIGN KEY (trust_id) REFERENCES trusts(id)
);

CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS schema_version (
    version INTEGER PRIMARY KEY,
    applied_at TEXT NOT NULL,
    description TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS recovery_codes (
    hash TEXT PRIMARY KEY,
    consumed INTEGER NOT NULL DEFAULT 0
);
)sql";

// Files written by earlier versions may lack these; on a new file the first three exist already.
constexpr std::string_view kLateColumns[] = {
    "ALTER TABLE meeting_minutes ADD COLUMN name TEXT",
    "ALTER TABLE trusts ADD COLUMN auto_regenerate INTEGER DEFAULT 1",
    "ALTER TABLE templates ADD COLUMN trust_type TEXT DEFAULT 'all'",
    "ALTER TABLE templates ADD COLUMN category TEXT",
    "ALTER TABLE templates ADD COLUMN state_variations TEXT",
};

}  // namespace

// Goes by the message text, since SQLite reports both cases under its general error code.
// "duplicate column name: city" and "table assets already exists" match, while "no such table:
// assets" does not. The comparison is case-sensitive and anchored at the start, so it depends on
// the connection passing SQLite's message on without a prefix.
bool already_there(std::string_view error_text) {
  return error_text.starts_with("duplicate column name: ") ||
         (error_text.starts_with("table ") && error_text.ends_with(" already exists"));
}

// Runs one statement whose effect may already be in the file, and reports success when it is.
// SQLite's ADD COLUMN has no IF NOT EXISTS form, so trying it and sorting the error is what makes
// a repeated ALTER possible.
Status execute_tolerant(Connection& conn, std::string_view sql) {
  if (auto done = conn.execute(sql); !done && !already_there(done.error())) return std::unexpected(done.error());
  return {};
}

// IF NOT EXISTS leaves a table that is already there exactly as it is, whatever its columns. A
// column added to the base text therefore reaches older files only if a late-column statement or a
// migration adds it as well.
Status create_base_tables(Connection& conn) { return conn.exec_batch(kBaseTables); }

Status add_late_columns(Connection& conn) {
  // On a new file the first three statements meet existing columns and are accepted as done, while
  // category and state_variations are really added, since the base templates table lacks them. Any
  // other error ends the loop with the remaining columns untried; the next open starts again from
  // the first.
  for (auto sql : kLateColumns) KEL_TRY_STATUS(execute_tolerant(conn, sql));
  return {};
}

// The order matters, because each step builds on what the earlier ones left. No transaction is
// opened here, so after an error the finished steps stay in the file and the next open goes
// through them again.
Status prepare_schema(Connection& conn) {
  KEL_TRY_STATUS(create_base_tables(conn));
  // Has to follow the base tables, since ALTER TABLE needs its table to exist. Migration 2 makes
  // no change of its own and relies on this step for trusts.auto_regenerate.
  KEL_TRY_STATUS(add_late_columns(conn));
  // Seeding waits for the late templates columns and comes before the migrations, because
  // migration 7 rewrites the beneficiary_designation row in place and would not insert it.
  KEL_TRY_STATUS(seed_templates(conn));
  // Reads schema_version, which the first step created. While that table is empty the version
  // counts as 0 and every migration runs, even on a new file whose base tables already include
  // some of the columns they add.
  return run_migrations(conn);
}

}  // namespace keldravine::db
