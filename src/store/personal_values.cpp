/*
 * Feeds stored personal values through a rewrite function and saves the ones it changes. The walk
 * covers the listed tables first, then the tax id inside each trust's settings JSON. The public
 * functions after it differ in the rewrite they pass: one merely looks, one reseals under another
 * key, one seals plain text. Statements run one by one on the caller's connection, so a caller
 * that needs all or nothing must hold a transaction around the call.
 */
#include "store/personal_values.hpp"

#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "encryption/encryption.hpp"
#include "encryption/lock_state.hpp"

namespace keldravine::store {

using encryption::PersonalColumns;
using encryption::ValueRewrite;

namespace {

// values[i] belongs to columns[i] of the table being walked; nullopt there stands for NULL.
struct StoredRow {
  std::string id;
  std::vector<std::optional<std::string>> values;
};

Status rewrite_table(db::Connection& conn, const PersonalColumns& table, const ValueRewrite& rewrite) {
  // Table and column names are our own constants, never input.
  std::string select = "SELECT id";
  for (const auto column : table.columns) {
    select += ", ";
    select += column;
  }
  select += " FROM ";
  select += table.table;

  // The rows are collected and the SELECT is gone before the first UPDATE: SQLite leaves it
  // undefined whether a row changed under a running SELECT turns up in it again.
  std::vector<StoredRow> rows;
  {
    auto statement = conn.prepare(select);
    if (!statement) return std::unexpected(statement.error());
    for (;;) {
      auto has_row = statement->step();
      if (!has_row) return std::unexpected(has_row.error());
      if (!*has_row) break;
      const auto row = statement->row();
      auto id = row.text(0);
      if (!id) continue;
      StoredRow stored{std::move(*id), {}};
      bool readable = true;
      for (std::size_t i = 0; i < table.columns.size() && readable; ++i) {
        // Column 0 is the id, so columns[i] is read at i + 1.
        auto value = row.opt_text(static_cast<int>(i + 1));
        if (!value) {
          readable = false;
        } else {
          stored.values.push_back(std::move(*value));
        }
      }
      // A partly read row is dropped whole, since the update loop indexes values by column and
      // would run past a shorter list.
      if (readable) rows.push_back(std::move(stored));
    }
  }

  for (const auto& row : rows) {
    std::string assignments;
    std::vector<std::string> new_values;
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      if (!row.values[i]) continue;
      auto changed = rewrite(*row.values[i]);
      // nullopt from the rewrite means the value stays as stored and its column is left out of the
      // UPDATE.
      if (!changed) continue;
      if (!assignments.empty()) assignments += ", ";
      assignments += table.columns[i];
      assignments += " = ?";
      new_values.push_back(std::move(*changed));
    }
    if (new_values.empty()) continue;
    // With columns a and b of which just b changed, this reads "SET b = ? WHERE id = ?": the new b
    // is bound at 1 and the id at 2.
    auto update = conn.prepare("UPDATE " + std::string(table.table) + " SET " + assignments + " WHERE id = ?");
    if (!update) return std::unexpected(update.error());
    int position = 1;
    for (const auto& value : new_values) KEL_TRY_STATUS(update->bind(position++, value));
    KEL_TRY_STATUS(update->bind(position, row.id));
    auto done = update->step();
    if (!done) return std::unexpected(done.error());
  }
  return {};
}

Status rewrite_tax_ids(db::Connection& conn, const ValueRewrite& rewrite) {
  struct Settings {
    std::string id;
    std::string text;
  };
  auto trusts = conn.query_all("SELECT id, trust_settings FROM trusts WHERE trust_settings IS NOT NULL", {},
                               [](const db::Row& row) -> Result<std::optional<Settings>> {
                                 // An unreadable row becomes an empty entry, skipped below,
                                 // instead of an error that would end the whole query.
                                 auto id = row.text(0);
                                 auto text = row.text(1);
                                 if (!id || !text) return std::optional<Settings>{};
                                 return std::optional<Settings>(Settings{std::move(*id), std::move(*text)});
                               });
  if (!trusts) return std::unexpected(trusts.error());
  for (const auto& trust : *trusts) {
    if (!trust) continue;
    auto settings = json::parse(trust->text);
    if (!settings || !settings->is_object()) continue;
    auto tax_id = settings->find("tax_id");
    if (tax_id == settings->end() || !tax_id->is_string()) continue;
    auto changed = rewrite(tax_id->get_ref<const std::string&>());
    if (!changed) continue;
    *tax_id = std::move(*changed);
    // The whole settings object is written back, with its other members as parsed; updated_at is
    // not touched.
    KEL_TRY_STATUS(conn.execute("UPDATE trusts SET trust_settings = ? WHERE id = ?", {json::dump(*settings), trust->id}));
  }
  return {};
}

}  // namespace

Status rewrite_personal_values(db::Connection& conn, const ValueRewrite& rewrite) {
  for (const auto& table : encryption::PERSONAL_COLUMNS) KEL_TRY_STATUS(rewrite_table(conn, table, rewrite));
  return rewrite_tax_ids(conn, rewrite);
}

Result<bool> any_personal_value_encrypted(db::Connection& conn) {
  bool found = false;
  const ValueRewrite look = [&found](const std::string& value) -> std::optional<std::string> {
    // Returning nullopt for each value keeps the walk from writing. It does not stop at the first
    // hit, so a later read error still fails the answer.
    if (encryption::is_encrypted_data(value)) found = true;
    return std::nullopt;
  };
  KEL_TRY_STATUS(rewrite_personal_values(conn, look));
  return found;
}

Status reencrypt_personal_values(db::Connection& conn, std::string_view old_key, std::string_view new_key) {
  return rewrite_personal_values(conn, encryption::reseal(old_key, new_key));
}

Status migrate_plaintext_pii(db::Connection& conn) {
  if (!encryption::is_unlocked()) return {};
  return rewrite_personal_values(conn, encryption::seal_if_plain);
}

}  // namespace keldravine::store
