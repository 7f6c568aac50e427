#include "services/terms_service.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "encryption/encryption.hpp"
#include "base/strings.hpp"
#include "base/json.hpp"
#include "services/placeholders.hpp"

namespace keldravine::services {

namespace {

struct TermsItem {
  std::int32_t order = 0;
  std::string text;
};

// A nullable text column read the way the placeholder values want it: NULL as the empty text.
Result<std::string> text_or_empty(const db::Row& row, int index) {
  auto value = row.opt_text(index);
  if (!value) return std::unexpected(std::move(value).error());
  return std::move(*value).value_or(std::string{});
}

// Appends a name to a ", "-separated list; the separator only follows a non-empty text.
void append_listed(std::string& list, std::string_view name) {
  if (!list.empty()) list += ", ";
  list += name;
}

std::string lowered(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string details_sentence(std::string_view name, std::int32_t share) {
  return fmt::format("{} shall receive {}% of any distributions made under this Trust.", name, share);
}

std::string spendthrift_exceptions(std::string_view conditions) {
  if (contains(lowered(conditions), "spendthrift")) {
    return "Notwithstanding the spendthrift protection, the Trustee may make distributions to satisfy legal "
           "obligations.";
  }
  return "No beneficiary shall have the power to anticipate, assign, or encumber their interest.";
}

struct BeneficiaryRow {
  std::string name;
  std::int32_t share = 0;
  std::string conditions;
  bool primary = false;
  std::string relationship, address, city, state, zip;
};

Result<BeneficiaryRow> read_beneficiary(const db::Row& row) {
  BeneficiaryRow b;
  b.name = KEL_TRY(row.text(0));
  b.share = placeholders::whole_share(KEL_TRY(row.opt_real(1)).value_or(0.0));
  b.conditions = KEL_TRY(text_or_empty(row, 2));
  b.primary = KEL_TRY(row.opt_i32(3)) == std::optional<std::int32_t>(1);
  b.relationship = KEL_TRY(text_or_empty(row, 4));
  b.address = KEL_TRY(text_or_empty(row, 5));
  b.city = KEL_TRY(text_or_empty(row, 6));
  b.state = KEL_TRY(text_or_empty(row, 7));
  b.zip = KEL_TRY(text_or_empty(row, 8));
  return b;
}

// The vesting age the user entered travels inside the custom text of the `age_based_vesting`
// item; the first such item decides, whether or not it is included.
std::string vesting_age(db::Connection& conn, std::string_view trust_id) {
  const std::string fallback = "25";
  auto clauses = conn.query_row("SELECT clauses FROM trust_clause_configs WHERE trust_id = ?", {trust_id},
                                [](const db::Row& row) { return row.text(0); });
  if (!clauses) return fallback;
  auto parsed = json::parse(*clauses);
  if (!parsed || !parsed->is_array()) return fallback;
  for (const auto& element : *parsed) {
    if (!element.is_object()) continue;
    auto id = element.find("clause_id");
    if (id == element.end() || !id->is_string() || id->get_ref<const std::string&>() != "age_based_vesting") {
      continue;
    }
    auto custom = element.find("custom_text");
    if (custom == element.end() || !custom->is_string()) return fallback;
    auto digits = placeholders::first_digit_run(custom->get_ref<const std::string&>());
    return digits.empty() ? fallback : digits;
  }
  return fallback;
}

}  // namespace

std::string TermsService::maybe_decrypt(std::string_view value) {
  if (!encryption::is_encrypted_data(value)) return std::string(value);
  return encryption::decrypt_field_with_stored_key(value);
}

Result<std::string> TermsService::get_default_terms(std::string_view clause_id,
                                                    const std::optional<std::string>& state) {
  struct Template {
    std::string default_terms;
    std::optional<std::string> variations;
  };
  auto found = KEL_TRY(conn_.query_row(
      "SELECT default_terms, state_variations FROM templates WHERE id = ?", {clause_id},
      [](const db::Row& row) -> Result<Template> {
        return Template{KEL_TRY(row.text(0)), KEL_TRY(row.opt_text(1))};
      }));
  if (state && found.variations) {
    if (auto variations = json::parse(*found.variations); variations && variations->is_object()) {
      auto variant = variations->find(*state);
      if (variant != variations->end() && variant->is_string()) return variant->get<std::string>();
    }
  }
  return std::move(found.default_terms);
}

Result<std::vector<std::pair<std::string, std::string>>> TermsService::get_included_amendment_clauses(
    std::string_view trust_id) {
  return conn_.query_all(
      "SELECT a.name, ac.new_text\n"
      "             FROM amendment_clauses ac\n"
      "             JOIN amendments a ON a.id = ac.amendment_id\n"
      "             WHERE a.trust_id = ? AND ac.is_included_in_terms = 1\n"
      "             ORDER BY a.created_at DESC, ac.created_at ASC",
      {trust_id}, [](const db::Row& row) -> Result<std::pair<std::string, std::string>> {
        return std::pair{KEL_TRY(row.text(0)), KEL_TRY(row.text(1))};
      });
}

Result<std::vector<std::string>> TermsService::terms_texts(std::string_view trust_id) {
  // A trust that cannot be read simply has no state; the configuration read below reports it.
  std::optional<std::string> state;
  if (auto read = conn_.query_row("SELECT state FROM trusts WHERE id = ?", {trust_id},
                                  [](const db::Row& row) { return row.opt_text(0); })) {
    state = std::move(*read);
  }

  const auto clauses = KEL_TRY(conn_.query_row("SELECT clauses FROM trust_clause_configs WHERE trust_id = ?",
                                               {trust_id}, [](const db::Row& row) { return row.text(0); }));
  const auto configuration = KEL_TRY(json::parse(clauses));
  if (!configuration.is_array()) {
    return fail("invalid type: " + json::describe(configuration) + ", expected a sequence");
  }

  std::vector<TermsItem> items;
  for (const auto& element : configuration) {
    if (!element.is_object()) continue;
    auto included = element.find("is_included");
    if (included == element.end() || !included->is_boolean() || !included->get<bool>()) continue;

    std::string clause_id;
    if (auto id = element.find("clause_id"); id != element.end() && id->is_string()) clause_id = id->get<std::string>();

    TermsItem item;
    if (auto order = element.find("order"); order != element.end()) item.order = placeholders::clause_order(*order);

    auto custom = element.find("custom_text");
    if (custom != element.end() && custom->is_string() && !custom->get_ref<const std::string&>().empty()) {
      item.text = custom->get<std::string>();
    } else {
      item.text = KEL_TRY(get_default_terms(clause_id, state));
    }
    items.push_back(std::move(item));
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const TermsItem& a, const TermsItem& b) { return a.order < b.order; });

