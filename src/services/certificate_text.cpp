/*
 * Turns a trust, its trustees and its grantors into a numbered plain-text certificate. The work
 * has two stages: certificate_text_input opens and masks the personal values, reads the title and
 * tax id out of the trust's JSON settings and stamps today's date, then certificate_text sorts the
 * trustees by role and appends the sections line by line. The second stage prints the tax id and
 * addresses as it receives them, so masking has to be finished before it runs. The trimming and
 * splitting helpers at the top walk UTF-8 by whole characters, and the small line builders in
 * between each produce one phrase or one party's line. Nothing here keeps state between calls.
 */
#include "services/certificate_text.hpp"

#include <array>
#include <cstdint>
#include <ctime>
#include <utility>

#include "base/clock.hpp"
#include "base/strings.hpp"
#include "base/json.hpp"
#include "services/tax_id_mask.hpp"

namespace keldravine::services::certificate {

namespace {

// Decodes one UTF-8 sequence starting at `at`; answers the code point and its length, or
// (0xFFFD, 1) for a malformed byte so that scanning always moves on.
std::pair<char32_t, size_t> decode_at(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // The count of leading one bits gives the sequence length. A stray continuation byte such as
  // 0x80 matches no pattern and gets 0, which the next line rejects together with a sequence cut
  // off by the end of the text. `at` must be below text.size(), as the byte there is read
  // unchecked.
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || at + length > text.size()) return {0xFFFD, 1};
  // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for two, three or four bytes. For
  // E2 80 83 the lead gives 2, the next byte makes it 0x80 and the last 0x2003, which is_space
  // accepts.
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return {0xFFFD, 1};
    code = (code << 6) | (next & 0x3F);
  }
  return {code, length};
}

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length of the white-space character at `at`, or 0 when none starts there.
size_t space_at(std::string_view text, size_t at) {
  auto [code, length] = decode_at(text, at);
  // A malformed byte decodes to U+FFFD, which is no space, so it is kept as part of the text.
  return is_space(code) ? length : 0;
}

