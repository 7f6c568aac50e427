/*
 * Turns a trust's records into the text of its terms. One strand orders the clause texts and
 * appends the amendments, and the raw and the filled form are both built from that list. The other
 * collects a map from placeholder key to printable value, opening personal fields on the way. The
 * filled form joins the two: a key missing from the map prints as underscores, while a key present
 * with the empty text prints nothing, so whether a key is set matters as much as its value.
 */
#include "services/terms_service.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "base/json.hpp"
#include "base/strings.hpp"
#include "services/personal_value.hpp"
#include "services/placeholders.hpp"

namespace keldravine::services::terms {

namespace {

using records::Beneficiary;
using records::OptText;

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

// A nullable column as the placeholder values want it: NULL as the empty text.
std::string text_of(const OptText& value) { return value.value_or(std::string{}); }

// A personal field as the terms print it. One left blank would otherwise leave nothing between
// two separators ("residing at , , ;"), so it takes the blank of a missing value.
std::string personal(const OptText& stored, bool reveal) {
  const auto value = open_personal(stored);
  // Tested before calling printed, which gives the empty text for such a value. An encrypted value
  // that does not open is not empty and prints as the mask.
  if (value.empty()) return std::string(placeholders::kBlank);
  return printed(value, reveal);
}

std::string details_sentence(std::string_view name, std::int32_t share) {
  return fmt::format("{} shall receive {}% of any distributions made under this Trust.", name, share);
}

// The search ignores case and matches anywhere, so "Spendthrift clause applies" picks the first
// sentence. NULL conditions arrive as the empty text and pick the second.
std::string spendthrift_exceptions(std::string_view conditions) {
  if (contains(lowered(conditions), "spendthrift")) {
    return "Notwithstanding the spendthrift protection, the Trustee may make distributions to satisfy legal "
           "obligations.";
  }
  return "No beneficiary shall have the power to anticipate, assign, or encumber their interest.";
}

std::int32_t share_of(const Beneficiary& b) { return placeholders::whole_share(b.percentage.value_or(0.0)); }

// The vesting age the user entered travels inside the custom text of the `age_based_vesting`
// item; the first such item decides, whether or not it is included.
std::string vesting_age(const OptText& clauses) {
  const std::string fallback = "25";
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
    // Returning here instead of continuing keeps the first matching item decisive; a later one
    // with a usable text is not consulted.
    if (custom == element.end() || !custom->is_string()) return fallback;
    // "Vests at 30, in full at 35" gives "30"; a text without digits gives the default.
    auto digits = placeholders::first_digit_run(custom->get_ref<const std::string&>());
    return digits.empty() ? fallback : digits;
  }
  return fallback;
}

// The clause and amendment texts of one generation, in terms order.
std::vector<std::string> terms_texts(const records::TermsSources& sources) {
  // A copy, so the sort and the moves below leave the caller's records as they were.
  std::vector<records::TermsClause> clauses = sources.clauses;
  // Stable, so clauses of equal order keep their incoming sequence: A(2), B(1), C(2) becomes B, A,
  // C. Amendments are not sorted.
  std::stable_sort(clauses.begin(), clauses.end(),
                   [](const records::TermsClause& a, const records::TermsClause& b) { return a.order < b.order; });
  std::vector<std::string> texts;
  texts.reserve(clauses.size() + sources.amendments.size());
  for (auto& clause : clauses) texts.push_back(std::move(clause.text));
  for (const auto& amendment : sources.amendments) {
    // The heading is part of the text, so a placeholder in an amendment's name is filled along
    // with the body.
    texts.push_back(fmt::format("\n--- Amendment: {} ---\n\n", amendment.amendment_name) + amendment.new_text);
  }
  return texts;
}

void put_trust(PlaceholderMap& values, const records::Trust& trust) {
  // An exact comparison; any type but these two gets the irrevocable wording. The three values
  // below share this flag so that they cannot contradict each other.
  const bool revocable = trust.type == "living" || trust.type == "revocable";
  values["TRUST_NAME"] = trust.name;
  values["TRUST_TYPE"] = trust.type;
  values["TRUST_STATE"] = text_of(trust.state);
  values["GOVERNING_STATE"] = text_of(trust.state);
  values["EFFECTIVE_DATE"] = text_of(trust.effective_date);
  values["ESTABLISHED_DATE"] = text_of(trust.established_date);
  values["REVOCABILITY_STATEMENT"] = revocable ? "revocable" : "irrevocable";
  values["REVOCABILITY_LANGUAGE"] = revocable ? "expressly retains" : "does not retain";
  values["REVOCABILITY_POWER"] =
      revocable ? "to amend, revoke, or terminate this Trust" : "to amend or modify this Trust only as provided in its terms";
  // Each of the two keys is set for its own trust type alone; for other types its placeholder is
  // blanked as unfilled.
  if (trust.type == "special_needs") {
    values["SPECIAL_NEEDS_BENEFICIARY"] =
        "This Trust contains special needs provisions for beneficiaries receiving government benefits. "
        "Distributions shall be made in a manner that preserves eligibility for means-tested benefits.";
  } else if (trust.type == "charitable") {
    values["CHARITABLE_BENEFICIARY"] =
        "This Trust is a charitable remainder trust. Upon termination, the remainder shall be distributed to "
        "qualified charitable organizations.";
  }
}

void put_primary_trustee(PlaceholderMap& values, const records::Trustee& trustee, bool reveal) {
  // Searched for markers, not printed. The match is by substring and case-sensitive. NULL reads as
  // no powers, which gives the Trustee's sole discretion and the sentence that a bond may be
  // required.
  const std::string powers = text_of(trustee.powers);
  values["TRUSTEE_NAME"] = trustee.name;
  values["TRUSTEE_ADDRESS"] = personal(trustee.address, reveal);
  values["TRUSTEE_CITY"] = personal(trustee.city, reveal);
  values["TRUSTEE_STATE"] = personal(trustee.state, reveal);
  values["TRUSTEE_ZIP"] = personal(trustee.zip, reveal);
  values["TRUSTEE_EMAIL"] = personal(trustee.email, reveal);
  values["TRUSTEE_PHONE"] = personal(trustee.phone, reveal);
  values["DISTRIBUTION_STANDARD"] = contains(powers, "distribution")
                                        ? "health, education, maintenance, and support (HEMS)"
                                        : "sole discretion of the Trustee";
  values["BOND_STATEMENT"] = contains(powers, "bond_waived") || contains(powers, "no_bond")
                                 ? "No bond shall be required of any Trustee in any jurisdiction."
                                 : "Bond may be required in accordance with applicable state law.";
}

// The primaries when there are any, else the first row.
void put_beneficiaries(PlaceholderMap& values, const std::vector<Beneficiary>& beneficiaries, bool reveal) {
  std::string all_names, primary_names, other_names;
  std::int32_t primary_total = 0;
  const Beneficiary* primary_details = nullptr;
  std::vector<std::string> primary_sentences;
  for (const auto& b : beneficiaries) {
    append_listed(all_names, b.name);
    if (b.is_primary == std::optional<bool>(true)) {
      // Must come before the append, which ends the emptiness tested here. It also ensures that
      // the pointer is set whenever primary_names holds text, as the dereference below requires.
      // It points into the caller's vector.
      if (primary_names.empty()) primary_details = &b;
      append_listed(primary_names, b.name);
      // Each share is truncated before it is added, so 33.5 and 66.5 total 99, matching the 33%
      // and 66% in the sentences.
      primary_total = placeholders::add_wrapping(primary_total, share_of(b));
      primary_sentences.push_back(details_sentence(b.name, share_of(b)));
    } else {
      append_listed(other_names, b.name);
    }
  }
  values["BENEFICIARY_LIST"] = all_names.empty() ? std::string(placeholders::kBlank) : all_names;
  auto put_details = [&](const Beneficiary& details) {
    values["BENEFICIARY_RELATIONSHIP"] = personal(details.relationship, reveal);
    values["BENEFICIARY_ADDRESS"] = personal(details.address, reveal);
    values["BENEFICIARY_CITY"] = personal(details.city, reveal);
    values["BENEFICIARY_STATE"] = personal(details.state, reveal);
    values["BENEFICIARY_ZIP"] = personal(details.zip, reveal);
    values["SPENDTHRIFT_EXCEPTIONS"] = spendthrift_exceptions(text_of(details.conditions));
  };
  // The names and the total cover the primaries together, but the address, relationship and
  // conditions come from one row.
  if (!primary_names.empty()) {
    values["BENEFICIARY_NAME"] = primary_names;
    put_details(*primary_details);
    values["BENEFICIARY_PERCENTAGE"] = std::to_string(primary_total) + "%";
    values["PRIMARY_OR_CONTINGENT"] = "Primary";
    values["BENEFICIARY_DETAILS"] = join(primary_sentences, " ");
  } else if (!beneficiaries.empty()) {
    // Without a primary, just the first row is described. With no rows neither branch runs, and
    // these keys stay unset, so their placeholders are blanked.
    const auto& first = beneficiaries.front();
    values["BENEFICIARY_NAME"] = first.name;
    put_details(first);
    values["BENEFICIARY_PERCENTAGE"] = std::to_string(share_of(first)) + "%";
    values["PRIMARY_OR_CONTINGENT"] = "Contingent";
    values["BENEFICIARY_DETAILS"] = details_sentence(first.name, share_of(first));
  }
  values["REMAINDER_DISTRIBUTION"] = other_names.empty() ? std::string("the Primary Beneficiary") : other_names;
}

}  // namespace

