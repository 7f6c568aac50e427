#pragma once

// The certificate of trust as plain text, and the pieces the PDF certificate shares with it:
// power labels, the splitting of a trustee's powers text, the stored title format and the
// opening of the parties' addresses and the tax id.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/certificate_parties.hpp"
#include "records/trust.hpp"
#include "services/personal_value.hpp"

namespace keldravine::services::certificate {

// Stands in for a tax id that does not open, so a certificate never prints ciphertext.
inline constexpr std::string_view kRedacted = "****";
inline constexpr std::string_view kDefaultPowerSentence = "Power to conduct financial transactions on behalf of the trust";

using GrantorInfo = records::CertificateGrantor;
using TrusteeInfo = records::CertificateTrustee;

// White space as the page's text may carry it: ASCII and the other Unicode space characters.
std::string_view trim_whitespace(std::string_view text);
std::vector<std::string> split_whitespace(std::string_view text);  // no empty words

// The label of a power key (exact, case-sensitive), or the text itself for any other text.
std::string power_label(std::string_view key);

// Splits at every comma and trims both ends of each piece; empty pieces stay in the list.
std::vector<std::string> split_power_keys(std::string_view powers);

// The manner of taking title stored in the trust settings, when "title_format" is a JSON string.
std::optional<std::string> stored_title_format(const std::optional<std::string>& trust_settings);

// The stored tax id, when the trust settings parse and "tax_id" is a JSON string.
std::optional<std::string> stored_tax_id(const std::optional<std::string>& trust_settings);

std::string grantor_certificate_line(const GrantorInfo& grantor);
std::string trustee_address_line(const TrusteeInfo& trustee);
std::string successor_certificate_line(const TrusteeInfo& trustee);
// "{trustee}, Trustee of the {trust} dated {date}"; a trust name that begins with its own
// "The" takes no second article.
std::string trustee_title(std::string_view trustee_name, std::string_view trust_name, std::string_view date);

// "This is a Revocable trust." or "This is an Irrevocable trust.": the article follows the word.
std::string revocability_sentence(std::string_view word);

std::string manner_of_title(const std::vector<TrusteeInfo>& acting_trustees, std::string_view trust_name,
                            std::string_view date);

// Established date, else effective date (an empty text counts as present), else "N/A".
std::string certificate_date(const std::optional<std::string>& established_date,
                             const std::optional<std::string>& effective_date);

// The current UTC date as year-month-day.
std::string today_utc();

// Everything the text certificate prints, as read by the command. Addresses and the tax id
// arrive as they will be printed: opened, masked where stored encrypted, empty where left blank,
// the tax id already masked.
struct CertificateTextInput {
  std::string trust_id;
  std::string trust_name;
  std::string trust_type;
  std::optional<std::string> state;
  std::optional<std::string> established_date;
  std::optional<std::string> effective_date;
  std::optional<std::string> title_format;
  std::string tax_id;  // "N/A" when the trust has none
  std::vector<GrantorInfo> grantors;
  std::vector<TrusteeInfo> trustees;  // in table order
  std::optional<std::vector<std::string>> selected_powers;
  std::string date_issued;
};

std::string certificate_text(const CertificateTextInput& input);

// The text certificate's input from the trust and its stored rows: personal values stored
// encrypted are masked (an empty one stays empty), the tax id masked, the date issued today's.
CertificateTextInput certificate_text_input(const records::Trust& trust, std::vector<TrusteeInfo> trustees,
                                            std::vector<GrantorInfo> grantors,
                                            std::optional<std::vector<std::string>> selected_powers);

// Opens the four address fields of a grantor or trustee in place and leaves them as `printed`
// has them, so that a street left blank reads as empty.
template <typename Party>
void open_address(Party& party, bool reveal) {
  for (std::string* value : {&party.address, &party.city, &party.state, &party.zip}) {
    *value = printed(open_personal(*value), reveal);
  }
}

// The trust's tax id for printing: "N/A" when there is none, "****" when it stays ciphertext,
// else the plain id, masked unless it is to be shown in full.
std::string printable_tax_id(const std::optional<std::string>& trust_settings, bool in_full);

}  // namespace keldravine::services::certificate
