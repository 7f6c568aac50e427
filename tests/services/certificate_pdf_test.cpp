/*
 * Generates certificate PDFs in temporary directories, reads them back as drawn text with page,
 * font and baseline, and compares them with fixed millimetre positions. Input starts in
 * sample_values, goes through export_and_read, and comes back as a layout that where and
 * powers_baselines query. Heights count up from the bottom edge, so a smaller y is lower on the
 * page. The expected numbers share a few steps: 6 mm from heading to text, 5 mm between powers
 * lines, 4 mm between confirmation lines, and 260 mm as the top baseline. A change to one step in
 * the generator therefore shifts expectations in several tests.
 */
#include "services/certificate_pdf.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.hpp"
#include "support/pdf_reader.hpp"
#include "support/temp_dir.hpp"

namespace keldravine::services::certificate {
namespace {

using keldravine::testing::DrawnText;
using keldravine::testing::PdfLayout;
using keldravine::testing::read_pdf_layout;
using keldravine::testing::TempDir;

// Up to "of" the text has 52 bytes; a space and "the" would make 56, over the limit of 55, so it
// takes two lines.
constexpr std::string_view kDefaultPowersTwoLines = "Power to conduct financial transactions on behalf of the trust";
// Wrapping takes no notice of the "; " that joins the two labels: the second line runs from one
// label into the next. Its first two lines are both filled to exactly 55 bytes, and three lines
// result.
constexpr std::string_view kTwoLabels =
    "Buy, sell, convey, pledge, mortgage, lease, or transfer title to real or personal property; Open, maintain, "
    "and close accounts at financial institutions";

// Values short enough that, apart from the powers and the fixed confirmation text, everything fits
// on single lines, so the powers text alone decides how far the later sections move. The tax
// number is masked already and is expected on the page as given. signature_lines keeps its
// default.
CertificateValues sample_values(std::string path, std::string powers_text) {
  CertificateValues v;
  v.trust_name = "Oak Trust";
  v.state = "CA";
  v.date = "2020-01-02";
  v.trustee_lines = {"Tara Trustee - 1 Main St"};
  v.successor_lines = {"Sam Successor"};
  v.grantor_lines = {"Gail Grantor"};
  v.revocability = "Revocable";
  v.revoking_persons = "Gail Grantor";
  v.powers_text = std::move(powers_text);
  v.co_trustee_text = "N/A - Single trustee";
  v.tax_id = "*****6789";
  v.manner_of_title = "Tara Trustee, Trustee of the Oak Trust dated 2020-01-02";
  v.trust_id = "trust-1";
  v.output_path = std::move(path);
  return v;
}

// Uses EXPECT because GoogleTest's ASSERT macros need a function that returns void. A failed
// export is reported here and the read still runs.
PdfLayout export_and_read(const CertificateValues& values) {
  auto written = generate_certificate_pdf(values);
  // The streamed message is evaluated only when the check fails, so error() is not read from a
  // successful result.
  EXPECT_TRUE(written.has_value()) << written.error();
  EXPECT_EQ(written.value_or(""), values.output_path);
  return read_pdf_layout(values.output_path);
}

// The baseline of the first text that starts with `prefix`, as (page, y rounded to 0.01 mm).
std::pair<int, double> where(const PdfLayout& layout, std::string_view prefix) {
  for (const auto& t : layout.texts) {
    // PDF positions are in points, and turning them into millimetres leaves tiny fractions.
    // Rounding lets callers compare with == against literals such as 254.0.
    if (t.text.starts_with(prefix)) return {t.page, std::round(t.y_mm * 100) / 100};
  }
  // Real pages count from 1, so the {0, 0} returned below makes the caller's comparison fail too,
  // while the rest of the test goes on.
  ADD_FAILURE() << "not drawn: " << prefix;
  return {0, 0};
}

// Finds the powers lines by their indent alone: they start at 23 mm, while headings and other body
// text start at 20. The order is that of layout.texts, so the values jump up at a page break, from
// 34 to 260 in the forty-line case. An empty wrapped line draws nothing and gives no entry.
std::vector<double> powers_baselines(const PdfLayout& layout) {
  std::vector<double> ys;
  for (const auto& t : layout.texts) {
    if (std::abs(t.x_mm - 23) < 0.01) ys.push_back(std::round(t.y_mm * 100) / 100);
  }
  return ys;
}

TEST(CertificatePdfWrap, WrapsAtFiftyFiveBytes) {
  using Lines = std::vector<std::string>;
  // The expected lines fit a test of line length + 1 + word length against 55, with the 1 counted
  // even on an empty line. So 54 x's give 0 + 1 + 54 = 55 and stay on the first line, while 55 x's
  // give 56 and drop below an empty one. Text of whitespace alone gives no lines, not one empty
  // line.
  const std::pair<std::string, Lines> cases[] = {
      {std::string(kDefaultPowersTwoLines), {"Power to conduct financial transactions on behalf of", "the trust"}},
      {std::string(kTwoLabels),
       {"Buy, sell, convey, pledge, mortgage, lease, or transfer", "title to real or personal property; Open, maintain, and",
        "close accounts at financial institutions"}},
      {"The undersigned certifies that the Trust is in full force and has not been revoked, modified, or amended in "
       "any manner that would cause the representations in this Certificate to be incorrect.",
       {"The undersigned certifies that the Trust is in full", "force and has not been revoked, modified, or amended in",
        "any manner that would cause the representations in this", "Certificate to be incorrect."}},
      {std::string(54, 'x') + " y", {std::string(54, 'x'), "y"}},
      {std::string(55, 'x'), {"", std::string(55, 'x')}},
      {"  \t ", {}},
  };
  for (const auto& [text, lines] : cases) EXPECT_EQ(wrap_words(text), lines) << text;
}

TEST(CertificatePdf, FixedFirstPageAndDocument) {
  TempDir dir;
  // One hour before midnight UTC: a date taken in a zone ahead of UTC would come out as 2024-03-10
  // and fail the "Date Issued" check below.
  clock::set_source([] { return std::chrono::sys_days{std::chrono::year{2024} / 3 / 9} + std::chrono::hours{23}; });
  const auto layout = export_and_read(sample_values(dir.file("c.pdf"), std::string(kDefaultPowersTwoLines)));
  // Cleared before the ASSERT checks, whose early return would otherwise leave the fixed time in
  // place for later tests.
  clock::set_source({});

  // The size is in points, x and y in millimetres.
  struct Expected {
    std::string text;
    std::string font;
    double size, x, y;
  };
  // A section with one line of text takes 16 mm from heading to heading, as in 146, 130, 114, 98.
  // The two powers lines make section 5 longer, and the successor line adds 8 mm to section 3. The
  // confirmation has four lines at 92, 88, 84 and 80, of which the first and last are listed.
  const Expected first_page[] = {
      {"CERTIFICATE OF TRUST", "Helvetica-Bold", 16, 55, 260},
      {"1. TRUST NAME AND DATE", "Helvetica-Bold", 11, 20, 248},
      {"Oak Trust (the \"Trust\") was established on 2020-01-02 under the laws of CA.", "Helvetica", 10, 20, 242},
      {"2. SETTLOR/GRANTOR", "Helvetica-Bold", 11, 20, 232},
      {"Gail Grantor", "Helvetica", 10, 20, 226},
      {"3. CURRENTLY ACTING TRUSTEE(S)", "Helvetica-Bold", 11, 20, 216},
      {"Tara Trustee - 1 Main St", "Helvetica", 10, 20, 210},
      {"Successor Trustee: Sam Successor", "Helvetica", 10, 20, 202},
      {"4. REVOCABILITY", "Helvetica-Bold", 11, 20, 192},
      {"This is a Revocable trust.", "Helvetica", 10, 20, 186},
      {"Person(s) holding power to revoke: Gail Grantor", "Helvetica", 10, 20, 180},
      {"5. TRUSTEE POWERS (relevant to this transaction)", "Helvetica-Bold", 11, 20, 170},
      {"Power to conduct financial transactions on behalf of", "Helvetica", 10, 23, 164},
      {"the trust", "Helvetica", 10, 23, 159},
      {"6. CO-TRUSTEE AUTHORITY", "Helvetica-Bold", 11, 20, 146},
      {"N/A - Single trustee", "Helvetica", 10, 20, 140},
      {"7. TAX IDENTIFICATION NUMBER", "Helvetica-Bold", 11, 20, 130},
      {"*****6789", "Helvetica", 10, 20, 124},
      {"8. MANNER OF TAKING TITLE", "Helvetica-Bold", 11, 20, 114},
      {"Tara Trustee, Trustee of the Oak Trust dated 2020-01-02", "Helvetica", 10, 20, 108},
      {"9. CONFIRMATION", "Helvetica-Bold", 11, 20, 98},
      {"The undersigned certifies that the Trust is in full", "Helvetica", 9, 20, 92},
      {"Certificate to be incorrect.", "Helvetica", 9, 20, 80},
  };
  for (const auto& e : first_page) {
    const DrawnText* t = layout.find(e.text);
    // Fatal, because the checks below read through the pointer.
    ASSERT_NE(t, nullptr) << e.text;
    EXPECT_EQ(t->page, 1) << e.text;
    EXPECT_EQ(t->font, e.font) << e.text;
    EXPECT_DOUBLE_EQ(t->size, e.size) << e.text;
    EXPECT_NEAR(t->x_mm, e.x, 0.01) << e.text;
    EXPECT_NEAR(t->y_mm, e.y, 0.01) << e.text;
  }
  // On page 1, section 10 would begin at 72, which is 8 mm under the last confirmation line at 80.
  // It goes to page 2 instead, with its heading at 260 and these lines at 254 and 249.
  EXPECT_EQ(where(layout, "Trust ID: trust-1"), std::make_pair(2, 254.0));
  EXPECT_EQ(where(layout, "Date Issued: 2024-03-09"), std::make_pair(2, 249.0));
  EXPECT_EQ(layout.info.at("Title"), "Oak Trust - Certificate of Trust");
  ASSERT_EQ(layout.page_sizes.size(), 2u);
  // 612 by 792 points is US Letter.
  for (const auto& [width, height] : layout.page_sizes) {
    EXPECT_NEAR(width, 612, 0.01);
    EXPECT_NEAR(height, 792, 0.01);
  }
}

// The page flow: where the powers end decides where sections 6 to 11 and the signature land.
TEST(CertificatePdf, PageFlowFollowsThePowers) {
  // The powers and section 6 are plain baselines because they stay on page 1 in these cases; the
  // pairs name the page as well, since those parts can move.
  struct Case {
    std::string name;
    std::string powers_text;
    std::vector<double> powers;
    double section6;
    std::pair<int, double> section10, section11, signature, printed_name;
    int pages;
  };
  // Section 6 sits at 156 - 5n for n wrapped lines, empty ones included: none gives 156, two give
  // 146, three give 141. The cases with powers agree from section 10 on, because page 2 starts
  // again at 260. Without powers, section 10 still fits at 82, and section 11, which would be 26
  // mm lower at 56, is the first to move. The signature follows 38 mm below section 11 and the
  // printed name another 6.
  const Case cases[] = {
      {"two labels", std::string(kTwoLabels), {164, 159, 154}, 141, {2, 260}, {2, 234}, {2, 196}, {2, 190}, 2},
      {"default sentence", std::string(kDefaultPowersTwoLines), {164, 159}, 146, {2, 260}, {2, 234}, {2, 196}, {2, 190}, 2},
      {"no powers line", "", {}, 156, {1, 82}, {2, 260}, {2, 222}, {2, 216}, 2},
      // The word goes below an empty first line, which leaves no mark in the file.
      {"long first word", std::string(60, 'w'), {159}, 146, {2, 260}, {2, 234}, {2, 196}, {2, 190}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto layout = export_and_read(sample_values(dir.file("c.pdf"), c.powers_text));
    EXPECT_EQ(powers_baselines(layout), c.powers);
    EXPECT_EQ(where(layout, "6. CO-TRUSTEE"), std::make_pair(1, c.section6));
    // Three sections of 16 mm lie between these headings, so 146 leads to 98.
    EXPECT_EQ(where(layout, "9. CONFIRMATION"), std::make_pair(1, c.section6 - 48));
    EXPECT_EQ(where(layout, "10. TRUST DETAILS"), c.section10);
    EXPECT_EQ(where(layout, "11. NOTARY"), c.section11);
    EXPECT_EQ(where(layout, "Trustee Signature:"), c.signature);
    EXPECT_EQ(where(layout, "Printed Name:"), c.printed_name);
    EXPECT_EQ(static_cast<int>(layout.page_sizes.size()), c.pages);
  }
}

// Nothing is drawn off the page: powers lines and sections 6 to 9 move to a fresh page when
// they would fall below 30 mm.
TEST(CertificatePdf, LongContentContinuesOnANewPage) {
  // Two of these 50-letter words with a space between need 101 bytes, so no two share a line and
  // the argument equals the number of powers lines.
  auto words = [](int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += std::string(50, static_cast<char>('a' + i % 26)) + " ";
    return text;
  };
  {
    SCOPED_TRACE("forty powers lines");
    TempDir dir;
    const auto layout = export_and_read(sample_values(dir.file("c.pdf"), words(40)));
    const auto ys = powers_baselines(layout);
    ASSERT_EQ(ys.size(), 40u);
    EXPECT_EQ(ys[26], 34);  // the 27th line is the last one above the floor
    // One more step on page 1 would give 34 - 5 = 29, below the 30 mm floor.
    EXPECT_EQ(ys[27], 260);
    EXPECT_EQ(ys[39], 200);
    // The 13 mm gap from the last powers line to section 6 is the same as on page 1: 200 - 13 =
    // 187.
    EXPECT_EQ(where(layout, "6. CO-TRUSTEE"), std::make_pair(2, 187.0));
    EXPECT_EQ(where(layout, "10. TRUST DETAILS"), std::make_pair(2, 113.0));
    EXPECT_EQ(where(layout, "11. NOTARY"), std::make_pair(2, 87.0));
    EXPECT_EQ(where(layout, "Printed Name:"), std::make_pair(2, 43.0));
    EXPECT_EQ(layout.page_sizes.size(), 2u);
    // The floor here is 24, not 30, because a printed name may follow 6 mm under its signature
    // line; in this case it ends at 43.
    for (const auto& t : layout.texts) EXPECT_GE(t.y_mm, 30 - 6 - 0.01) << t.text;
  }
  {
    SCOPED_TRACE("thirteen powers lines: section 9 moves alone");
    TempDir dir;
    const auto layout = export_and_read(sample_values(dir.file("c.pdf"), words(13)));
    // The thirteenth line is at 164 - 12 * 5 = 104, which puts section 6 at 91 and would put
    // section 9 at 91 - 48 = 43. Its four text lines would then fall at 37, 33, 29 and 25, the
    // last two below the floor, so heading and text move together.
    EXPECT_EQ(powers_baselines(layout).back(), 104);
    EXPECT_EQ(where(layout, "6. CO-TRUSTEE"), std::make_pair(1, 91.0));
    EXPECT_EQ(where(layout, "8. MANNER"), std::make_pair(1, 59.0));
    EXPECT_EQ(where(layout, "9. CONFIRMATION"), std::make_pair(2, 260.0));
    EXPECT_EQ(where(layout, "Certificate to be incorrect."), std::make_pair(2, 242.0));
    EXPECT_EQ(where(layout, "10. TRUST DETAILS"), std::make_pair(2, 234.0));
    EXPECT_EQ(where(layout, "Printed Name:"), std::make_pair(2, 164.0));
    EXPECT_EQ(layout.page_sizes.size(), 2u);
  }
}

TEST(CertificatePdf, UnwritablePathFailsWithTheSystemText) {
  TempDir dir;
  // The directory "missing" is never created, so opening the file fails with errno 2, ENOENT. The
  // generator is expected to report that and not to make the parent directory itself.
  const auto path = dir.file("missing/c.pdf");
  auto written = generate_certificate_pdf(sample_values(path, "x"));
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(std::filesystem::exists(path));
}


// Long names and addresses wrap inside the right margin and push what follows down; nothing is
// cut, and no line is drawn on another.
TEST(CertificatePdf, LongNamesAndAddressesWrapWithinThePage) {
  TempDir dir;
  auto values = sample_values(dir.file("long.pdf"), std::string(kTwoLabels));
  values.trust_name =
      "The Eleanor and Thomas Harrow Irrevocable Family Legacy and Charitable Remainder Trust of the Pacific Northwest";
  values.state = "Washington";
  const std::string grantor = "Eleanor Margaret Harrow-Whitfield";
  const std::string trustee = "Bartholomew Fitzgerald Kensington III";
  const std::string successor =
      "Constance Wilhelmina Abernathy-Fairweather of the Olympic Peninsula Legal Services Cooperative";
  values.grantor_lines = {grantor + ", " +
                          "1234 Northwest Longfellow Boulevard, Apartment 5678, Building C, Port Townsend Heights"};
  values.trustee_lines = {trustee + " - " +
                          "98765 Southeast Evergreen Parkway, Suite 4321, Lakewood Business Park, East Wing"};
  values.successor_lines = {successor};
  values.revoking_persons = grantor + ", " + trustee + ", " + successor;
  values.manner_of_title = trustee + ", Trustee of " + values.trust_name + " dated 2020-01-02";
  const auto layout = export_and_read(values);

  // The layout holds baselines, which don't show how far a line reaches. This second reading gives
  // each word its box, so the right edge can be checked.
  const auto found = keldravine::testing::read_pdf_words(values.output_path);
  ASSERT_FALSE(found.empty());
  // One millimetre is 72 / 25.4 = 2.834646 points, so the text area ends at about 555.3.
  constexpr double kRightMarginPt = 612 - 20 * 2.834646;
  // Word boxes measure y down from the top of the page, so the lowest allowed place is the largest
  // number: 792 - 68.0 + 3, about 727.
  constexpr double kLowestPt = 792 - (30 - 6) * 2.834646 + 3;  // the printed-name line, with its descenders
  // Joins the words with single spaces, which turns line and page breaks into spaces. A wrapped
  // value can then be found as one string, and a dropped word or one split in the middle makes the
  // search fail.
  std::string all;
  for (const auto& word : found) {
    EXPECT_LE(word.x_max, kRightMarginPt + 0.5) << word.text << " on page " << word.page;
    EXPECT_LE(word.y_max, kLowestPt) << word.text << " on page " << word.page;
    all += (all.empty() ? "" : " ") + word.text;
  }
  // The entries must all be std::string for the braced list to deduce one element type, hence the
  // explicit conversion of the last literal.
  for (const std::string& expected :
       {values.trust_name + " (the \"Trust\") was established on 2020-01-02 under the laws of Washington.",
        values.grantor_lines[0], values.trustee_lines[0], "Successor Trustee: " + values.successor_lines[0], "Person(s) holding power to revoke: " + values.revoking_persons,
        values.manner_of_title, std::string("Printed Name: __________________________")}) {
    EXPECT_NE(all.find(expected), std::string::npos) << expected;
  }

  // Lines on one page never share or crowd a baseline.
  for (int page = 1; page <= static_cast<int>(layout.page_sizes.size()); ++page) {
    // Once sorted, neighbours must be at least 4 mm apart, the step of the confirmation text and
    // the tightest in the document. Two texts on one baseline would give a gap of 0.
    std::vector<double> ys;
    for (const auto& t : layout.on_page(page)) ys.push_back(t.y_mm);
    std::ranges::sort(ys);
    for (size_t i = 1; i < ys.size(); ++i) EXPECT_GE(ys[i] - ys[i - 1], 4 - 0.01) << "page " << page << " at " << ys[i];
  }
  // The headings follow the wrapped values down; unwrapped, section 2 would sit at 232.
  EXPECT_EQ(where(layout, "2. SETTLOR/GRANTOR"), std::make_pair(1, 227.0));
  // Section 5 sits at 170 with the short sample values.
  EXPECT_LT(where(layout, "5. TRUSTEE POWERS").second, 170.0);
}

// Many parties: the lists run over pages wherever the measured lines need it, every line stays
// inside the margins, every party is named once in order, and each acting trustee signs.
TEST(CertificatePdf, LongPartyListsFlowOverPages) {
  TempDir dir;
  auto values = sample_values(dir.file("many.pdf"), std::string(kTwoLabels));
  values.grantor_lines.clear();
  values.trustee_lines.clear();
  values.successor_lines.clear();
  for (int i = 1; i <= 12; ++i)
    values.grantor_lines.push_back("Grantor " + std::to_string(i) + " Harrow-Whitfield, Port Townsend, WA 98368 " +
                                   std::to_string(i) + " Longfellow Boulevard");
  for (int i = 1; i <= 10; ++i)
    values.trustee_lines.push_back("Trustee " + std::to_string(i) +
                                   " Kensington - Lakewood, WA, 98499 98765 Southeast Evergreen Parkway, Suite " +
                                   std::to_string(i) + ", Lakewood Business Park, East Wing");
  for (int i = 1; i <= 8; ++i) values.successor_lines.push_back("Successor " + std::to_string(i) + " - Address on file");
  values.successor_lines.front() = "Successor Trustee: " + values.successor_lines.front();
  // The values are filled by hand here, so this count has to be kept equal to the ten trustee
  // lines above.
  values.signature_lines = 10;
  const auto layout = export_and_read(values);

  EXPECT_GE(layout.page_sizes.size(), 3u);
  for (const auto& t : layout.texts) EXPECT_GE(t.y_mm, 30 - 6 - 0.01) << t.text << " on page " << t.page;
  for (int page = 1; page <= static_cast<int>(layout.page_sizes.size()); ++page) {
    std::vector<double> ys;
    for (const auto& t : layout.on_page(page)) ys.push_back(t.y_mm);
    std::ranges::sort(ys);
    for (size_t i = 1; i < ys.size(); ++i) EXPECT_GE(ys[i] - ys[i - 1], 4 - 0.01) << "page " << page << " at " << ys[i];
  }
  // A heading never ends a page: the line below it is on the same page.
  for (size_t i = 0; i + 1 < layout.texts.size(); ++i) {
    // Relies on layout.texts being in drawing order, so that the next entry is the line under the
    // heading. The loop bound i + 1 < size() also holds for an empty list, where size() - 1 would
    // wrap around.
    const auto& t = layout.texts[i];
    if (t.font == "Helvetica-Bold") EXPECT_EQ(layout.texts[i + 1].page, t.page) << t.text;
  }

  std::string all;
  for (const auto& word : keldravine::testing::read_pdf_words(values.output_path)) {
    EXPECT_LE(word.x_max, 612 - 20 * 2.834646 + 0.5) << word.text << " on page " << word.page;
    all += (all.empty() ? "" : " ") + word.text;
  }
  // Moves past each match, so a party that is missing or out of order is not found. "Grantor 1
  // Harrow" can't match inside "Grantor 10 Harrow", because the space follows the number.
  size_t from = 0;
  std::vector<std::string> parties = values.grantor_lines;
  parties.insert(parties.end(), values.trustee_lines.begin(), values.trustee_lines.end());
  parties.insert(parties.end(), values.successor_lines.begin(), values.successor_lines.end());
  for (const auto& party : parties) {
    const size_t at = all.find(party, from);
    // Fatal, since adding to npos would wrap and restart the search near the beginning.
    ASSERT_NE(at, std::string::npos) << party;
    from = at + party.size();
  }
  size_t signatures = 0;
  for (const auto& t : layout.texts) signatures += t.text.starts_with("Trustee Signature:") ? 1 : 0;
  EXPECT_EQ(signatures, 10u);
  // Compares the first of each label, so it covers the first signature block: its name stays on
  // the page of its signature.
  EXPECT_EQ(where(layout, "Printed Name:").first, where(layout, "Trustee Signature:").first);
}

}  // namespace
}  // namespace keldravine::services::certificate
