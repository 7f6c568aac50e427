#include "services/pdf_writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/utf8.hpp"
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
}

TEST(PdfWriter, TheTitleIsATextStringThatHoldsAnyCharacter) {
  using namespace std::string_literals;
  struct Case {
    const char* utf8;
    std::string bytes;
  };
  const Case cases[] = {
      {"Oak (Family) Trust", "Oak (Family) Trust"},  // plain ASCII as it is
      {"tab\there\x07", "tab here"},                 // a tab is a blank, a control character goes
      {"Πα é", "\xFE\xFF\x03\xA0\x03\xB1\x00 \x00\xE9"s},
      {"김 😀", "\xFE\xFF\xAE\x40\x00 \xD8\x3D\xDE\x00"s},  // beyond the BMP as a surrogate pair
      {"bad \xC3", "\xFE\xFF\x00\x62\x00\x61\x00\x64\x00 \xFF\xFD"s},
  };
  for (const auto& c : cases) EXPECT_EQ(to_pdf_text_string(c.utf8), c.bytes) << c.utf8;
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

namespace fallback {

std::vector<std::string> font_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::string out = run_program({"pdffonts", path}).out;
  size_t start = 0;
  for (size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = out.substr(start, end - start);
    if (!line.starts_with("name") && !line.starts_with("---") && !line.starts_with("Syntax")) lines.push_back(line);
  }
  return lines;
}

bool has_font(const std::vector<std::string>& lines, std::string_view base, std::string_view rest) {
  for (const auto& line : lines) {
    // A subset's name is a six-letter tag, "+", and the font's own name.
    const size_t plus = line.find('+');
    if (plus == 6 && line.compare(7, base.size(), base) == 0 && line.find(rest) != std::string::npos) return true;
  }
  return false;
}

}  // namespace fallback

