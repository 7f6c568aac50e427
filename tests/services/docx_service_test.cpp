/*
 * Generates Word files of trust terms and checks them at two levels. read_zip unpacks the .docx,
 * and paragraphs reduces word/document.xml to Para values that are compared with hand-written
 * lists. One test goes further and lets LibreOffice convert the file to PDF, then looks for the
 * text in order. The fixture fixes the clock before each test and clears it afterwards, because
 * the closing line and the document properties carry the time of generation.
 */
#include "services/docx_service.hpp"

#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <regex>

#include "base/clock.hpp"
#include "support/pdf_reader.hpp"
#include "support/temp_dir.hpp"

namespace keldravine::services {
namespace {

using keldravine::testing::run_program;
using keldravine::testing::TempDir;
using pdf_service::Asset;
using pdf_service::Document;

// Built in a loop because the character takes three bytes in UTF-8, so std::string(40, c) can't
// repeat it. The result is 40 characters in 120 bytes.
const std::string kRule = [] {
  std::string rule;
  for (int i = 0; i < 40; ++i) rule += "─";
  return rule;
}();

// The entries of a ZIP file by name.
std::map<std::string, std::string> read_zip(const std::string& path) {
  std::map<std::string, std::string> entries;
  int error = 0;
  // ZIP_CHECKCONS asks libzip for stricter consistency checks, so an archive with contradictory
  // headers fails to open here.
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!archive) {
    ADD_FAILURE() << "not a ZIP file: " << error;
    return entries;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, i, 0, &stat);
    // stat.size is the uncompressed size, which is also what zip_fread delivers, so the buffer
    // fits the whole entry.
    std::string content(stat.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, i, 0);
    zip_fread(file, content.data(), content.size());
    zip_fclose(file);
    // stat.name points to memory of the archive, so the name is copied into the map before
    // zip_close.
    entries[stat.name] = content;
  }
  zip_close(archive);
  return entries;
}

// What one w:p says, as the layout table describes a paragraph.
struct Para {
  // Absent and empty differ: no value means the paragraph has no text run, while an empty string
  // means a run without characters. kBlank and kSpacer depend on this.
  std::optional<std::string> text;
  // Sizes are in half-points, as WordprocessingML stores them, so 56 is 28 pt.
  std::optional<int> size;
  bool bold = false;
  bool centered = false;
  // Left indent in twentieths of a point: 720 is half an inch.
  std::optional<int> indent;
  // The size set on the paragraph mark itself, which gives a paragraph without visible text its
  // height.
  std::optional<int> mark;
  bool operator==(const Para&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Para& p) {
  // Absent numbers print as 0, so a failure message doesn't tell a missing size from a zero.
  return out << "{" << (p.text ? "\"" + *p.text + "\"" : "no run") << " size " << p.size.value_or(0)
             << (p.bold ? " bold" : "") << (p.centered ? " centre" : "") << " ind " << p.indent.value_or(0)
             << " mark " << p.mark.value_or(0) << "}";
}

std::string unescape(std::string s) {
  // "&amp;" must come last. In "&amp;lt;" the earlier passes find nothing and the last gives
  // "&lt;", the literal text; with the ampersand first it would turn into "<".
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#13;", "\r"}, {"&amp;", "&"}};
  for (auto [from, to] : entities)
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1)) s.replace(at, strlen(from), to);
  return s;
}

std::vector<Para> paragraphs(const std::string& xml) {
  std::vector<Para> found;
  // The lazy match stops at the first closing tag. The dot doesn't match a line break, so a
  // paragraph is found only when its XML has none inside.
  std::regex paragraph("<w:p>(.*?)</w:p>");
  std::regex ppr("<w:pPr>(.*?)</w:pPr>");
  // Requires xml:space="preserve", without which Word may drop leading and trailing spaces; a run
  // lacking it would show up as "no run". The run properties are optional.
  std::regex run("<w:r>(?:<w:rPr>(.*?)</w:rPr>)?<w:t xml:space=\"preserve\">([^<]*)</w:t></w:r>");
  std::regex size("<w:sz w:val=\"(\\d+)\"/><w:szCs w:val=\"(\\d+)\"/>");
  std::regex indent("<w:ind w:left=\"(\\d+)\"/>");
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), paragraph); it != std::sregex_iterator(); ++it) {
    // A named copy, because the match results hold iterators into the string they searched.
    std::string body = (*it)[1];
    Para p;
    std::smatch m;
    if (std::regex_search(body, m, ppr)) {
      std::string props = m[1];
      p.centered = props.find("<w:jc w:val=\"center\"/>") != std::string::npos;
      if (std::smatch im; std::regex_search(props, im, indent)) p.indent = std::stoi(im[1]);
      if (std::smatch sm; std::regex_search(props, sm, size)) {
        // The second value is the size for complex scripts and must agree with the first.
        EXPECT_EQ(sm[1], sm[2]);
        p.mark = std::stoi(sm[1]);
      }
    }
    if (std::regex_search(body, m, run)) {
      // If the optional group didn't match, this is an empty string, which leaves the run neither
      // bold nor sized.
      std::string props = m[1];
      p.text = unescape(m[2]);
      p.bold = props.find("<w:b/><w:bCs/>") != std::string::npos;
      if (std::smatch sm; std::regex_search(props, sm, size)) {
        EXPECT_EQ(sm[1], sm[2]);
        p.size = std::stoi(sm[1]);
      }
    }
    found.push_back(p);
  }
  return found;
}

class DocxServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    using namespace std::chrono;
    // Late in the UTC day, so that a date taken in a zone ahead of UTC would show up as
    // 2026-03-05.
    clock::set_source([] { return sys_days{year{2026} / 3 / 4} + hours{23}; });
  }
  // GoogleTest runs this even after a failed ASSERT, so the fixed time doesn't reach other tests.
  void TearDown() override { clock::set_source({}); }
  TempDir dir_;
};

Para text(std::string t, int size, bool bold = false) { return Para{std::move(t), size, bold, false, {}, {}}; }
Para centre(std::string t, int size, bool bold = false) { return Para{std::move(t), size, bold, true, {}, {}}; }
Para indented(std::string t, int indent) { return Para{std::move(t), 20, false, false, indent, {}}; }
const Para kBlank{};
// A run with empty text and no size of its own, in a paragraph whose mark is set to 10 pt.
const Para kSpacer{std::string(), {}, false, false, {}, 20};

TEST_F(DocxServiceTest, BodyFollowsTheParagraphTableWithPointSizesDoubled) {
  // The amounts are in cents: 150000.0 prints as $1500.00. The list is not in schedule order, so
  // the output shows the sorting by type. The house and the boat cover empty and absent account
  // fields, which print no line.
  std::vector<Asset> assets = {{"Brokerage", "investment", {}, 150000.0, "ACC-1", "Big Broker"},
                               {"Family Home", "real_estate", {}, 25000000.0, "", std::nullopt},
                               {"Boat", "boat", {}, std::nullopt, "", ""}};
  std::vector<Document> documents = {{"Warranty Deed", "uploaded"}};
  const std::string long_capitals(60, 'C');
  // Each line probes one rule: the carriage return is removed, leading spaces and markup
  // characters survive, and an empty line becomes an empty paragraph. "ARTICLE I:" and "1." turn
  // into bold headings, but 60 capitals and "Amendment 1: x" stay body text. The final line break
  // adds no paragraph.
  std::string terms = "ARTICLE I:\r\n   Leading  spaces & <kept>.\n\n1.\n" + long_capitals + "\nAmendment 1: x\n";
  std::string path = dir_.file("terms.docx");
  ASSERT_TRUE(DocxService::generate_terms_docx("Oak \"Family\" Trust", "California", "living", "2024-01-15", terms,
                                               assets, documents, true, true, path));
  auto entries = read_zip(path);
  for (const char* part : {"[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/_rels/document.xml.rels",
                           "word/styles.xml", "docProps/core.xml", "docProps/app.xml"})
    EXPECT_TRUE(entries.contains(part)) << part;
  EXPECT_NE(entries["docProps/core.xml"].find("2026-03-04T23:00:00Z"), std::string::npos);

  // Schedules C and D have no assets here and leave no heading. A spacer comes before each
  // schedule, and two stand before the exhibit.
  const std::vector<Para> expected = {
      centre("Oak \"Family\" Trust", 56, true),
      centre("TRUST AGREEMENT", 40, true),
      centre("A living Trust governed by the laws of California", 32),
      centre("Effective Date: 2024-01-15", 24),
      centre(kRule, 20),
      text("ARTICLE I:", 24, true),
      text("   Leading  spaces & <kept>.", 22),
      kBlank,
      text("1.", 24, true),
      text(long_capitals, 22),
      text("Amendment 1: x", 22),
      centre(kRule, 20),
      kSpacer,
      text("SCHEDULE A - REAL PROPERTY", 24, true),
      indented("Family Home  - $250000.00", 720),
      kSpacer,
      text("SCHEDULE B - FINANCIAL ACCOUNTS", 24, true),
      indented("Brokerage  - $1500.00", 720),
      indented("    Institution: Big Broker", 1440),
      indented("    Account: ACC-1", 1440),
      kSpacer,
      text("SCHEDULE E - OTHER ASSETS", 24, true),
      indented("Boat ", 720),
      kSpacer,
      kSpacer,
      text("EXHIBIT - TRUST DOCUMENTS", 24, true),
      indented("Warranty Deed (uploaded)", 720),
      text("Generated by Keldravine - 2026-03-04", 18),
  };
  auto got = paragraphs(entries["word/document.xml"]);
  // Fatal, because the loop indexes both lists up to the expected size.
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "paragraph " << i;
}

