#include "services/pdf_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "support/pdf_reader.hpp"
#include "support/temp_dir.hpp"

namespace keldravine::services::pdf {
namespace {

using keldravine::testing::read_pdf_layout;
using keldravine::testing::run_program;
using keldravine::testing::TempDir;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PdfWriter, PlacesTextInMillimetresOnLetterPagesWithTheBuiltInFonts) {
  TempDir dir;
  auto doc = Document::create("Café “Oak” Trust - Trust Agreement");
  ASSERT_TRUE(doc) << doc.error();
  EXPECT_EQ(doc->page_count(), 1);
  ASSERT_TRUE(doc->text(Font::bold, 18, 20, 260, "Oak (Family) \\ Trust"));
  ASSERT_TRUE(doc->text(Font::regular, 10, 25.5, 40, "second line"));
  ASSERT_TRUE(doc->new_page());
  ASSERT_TRUE(doc->text(Font::regular, 8, 170, 15, "Page 2 of 2"));
  EXPECT_EQ(doc->page_count(), 2);
  std::string path = dir.file("out.pdf");
  ASSERT_TRUE(doc->save(path));

  auto layout = read_pdf_layout(path);
  ASSERT_EQ(layout.texts.size(), 3u);
  struct Expected {
    int page;
    const char* font;
    double size, x, y;
    const char* text;
  };
  const Expected expected[] = {
      {1, "Helvetica-Bold", 18, 20, 260, "Oak (Family) \\ Trust"},
      {1, "Helvetica", 10, 25.5, 40, "second line"},
      {2, "Helvetica", 8, 170, 15, "Page 2 of 2"},
  };
  for (size_t i = 0; i < layout.texts.size(); ++i) {
    const auto& got = layout.texts[i];
    EXPECT_EQ(got.page, expected[i].page) << i;
    EXPECT_EQ(got.font, expected[i].font) << i;
    EXPECT_DOUBLE_EQ(got.size, expected[i].size) << i;
    EXPECT_NEAR(got.x_mm, expected[i].x, 0.001) << i;
    EXPECT_NEAR(got.y_mm, expected[i].y, 0.001) << i;
    EXPECT_EQ(got.text, expected[i].text) << i;
  }
  ASSERT_EQ(layout.page_sizes.size(), 2u);
  for (auto [w, h] : layout.page_sizes) {
    EXPECT_DOUBLE_EQ(w, 612);
    EXPECT_DOUBLE_EQ(h, 792);
  }

  auto info = run_program({"pdfinfo", path});
  EXPECT_EQ(info.status, 0);
  EXPECT_NE(info.out.find("Title:           Café “Oak” Trust - Trust Agreement\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Page size:       612 x 792 pts (letter)"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Pages:           2\n"), std::string::npos) << info.out;
  auto fonts = run_program({"pdffonts", path});
  EXPECT_NE(fonts.out.find("Helvetica-Bold                       Type 1            WinAnsi"), std::string::npos)
      << fonts.out;
  EXPECT_NE(fonts.out.find("\nHelvetica                            Type 1            WinAnsi"), std::string::npos)
      << fonts.out;
  auto check = run_program({"qpdf", "--check", path});
  EXPECT_EQ(check.status, 0) << check.out;
}

TEST(PdfWriter, TranscodesUtf8ToWinAnsiWithStatedSubstitutes) {
  struct Case {
    const char* utf8;
    const char* win_ansi;
  };
  const Case cases[] = {
      {"plain ASCII ~", "plain ASCII ~"},
      {"Café Müller ß", "Caf\xE9 M\xFCller \xDF"},
      {"€ “quoted” ‘x’ – — … • ™ Œ š Ÿ", "\x80 \x93quoted\x94 \x91x\x92 \x96 \x97 \x85 \x95 \x99 \x8C \x9A \x9F"},
      {"──", "\x96\x96"},                    // the rule's box-drawing horizontal
      {"│ ║", "| |"},                        // box-drawing verticals
      {"a\u2011b\u2212c", "a-b-c"},          // non-breaking hyphen, minus sign
      {"a\tb\u2003c", "a b c"},              // tab and em space
      {"zero\u200Bwidth\uFEFF", "zerowidth"},  // dropped
      {"bell\x07", "bell"},                  // control character dropped
      {"snow ☃ 😀 Ω", "snow ? ? ?"},         // outside the encoding
      {"bad \xC3 \xFF \xE2\x94 end", "bad ? ? ?? end"},  // malformed sequences
  };
  for (const auto& c : cases) EXPECT_EQ(to_win_ansi(c.utf8), c.win_ansi) << c.utf8;
  // The information title uses PDFDocEncoding, whose high half differs.
  EXPECT_EQ(to_pdf_doc_encoding("€ “x” – é ─"), "\xA0 \x8Dx\x8E \x85 \xE9 \x85");
}

TEST(PdfWriter, MeasuresTextWidthFromTheFontMetrics) {
  auto doc = Document::create("t");
  ASSERT_TRUE(doc);
  // Helvetica: H 722, e 556, l 222, o 556 thousandths of the size.
  EXPECT_NEAR(doc->text_width_mm(Font::regular, 10, "Hello"), 22.78 / kPointsPerMm, 1e-9);
  EXPECT_NEAR(doc->text_width_mm(Font::regular, 20, "Hello"), 2 * 22.78 / kPointsPerMm, 1e-9);
  EXPECT_GT(doc->text_width_mm(Font::bold, 10, "Hello"), doc->text_width_mm(Font::regular, 10, "Hello"));
  EXPECT_EQ(doc->text_width_mm(Font::regular, 10, ""), 0.0);
  // Measured as drawn: the rule's characters count as en dashes (556).
  EXPECT_NEAR(doc->text_width_mm(Font::regular, 10, "──"), 11.12 / kPointsPerMm, 1e-9);
  // Longer than libharu measures in one call (65,535 bytes), and no error is left behind.
  EXPECT_NEAR(doc->text_width_mm(Font::regular, 10, std::string(70000, 'l')), 70000 * 2.22 / kPointsPerMm, 1e-6);
  EXPECT_TRUE(doc->text(Font::regular, 10, 20, 100, "next line"));
}

TEST(PdfWriter, ReportsWriterAndFileErrorsAsTexts) {
  TempDir dir;
  auto doc = Document::create("t");
  ASSERT_TRUE(doc);
  auto refused = doc->text(Font::regular, 1000, 20, 20, "too big");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "PDF writer invalid font size (code 0x1050, detail 1000)");
  // The document stays usable after a refused operation.
  ASSERT_TRUE(doc->text(Font::regular, 10, 20, 20, "fine"));

  auto missing = doc->save(dir.file("no-such-dir/out.pdf"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(std::filesystem::exists(dir.file("no-such-dir")));

  std::string path = dir.file("out.pdf");
  {
    std::ofstream old(path, std::ios::binary);
    old << std::string(100000, 'x');
  }
  ASSERT_TRUE(doc->save(path));
  std::string bytes = slurp(path);
  EXPECT_TRUE(bytes.starts_with("%PDF-1.3"));
  EXPECT_LT(bytes.size(), 100000u);  // truncated, not overwritten in place
  auto layout = read_pdf_layout(path);
  ASSERT_EQ(layout.texts.size(), 1u);
  EXPECT_EQ(layout.texts[0].text, "fine");
}

}  // namespace
}  // namespace keldravine::services::pdf
