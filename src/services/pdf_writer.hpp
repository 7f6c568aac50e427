#pragma once

// A small RAII layer over libharu for the application's PDF files: one document, pages of one
// size, the built-in Helvetica and Helvetica-Bold, text placed by its left end and baseline in
// millimetres from the bottom-left corner. Content streams are left uncompressed.
//
// Text arrives as UTF-8. Whatever the fonts' WinAnsi encoding holds is drawn in Helvetica; the
// layout's own marks that it lacks (the rule, odd hyphens and spaces) get the substitutes of
// to_win_ansi; any other character is drawn with an embedded TrueType fallback face that has
// it, loaded only into a document that needs it. A character no face has is drawn as a
// replacement mark and counted, so nothing is refused.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace keldravine::services::pdf {

enum class Font { regular, bold };  // Helvetica, Helvetica-Bold

inline constexpr double kPointsPerMm = 2.834646;

struct PageSize {
  double width_pt;
  double height_pt;
};
inline constexpr PageSize kUsLetter{612.0, 792.0};  // 215.9 mm by 279.4 mm

// UTF-8 to WinAnsi (Windows-1252) bytes. Substitutes: the box-drawing horizontals U+2500,
// U+2501 and U+2550 become an en dash, the verticals U+2502, U+2503 and U+2551 a "|"; the
// hyphens U+2010 to U+2012 and the minus U+2212 a "-"; the spaces U+2000 to U+200A, U+202F and
// U+205F a space; a tab a space. Zero-width characters (U+200B to U+200D, U+2060, U+FEFF) and
// other control characters are dropped. Any other character, and every malformed byte
// sequence, becomes "?".
std::string to_win_ansi(std::string_view utf8);

// UTF-8 as the bytes of a PDF text string, the form of the document information's title: plain
// ASCII as it is, any other text as UTF-16BE after its byte-order mark (FE FF), characters beyond
// the Basic Multilingual Plane as surrogate pairs. A tab becomes a space, other control
// characters are dropped, and a malformed byte sequence becomes U+FFFD.
std::string to_pdf_text_string(std::string_view utf8);

// What an export's audit entry adds when characters were drawn as a replacement mark: empty
// for none, else e.g. " (2 characters that no installed font has are printed as a replacement
// mark)".
std::string replaced_characters_note(int count);

using WidthOf = std::function<double(std::string_view)>;

// A line whose measured width fits `max_width` is kept as it is; a wider one is wrapped at
// word boundaries, and a word wider than the whole line is broken between characters. Leading
// white space stays with the first piece.
std::vector<std::string> fit_to_width(std::string_view line, double max_width, const WidthOf& width);

class Document {
 public:
  // A document with the given information title, both fonts loaded and a first page on which
  // drawing starts.
  static Result<Document> create(std::string_view title, PageSize size = kUsLetter);

  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  ~Document();

  // Adds a page of the document's size; drawing continues on it.
  Status new_page();
  int page_count() const;

  // Draws one line of text with its left end at x and its baseline at y.
  Status text(Font font, double size_pt, double x_mm, double y_mm, std::string_view utf8);

  // The width the text takes when drawn, in millimetres.
  double text_width_mm(Font font, double size_pt, std::string_view utf8) const;

  // How many characters were drawn as a replacement mark because no font has them.
  int replaced_characters() const;

  // The finished file's bytes.
  Result<std::string> render();

  // Renders, then creates or truncates the file and writes it through an 8,192-byte buffer.
  // A file that cannot be created gives the system's text, e.g.
  // "No such file or directory (os error 2)".
  Status save(const std::string& path);

 private:
  struct State;
  explicit Document(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace keldravine::services::pdf
