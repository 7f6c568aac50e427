/*
 * Lays out a trust agreement top to bottom and has it saved as a PDF. A Layout owns the PDF
 * document and carries the current y from one drawing step to the next, so title block, terms,
 * schedules and exhibit must run in that order. Long terms lines are cut first by byte count, then
 * by measured width. A page break happens only where a step asks for room, before it draws. The
 * first failed step ends the work, and the output path is touched only by the final save.
 */
#include "services/pdf_service.hpp"

#include <fmt/format.h>

#include "services/pdf_writer.hpp"
#include "services/terms_lines.hpp"

namespace keldravine::services {

namespace pdf_layout {

namespace {
// Counted in UTF-8 bytes, so an accented letter such as "é" uses up two.
constexpr size_t kWrapBytes = 80;
}

// Spacing between words becomes a single space, and a line without words gives an empty list.
std::vector<std::string> wrap_words(std::string_view line) {
  std::vector<std::string> lines;
  std::string current;
  for (std::string_view word : terms_lines::words(line)) {
    // The joining space is not counted: 40 bytes plus a 39-byte word makes 79, so they join into a
    // line of 80 bytes, while a 40-byte word would start a new line.
    if (current.size() + word.size() >= kWrapBytes) {
      if (!current.empty()) {
        lines.push_back(std::move(current));
        current.assign(word);
      } else {
        // An overlong word with nothing before it goes straight out, leaving current empty so that
        // no blank line is pushed ahead of it.
        lines.emplace_back(word);
      }
    } else {
      if (!current.empty()) current.push_back(' ');
      current.append(word);
    }
  }
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

}  // namespace pdf_layout

namespace {

using pdf::Font;

// Millimetres from the bottom-left corner of the page.
constexpr float kTopLine = 260;
constexpr float kLeftMargin = 20;
constexpr float kIndent = 25;
constexpr float kTermsBottom = 30;
// Minimum y for starting an asset or exhibit entry; from 40, a one-piece asset line and its two
// one-piece details land at 40, 37 and 34, all above the terms bottom.
constexpr float kSectionBottom = 40;
// A one-piece group title drawn at 50 leaves y at 45, still enough for the first asset, so the
// title is not parted from it.
constexpr float kGroupBottom = 50;
constexpr float kFooterLine = 15;
constexpr float kPageNumberX = 170;
// Text ends where the right margin, as wide as the left one, begins.
constexpr double kRightEdge = 215.9 - 20;

// The built-in fonts lack this box-drawing character, so Document::text draws it as an en dash.
constexpr std::string_view kRule =
    "────────────────────────────────────────";

// The drawing state while the document is built: the page being drawn on and the y position.
class Layout {
 public:
  explicit Layout(pdf::Document doc) : doc_(std::move(doc)) {}

  float y = kTopLine;

  Status new_page() {
    KEL_TRY_STATUS(doc_.new_page());
    y = kTopLine;
    return {};
  }
  // A y exactly at the bottom still counts as room.
  Status ensure(float bottom) {
    if (y < bottom) return new_page();
    return {};
  }
  // Neither moves y nor checks for room; callers do both.
  Status draw(Font font, double size, float x, float at_y, std::string_view text) {
    return doc_.text(font, size, x, at_y, text);
  }

  // Draws a line at y and moves down by `step`; a line too wide for the page continues on
  // further lines at the same step, each needing y of at least the terms bottom.
  Status draw_lines(Font font, double size, float x, std::string_view text, float step) {
    // Text at the left margin gets 195.9 - 20 = 175.9 mm, indented text 170.9. Even empty text
    // yields one piece, so y moves down at least one step.
    auto pieces = pdf::fit_to_width(text, kRightEdge - x,
                                    [&](std::string_view piece) { return doc_.text_width_mm(font, size, piece); });
    for (size_t i = 0; i < pieces.size(); ++i) {
      // The caller has to make room for the first piece; only continuation pieces are checked
      // here.
      if (i > 0) KEL_TRY_STATUS(ensure(kTermsBottom));
      KEL_TRY_STATUS(draw(font, size, x, y, pieces[i]));
      y -= step;
    }
    return {};
  }

  int page_count() const { return doc_.page_count(); }
  int replaced_characters() const { return doc_.replaced_characters(); }
  Status save(const std::string& path) { return doc_.save(path); }