TEST_F(DocxServiceTest, OptionalPartsAndTextCleaning) {
  std::vector<Asset> assets = {{"Home", "real_estate", {}, {}, {}, {}}};
  std::vector<Document> documents = {{"Deed", "uploaded"}};
  std::string path = dir_.file("plain.docx");
  // No effective date, and sections not asked for (or empty): rule, terms, rule, closing line.
  for (auto [a, d, include] : {std::tuple{assets, documents, false}, std::tuple{std::vector<Asset>{},
                                                                                std::vector<Document>{}, true}}) {
    // The first pass has content but doesn't ask for it, the second asks but has none; both must
    // give the same document. They write to the same path, so the second also replaces an existing
    // file. \x01 and U+FFFE are not allowed in XML 1.0, and the final \xC3 starts a two-byte
    // sequence that never ends.
    ASSERT_TRUE(DocxService::generate_terms_docx("T", "Unknown", "custom", "", "Body\x01 \xEF\xBF\xBE end\xC3", a, d,
                                                 include, include, path));
    auto got = paragraphs(read_zip(path)["word/document.xml"]);
    const std::vector<Para> expected = {
        centre("T", 56, true),
        centre("TRUST AGREEMENT", 40, true),
        centre("A custom Trust governed by the laws of Unknown", 32),
        centre(kRule, 20),
        text("Body  end\xEF\xBF\xBD", 22),  // forbidden characters dropped, a broken sequence replaced
        centre(kRule, 20),
        text("Generated by Keldravine - 2026-03-04", 18),
    };
    EXPECT_EQ(got, expected);
  }
}

TEST_F(DocxServiceTest, OpensInLibreOfficeWithItsTextInOrder) {
  std::vector<Asset> assets = {{"Family Home", "real_estate", {}, 25000000.0, "", std::nullopt}};
  std::vector<Document> documents = {{"Warranty Deed", "uploaded"}};
  std::string path = dir_.file("terms.docx");
  ASSERT_TRUE(DocxService::generate_terms_docx("Oak Family Trust", "California", "living", "2024-01-15",
                                               "ARTICLE I\nThe trust is named Oak & Sons.\n\nARTICLE II\nLast.\n",
                                               assets, documents, true, true, path));
  // A profile of its own keeps the conversion apart from the user's settings and from a
  // LibreOffice that is already running.
  std::string profile = "file://" + dir_.file("lo-profile");
  auto converted = run_program({"soffice", "-env:UserInstallation=" + profile, "--headless", "--convert-to", "pdf",
                                "--outdir", dir_.path().string(), path});
  ASSERT_EQ(converted.status, 0) << converted.out;
  // The converter names its output after the input, hence terms.pdf; the "-" sends the text to
  // standard output.
  auto text = run_program({"pdftotext", "-layout", dir_.file("terms.pdf"), "-"});
  ASSERT_EQ(text.status, 0) << text.out;
  size_t at = 0;
  for (const char* expected :
       {"Oak Family Trust", "TRUST AGREEMENT", "A living Trust governed by the laws of California",
        "Effective Date: 2024-01-15", "ARTICLE I", "The trust is named Oak & Sons.", "ARTICLE II", "Last.",
        "SCHEDULE A - REAL PROPERTY", "Family Home - $250000.00", "EXHIBIT - TRUST DOCUMENTS",
        "Warranty Deed (uploaded)", "Generated by Keldravine - 2026-03-04"}) {
    // Each search starts where the last text was found, so a text that appears only earlier fails.
    // The XML has two spaces after "Family Home", while the extracted text is expected with one.
    size_t found = text.out.find(expected, at);
    ASSERT_NE(found, std::string::npos) << expected << "\n" << text.out;
    at = found;
  }
}

TEST_F(DocxServiceTest, FileErrors) {
  auto missing = DocxService::generate_terms_docx("T", "Unknown", "living", "", "x", {}, {}, false, false,
                                                  dir_.file("missing/out.docx"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  // The generator must not create the missing directory on the way to failing.
  EXPECT_FALSE(std::filesystem::exists(dir_.file("missing")));
}

}  // namespace
}  // namespace keldravine::services