Result<std::vector<records::ConfiguredClause>> included_clauses(std::string_view configuration) {
  // Bad JSON or a text that is no array fails the whole call, while an unusable element inside the
  // array is merely skipped.
  const auto parsed = KEL_TRY(json::parse(configuration));
  if (!parsed.is_array()) return fail("invalid type: " + json::describe(parsed) + ", expected a sequence");
  std::vector<records::ConfiguredClause> clauses;
  for (const auto& element : parsed) {
    if (!element.is_object()) continue;
    auto included = element.find("is_included");
    if (included == element.end() || !included->is_boolean() || !included->get<bool>()) continue;

    records::ConfiguredClause clause;
    if (auto id = element.find("clause_id"); id != element.end() && id->is_string()) {
      clause.clause_id = id->get<std::string>();
    }
    // Only the low 32 bits count, so 4294967297 is read as 1. An item without the key keeps the
    // field's initial value.
    if (auto order = element.find("order"); order != element.end()) clause.order = placeholders::clause_order(*order);
    auto custom = element.find("custom_text");
    // An empty custom text is treated like a missing one: the field is left as it was, not set to
    // empty.
    if (custom != element.end() && custom->is_string() && !custom->get_ref<const std::string&>().empty()) {
      clause.custom_text = custom->get<std::string>();
    }
    clauses.push_back(std::move(clause));
  }
  return clauses;
}

