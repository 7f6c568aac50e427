#include "commands/tax_id.hpp"

#include "commands/trusts_support.hpp"
#include "encryption/encryption.hpp"
#include "records/json.hpp"
#include "store/trusts.hpp"

namespace keldravine::commands {

namespace {

// Settings that are missing or not a JSON object count as an empty object: the tax id
// commands never fail on them, they replace them.
json::Value settings_object(const std::optional<std::string>& stored) {
  if (stored) {
    if (auto parsed = json::parse(*stored); parsed && parsed->is_object()) return std::move(*parsed);
  }
  return json::Value::object();
}

Status store_settings(db::Connection& conn, std::string_view trust_id, const json::Value& settings,
                      std::string details) {
  const std::string text = json::dump(settings);
  KEL_TRY_STATUS(store::set_trust_settings(conn, trust_id, text));
  detail::audit(conn, trust_id, "update", "trust", trust_id, std::move(details));
  return {};
}

bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

Result<std::optional<std::string>> get_trust_tax_id(db::Database& database, std::string trust_id) {
  auto held = KEL_TRY(database.lock());
  const auto trust = KEL_TRY(store::read_trust(*held, trust_id));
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
  settings["tax_id"] = stored ? std::move(*stored) : std::move(tax_id);
  return store_settings(*held, trust_id, settings, "Updated tax ID");
}

Status clear_trust_tax_id(db::Database& database, std::string trust_id) {
  auto held = KEL_TRY(database.lock());
  const auto trust = KEL_TRY(store::read_trust(*held, trust_id));
  json::Value settings = settings_object(trust.trust_settings);
  settings.erase("tax_id");
  return store_settings(*held, trust_id, settings, "Cleared tax ID");
}

std::string mask_tax_id(std::string_view tax_id) {
  // Counted in characters, not bytes, so the cut never falls inside a multi-byte character.
  size_t characters = 0;
  size_t cut = tax_id.size();
  while (cut > 0 && characters < 5) {
    --cut;
    if (!is_continuation_byte(tax_id[cut])) ++characters;
  }
  if (characters <= 4) return "****";
  // `cut` sits on the fifth character from the end; the kept tail starts after it.
  size_t tail = cut + 1;
  while (tail < tax_id.size() && is_continuation_byte(tax_id[tail])) ++tail;
  return "*****" + std::string(tax_id.substr(tail));
}

}  // namespace keldravine::commands
