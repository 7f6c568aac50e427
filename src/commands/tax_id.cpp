/*
 * Reads, replaces or removes one entry in a trust's JSON settings while keeping the other entries.
 * Both writers hold the database from reading the settings to storing them, so no other holder can
 * change them in between, and both finish in store_settings, which also writes the audit entry.
 */
#include "commands/tax_id.hpp"

#include "commands/trusts_support.hpp"
#include "encryption/encryption.hpp"
#include "base/json.hpp"
#include "store/trusts.hpp"

namespace keldravine::commands {

namespace {

// Settings that are missing or not a JSON object count as an empty object: the tax id
// commands never fail on them, they replace them.
json::Value settings_object(const std::optional<std::string>& stored) {
  // Text such as [1,2] parses but is not an object, so it too gives {}.
  if (stored) {
    if (auto parsed = json::parse(*stored); parsed && parsed->is_object()) return std::move(*parsed);
  }
  return json::Value::object();
}

Status store_settings(db::Connection& conn, std::string_view trust_id, const json::Value& settings,
                      std::string details) {
  const std::string text = json::dump(settings);
  // The audit entry follows the write, so a failed write leaves none. The details come from the
  // callers as fixed texts without the tax id.
  KEL_TRY_STATUS(store::set_trust_settings(conn, trust_id, text));
  store::audit(conn, trust_id, "update", "trust", trust_id, std::move(details));
  return {};
}


}  // namespace

Result<std::optional<std::string>> get_trust_tax_id(db::Database& database, std::string trust_id) {
  auto held = KEL_TRY(database.lock());
  const auto trust = KEL_TRY(store::read_trust(*held, trust_id));
  // No settings, unreadable settings and a missing or non-text entry all answer an empty optional;
  // only a failed hold or trust read is an error.
  if (!trust.trust_settings) return std::optional<std::string>{};
  const auto settings = json::parse(*trust.trust_settings);
  if (!settings || !settings->is_object()) return std::optional<std::string>{};
  const auto it = settings->find("tax_id");
  if (it == settings->end() || !it->is_string()) return std::optional<std::string>{};
  return std::optional<std::string>(encryption::decrypt_field_with_stored_key(it->get_ref<const std::string&>()));
}

Status set_trust_tax_id(db::Database& database, std::string trust_id, std::string tax_id) {
  auto held = KEL_TRY(database.lock());
  const auto trust = KEL_TRY(store::read_trust(*held, trust_id));
  auto stored = encryption::encrypt_with_stored_key(tax_id);
  json::Value settings = settings_object(trust.trust_settings);
  // The plain text is used only when encryption gave no value.
  settings["tax_id"] = stored ? std::move(*stored) : std::move(tax_id);
  return store_settings(*held, trust_id, settings, "Updated tax ID");
}

Status clear_trust_tax_id(db::Database& database, std::string trust_id) {
  auto held = KEL_TRY(database.lock());
  const auto trust = KEL_TRY(store::read_trust(*held, trust_id));
  json::Value settings = settings_object(trust.trust_settings);
  // For example, {"a":1,"tax_id":"x"} is stored back as {"a":1}.
  settings.erase("tax_id");
  return store_settings(*held, trust_id, settings, "Cleared tax ID");
}

}  // namespace keldravine::commands