std::string default_terms(const records::ClauseTemplate& clause_template, const std::optional<std::string>& state) {
  if (state && clause_template.state_variations) {
    // Variations that do not parse, or hold no string under exactly this state, are no error; the
    // template's default text stands.
    if (auto variations = json::parse(*clause_template.state_variations); variations && variations->is_object()) {
      auto variant = variations->find(*state);
      if (variant != variations->end() && variant->is_string()) return variant->get<std::string>();
    }
  }
  return clause_template.default_terms;
}

std::string raw_terms(const records::TermsSources& sources) {
  std::string out;
  // An amendment's text opens with its own line break, so after an earlier text its heading
  // follows three of them.
  for (const auto& text : terms_texts(sources)) {
    out += text;
    out += "\n\n";
  }
  return out;
}

std::string filled_terms(const records::TermsSources& sources, const PlaceholderMap& values) {
  std::string out;
  for (const auto& text : terms_texts(sources)) {
    out += placeholders::fill_all(text, values);
    out += "\n\n";
  }
  return out;
}

PlaceholderMap build_entity_data(const records::PlaceholderSources& sources, bool reveal) {
  PlaceholderMap values;

  // Grantors; the first row gives the address keys.
  std::vector<std::string> grantor_names;
  for (const auto& grantor : sources.grantors) grantor_names.push_back(grantor.name);
  if (!sources.grantors.empty()) {
    const auto& first = sources.grantors.front();
    values["GRANTOR_ADDRESS"] = personal(first.address, reveal);
    values["GRANTOR_CITY"] = personal(first.city, reveal);
    values["GRANTOR_STATE"] = personal(first.state, reveal);
    values["GRANTOR_ZIP"] = personal(first.zip, reveal);
    values["GRANTOR_EMAIL"] = personal(first.email, reveal);
  }
  values["GRANTOR_NAME"] = join(grantor_names, ", ");
  // GRANTOR_NAME must be set by now, because the fallback reads it back from the map. Looking up a
  // key not yet there would insert it and yield the empty text.
  values["GRANTOR_VERSION_NAME"] =
      sources.grantor_version_names.empty() ? values["GRANTOR_NAME"] : join(sources.grantor_version_names, ", ");

  if (sources.primary_trustee) put_primary_trustee(values, *sources.primary_trustee, reveal);
  if (sources.successor_trustee_name) values["SUCCESSOR_TRUSTEE_NAME"] = *sources.successor_trustee_name;
  std::string co_trustee_names;
  for (const auto& name : sources.co_trustee_names) append_listed(co_trustee_names, name);
  // The blank is put in explicitly, since the empty text would count as a value and print nothing.
  values["CO_TRUSTEE_NAMES"] = co_trustee_names.empty() ? std::string(placeholders::kBlank) : co_trustee_names;

  put_beneficiaries(values, sources.beneficiaries, reveal);
  values["VESTING_AGE"] = vesting_age(sources.clause_configuration);

  // The name and the powers may come from different protectors.
  if (sources.protector_name) values["TRUST_PROTECTOR_NAME"] = *sources.protector_name;
  if (sources.protector_powers) values["TRUST_PROTECTOR_POWERS"] = *sources.protector_powers;

  if (sources.trust) put_trust(values, *sources.trust);

  values["TOTAL_ASSET_VALUE"] = placeholders::money_from_cents(sources.total_asset_value);
  // One line per asset with linked beneficiaries.
  std::vector<std::string> allocation_lines;
  for (const auto& allocation : sources.allocations) {
    // An asset with nobody linked gets no line, and if no asset has a line the fixed sentence
    // below stands instead. "House" linked to Ana and Ben gives "House: Ana, Ben".
    if (!allocation.beneficiary_names.empty()) {
      allocation_lines.push_back(allocation.asset_name + ": " + join(allocation.beneficiary_names, ", "));
    }
  }
  values["ASSET_ALLOCATION"] =
      allocation_lines.empty() ? std::string("No specific asset allocations designated.") : join(allocation_lines, "\n");
  return values;
}

}  // namespace keldravine::services::terms
