#include "commands/transfer_wording.hpp"

#include <array>
#include <utility>

#include "db/template_seed.hpp"
#include "commands/trusts_support.hpp"
#include "store/templates.hpp"

namespace keldravine::commands {


std::string_view transfer_template_id(std::string_view asset_type) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> templates{{
      {"real_estate", "asset_assignment_real_estate"},
      {"bank_account", "asset_assignment_bank_account"},
      {"investment", "asset_assignment_investment"},
      {"vehicle", "asset_assignment_vehicle"},
      {"personal_property", "asset_assignment_personal_property"},
      {"business_interest", "asset_assignment_business"},
      {"insurance", "asset_assignment_insurance"},
  }};
  for (const auto& [type, id] : templates) {
    if (asset_type == type) return id;
  }
  return "asset_assignment_other";
}

std::string_view fallback_transfer_wording(std::string_view asset_type) {
  // The seeded wordings themselves, so a deleted row reads as it was seeded.
  return db::find_seed_template(asset_type == "insurance" ? "asset_assignment_insurance" : "asset_assignment_other")
      ->default_terms;
}

std::string fill_transfer_wording(std::string wording, const std::map<std::string, std::string>& values) {
  // One left-to-right pass: the result never depends on the order of the keys, and inserted
  // text is never searched again.
  std::string out;
  out.reserve(wording.size());
  size_t at = 0;
  while (at < wording.size()) {
    const size_t open = wording.find("{{", at);
    if (open == std::string::npos) break;
    const size_t close = wording.find("}}", open + 2);
    if (close == std::string::npos) break;
    const std::string key = wording.substr(open + 2, close - open - 2);
    auto value = key == "EFFECTIVE_DATE" ? values.end() : values.find(key);
    if (value == values.end()) {
      out.append(wording, at, open + 1 - at);
      at = open + 1;
      continue;
    }
    out.append(wording, at, open - at);
    out += value->second;
    at = close + 2;
  }
  out.append(wording, at, std::string::npos);
  return out;
}

Result<std::string> generate_transfer_wording(db::Database& database, std::string trust_id, std::string asset_type) {
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;

  // A missing or unreadable template is no error: the built-in wording for the type stands in.
  auto stored = store::read_template_terms(conn, transfer_template_id(asset_type));
  std::string wording = stored && *stored ? std::move(**stored) : std::string(fallback_transfer_wording(asset_type));

  const auto values = KEL_TRY(detail::placeholder_values(conn, trust_id, false));
  return fill_transfer_wording(std::move(wording), values);
}

}  // namespace keldravine::commands