// Length of the white-space character that ends at `end`, or 0.
size_t space_before(std::string_view text, size_t end) {
  // Three bytes are enough: the highest code point is_space accepts is U+3000, which takes three
  // in UTF-8.
  for (size_t length = 1; length <= 3 && length <= end; ++length) {
    const size_t start = end - length;
    // Continuation bytes are stepped over until the byte that begins the character is found.
    if ((static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) continue;
    auto [code, decoded] = decode_at(text, start);
    // decode_at sees the whole text, not just the part before `end`, so the lengths must agree for
    // the character to finish exactly there.
    return decoded == length && is_space(code) ? length : 0;
  }
  return 0;
}

std::optional<std::string> settings_string(const std::optional<std::string>& trust_settings, std::string_view key) {
  if (!trust_settings) return std::nullopt;
  auto parsed = json::parse(*trust_settings);
  // find is meant for an object, so valid JSON of another kind, such as an array or a bare number,
  // is turned away first. Every failure gives the same empty answer as having no settings; a
  // member holding an empty string still counts as present.
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto member = parsed->find(key);
  if (member == parsed->end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

}  // namespace

// The result is a view into the caller's text and must not outlive it. For text that is all white
// space the first loop reaches the end, the second never runs, and the view is empty.
std::string_view trim_whitespace(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    const size_t length = space_at(text, begin);
    if (length == 0) break;
    begin += length;
  }
  size_t end = text.size();
  while (end > begin) {
    const size_t length = space_before(text, end);
    if (length == 0) break;
    end -= length;
  }
  return text.substr(begin, end - begin);
}

std::vector<std::string> split_whitespace(std::string_view text) {
  std::vector<std::string> words;
  size_t at = 0;
  // npos means that no word is open. A run of several spaces therefore adds nothing to the list.
  size_t word_start = std::string_view::npos;
  while (at < text.size()) {
    const size_t length = space_at(text, at);
    if (length) {
      if (word_start != std::string_view::npos) words.emplace_back(text.substr(word_start, at - word_start));
      word_start = std::string_view::npos;
      at += length;
    } else {
      if (word_start == std::string_view::npos) word_start = at;
      // Moves by a whole character so that the next test starts at a character boundary.
      at += decode_at(text, at).second;
    }
  }
  // The last word has no space after it to close it, so it is added here.
  if (word_start != std::string_view::npos) words.emplace_back(text.substr(word_start));
  return words;
}

std::string power_label(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> labels{{
      {"tax_matters", "Handle tax matters"},
      {"invest_assets", "Invest trust assets"},
      {"make_distributions", "Make distributions to beneficiaries"},
      {"borrow_money", "Borrow money and pledge trust property as security"},
      {"manage_accounts", "Open, maintain, and close accounts at financial institutions"},
      {"buy_sell_property", "Buy, sell, convey, pledge, mortgage, lease, or transfer title to real or personal property"},
  }};
  for (const auto& [known, label] : labels) {
    if (key == known) return std::string(label);
  }
  return std::string(key);
}

std::vector<std::string> split_power_keys(std::string_view powers) {
  std::vector<std::string> keys;
  size_t start = 0;
  for (;;) {
    const size_t comma = powers.find(',', start);
    // At the last piece `comma` is npos and the length is huge, which substr cuts to what remains.
    // For "a, b," the pieces are "a", "b" and "": the final start equals the size, which substr
    // still allows. An empty text gives one empty key.
    keys.emplace_back(trim_whitespace(powers.substr(start, comma - start)));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return keys;
}

std::optional<std::string> stored_title_format(const std::optional<std::string>& trust_settings) {
  return settings_string(trust_settings, "title_format");
}

std::optional<std::string> stored_tax_id(const std::optional<std::string>& trust_settings) {
  return settings_string(trust_settings, "tax_id");
}

std::string grantor_certificate_line(const GrantorInfo& grantor) {
  // The street alone decides: when it is empty, city, state and zip are left out even if they are
  // filled in.
  if (grantor.address.empty()) return grantor.name;
  return grantor.name + ", " + grantor.city + ", " + grantor.state + " " + grantor.zip + " " + grantor.address;
}

std::string trustee_address_line(const TrusteeInfo& trustee) {
  const std::string address = trustee.address.empty()
                                  ? std::string("Address on file")
                                  : trustee.city + ", " + trustee.state + ", " + trustee.zip + " " + trustee.address;
  return trustee.name + " - " + address;
}

std::string successor_certificate_line(const TrusteeInfo& trustee) { return trustee_address_line(trustee); }

std::string manner_of_title(const std::vector<TrusteeInfo>& acting_trustees, std::string_view trust_name,
                            std::string_view date) {
  // With nobody acting, the title names only the trust and its date. Otherwise just the first
  // acting trustee is named, however many there are.
  if (acting_trustees.empty()) return std::string(trust_name) + " dated " + std::string(date);
  return trustee_title(acting_trustees.front().name, trust_name, date);
}

std::string trustee_title(std::string_view trustee_name, std::string_view trust_name, std::string_view date) {
  // The size test comes first because it guards the four indexes. The space at index 3 matters:
  // "The Oak Trust" keeps its own article, while "Theodora Trust" has an "o" there and becomes
  // "Trustee of the Theodora Trust".
  const bool has_article = trust_name.size() > 4 && (trust_name[0] == 'T' || trust_name[0] == 't') &&
                           (trust_name[1] == 'h' || trust_name[1] == 'H') &&
                           (trust_name[2] == 'e' || trust_name[2] == 'E') && trust_name[3] == ' ';
  return std::string(trustee_name) + (has_article ? ", Trustee of " : ", Trustee of the ") + std::string(trust_name) +
         " dated " + std::string(date);
}

std::string revocability_sentence(std::string_view word) {
  // Tests the first letter, in either case. The empty check must precede front(), which is
  // undefined on an empty view.
  const bool vowel = !word.empty() && std::string_view("AEIOUaeiou").find(word.front()) != std::string_view::npos;
  return std::string(vowel ? "This is an " : "This is a ") + std::string(word) + " trust.";
}

std::string certificate_date(const std::optional<std::string>& established_date,
                             const std::optional<std::string>& effective_date) {
  if (established_date) return *established_date;
  if (effective_date) return *effective_date;
  return "N/A";
}

std::string today_utc() {
  const std::time_t now = std::chrono::system_clock::to_time_t(clock::now());
  std::tm parts{};
  // UTC rather than local time, so near midnight the date can differ from the one on the user's
  // wall. gmtime_r fills the local `parts` instead of a shared buffer.
  gmtime_r(&now, &parts);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &parts);
  return buffer;
}

std::string certificate_text(const CertificateTextInput& input) {
  std::vector<TrusteeInfo> acting;
  std::vector<TrusteeInfo> successors;
  int co_trustees = 0;
  for (const auto& trustee : input.trustees) {
    // Table order is kept, so acting.front() below is the first acting row, which need not be the
    // primary one. A co-trustee is both listed and counted: one primary and two co-trustees give
    // three acting lines and a count of 2. A trustee with some other role appears nowhere.
    if (trustee.role == "primary" || trustee.role == "co_trustee") acting.push_back(trustee);
    if (trustee.role == "successor") successors.push_back(trustee);
    if (trustee.role == "co_trustee") ++co_trustees;
  }

  const std::string date = certificate_date(input.established_date, input.effective_date);
  const std::string state = input.state.value_or("N/A");
  // A stored title is printed word for word, with nothing filled in, and replaces the built one
  // even when it is empty.
  const std::string title = input.title_format ? *input.title_format : manner_of_title(acting, input.trust_name, date);

  // The match is exact; any other trust type is printed as irrevocable, with "N/A" for who may
  // revoke.
  const bool revocable = input.trust_type == "living" || input.trust_type == "revocable";
  std::vector<std::string> grantor_names;
  for (const auto& grantor : input.grantors) grantor_names.push_back(grantor.name);
  const std::string revoking = revocable ? join(grantor_names, ", ") : "N/A";

  std::vector<std::string> powers;
  // A selection that is present wins even when its list is empty, which leads to the default
  // sentence. Without one, the powers come from the first acting trustee only.
  if (input.selected_powers) {
    powers = *input.selected_powers;
  } else if (!acting.empty()) {
    powers = split_power_keys(acting.front().powers);
  }
  std::string powers_text;
  if (powers.empty()) {
    powers_text = kDefaultPowerSentence;
  } else {
    std::vector<std::string> labels;
    for (const auto& key : powers) labels.push_back(power_label(key));
    // The separator carries the bullet for the second label onward; the first bullet is written
    // with the section itself.
    powers_text = join(labels, "\n   \u2022 ");
  }

  auto lines_or = [](std::vector<std::string> lines, std::string_view none) {
    return lines.empty() ? std::string(none) : join(lines, "\n");
  };
  std::vector<std::string> acting_lines, grantor_lines, successor_lines;
  for (const auto& trustee : acting) acting_lines.push_back(trustee_address_line(trustee));
  for (const auto& grantor : input.grantors) grantor_lines.push_back(grantor_certificate_line(grantor));
  for (const auto& trustee : successors) successor_lines.push_back(successor_certificate_line(trustee));

  const std::string co_trustee_text =
      co_trustees > 0 ? "Any one (1) of the " + std::to_string(co_trustees) +
                            " co-trustee(s) may act independently to exercise the powers of the trustee."
                      : "N/A - Single trustee";

  std::string out;
  auto line = [&out](std::string_view text = {}) {
    out += text;
    out += '\n';
  };
  line("CERTIFICATE OF TRUST");
  line();
  line("1. TRUST NAME AND DATE");
  line("   " + input.trust_name + " (the \"Trust\") was established on " + date + " under the laws of " + state + ".");
  line();
  line("2. SETTLOR/GRANTOR");
  line("   " + lines_or(grantor_lines, "N/A"));
  line();
  line("3. CURRENTLY ACTING TRUSTEE(S)");
  line("   " + lines_or(acting_lines, "N/A"));
  line();
  line("   Successor Trustee: " + lines_or(successor_lines, "None designated"));
  line();
  line("4. REVOCABILITY");
  line("   " + revocability_sentence(revocable ? "Revocable" : "Irrevocable"));
  line("   Person(s) holding power to revoke: " + revoking);
  line();
  line("5. TRUSTEE POWERS (relevant to this transaction)");
  line("   \u2022 " + powers_text);
  line();
  line("6. CO-TRUSTEE AUTHORITY");
  line("   " + co_trustee_text);
  line();
  line("7. TAX IDENTIFICATION NUMBER");
  line("   " + input.tax_id);
  line();
  line("8. MANNER OF TAKING TITLE");
  line("   " + title);
  line();
  line("9. CONFIRMATION");
  line("   The undersigned certifies that the Trust is in full force and has not been");
  line("   revoked, modified, or amended in any manner that would cause the");
  line("   representations in this Certificate to be incorrect.");
  line();
  line("10. TRUST DETAILS");
  line("    Trust ID: " + input.trust_id);
  line("    Date Issued: " + input.date_issued);
  line();
  line("11. NOTARY ACKNOWLEDGMENT");
  line();
  line("    State of _______, County of _______");
  line("    Subscribed and sworn to before me this ___ day of __________, 20__");
  line();
  line("    Notary Public: ________________________");
  line("    My Commission Expires: ________________");
  line();
  line("    Trustee Signature: _____________________  Date: _______");
  line("    Printed Name: __________________________");
  return out;
}

std::string printable_tax_id(const std::optional<std::string>& trust_settings, bool in_full) {
  auto stored = stored_tax_id(trust_settings);
  if (!stored) return "N/A";
  const auto tax_id = open_personal(*stored);
  // Checked before `in_full`, so asking for the full id still yields the placeholder when the
  // value did not open.
  if (tax_id.from == OpenedValue::From::sealed) return std::string(kRedacted);
  return in_full ? tax_id.text : mask_tax_id(tax_id.text);
}

CertificateTextInput certificate_text_input(const records::Trust& trust, std::vector<TrusteeInfo> trustees,
                                            std::vector<GrantorInfo> grantors,
                                            std::optional<std::vector<std::string>> selected_powers) {
  CertificateTextInput input;
  // The text shows no personal value in full, but opens each one to see what was left blank.
  for (auto& trustee : trustees) {
    // Rewrites the address fields in place, so it has to come before the move. The parameters are
    // taken by value for this reason: the caller's own rows stay unchanged unless it moved them
    // in.
    open_address(trustee, false);
    input.trustees.push_back(std::move(trustee));
  }
  for (auto& grantor : grantors) {
    open_address(grantor, false);
    input.grantors.push_back(std::move(grantor));
  }
  // Always asks for the masked form, since certificate_text prints this field as it is.
  input.tax_id = printable_tax_id(trust.trust_settings, false);
  input.trust_id = trust.id;
  input.trust_name = trust.name;
  input.trust_type = trust.type;
  input.state = trust.state;
  input.established_date = trust.established_date;
  input.effective_date = trust.effective_date;
  input.title_format = stored_title_format(trust.trust_settings);
  input.selected_powers = std::move(selected_powers);
  input.date_issued = today_utc();
  return input;
}

}  // namespace keldravine::services::certificate
