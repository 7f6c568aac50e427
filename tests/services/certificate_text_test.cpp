/*
 * Checks the wording of a trust certificate, from single phrases up to the complete set of values
 * handed to the PDF. The early tests call small functions that take their input as arguments:
 * labels for power keys, splitting and trimming, settings lookups, address lines, dates and
 * titles. The last test feeds a trust record and party rows through certificate_text_input and
 * certificate_pdf_values, where these pieces come together with the hiding of encrypted values. No
 * clock, file or database is involved, so the tests can run in any order.
 */
#include "services/certificate_text.hpp"

#include <gtest/gtest.h>

#include "services/certificate_pdf.hpp"

namespace keldravine::services::certificate {
namespace {

TEST(CertificatePieces, PowerLabelsMatchKeysExactly) {
  // A key that doesn't match exactly comes back unchanged, which lets free text such as "Sign
  // checks" pass through. Case and spaces count, so keys have to be trimmed first, as
  // split_power_keys does.
  const std::pair<std::string, std::string> cases[] = {
      {"tax_matters", "Handle tax matters"},
      {"invest_assets", "Invest trust assets"},
      {"make_distributions", "Make distributions to beneficiaries"},
      {"borrow_money", "Borrow money and pledge trust property as security"},
      {"manage_accounts", "Open, maintain, and close accounts at financial institutions"},
      {"buy_sell_property",
       "Buy, sell, convey, pledge, mortgage, lease, or transfer title to real or personal property"},
      {"Tax_Matters", "Tax_Matters"},
      {" tax_matters", " tax_matters"},
      {"Sign checks", "Sign checks"},
      {"", ""},
  };
  for (const auto& [key, label] : cases) EXPECT_EQ(power_label(key), label) << key;
}

TEST(CertificatePieces, SplittingPowersKeepsEmptyPiecesAndTrims) {
  using List = std::vector<std::string>;
  // The number of pieces is the number of commas plus one: "a,,b" gives three and the empty text
  // gives one empty piece, not an empty list. Trimming takes off tabs, U+00A0 and U+3000 at the
  // ends but keeps the space inside "custom text".
  const std::pair<std::string, List> cases[] = {
      {"tax_matters,invest_assets", {"tax_matters", "invest_assets"}},
      {"tax_matters, invest_assets ,\tcustom text ", {"tax_matters", "invest_assets", "custom text"}},
      {"", {""}},
      {"a,,b", {"a", "", "b"}},
      {",", {"", ""}},
      {"\u00a0tax_matters\u3000", {"tax_matters"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(split_power_keys(text), expected) << text;
}

TEST(CertificatePieces, StoredSettingsStringsOnlyFromJsonStrings) {
  struct Case {
    std::optional<std::string> settings;
    std::optional<std::string> title;
    std::optional<std::string> tax_id;
  };
  // An empty JSON string is a value and stays "", which differs from an absent one. Numbers are
  // not converted, so a numeric tax_id gives nothing, and neither text that isn't JSON nor an
  // array is an error.
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt},
      {"not json", std::nullopt, std::nullopt},
      {"[1,2]", std::nullopt, std::nullopt},
      {R"({"title_format":"","tax_id":"123456789"})", "", "123456789"},
      {R"({"title_format":7,"tax_id":123456789})", std::nullopt, std::nullopt},
      {R"({"title_format":"T, Trustee","auto_regenerate":true})", "T, Trustee", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stored_title_format(c.settings), c.title) << c.settings.value_or("(none)");
    EXPECT_EQ(stored_tax_id(c.settings), c.tax_id) << c.settings.value_or("(none)");
  }
}

TEST(CertificatePieces, LineBuildersTestOnlyTheStreet) {
  const GrantorInfo full_grantor{"G", "1 Main St", "Springfield", "IL", "62701"};
  const GrantorInfo state_only{"G", "1 Main St", "", "IL", ""};
  const GrantorInfo no_street{"G", "", "Springfield", "IL", "62701"};
  // The street goes last, after city, state and zip.
  EXPECT_EQ(grantor_certificate_line(full_grantor), "G, Springfield, IL 62701 1 Main St");
  // With a street present, the empty city and zip still leave their separators: ", ," and two
  // spaces before the street.
  EXPECT_EQ(grantor_certificate_line(state_only), "G, , IL  1 Main St");
  // Without a street the rest of the address is dropped even though it is filled in. A grantor is
  // then just the name, while a trustee gets "Address on file".
  EXPECT_EQ(grantor_certificate_line(no_street), "G");

  const TrusteeInfo full_trustee{"T", "1 Main St", "Springfield", "IL", "62701", "", "primary"};
  const TrusteeInfo no_street_trustee{"T", "", "Springfield", "IL", "62701", "", "successor"};
  EXPECT_EQ(trustee_address_line(full_trustee), "T - Springfield, IL, 62701 1 Main St");
  EXPECT_EQ(trustee_address_line(no_street_trustee), "T - Address on file");
  EXPECT_EQ(successor_certificate_line(no_street_trustee), "T - Address on file");

  EXPECT_EQ(manner_of_title({full_trustee}, "Oak Trust", "2020-01-02"), "T, Trustee of the Oak Trust dated 2020-01-02");
  // With no trustee to name, the title is the trust and its date alone.
  EXPECT_EQ(manner_of_title({}, "Oak Trust", "N/A"), "Oak Trust dated N/A");
}

TEST(CertificatePieces, DateTakesEstablishedEvenWhenEmpty) {
  EXPECT_EQ(certificate_date("2020-01-02", "2021-03-04"), "2020-01-02");
  // Only an absent first date lets the second one in; an empty string counts as present.
  EXPECT_EQ(certificate_date("", "2021-03-04"), "");
  EXPECT_EQ(certificate_date(std::nullopt, "2021-03-04"), "2021-03-04");
  EXPECT_EQ(certificate_date(std::nullopt, std::nullopt), "N/A");
}

TEST(CertificatePieces, WhitespaceSplittingKnowsUnicodeSpaces) {
  using List = std::vector<std::string>;
  // The extra parentheses keep the preprocessor from taking the commas inside the braces as
  // separate macro arguments.
  EXPECT_EQ(split_whitespace("  a\u00a0b\t\nc  "), (List{"a", "b", "c"}));
  EXPECT_EQ(split_whitespace("   "), List{});
  // In UTF-8 the bullet is E2 80 A2 and the space U+2003 is E2 80 83, so whole characters must be
  // compared; testing single bytes would cut the bullet or the accented letter apart.
  EXPECT_EQ(split_whitespace("caf\u00e9 \u2022"), (List{"caf\u00e9", "\u2022"}));
  EXPECT_EQ(trim_whitespace("\u2003 x y \u2029"), "x y");
}


TEST(CertificateWording, ArticlesReadRight) {
  EXPECT_EQ(revocability_sentence("Revocable"), "This is a Revocable trust.");
  EXPECT_EQ(revocability_sentence("Irrevocable"), "This is an Irrevocable trust.");
  // The article is left out when the name starts with the word "The" in any of the tested cases
  // and something follows it. The name keeps its own capitals, so "the oak trust" is not changed.
  // "The" by itself counts as an ordinary name and gets the article.
  const std::pair<const char*, const char*> titles[] = {
      {"Oak Trust", "T, Trustee of the Oak Trust dated D"},
      {"The Oak Trust", "T, Trustee of The Oak Trust dated D"},
      {"the oak trust", "T, Trustee of the oak trust dated D"},
      {"Theodore Trust", "T, Trustee of the Theodore Trust dated D"},  // a word that only starts with "The"
      {"The", "T, Trustee of the The dated D"},
  };
  for (auto [name, title] : titles) EXPECT_EQ(trustee_title("T", name, "D"), title) << name;
}

// Stored rows as the store reads them, no database: ciphertext never reaches the print forms.
TEST(CertificateInputs, StoredRowsBecomePrintFormsWithCiphertextRedacted) {
  const std::string ciphertext(64, 'A');  // base64 of 48 bytes: reads as an encrypted value
  records::Trust trust;
  trust.id = "t1";
  trust.name = "The Oak Trust";
  trust.type = "irrevocable";
  trust.established_date = "2024-05-01";
  trust.trust_settings = R"({"tax_id":"12-3456789","title_format":null})";

  const auto input = certificate_text_input(
      trust, {{"Tess", ciphertext, "Springfield", "IL", ciphertext, "tax_matters", "primary"}},
      {{"Gail", "1 Main St", ciphertext, "IL", "62701"}}, std::nullopt);
  EXPECT_EQ(input.trust_id, "t1");
  // Redaction works field by field: the address and zip are replaced, while the plain city beside
  // them is kept.
  EXPECT_EQ(input.trustees.at(0).address, "****");
  EXPECT_EQ(input.trustees.at(0).zip, "****");
  EXPECT_EQ(input.trustees.at(0).city, "Springfield");
  EXPECT_EQ(input.trustees.at(0).powers, "tax_matters");
  EXPECT_EQ(input.grantors.at(0).city, "****");
  // Nine digits become five stars and the last four; the dash of the stored form is gone.
  EXPECT_EQ(input.tax_id, "*****6789");
  // A JSON null is treated like a missing title_format.
  EXPECT_FALSE(input.title_format.has_value());

  // The PDF takes every party in the text's line forms; without reveal ciphertext stays hidden.
  const auto values = certificate_pdf_values(
      trust,
      {{"Sam", "9 Pine Rd", "", "", "", "", "successor"},
       {"Tess", ciphertext, "Springfield", "IL", "62701", "tax_matters, real_estate", "co_trustee"},
       {"Cody", "", "", "", "", "invest_assets", "co_trustee"},
       {"Otto", "", "", "", "", "", "other"}},
      {}, std::nullopt, false, "/tmp/c.pdf");
  // Both co-trustees are listed in input order. The "other" role appears in neither list, and the
  // successor is sorted out although it comes first in the input.
  EXPECT_EQ(values.trustee_lines,
            (std::vector<std::string>{"Tess - Springfield, IL, 62701 ****", "Cody - Address on file"}));
  // The street is set and city, state and zip are empty, so their separators remain.
  EXPECT_EQ(values.successor_lines, std::vector<std::string>{"Sam - , ,  9 Pine Rd"});
  // With no grantors, a line of underscores takes the place of a name.
  EXPECT_EQ(values.grantor_lines, std::vector<std::string>{"_____________________"});
  // One signature for each acting trustee, here Tess and Cody.
  EXPECT_EQ(values.signature_lines, 2);
  EXPECT_EQ(values.revocability, "Irrevocable");
  EXPECT_EQ(values.revoking_persons, "N/A");
  // No power list is passed in, so the powers come from the first acting trustee. Cody's
  // invest_assets is not merged in.
  EXPECT_EQ(values.powers_text, power_label("tax_matters") + "; " + power_label("real_estate"));
  EXPECT_EQ(values.co_trustee_text,
            "Any one (1) of the 2 co-trustee(s) may act independently to exercise the powers of the trustee.");
  EXPECT_EQ(values.tax_id, "*****6789");
  // Of the two co-trustees, the title names the first.
  EXPECT_EQ(values.manner_of_title, "Tess, Trustee of The Oak Trust dated 2024-05-01");
  EXPECT_EQ(values.output_path, "/tmp/c.pdf");

  // The other end of the range: no parties, an empty power list, and reveal switched on.
  const auto single = certificate_pdf_values(trust, {}, {}, std::vector<std::string>{}, true, "/tmp/c.pdf");
  EXPECT_EQ(single.trustee_lines, std::vector<std::string>{"_____________________"});
  EXPECT_EQ(single.successor_lines, std::vector<std::string>{"None designated"});
  // Stays at one without any trustee, so the form can still be signed.
  EXPECT_EQ(single.signature_lines, 1);
  EXPECT_EQ(single.powers_text, kDefaultPowerSentence);
  EXPECT_EQ(single.co_trustee_text, "N/A - Single trustee");
  EXPECT_EQ(single.tax_id, "12-3456789");  // shown in full under the reveal switch
}

}  // namespace
}  // namespace keldravine::services::certificate