// Names typed in other scripts print as typed: Helvetica keeps what WinAnsi holds, the rest comes
// from embedded subsets of the fallback faces; a plain document embeds nothing.
TEST(PdfWriter, CharactersOutsideWinAnsiUseEmbeddedFallbackFaces) {
  TempDir dir;
  const std::vector<std::string> lines = {"Łukasz Nowak", "ul. Źródlana 5", "Kraków ✓", "王伟", "Ἀθῆναι Москва"};
  auto doc = Document::create("Unicode");
  ASSERT_TRUE(doc) << doc.error();
  double y = 250;
  for (const auto& line : lines) {
    ASSERT_TRUE(doc->text(Font::regular, 12, 20, y, line));
    y -= 8;
  }
  ASSERT_TRUE(doc->text(Font::bold, 12, 20, y, "Łukasz 王伟"));
  EXPECT_EQ(doc->replaced_characters(), 0);
  // Measured like the rest: a fallback run is wider than nothing and adds to its neighbours.
  const double name = doc->text_width_mm(Font::regular, 12, "王伟");
  EXPECT_GT(name, 5);
  EXPECT_NEAR(doc->text_width_mm(Font::regular, 12, "Nowak 王伟"),
              doc->text_width_mm(Font::regular, 12, "Nowak ") + name, 1e-6);
  const std::string path = dir.file("unicode.pdf");
  ASSERT_TRUE(doc->save(path));

  const std::string text = run_program({"pdftotext", "-layout", path, "-"}).out;
  for (const auto& line : lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_NE(text.find("Łukasz 王伟"), std::string::npos) << text;

  const auto fonts = fallback::font_lines(path);
  EXPECT_TRUE(fallback::has_font(fonts, "DejaVuSans,Book", "CID TrueType      Identity-H       yes yes"))
      << ::testing::PrintToString(fonts);
  EXPECT_TRUE(fallback::has_font(fonts, "DejaVuSans-Bold", "yes yes")) << ::testing::PrintToString(fonts);
  EXPECT_TRUE(fallback::has_font(fonts, "DroidSansFallback", "yes yes")) << ::testing::PrintToString(fonts);
  EXPECT_NE(std::ranges::count_if(fonts, [](auto& l) { return l.starts_with("Helvetica    "); }), 0);
  EXPECT_EQ(run_program({"qpdf", "--check", path}).status, 0);

  // Plain text, the rule included, loads no fallback face.
  auto plain = Document::create("Plain");
  ASSERT_TRUE(plain);
  ASSERT_TRUE(plain->text(Font::regular, 10, 20, 250, "Café Müller – “Oak” ────"));
  const std::string plain_path = dir.file("plain.pdf");
  ASSERT_TRUE(plain->save(plain_path));
  const auto plain_fonts = fallback::font_lines(plain_path);
  ASSERT_EQ(plain_fonts.size(), 1u) << ::testing::PrintToString(plain_fonts);
  EXPECT_TRUE(plain_fonts[0].starts_with("Helvetica ")) << plain_fonts[0];
  EXPECT_EQ(slurp(plain_path).find("FontFile2"), std::string::npos);
}

// What a reader copies or searches comes from the faces' ToUnicode maps: each drawn code to its
// character, in blocks of at most 100 entries, and no encoding-map operators that strict readers
// refuse.
TEST(PdfWriter, FallbackFacesMapEveryDrawnCodeToItsCharacter) {
  TempDir dir;
  // 150 CJK characters, no two of them neighbours: single entries over two blocks.
  std::string spread[2];
  for (char32_t cp = 0x4E00; cp < 0x4E00 + 300; cp += 2) keldravine::utf8::append(spread[cp < 0x4E00 + 150], cp);
  const std::vector<std::string> lines = {
      "Zażółć gęślą jaźń, Łukasz Źródlana",        // Polish
      "Ἀθῆναι, Ελένη Παπαδοπούλου",                 // Greek, with a polytonic letter
      "АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ Москва",  // Cyrillic: a run of neighbours
      "王伟 李娜 東京都",                           // CJK
      spread[1],
      spread[0],
  };
  auto doc = Document::create("Scripts");
  ASSERT_TRUE(doc) << doc.error();
  double y = 250;
  for (const auto& line : lines) {
    ASSERT_TRUE(doc->text(Font::regular, 6, 10, y, line));
    y -= 10;
  }
  ASSERT_TRUE(doc->text(Font::bold, 12, 20, y, "Ελένη 王伟"));
  const std::string path = dir.file("scripts.pdf");
  ASSERT_TRUE(doc->save(path));

  const std::string text_path = dir.file("scripts.txt");
  const auto read = run_program({"pdftotext", path, text_path});
  EXPECT_EQ(read.status, 0);
  EXPECT_EQ(read.out, "") << "pdftotext warned";
  const std::string text = slurp(text_path);
  for (const auto& line : lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_NE(text.find("Ελένη 王伟"), std::string::npos) << text;
  const auto check = run_program({"qpdf", "--check", path});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;

  // The maps themselves, decompressed.
  const std::string expanded = dir.file("expanded.pdf");
  ASSERT_EQ(run_program({"qpdf", "--qdf", "--object-streams=disable", path, expanded}).status, 0);
  const std::string file = slurp(expanded);
  EXPECT_EQ(file.find("cidrange"), std::string::npos);
  EXPECT_EQ(file.find("notdefrange"), std::string::npos);
  size_t chars = 0, ranges = 0, blocks = 0;
  for (const std::string kind : {"bfchar", "bfrange"}) {
    for (size_t at = file.find(" begin" + kind); at != std::string::npos; at = file.find(" begin" + kind, at + 1)) {
      const size_t count_start = file.rfind('\n', at) + 1;
      const int count = std::stoi(file.substr(count_start, at - count_start));
      EXPECT_GE(count, 1);
      EXPECT_LE(count, 100);
      // The entries between the operators, one per line.
      const size_t body = file.find('\n', at) + 1;
      const size_t end = file.find("end" + kind, body);
      EXPECT_EQ(std::ranges::count(file.substr(body, end - body), '\n'), count);
      (kind == "bfchar" ? chars : ranges) += static_cast<size_t>(count);
      ++blocks;
    }
  }
  EXPECT_GE(chars, 150u);
  EXPECT_GE(ranges, 1u);
  EXPECT_NE(file.find("<0410> <0430> <0410>"), std::string::npos);  // А to Я, and the а of Москва, as one range
  EXPECT_NE(file.find("<4E00> <4E00>"), std::string::npos);
  EXPECT_GE(blocks, 4u);  // DejaVu Sans (both weights) and the CJK face, the latter in two blocks
}

TEST(PdfWriter, CharactersNoFontHasPrintAsAReplacementMarkAndAreCounted) {
  TempDir dir;
  auto doc = Document::create("Missing");
  ASSERT_TRUE(doc);
  // Beyond the reach of the UTF-8 encoder (outside the Basic Multilingual Plane), and malformed.
  ASSERT_TRUE(doc->text(Font::regular, 12, 20, 250, "smile 😀 and \xFF end"));
  EXPECT_EQ(doc->replaced_characters(), 2);
  // Measuring draws nothing and counts nothing.
  (void)doc->text_width_mm(Font::regular, 12, "😀");
  EXPECT_EQ(doc->replaced_characters(), 2);
  const std::string path = dir.file("missing.pdf");
  ASSERT_TRUE(doc->save(path));
  EXPECT_NE(run_program({"pdftotext", path, "-"}).out.find("smile \uFFFD and \uFFFD end"), std::string::npos);

  EXPECT_EQ(replaced_characters_note(0), "");
  EXPECT_EQ(replaced_characters_note(1), " (1 character that no installed font has is printed as a replacement mark)");
  EXPECT_EQ(replaced_characters_note(3),
            " (3 characters that no installed font has are printed as a replacement mark)");
}

TEST(PdfWriter, FitsLinesToAMeasuredWidth) {
  auto doc = Document::create("t");
  ASSERT_TRUE(doc);
  auto width = [&](std::string_view text) { return doc->text_width_mm(Font::regular, 10, text); };
  const double max = 60;
  struct Case {
    std::string line;
    size_t pieces;
  };
  const Case cases[] = {
      {"short line", 1},
      {"a line of ordinary words that is certainly wider than sixty millimetres", 2},
      {std::string(80, 'W'), 5},                                            // one word broken between characters
      {"王伟王伟王伟王伟王伟王伟王伟王伟王伟王伟王伟王伟王伟王伟王伟", 2},  // no blank to break at
  };
  for (const auto& c : cases) {
    const auto pieces = fit_to_width(c.line, max, width);
    EXPECT_EQ(pieces.size(), c.pieces) << c.line;
    std::string joined;
    for (const auto& piece : pieces) {
      EXPECT_LE(width(piece), max + 1e-9) << piece;
      joined += piece;
    }
    std::string without_blanks = c.line;
    std::erase(without_blanks, ' ');
    std::erase(joined, ' ');
    EXPECT_EQ(joined, without_blanks);
  }
}

// Letters built from parts of parts ("ễ" is e, a circumflex and a tilde) keep every part; ink
// on the rendered page shows the marks.
TEST(PdfWriter, StackedMarksKeepEveryPart) {
  TempDir dir;
  auto ink = [&](const std::string& text) {
    auto doc = Document::create("ink");
    EXPECT_TRUE(doc);
    EXPECT_TRUE(doc->text(Font::regular, 60, 20, 200, text));
    const std::string pdf = dir.file("ink.pdf");
    EXPECT_TRUE(doc->save(pdf));
    EXPECT_EQ(run_program({"pdftoppm", "-gray", "-r", "50", "-singlefile", pdf, dir.file("ink")}).status, 0);
    const std::string pgm = slurp(dir.file("ink.pgm"));
    // "P5\n<width> <height>\n255\n" and then one byte per pixel.
    size_t header = 0;
    for (int lines = 0; lines < 3; ++lines) header = pgm.find('\n', header) + 1;
    return std::count_if(pgm.begin() + static_cast<long>(header), pgm.end(),
                         [](char c) { return static_cast<unsigned char>(c) < 128; });
  };
  // Each against its bare letter: without the nested parts the two come out alike.
  for (auto [stacked, bare] : {std::pair{"ễ", "e"}, {"ᾶ", "α"}, {"Ї", "І"}}) {
    const auto base = ink(bare);
    ASSERT_GT(base, 0) << bare;
    EXPECT_GT(ink(stacked), base * 11 / 10) << stacked << " against " << bare;
  }
}

}  // namespace
}  // namespace keldravine::services::pdf