  std::vector<std::string> texts;
  texts.reserve(items.size());
  for (auto& item : items) texts.push_back(std::move(item.text));

  // Amendment clauses that cannot be read leave the terms without them rather than failing.
  if (auto amendments = get_included_amendment_clauses(trust_id)) {
    for (const auto& [name, new_text] : *amendments) {
      texts.push_back(fmt::format("\n--- Amendment: {} ---\n\n", name) + new_text);
    }
  }
  return texts;
}

Result<std::string> TermsService::generate_terms(std::string_view trust_id) {
  const auto texts = KEL_TRY(terms_texts(trust_id));
  std::string out;
  for (const auto& text : texts) {
    out += text;
    out += "\n\n";
  }
  return out;
}

Result<std::string> TermsService::generate_final_terms_with_values(std::string_view trust_id, bool reveal) {
  auto texts = KEL_TRY(terms_texts(trust_id));
  const auto values = KEL_TRY(build_entity_data(trust_id, reveal));
  std::string out;
  for (auto& text : texts) {
    for (const auto& [key, value] : values) placeholders::fill(text, key, value);
    out += placeholders::blank_unfilled(text);
    out += "\n\n";
  }
  return out;
}

Result<PlaceholderMap> TermsService::build_entity_data(std::string_view trust_id, bool reveal) {
  PlaceholderMap values;
  // Personal fields never reach the text as ciphertext: a value that still looks encrypted after
  // the optional decryption (no key held, reveal off, or a plain value of that shape) is masked.
  auto personal = [reveal](std::string stored) {
    std::string shown = reveal ? maybe_decrypt(stored) : std::move(stored);
    if (encryption::is_encrypted_data(shown)) return std::string(kMaskedPersonalValue);
    return shown;
  };

  // 1. Grantors; the first row gives the address keys.
  struct GrantorRow {
    std::string id, name, address, city, state, zip, email;
  };
  const auto grantors = KEL_TRY(conn_.query_all(
      "SELECT id, name, address, city, state, zip, email FROM grantors WHERE trust_id = ?", {trust_id},
      [](const db::Row& row) -> Result<GrantorRow> {
        return GrantorRow{KEL_TRY(row.text(0)),         KEL_TRY(row.text(1)),         KEL_TRY(text_or_empty(row, 2)),
                          KEL_TRY(text_or_empty(row, 3)), KEL_TRY(text_or_empty(row, 4)), KEL_TRY(text_or_empty(row, 5)),
                          KEL_TRY(text_or_empty(row, 6))};
      }));
  std::vector<std::string> grantor_names;
  for (const auto& grantor : grantors) grantor_names.push_back(grantor.name);
  if (!grantors.empty()) {
    const auto& first = grantors.front();
    values["GRANTOR_ADDRESS"] = personal(first.address);
    values["GRANTOR_CITY"] = personal(first.city);
    values["GRANTOR_STATE"] = personal(first.state);
    values["GRANTOR_ZIP"] = personal(first.zip);
    values["GRANTOR_EMAIL"] = personal(first.email);
  }

  // 2. Names found in the grantors' versions; the ids are bound, one parameter each.
  std::vector<std::string> version_names;
  if (!grantors.empty()) {
    std::string sql = "SELECT DISTINCT name FROM grantor_versions WHERE grantor_id IN (";
    for (size_t i = 0; i < grantors.size(); ++i) sql += i ? ",?" : "?";
    sql += ")";
    auto stmt = KEL_TRY(conn_.prepare(sql));
    for (size_t i = 0; i < grantors.size(); ++i) {
      KEL_TRY_STATUS(stmt.bind(static_cast<int>(i + 1), grantors[i].id));
    }
    while (KEL_TRY(stmt.step())) version_names.push_back(KEL_TRY(stmt.row().text(0)));
  }

  // 3.
  values["GRANTOR_NAME"] = join(grantor_names, ", ");
  values["GRANTOR_VERSION_NAME"] = version_names.empty() ? values["GRANTOR_NAME"] : join(version_names, ", ");

  // 4. The primary trustee, when one can be read.
  struct TrusteeRow {
    std::string name, address, city, state, zip, email, phone, powers;
  };
  auto primary = conn_.query_row(
      "SELECT name, address, city, state, zip, email, phone, powers FROM trustees WHERE trust_id = ? AND role = "
      "'primary' LIMIT 1",
      {trust_id}, [](const db::Row& row) -> Result<TrusteeRow> {
        return TrusteeRow{KEL_TRY(row.text(0)),           KEL_TRY(text_or_empty(row, 1)), KEL_TRY(text_or_empty(row, 2)),
                          KEL_TRY(text_or_empty(row, 3)), KEL_TRY(text_or_empty(row, 4)), KEL_TRY(text_or_empty(row, 5)),
                          KEL_TRY(text_or_empty(row, 6)), KEL_TRY(text_or_empty(row, 7))};
      });
  if (primary) {
    values["TRUSTEE_NAME"] = primary->name;
    values["TRUSTEE_ADDRESS"] = personal(primary->address);
    values["TRUSTEE_CITY"] = personal(primary->city);
    values["TRUSTEE_STATE"] = personal(primary->state);
    values["TRUSTEE_ZIP"] = personal(primary->zip);
    values["TRUSTEE_EMAIL"] = personal(primary->email);
    values["TRUSTEE_PHONE"] = personal(primary->phone);
    values["DISTRIBUTION_STANDARD"] = contains(primary->powers, "distribution")
                                          ? "health, education, maintenance, and support (HEMS)"
                                          : "sole discretion of the Trustee";
    values["BOND_STATEMENT"] = contains(primary->powers, "bond_waived") || contains(primary->powers, "no_bond")
                                   ? "No bond shall be required of any Trustee in any jurisdiction."
                                   : "Bond may be required in accordance with applicable state law.";
  }

  // 5.
  if (auto successor = conn_.query_row(
          "SELECT name FROM trustees WHERE trust_id = ? AND role = 'successor' LIMIT 1", {trust_id},
          [](const db::Row& row) { return row.text(0); })) {
    values["SUCCESSOR_TRUSTEE_NAME"] = std::move(*successor);
  }

  // 6.
  const auto co_trustees =
      KEL_TRY(conn_.query_all("SELECT name FROM trustees WHERE trust_id = ? AND role = 'co_trustee'", {trust_id},
                              [](const db::Row& row) { return row.text(0); }));
  std::string co_trustee_names;
  for (const auto& name : co_trustees) append_listed(co_trustee_names, name);
  values["CO_TRUSTEE_NAMES"] = co_trustee_names.empty() ? std::string(placeholders::kBlank) : co_trustee_names;

  // 7. Beneficiaries: the primaries when there are any, else the first row.
  const auto beneficiaries = KEL_TRY(conn_.query_all(
      "SELECT name, percentage, conditions, is_primary, relationship, address, city, state, zip FROM beneficiaries "
      "WHERE trust_id = ?",
      {trust_id}, read_beneficiary));
  std::string all_names, primary_names, other_names;
  std::int32_t primary_total = 0;
  const BeneficiaryRow* primary_details = nullptr;
  std::vector<std::string> primary_sentences;
  for (const auto& b : beneficiaries) {
    append_listed(all_names, b.name);
    if (b.primary) {
      if (primary_names.empty()) primary_details = &b;
      append_listed(primary_names, b.name);
      primary_total = placeholders::add_wrapping(primary_total, b.share);
      primary_sentences.push_back(details_sentence(b.name, b.share));
    } else {
      append_listed(other_names, b.name);
    }
  }
  values["BENEFICIARY_LIST"] = all_names.empty() ? std::string(placeholders::kBlank) : all_names;
  auto put_details = [&](const BeneficiaryRow& details) {
    values["BENEFICIARY_RELATIONSHIP"] = personal(details.relationship);
    values["BENEFICIARY_ADDRESS"] = personal(details.address);
    values["BENEFICIARY_CITY"] = personal(details.city);
    values["BENEFICIARY_STATE"] = personal(details.state);
    values["BENEFICIARY_ZIP"] = personal(details.zip);
    values["SPENDTHRIFT_EXCEPTIONS"] = spendthrift_exceptions(details.conditions);
  };
  if (!primary_names.empty()) {
    values["BENEFICIARY_NAME"] = primary_names;
    put_details(*primary_details);
    values["BENEFICIARY_PERCENTAGE"] = std::to_string(primary_total) + "%";
    values["PRIMARY_OR_CONTINGENT"] = "Primary";
    values["BENEFICIARY_DETAILS"] = join(primary_sentences, " ");
  } else if (!beneficiaries.empty()) {
    const auto& first = beneficiaries.front();
    values["BENEFICIARY_NAME"] = first.name;
    put_details(first);
    values["BENEFICIARY_PERCENTAGE"] = std::to_string(first.share) + "%";
    values["PRIMARY_OR_CONTINGENT"] = "Contingent";
    values["BENEFICIARY_DETAILS"] = details_sentence(first.name, first.share);
  }
  values["REMAINDER_DISTRIBUTION"] = other_names.empty() ? std::string("the Primary Beneficiary") : other_names;

  // 8.
  values["VESTING_AGE"] = vesting_age(conn_, trust_id);

  // 9. The name and the powers may come from different protectors.
  if (auto name = conn_.query_row("SELECT name FROM trust_protectors WHERE trust_id = ? LIMIT 1", {trust_id},
                                  [](const db::Row& row) { return row.text(0); })) {
    values["TRUST_PROTECTOR_NAME"] = std::move(*name);
  }
  if (auto powers = conn_.query_row(
          "SELECT powers FROM trust_protectors WHERE trust_id = ? AND powers IS NOT NULL AND powers != '' LIMIT 1",
          {trust_id}, [](const db::Row& row) { return row.text(0); })) {
    values["TRUST_PROTECTOR_POWERS"] = std::move(*powers);
  }

  // 10. The trust's own keys, when its row can be read.
  struct TrustRow {
    std::string name, type, state, effective_date, established_date;
  };
  if (auto trust = conn_.query_row(
          "SELECT name, type, state, effective_date, established_date FROM trusts WHERE id = ?", {trust_id},
          [](const db::Row& row) -> Result<TrustRow> {
            return TrustRow{KEL_TRY(row.text(0)), KEL_TRY(row.text(1)), KEL_TRY(text_or_empty(row, 2)),
                            KEL_TRY(text_or_empty(row, 3)), KEL_TRY(text_or_empty(row, 4))};
          })) {
    const bool revocable = trust->type == "living" || trust->type == "revocable";
    values["TRUST_NAME"] = trust->name;
    values["TRUST_TYPE"] = trust->type;
    values["TRUST_STATE"] = trust->state;
    values["GOVERNING_STATE"] = trust->state;
    values["EFFECTIVE_DATE"] = trust->effective_date;
    values["ESTABLISHED_DATE"] = trust->established_date;
    values["REVOCABILITY_STATEMENT"] = revocable ? "revocable" : "irrevocable";
    values["REVOCABILITY_LANGUAGE"] = revocable ? "expressly retains" : "does not retain";
    values["REVOCABILITY_POWER"] =
        revocable ? "to amend, revoke, or terminate this Trust" : "to amend or modify this Trust only as provided in its terms";
    if (trust->type == "special_needs") {
      values["SPECIAL_NEEDS_BENEFICIARY"] =
          "This Trust contains special needs provisions for beneficiaries receiving government benefits. "
          "Distributions shall be made in a manner that preserves eligibility for means-tested benefits.";
    } else if (trust->type == "charitable") {
      values["CHARITABLE_BENEFICIARY"] =
          "This Trust is a charitable remainder trust. Upon termination, the remainder shall be distributed to "
          "qualified charitable organizations.";
    }
  }

  // 11.
  const auto total = KEL_TRY(conn_.query_row("SELECT COALESCE(SUM(value), 0) FROM assets WHERE trust_id = ?",
                                             {trust_id}, [](const db::Row& row) { return row.real(0); }));
  values["TOTAL_ASSET_VALUE"] = placeholders::money_from_cents(total);

  // 12. One line per asset with linked beneficiaries.
  std::vector<std::string> allocation_lines;
  {
    auto assets = KEL_TRY(conn_.prepare("SELECT id, name FROM assets WHERE trust_id = ?"));
    KEL_TRY_STATUS(assets.bind_all({trust_id}));
    while (KEL_TRY(assets.step())) {
      const auto row = assets.row();
      const auto asset_id = KEL_TRY(row.text(0));
      const auto asset_name = KEL_TRY(row.text(1));
      const auto linked = KEL_TRY(conn_.query_all(
          "SELECT b.name FROM beneficiaries b JOIN asset_beneficiaries ab ON b.id = ab.beneficiary_id WHERE "
          "ab.asset_id = ?",
          {asset_id}, [](const db::Row& link) { return link.text(0); }));
      if (!linked.empty()) allocation_lines.push_back(asset_name + ": " + join(linked, ", "));
    }
  }
  values["ASSET_ALLOCATION"] =
      allocation_lines.empty() ? std::string("No specific asset allocations designated.") : join(allocation_lines, "\n");

  return values;
}

}  // namespace keldravine::services
