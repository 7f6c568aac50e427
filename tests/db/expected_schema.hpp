/*
 * Renders what a live SQLite connection holds as plain strings that tests can compare with ==,
 * next to the strings they are expected to equal. The column and foreign key readers describe one
 * table at a time in the notation full_schema is written in, so a change to that notation must be
 * made on both sides. The list of table names also drives the snapshot, which goes on to read
 * every row. Those two per-table readers record a failed query and return an empty list, while the
 * other readers take value() straight from the result.
 */
#pragma once

// The schema a file has once it is opened by this version, and readers that describe a file's
// schema and contents for comparison.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/sqlite.hpp"

namespace keldravine::db {

// One column as PRAGMA table_info describes it: "name TYPE[ NOT NULL][ DEFAULT x][ PK]".
inline std::vector<std::string> columns_of(Connection& conn, const std::string& table) {
  auto rows = conn.query_all("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)", {table},
                             [](const Row& row) -> Result<std::string> {
                               std::string text = KEL_TRY(row.text(0)) + " " + KEL_TRY(row.text(1));
                               // SQLite does not imply NOT NULL for a TEXT primary key, so a plain
                               // key reads "id TEXT PK", while one declared with both reads
                               // "asset_id TEXT NOT NULL PK".
                               if (KEL_TRY(row.flag(2))) text += " NOT NULL";
                               // The default arrives as SQL source text, so a string keeps its
                               // quotes, as in "trust_type TEXT DEFAULT 'all'". Null means that no
                               // default was declared.
                               if (auto dflt = KEL_TRY(row.opt_text(3))) text += " DEFAULT " + *dflt;
                               // pk is the column's position within the primary key, counted from
                               // 1, and 0 outside it. In asset_beneficiaries the two key columns
                               // give 1 and 2, and both must be marked, hence the test for more
                               // than zero.
                               if (KEL_TRY(row.i64(4)) > 0) text += " PK";
                               return text;
                             });
  EXPECT_TRUE(rows) << rows.error();
  // A fatal ASSERT cannot be used in a function that returns a value, so the failure is recorded
  // above and an empty list handed back.
  return rows ? *rows : std::vector<std::string>{};
}

inline std::vector<std::string> foreign_keys_of(Connection& conn, const std::string& table) {
  // Sorted by the child column so that the result does not depend on the order in which SQLite
  // lists the keys. The three names are quoted because they are SQL keywords.
  auto rows = conn.query_all("SELECT \"from\", \"table\", \"to\", on_delete, on_update FROM "
                             "pragma_foreign_key_list(?) ORDER BY \"from\"",
                             {table}, [](const Row& row) -> Result<std::string> {
                               // Gives, for example, "trust_id->trusts.id": child column, parent
                               // table, parent column.
                               std::string text = KEL_TRY(row.text(0)) + "->" + KEL_TRY(row.text(1)) + "." +
                                                  KEL_TRY(row.text(2));
                               // SQLite reports NO ACTION when a key declares no action. Anything
                               // else, such as CASCADE on delete, adds a suffix that no entry in
                               // full_schema has, so the comparison fails.
                               if (KEL_TRY(row.text(3)) != "NO ACTION" || KEL_TRY(row.text(4)) != "NO ACTION")
                                 text += " with an action";
                               return text;
                             });
  EXPECT_TRUE(rows) << rows.error();
  return rows ? *rows : std::vector<std::string>{};
}

struct TableShape {
  std::string name;
  // In the order SQLite reports them, which puts a column added by ALTER TABLE after those already
  // there.
  std::vector<std::string> columns;
  // Sorted by child column, to match foreign_keys_of; empty for a table that refers to no other.
  std::vector<std::string> foreign_keys;
};

// Built once, on the first call, and shared by reference afterwards. A table that others refer to
// is listed before them, as grantors is before grantor_versions. Columns without an entry in the
// key list are expected to be unconstrained: generated_from_amendment_id in terms_versions is one,
// despite its name.
inline const std::vector<TableShape>& full_schema() {
  static const std::vector<TableShape> shape = {
      {"trusts",
       {"id TEXT PK", "name TEXT NOT NULL", "type TEXT NOT NULL", "state TEXT", "created_at TEXT NOT NULL",
        "updated_at TEXT NOT NULL", "established_date TEXT", "effective_date TEXT", "terms TEXT",
        "is_draft INTEGER DEFAULT 1", "is_encrypted INTEGER DEFAULT 0", "auto_regenerate INTEGER DEFAULT 1",
        "trust_settings TEXT", "terms_notarized INTEGER NOT NULL DEFAULT 0"},
       {}},
      {"beneficiaries",
       {"id TEXT PK", "trust_id TEXT NOT NULL", "name TEXT NOT NULL", "relationship TEXT", "date_of_birth TEXT",
        "address TEXT", "city TEXT", "state TEXT", "zip TEXT", "email TEXT", "phone TEXT", "percentage REAL",
        "is_primary INTEGER", "conditions TEXT", "created_at TEXT", "updated_at TEXT"},
       {"trust_id->trusts.id"}},
      {"trustees",
       {"id TEXT PK", "trust_id TEXT NOT NULL", "name TEXT NOT NULL", "role TEXT", "date_of_birth TEXT",
        "address TEXT", "city TEXT", "state TEXT", "zip TEXT", "email TEXT", "phone TEXT", "powers TEXT",
        "compensation TEXT", "successor_for TEXT", "created_at TEXT", "updated_at TEXT"},
       {"trust_id->trusts.id"}},
      {"grantors",
       {"id TEXT PK", "trust_id TEXT NOT NULL", "name TEXT NOT NULL", "address TEXT", "city TEXT", "state TEXT",
        "zip TEXT", "email TEXT", "phone TEXT", "conditions TEXT", "created_at TEXT", "updated_at TEXT"},
       {"trust_id->trusts.id"}},
      {"grantor_versions",
       {"id TEXT PK", "grantor_id TEXT NOT NULL", "version INTEGER NOT NULL", "name TEXT", "address TEXT",
        "city TEXT", "state TEXT", "zip TEXT", "email TEXT", "phone TEXT", "conditions TEXT", "created_at TEXT"},
       {"grantor_id->grantors.id"}},
      {"representatives",
       {"id TEXT PK", "trust_id TEXT NOT NULL", "name TEXT NOT NULL", "role TEXT", "phone TEXT", "email TEXT",
        "address TEXT", "city TEXT", "state TEXT", "zip TEXT", "authority TEXT", "created_at TEXT",
        "updated_at TEXT"},
       {"trust_id->trusts.id"}},
      {"trust_protectors",
       {"id TEXT PK", "trust_id TEXT NOT NULL", "name TEXT", "role TEXT", "phone TEXT", "email TEXT",
        "address TEXT", "city TEXT", "state TEXT", "zip TEXT", "contact TEXT", "powers TEXT", "conditions TEXT",
        "created_at TEXT", "updated_at TEXT"},
       {"trust_id->trusts.id"}},
      {"assets",
       {"id TEXT PK", "trust_id TEXT NOT NULL", "name TEXT NOT NULL", "type TEXT NOT NULL", "description TEXT",
        "value REAL", "account_number TEXT", "institution TEXT", "location TEXT", "allocated_to TEXT",
        "notes TEXT", "created_at TEXT", "updated_at TEXT", "address TEXT", "city TEXT", "state TEXT",
        "zip TEXT"},
       {"trust_id->trusts.id"}},
      {"asset_beneficiaries",
       {"asset_id TEXT NOT NULL PK", "beneficiary_id TEXT NOT NULL PK", "trust_id TEXT NOT NULL"},
       {"asset_id->assets.id", "beneficiary_id->beneficiaries.id", "trust_id->trusts.id"}},
      {"documents",
       {"id TEXT PK", "trust_id TEXT NOT NULL", "name TEXT NOT NULL", "type TEXT NOT NULL", "file_path TEXT",
        "file_hash TEXT", "is_notarized INTEGER", "notarization_date TEXT", "notarization_doc TEXT",
        "created_at TEXT", "updated_at TEXT"},
       {"trust_id->trusts.id"}},
      {"meeting_minutes",
       {"id TEXT PK", "trust_id TEXT NOT NULL", "name TEXT", "meeting_date TEXT NOT NULL", "meeting_time TEXT",
        "meeting_type TEXT", "location TEXT", "attendees TEXT", "agenda TEXT", "discussion TEXT",
        "decisions TEXT", "votes_for INTEGER", "votes_against INTEGER", "votes_abstain INTEGER",
        "action_items TEXT", "next_meeting_date TEXT", "conducted_by TEXT", "notes TEXT", "created_at TEXT",
        "updated_at TEXT"},
       {"trust_id->trusts.id"}},
      {"trust_clause_configs", {"trust_id TEXT PK", "clauses TEXT NOT NULL"}, {"trust_id->trusts.id"}},
      {"trust_clause_configs_temp",
       {"id TEXT PK", "trust_id TEXT NOT NULL", "clauses TEXT NOT NULL", "created_at TEXT NOT NULL"},
       {"trust_id->trusts.id"}},
      {"templates",
       {"id TEXT PK", "name TEXT NOT NULL", "description TEXT", "type TEXT NOT NULL", "default_terms TEXT",
        "required_fields TEXT", "clauses TEXT", "trust_type TEXT DEFAULT 'all'", "category TEXT",
        "state_variations TEXT"},
       {}},
      {"audit_logs",
       {"id TEXT PK", "trust_id TEXT NOT NULL", "action TEXT NOT NULL", "entity_type TEXT NOT NULL",
        "entity_id TEXT NOT NULL", "details TEXT", "timestamp TEXT NOT NULL"},
       {"trust_id->trusts.id"}},
      {"settings", {"key TEXT PK", "value TEXT NOT NULL"}, {}},
      {"schema_version", {"version INTEGER PK", "applied_at TEXT NOT NULL", "description TEXT NOT NULL"}, {}},
      {"recovery_codes",
       {"hash TEXT PK", "consumed INTEGER NOT NULL DEFAULT 0", "key_salt TEXT", "key_iterations INTEGER",
        "wrapped_recovery_key TEXT"},
       {}},
      {"amendments",
       {"id TEXT PK", "trust_id TEXT NOT NULL", "name TEXT NOT NULL", "description TEXT", "effective_date TEXT",
        "status TEXT DEFAULT 'draft'", "created_at TEXT", "updated_at TEXT"},
       {"trust_id->trusts.id"}},
      {"amendment_clauses",
       {"id TEXT PK", "amendment_id TEXT NOT NULL", "clause_id TEXT NOT NULL", "action TEXT NOT NULL",
        "original_text TEXT", "new_text TEXT", "created_at TEXT", "is_included_in_terms INTEGER NOT NULL DEFAULT 0"},
       {"amendment_id->amendments.id"}},
      {"amendment_signatures",
       {"id TEXT PK", "amendment_id TEXT NOT NULL", "signer_name TEXT NOT NULL", "signer_type TEXT",
        "signed_date TEXT", "notes TEXT", "created_at TEXT"},
       {"amendment_id->amendments.id"}},
      {"terms_versions",
       {"id TEXT PK", "trust_id TEXT NOT NULL", "version_number INTEGER NOT NULL", "terms_text TEXT NOT NULL",
        "generated_from_amendment_id TEXT", "created_at TEXT"},
       {"trust_id->trusts.id"}},
  };
  return shape;
}

// Follows the order of entries in the schema table rather than the alphabet. The filter leaves out
// indexes, views and triggers, but would keep a table that SQLite creates for itself, such as
// sqlite_sequence.
inline std::vector<std::string> table_names(Connection& conn) {
  return conn
      .query_all("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY rowid", {},
                 [](const Row& row) { return row.text(0); })
      .value();
}

// Each row becomes the number, a space and the description, the form used in kAllVersionRows.
// Sorting happens on the integer column, so 10 and 11 come after 9, where sorting the finished
// strings would put them before 2.
inline std::vector<std::string> version_rows(Connection& conn) {
  return conn
      .query_all("SELECT version, description FROM schema_version ORDER BY version", {},
                 [](const Row& row) -> Result<std::string> {
                   return std::to_string(KEL_TRY(row.i32(0))) + " " + KEL_TRY(row.text(1));
                 })
      .value();
}

// Starts at 2, so a row for version 1 would make a comparison fail. The wording must equal the
// stored description exactly, and a newly recorded version needs its line added at the end.
inline const std::vector<std::string> kAllVersionRows = {
    "2 Add auto_regenerate column to trusts table",
    "3 Add asset assignment and age-based vesting templates",
    "4 Add address columns to assets table",
    "5 Add terms_notarized column to trusts table",
    "6 Create amendments, amendment_clauses, amendment_signatures, terms_versions tables",
    "7 Update beneficiary_designation template to use per-person sentences",
    "8 Add is_included_in_terms to amendment_clauses",
    "9 Add missing asset assignment templates for insurance and other/custom assets",
    "10 Add recovery key columns to recovery_codes table",
    "11 Reword seeded clause templates that read wrongly with some values",
};

// Every table's definition and every row, as text, for telling whether a step changed a file.
inline std::vector<std::string> snapshot(Connection& conn) {
  std::vector<std::string> lines;
  // Each table contributes its definition first and then its rows, so an empty table still leaves
  // one line. Changes confined to an index or trigger do not show.
  for (const auto& table : table_names(conn)) {
    // This is the stored CREATE statement, so even a difference in its spacing counts as a change.
    lines.push_back(conn
                        .query_row("SELECT sql FROM sqlite_schema WHERE name = ?", {table},
                                   [](const Row& row) { return row.text(0); })
                        .value());
    // A table name cannot be a bound parameter, so it is joined into the statement in double
    // quotes and must not contain one itself. Ordering by rowid keeps two snapshots of the same
    // data comparable, and it requires that no table is declared WITHOUT ROWID.
    auto rows = conn.query_all("SELECT * FROM \"" + table + "\" ORDER BY rowid", {},
                               [](const Row& row) -> Result<std::string> {
                                 std::string line;
                                 for (int i = 0; i < row.column_count(); ++i) {
                                   const Column value = row.column(i);
                                   // The storage class stays visible: integer 1 gives 1, real 1
                                   // gives 1.000000 and text gives '1'. A null is bare while the
                                   // text NULL is quoted, so the two cannot be confused.
                                   switch (value.kind) {
                                     case Column::Kind::null: line += "NULL"; break;
                                     case Column::Kind::integer: line += std::to_string(value.integer); break;
                                     case Column::Kind::real: line += std::to_string(value.real); break;
                                     default: line += "'" + value.text + "'"; break;
                                   }
                                   // Follows the last value too, so the settings row ('k', 'v')
                                   // ends up as "settings: 'k'|'v'|".
                                   line += "|";
                                 }
                                 return line;
                               });
    // rows is a named variable so that the list being walked stays alive for the whole loop. The
    // prefix tells apart equal rows from different tables.
    for (auto& line : rows.value()) lines.push_back(table + ": " + line);
  }
  return lines;
}

}  // namespace keldravine::db
