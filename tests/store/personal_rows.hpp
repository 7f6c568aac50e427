/*
 * Fills a database with known plain values and reads them back, so that a test can compare what is
 * stored before and after encryption. Both directions walk encryption::PERSONAL_COLUMNS, so a
 * column added there is covered without a change here. Seeding has to come first, because the
 * reader finds its rows by the ids the seeding gives them. As long as nothing is encrypted, each
 * value equals its own key in the returned map, except for the tax id.
 */
#pragma once

// A trust with one row in every table that holds personal data, each personal value a
// distinctive plain text ("<table>.<column>"), and a reader of every such value as stored.

#include <map>
#include <string>

#include "db/sqlite.hpp"
#include "encryption/pii.hpp"

namespace keldravine::testing {

inline constexpr std::string_view kTrustId = "11111111-1111-4111-8111-111111111111";
inline constexpr std::string_view kPlainTaxId = "12-3456789";

// Serves as both the seeded text and the map key, so a value written to the wrong column shows up
// at once.
inline std::string plain_value(std::string_view table, std::string_view column) {
  return std::string(table) + "." + std::string(column);
}

inline void seed_personal_rows(db::Connection& conn) {
  // Throws, since this header does not depend on the test framework; the message carries the SQL,
  // which is put together at run time.
  auto run = [&](const std::string& sql) {
    auto done = conn.exec_batch(sql);
    if (!done) throw std::runtime_error(done.error() + " in " + sql);
  };
  // The trust goes in before the rows that refer to it. The auto_regenerate member sits beside the
  // tax id so that a test can see whether rewriting the JSON keeps its neighbours.
  run("INSERT INTO trusts (id, name, type, created_at, updated_at, trust_settings) VALUES ('" + std::string(kTrustId) +
      "', 'Family Trust', 'revocable', '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00', "
      "'{\"auto_regenerate\":true,\"tax_id\":\"" + std::string(kPlainTaxId) + "\"}')");
  for (const auto& table : encryption::PERSONAL_COLUMNS) {
    std::string columns = "id";
    std::string values = "'" + std::string(table.table) + "-1'";
    // Versions belong to a grantor, not directly to a trust; 'grantors-1' is the id that the rule
    // above gives the row in grantors.
    if (table.table == "grantor_versions") {
      columns += ", grantor_id, version";
      values += ", 'grantors-1', 1";
    } else {
      columns += ", trust_id, name";
      values += ", '" + std::string(kTrustId) + "', 'Name of " + std::string(table.table) + "'";
    }
    if (table.table == "assets") {
      columns += ", type";
      values += ", 'bank_account'";
    }
    for (const auto column : table.columns) {
      columns += ", " + std::string(column);
      values += ", '" + plain_value(table.table, column) + "'";
    }
    run("INSERT INTO " + std::string(table.table) + " (" + columns + ") VALUES (" + values + ")");
  }
}

// "<table>.<column>" (and "trusts.tax_id") to the stored text of the seeded row.
inline std::map<std::string, std::string> stored_personal_values(db::Connection& conn) {
  std::map<std::string, std::string> values;
  for (const auto& table : encryption::PERSONAL_COLUMNS) {
    for (const auto column : table.columns) {
      // Table and column names cannot be bound as parameters, so they are joined into the SQL;
      // they come from the constant table, not from data.
      auto value = conn.query_row("SELECT " + std::string(column) + " FROM " + std::string(table.table) +
                                      " WHERE id = '" + std::string(table.table) + "-1'",
                                  {}, [](const db::Row& row) { return row.text(0); });
      values[plain_value(table.table, column)] = value.value();
    }
  }
  // The tax id has no column of its own. It lives inside the trust's settings JSON, so it is
  // parsed out and added under a name of its own.
  auto settings = conn.query_row("SELECT trust_settings FROM trusts WHERE id = ?", {kTrustId},
                                 [](const db::Row& row) { return row.text(0); });
  auto parsed = json::parse(settings.value()).value();
  values["trusts.tax_id"] = parsed.at("tax_id").get<std::string>();
  return values;
}

}  // namespace keldravine::testing