 private:
  pdf::Document doc_;
};

Status draw_title_block(Layout& out, std::string_view trust_name, std::string_view state, std::string_view trust_type,
                        std::string_view effective_date) {
  out.y = kTopLine;
  KEL_TRY_STATUS(out.draw_lines(Font::bold, 18, kLeftMargin, trust_name, 8));  // next at 252
  KEL_TRY_STATUS(out.draw_lines(Font::bold, 14, kLeftMargin, "TRUST AGREEMENT", 6));  // 246
  auto type_line = fmt::format("A {} Trust governed by the laws of {}", trust_type, state);
  KEL_TRY_STATUS(out.draw_lines(Font::regular, 10, kLeftMargin, type_line, 4));  // 242
  if (!effective_date.empty()) {
    KEL_TRY_STATUS(out.draw_lines(Font::regular, 10, kLeftMargin, fmt::format("Effective Date: {}", effective_date), 8));
  }
  // The rule sits at 234 after an effective date, 242 without; the terms start 10 below it.
  return out.draw_lines(Font::regular, 10, kLeftMargin, kRule, 10);
}

Status draw_terms(Layout& out, std::string_view terms) {
  for (std::string_view line : terms_lines::split_lines(terms)) {
    if (terms_lines::is_blank(line)) {
      out.y -= 5;  // no page check: blank lines never start a page
      continue;
    }
    KEL_TRY_STATUS(out.ensure(kTermsBottom));
    if (terms_lines::is_heading_line(line)) {
      KEL_TRY_STATUS(out.draw_lines(Font::bold, 12, kLeftMargin, line, 6));
      continue;
    }
    // Eighty bytes of wide capitals can exceed the measured width, so draw_lines may split a
    // wrapped line again.
    for (const std::string& wrapped : pdf_layout::wrap_words(line)) {
      KEL_TRY_STATUS(out.ensure(kTermsBottom));
      KEL_TRY_STATUS(out.draw_lines(Font::regular, 10, kLeftMargin, wrapped, 5));
    }
  }
  return {};
}

// Moves 15 below the terms, or to a new page when that is below the section bottom.
Status open_section(Layout& out) {
  // From y 55 the section starts at 40 on the same page; from 54 it would start at 39, so it opens
  // at the top of a new one.
  float below = out.y - 15;
  if (below < kSectionBottom) return out.new_page();
  out.y = below;
  return {};
}

Status draw_schedules(Layout& out, const std::vector<pdf_service::Asset>& assets) {
  KEL_TRY_STATUS(open_section(out));
  KEL_TRY_STATUS(out.draw(Font::regular, 10, kLeftMargin, out.y, kRule));
  out.y -= 10;
  for (const auto& group : schedules::group_assets(assets)) {
    KEL_TRY_STATUS(out.ensure(kGroupBottom));
    KEL_TRY_STATUS(out.draw_lines(Font::bold, 12, kLeftMargin, group.title, 5));
    for (const auto* asset : group.assets) {
      auto lines = schedules::asset_lines(*asset);
      KEL_TRY_STATUS(out.ensure(kSectionBottom));
      KEL_TRY_STATUS(out.draw_lines(Font::regular, 10, kIndent, lines.main, 3));
      for (const auto& detail : {lines.institution, lines.account}) {
        if (!detail) continue;
        KEL_TRY_STATUS(out.ensure(kTermsBottom));
        KEL_TRY_STATUS(out.draw_lines(Font::regular, 9, kIndent, *detail, 3));
      }
      out.y -= 2;
    }
    out.y -= 5;
  }
  return {};
}

Status draw_exhibit(Layout& out, const std::vector<pdf_service::Document>& documents) {
  KEL_TRY_STATUS(open_section(out));
  KEL_TRY_STATUS(out.draw(Font::regular, 10, kLeftMargin, out.y, kRule));
  // The title goes 10 below the rule and the first entry 5 below the title: with the rule at 100,
  // they sit at 90 and 85.
  KEL_TRY_STATUS(out.draw(Font::bold, 12, kLeftMargin, out.y - 10, schedules::kExhibitTitle));
  out.y -= 15;
  for (const auto& document : documents) {
    KEL_TRY_STATUS(out.ensure(kSectionBottom));
    KEL_TRY_STATUS(out.draw_lines(Font::regular, 10, kIndent, schedules::exhibit_line(document), 3));
  }
  return {};
}

}  // namespace

Result<int> PdfService::generate_terms_pdf(std::string_view trust_name, std::string_view state,
                                           std::string_view trust_type, std::string_view effective_date,
                                           std::string_view terms, const std::vector<pdf_service::Asset>& assets,
                                           const std::vector<pdf_service::Document>& documents, bool include_assets,
                                           bool include_documents, const std::string& output_path) {
  auto doc = KEL_TRY(pdf::Document::create(fmt::format("{} - Trust Agreement", trust_name)));
  // Document::create has already added the first page, so drawing can start without new_page.
  Layout out(std::move(doc));
  KEL_TRY_STATUS(draw_title_block(out, trust_name, state, trust_type, effective_date));
  KEL_TRY_STATUS(draw_terms(out, terms));
  if (schedules::writes_schedules(include_assets, assets)) KEL_TRY_STATUS(draw_schedules(out, assets));
  if (schedules::writes_exhibit(include_documents, documents)) KEL_TRY_STATUS(draw_exhibit(out, documents));
  // The footer goes on the last page only.
  int pages = out.page_count();
  // The page count is read after the body is drawn, when no more pages can be added, and the
  // footer at 15 sits below the terms bottom of 30.
  KEL_TRY_STATUS(out.draw(Font::regular, 8, kLeftMargin, kFooterLine, terms_lines::closing_line()));
  KEL_TRY_STATUS(out.draw(Font::regular, 8, kPageNumberX, kFooterLine, fmt::format("Page {} of {}", pages, pages)));
  KEL_TRY_STATUS(out.save(output_path));
  // Counts characters as they are drawn, footer included; measuring text for wrapping adds nothing
  // to it.
  return out.replaced_characters();
}

}  // namespace keldravine::services
