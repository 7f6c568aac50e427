#include "services/pdf_writer.hpp"

#include <fmt/format.h>
#include <hpdf.h>
#include <hpdf_font.h>
#include <hpdf_fontdef.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "base/utf8.hpp"
#include "services/font_coverage.hpp"
#include "services/output_file.hpp"
#include "services/terms_lines.hpp"

namespace keldravine::services::pdf {

namespace {

// ----- text encodings -----

struct HighByte {
  unsigned char byte;
  char32_t cp;
};

// Windows-1252 0x80-0x9F; 0xA0-0xFF are Latin-1.
constexpr std::array<HighByte, 27> kWinAnsiHigh{{
    {0x80, 0x20AC}, {0x82, 0x201A}, {0x83, 0x0192}, {0x84, 0x201E}, {0x85, 0x2026}, {0x86, 0x2020},
    {0x87, 0x2021}, {0x88, 0x02C6}, {0x89, 0x2030}, {0x8A, 0x0160}, {0x8B, 0x2039}, {0x8C, 0x0152},
    {0x8E, 0x017D}, {0x91, 0x2018}, {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D}, {0x95, 0x2022},
    {0x96, 0x2013}, {0x97, 0x2014}, {0x98, 0x02DC}, {0x99, 0x2122}, {0x9A, 0x0161}, {0x9B, 0x203A},
    {0x9C, 0x0153}, {0x9E, 0x017E}, {0x9F, 0x0178},
}};

std::optional<unsigned char> encode_native(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<unsigned char>(cp);
  if (cp >= 0xA0 && cp <= 0xFF) return static_cast<unsigned char>(cp);
  for (const auto& entry : kWinAnsiHigh)
    if (entry.cp == cp) return entry.byte;
  return std::nullopt;
}

// What a character outside the encoding is drawn as; U+0000 means "drop it".
std::optional<char32_t> substitute(char32_t cp) {
  switch (cp) {
    case 0x2500: case 0x2501: case 0x2550: return char32_t{0x2013};
    case 0x2502: case 0x2503: case 0x2551: return char32_t{'|'};
    case 0x2010: case 0x2011: case 0x2012: case 0x2212: case 0x00AD: return char32_t{'-'};
    case 0x202F: case 0x205F: case 0x00A0: case '\t': return char32_t{' '};
    case 0x200B: case 0x200C: case 0x200D: case 0x2060: case 0xFEFF: return char32_t{0};
    default: break;
  }
  if (cp >= 0x2000 && cp <= 0x200A) return char32_t{' '};
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return char32_t{0};
  return std::nullopt;
}

std::string transcode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    auto cp = utf8::next(text, pos);
    if (!cp) {
      out.push_back('?');
      continue;
    }
    if (auto byte = encode_native(*cp)) {
      out.push_back(static_cast<char>(*byte));
      continue;
    }
    auto replacement = substitute(*cp);
    if (!replacement) {
      out.push_back('?');
    } else if (*replacement != 0) {
      auto byte = encode_native(*replacement);
      out.push_back(byte ? static_cast<char>(*byte) : '?');
    }
  }
  return out;
}

// ----- fallback fonts -----

// Characters the built-in fonts cannot encode are drawn with the first of these TrueType files
// that has them, embedded as a subset: DejaVu Sans covers Latin, Greek, Cyrillic and many
// symbols, Droid Sans Fallback the Chinese and Japanese scripts (it has no bold face) and
// NanumGothic the Korean Hangul that neither of the others has.
struct FallbackFace {
  const char* regular;
  const char* bold;
};
constexpr FallbackFace kFallbackFaces[] = {
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
    {"/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
     "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"},
    {"/usr/share/fonts/truetype/nanum/NanumGothic.ttf", "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf"},
};
constexpr size_t kFaceCount = std::size(kFallbackFaces);

const char* face_path(size_t face, Font font) {
  return font == Font::bold ? kFallbackFaces[face].bold : kFallbackFaces[face].regular;
}

// Read once per process; the files do not change while it runs.
const FontCoverage& coverage(size_t face, Font font) {
  static const auto all = [] {
    std::vector<FontCoverage> list;
    for (size_t i = 0; i < kFaceCount; ++i) {
      list.push_back(FontCoverage::read(kFallbackFaces[i].regular));
      const bool same = std::string_view(kFallbackFaces[i].regular) == kFallbackFaces[i].bold;
      list.push_back(same ? FontCoverage() : FontCoverage::read(kFallbackFaces[i].bold));
    }
    return list;
  }();
  // A face without a bold file of its own draws bold in its one weight.
  const bool same = std::string_view(kFallbackFaces[face].regular) == kFallbackFaces[face].bold;
  return all[face * 2 + (font == Font::bold && !same ? 1 : 0)];
}

// libharu's UTF-8 encoder reaches the Basic Multilingual Plane only.
std::optional<size_t> face_for(char32_t cp, Font font) {
  if (cp > 0xFFFF) return std::nullopt;
  for (size_t face = 0; face < kFaceCount; ++face)
    if (coverage(face, font).has(cp)) return face;
  return std::nullopt;
}

constexpr char32_t kReplacementMark = 0xFFFD;
constexpr size_t kBuiltIn = SIZE_MAX;

// A run of text drawn in one font: the built-in one (WinAnsi bytes) or a fallback face (UTF-8).
struct Segment {
  size_t face = kBuiltIn;
  std::string bytes;
};

struct Segments {
  std::vector<Segment> runs;
  int replaced = 0;  // characters no font has, drawn as a replacement mark
};

Segments split_by_font(std::string_view text, Font font) {
  Segments out;
  auto append = [&](size_t face, std::string_view bytes) {
    if (out.runs.empty() || out.runs.back().face != face) out.runs.push_back(Segment{face, {}});
    out.runs.back().bytes.append(bytes);
  };
  auto append_utf8 = [&](size_t face, char32_t cp) {
    std::string encoded;
    utf8::append(encoded, cp);
    append(face, encoded);
  };
  auto replacement = [&] {
    ++out.replaced;
    if (auto face = face_for(kReplacementMark, font)) {
      append_utf8(*face, kReplacementMark);
    } else {
      append(kBuiltIn, "?");
    }
  };
  size_t pos = 0;
  while (pos < text.size()) {
    auto cp = utf8::next(text, pos);
    if (!cp) {
      replacement();
      continue;
    }
    if (auto byte = encode_native(*cp)) {
      append(kBuiltIn, std::string_view(reinterpret_cast<const char*>(&*byte), 1));
      continue;
    }
    // The layout's own marks (the rule, odd hyphens and spaces) keep their built-in stand-ins, so
    // that a document in plain text embeds no font.
    if (auto stand_in = substitute(*cp)) {
      if (*stand_in == 0) continue;
      if (auto byte = encode_native(*stand_in)) {
        append(kBuiltIn, std::string_view(reinterpret_cast<const char*>(&*byte), 1));
        continue;
      }
    }
    if (auto face = face_for(*cp, font)) {
      append_utf8(*face, *cp);
    } else {
      replacement();
    }
  }
  return out;
}

// libharu embeds the glyphs a text uses and the direct parts of composite ones, but not the parts
// of parts: "ễ" (e with circumflex and tilde) would lose its marks. Before the file is written
// every nested part of a glyph in use is marked as used too.
void mark_nested_components(HPDF_Font font, const char* path) {
  if (!font || !font->attr) return;
  auto* font_attr = static_cast<HPDF_FontAttr>(font->attr);
  HPDF_FontDef def = font_attr->fontdef;
  if ((!def || def->type != HPDF_FONTDEF_TYPE_TRUETYPE) && font_attr->descendant_font &&
      font_attr->descendant_font->attr)
    def = static_cast<HPDF_FontAttr>(font_attr->descendant_font->attr)->fontdef;
  if (!def || def->type != HPDF_FONTDEF_TYPE_TRUETYPE || !def->attr) return;
  auto* tt = static_cast<HPDF_TTFontDefAttr>(def->attr);
  HPDF_TTF_GryphOffsets& glyphs = tt->glyph_tbl;
  if (!glyphs.offsets || !glyphs.flgs) return;

  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u16 = [&](size_t at) -> uint32_t {
    if (at + 2 > file.size()) return 0;
    return (uint32_t{static_cast<unsigned char>(file[at])} << 8) | static_cast<unsigned char>(file[at + 1]);
  };
  constexpr uint32_t kWordArgs = 0x0001, kScale = 0x0008, kMore = 0x0020, kXYScale = 0x0040, kTwoByTwo = 0x0080;
  const size_t count = tt->num_glyphs;
  std::vector<HPDF_UINT16> pending;
  for (size_t gid = 0; gid < count; ++gid)
    if (glyphs.flgs[gid]) pending.push_back(static_cast<HPDF_UINT16>(gid));
  while (!pending.empty()) {
    const HPDF_UINT16 gid = pending.back();
    pending.pop_back();
    if (gid + 1u > count || glyphs.offsets[gid + 1] <= glyphs.offsets[gid]) continue;
    size_t at = glyphs.base_offset + glyphs.offsets[gid];
    if (u16(at) != 0xFFFF) continue;  // a simple glyph: one or more contours
    at += 10;                         // contour count and bounding box
    for (uint32_t flags = kMore; flags & kMore;) {
      flags = u16(at);
      const uint32_t part = u16(at + 2);
      at += 4 + ((flags & kWordArgs) ? 4 : 2);
      at += (flags & kScale) ? 2 : (flags & kXYScale) ? 4 : (flags & kTwoByTwo) ? 8 : 0;
      if (at > file.size()) break;
      if (part < count && !glyphs.flgs[part]) {
        glyphs.flgs[part] = 1;
        pending.push_back(static_cast<HPDF_UINT16>(part));
      }
    }
  }
}

// ----- the fallback faces' ToUnicode maps -----

// libharu draws a fallback face's text as two-byte codes that are the characters themselves (its
// CIDs, mapped to glyphs by the CIDToGIDMap), but writes the face's ToUnicode entry as an
// encoding map (begincidrange), which readers refuse or misread when they copy or search the
// text. The map written instead names each code the document draws and its character: runs of
// neighbouring codes as ranges, the others one by one, at most 100 entries per block.
std::string to_unicode_cmap(const std::set<char32_t>& codes) {
  std::vector<std::pair<char32_t, char32_t>> ranges;  // first and last code
  std::vector<char32_t> singles;
  for (auto at = codes.begin(); at != codes.end();) {
    char32_t first = *at, last = *at;
    // A range varies in its last byte only.
    for (++at; at != codes.end() && *at == last + 1 && (*at >> 8) == (first >> 8); ++at) last = *at;
    if (last > first) {
      ranges.emplace_back(first, last);
    } else {
      singles.push_back(first);
    }
  }
  std::string out =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  constexpr size_t kPerBlock = 100;
  for (size_t start = 0; start < singles.size(); start += kPerBlock) {
    const size_t end = std::min(singles.size(), start + kPerBlock);
    out += fmt::format("{} beginbfchar\n", end - start);
    for (size_t i = start; i < end; ++i) out += fmt::format("<{0:04X}> <{0:04X}>\n", static_cast<uint32_t>(singles[i]));
    out += "endbfchar\n";
  }
  for (size_t start = 0; start < ranges.size(); start += kPerBlock) {
    const size_t end = std::min(ranges.size(), start + kPerBlock);
    out += fmt::format("{} beginbfrange\n", end - start);
    for (size_t i = start; i < end; ++i) {
      out += fmt::format("<{0:04X}> <{1:04X}> <{0:04X}>\n", static_cast<uint32_t>(ranges[i].first),
                         static_cast<uint32_t>(ranges[i].second));
    }
    out += "endbfrange\n";
  }
  out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return out;
}

// Puts the map of the codes drawn in `font` in place of the one libharu wrote.
bool replace_to_unicode(HPDF_Font font, const std::set<char32_t>& codes) {
  if (!font || !font->attr) return true;
  HPDF_Dict cmap = static_cast<HPDF_FontAttr>(font->attr)->cmap_stream;
  if (!cmap || !cmap->stream) return true;
  HPDF_MemStream_FreeData(cmap->stream);
  return HPDF_Stream_WriteStr(cmap->stream, to_unicode_cmap(codes).c_str()) == HPDF_OK;
}

// ----- libharu errors -----

std::string_view error_name(HPDF_STATUS code) {
  switch (code) {
    case HPDF_FAILD_TO_ALLOC_MEM: return "out of memory";
    case HPDF_FILE_IO_ERROR: return "file input/output error";
    case HPDF_INVALID_FONT_NAME: return "invalid font name";
    case HPDF_INVALID_ENCODING_NAME: return "invalid encoding name";
    case HPDF_PAGE_INVALID_FONT_SIZE: return "invalid font size";
    case HPDF_PAGE_INVALID_SIZE: return "invalid page size";
    case HPDF_PAGE_FONT_NOT_FOUND: return "no font set on the page";
    case HPDF_PAGE_OUT_OF_RANGE: return "page out of range";
    case HPDF_INVALID_PARAMETER: return "invalid parameter";
    case HPDF_STRING_OUT_OF_RANGE: return "text too long";
    case HPDF_EXCEED_GSTATE_LIMIT: return "graphics state limit exceeded";
    default: return "error";
  }
}

std::string error_text(HPDF_STATUS code, HPDF_STATUS detail) {
  return fmt::format("PDF writer {} (code 0x{:04X}, detail {})", error_name(code), code, detail);
}

// Keeps the first error of an operation; later ones are consequences of it.
void on_hpdf_error(HPDF_STATUS code, HPDF_STATUS detail, void* user_data) {
  auto* first_error = static_cast<std::string*>(user_data);
  if (first_error->empty()) *first_error = error_text(code, detail);
}

// Splits a code-point-aligned prefix off `text` that fits `max_width`; at least one code point.
size_t fitting_prefix(std::string_view text, double max_width, const WidthOf& width) {
  size_t best = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t next = pos + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
    if (best > 0 && width(text.substr(0, next)) > max_width) break;
    best = next;
    pos = next;
  }
  return best;
}

}  // namespace

// A line that fits is kept as it is; a wider one is wrapped by measured width at word
// boundaries, and a word wider than the whole line is broken between characters. Leading
// white space stays with the first piece.
std::vector<std::string> fit_to_width(std::string_view line, double max_width, const WidthOf& width) {
  auto fits = [&](std::string_view text) { return width(text) <= max_width; };
  if (fits(line)) return {std::string(line)};
  auto parts = terms_lines::words(line);
  if (parts.empty()) return {std::string(line)};
  std::vector<std::string> lines;
  std::string current(line.substr(0, static_cast<size_t>(parts.front().data() - line.data())));
  bool has_word = false;
  for (std::string_view word : parts) {
    std::string candidate = current;
    if (has_word) candidate.push_back(' ');
    candidate.append(word);
    if (fits(candidate)) {
      current = std::move(candidate);
      has_word = true;
      continue;
    }
    if (has_word) {
      lines.push_back(std::move(current));
      current.clear();
    }
    std::string rest = current + std::string(word);
    while (!fits(rest)) {
      size_t take = fitting_prefix(rest, max_width, width);
      lines.push_back(rest.substr(0, take));
      rest.erase(0, take);
    }
    current = std::move(rest);
    has_word = true;
  }
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

std::string replaced_characters_note(int count) {
  if (count <= 0) return {};
  if (count == 1) return " (1 character that no installed font has is printed as a replacement mark)";
  return fmt::format(" ({} characters that no installed font has are printed as a replacement mark)", count);
}

std::string to_win_ansi(std::string_view utf8) { return transcode(utf8); }

std::string to_pdf_text_string(std::string_view utf8) {
  std::vector<char32_t> code_points;
  bool ascii = true;
  for (size_t pos = 0; pos < utf8.size();) {
    char32_t cp = utf8::next(utf8, pos).value_or(kReplacementMark);
    if (cp == '\t') cp = ' ';
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) continue;
    ascii = ascii && cp < 0x80;
    code_points.push_back(cp);
  }
  std::string out;
  if (ascii) {
    for (char32_t cp : code_points) out.push_back(static_cast<char>(cp));
    return out;
  }
  auto unit = [&out](uint32_t u) {
    out.push_back(static_cast<char>(u >> 8));
    out.push_back(static_cast<char>(u & 0xFF));
  };
  unit(0xFEFF);
  for (char32_t cp : code_points) {
    if (cp > 0xFFFF) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

struct Document::State {
  HPDF_Doc doc = nullptr;
  HPDF_Page page = nullptr;
  HPDF_Font regular = nullptr;
  HPDF_Font bold = nullptr;
  // Fallback faces, loaded into the document the first time its text needs them.
  std::array<HPDF_Font, kFaceCount * 2> fallbacks{};
  bool utf_encodings = false;
  // The characters drawn in each fallback face, for its ToUnicode map.
  std::map<HPDF_Font, std::set<char32_t>> drawn;
  int replaced = 0;
  PageSize size{};
  int pages = 0;
  std::string first_error;  // filled by the error handler, taken by `check`

  ~State() {
    if (doc) HPDF_Free(doc);
  }

  // Turns a libharu status into a Result; libharu keeps its error until it is reset.
  Status check(HPDF_STATUS status) {
    if (status == HPDF_OK && first_error.empty()) return {};
    std::string text = first_error.empty() ? error_text(status, 0) : std::move(first_error);
    first_error.clear();
    HPDF_ResetError(doc);
    return fail(std::move(text));
  }

  Status last_error() { return check(HPDF_GetError(doc)); }

  Status add_page() {
    HPDF_Page added = HPDF_AddPage(doc);
    if (!added) return last_error();
    KEL_TRY_STATUS(check(HPDF_Page_SetWidth(added, static_cast<HPDF_REAL>(size.width_pt))));
    KEL_TRY_STATUS(check(HPDF_Page_SetHeight(added, static_cast<HPDF_REAL>(size.height_pt))));
    page = added;
    ++pages;
    return {};
  }

  HPDF_Font font(Font which) const { return which == Font::bold ? bold : regular; }

  // libharu takes an information string as NUL-terminated text in a one-byte encoding, which
  // UTF-16 (a zero byte in every ASCII character) cannot pass through; a UTF-16 title goes into
  // the information dictionary as the hexadecimal string of its bytes instead.
  Status set_title(const std::string& text_string) {
    const bool utf16 = text_string.starts_with("\xFE\xFF");
    KEL_TRY_STATUS(check(HPDF_SetInfoAttr(doc, HPDF_INFO_TITLE, utf16 ? "" : text_string.c_str())));
    if (!utf16) return {};
    auto* bytes = reinterpret_cast<HPDF_BYTE*>(const_cast<char*>(text_string.data()));
    HPDF_Binary value = HPDF_Binary_New(doc->mmgr, bytes, static_cast<HPDF_UINT>(text_string.size()));
    if (!value) return last_error();
    return check(HPDF_Dict_Add(doc->info, "Title", value));
  }

  Result<HPDF_Font> font(Font which, size_t face) {
    if (face == kBuiltIn) return font(which);
    HPDF_Font& loaded = fallbacks[face * 2 + (which == Font::bold ? 1 : 0)];
    if (loaded) return loaded;
    if (!utf_encodings) {
      KEL_TRY_STATUS(check(HPDF_UseUTFEncodings(doc)));
      // Font programs are large; page content stays uncompressed.
      KEL_TRY_STATUS(check(HPDF_SetCompressionMode(doc, HPDF_COMP_METADATA)));
      utf_encodings = true;
    }
    const char* name = HPDF_LoadTTFontFromFile(doc, face_path(face, which), HPDF_TRUE);
    if (!name) return fail(last_error().error());
    loaded = HPDF_GetFont(doc, name, "UTF-8");
    if (!loaded) return fail(last_error().error());
    // The bold and regular paths may be the same file, loaded once.
    if (std::string_view(face_path(face, Font::regular)) == face_path(face, Font::bold))
      fallbacks[face * 2] = fallbacks[face * 2 + 1] = loaded;
    return loaded;
  }

  // The measured width of one run, in thousandths of the font size.
  Result<double> width(Font which, const Segment& run) {
    HPDF_Font used = KEL_TRY(font(which, run.face));
    // libharu refuses to measure more than HPDF_LIMIT_MAX_STRING_LEN bytes at once (and raises an
    // error that would fail the next drawing call); the pieces are cut between characters, and
    // their widths simply add up.
    double thousandths = 0;
    const std::string& bytes = run.bytes;
    for (size_t at = 0; at < bytes.size();) {
      size_t length = std::min<size_t>(HPDF_LIMIT_MAX_STRING_LEN, bytes.size() - at);
      while (run.face != kBuiltIn && at + length < bytes.size() &&
             (static_cast<unsigned char>(bytes[at + length]) & 0xC0) == 0x80)
        --length;
      HPDF_TextWidth measured = HPDF_Font_TextWidth(used, reinterpret_cast<const HPDF_BYTE*>(bytes.data() + at),
                                                    static_cast<HPDF_UINT>(length));
      thousandths += measured.width;
      at += length;
    }
    return thousandths;
  }
};

Document::Document(std::unique_ptr<State> state) : state_(std::move(state)) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Result<Document> Document::create(std::string_view title, PageSize size) {
  auto state = std::make_unique<State>();
  state->size = size;
  state->doc = HPDF_New(on_hpdf_error, &state->first_error);
  if (!state->doc) return fail(error_text(HPDF_FAILD_TO_ALLOC_MEM, 0));
  KEL_TRY_STATUS(state->check(HPDF_SetCompressionMode(state->doc, HPDF_COMP_NONE)));
  KEL_TRY_STATUS(state->set_title(to_pdf_text_string(title)));
  KEL_TRY_STATUS(state->add_page());
  state->regular = HPDF_GetFont(state->doc, "Helvetica", "WinAnsiEncoding");
  if (!state->regular) return fail(state->last_error().error());
  state->bold = HPDF_GetFont(state->doc, "Helvetica-Bold", "WinAnsiEncoding");
  if (!state->bold) return fail(state->last_error().error());
  return Document(std::move(state));
}

Status Document::new_page() { return state_->add_page(); }

int Document::page_count() const { return state_->pages; }

Status Document::text(Font font, double size_pt, double x_mm, double y_mm, std::string_view utf8) {
  State& s = *state_;
  Segments segments = split_by_font(utf8, font);
  s.replaced += segments.replaced;
  std::vector<HPDF_Font> fonts;
  for (const auto& run : segments.runs) fonts.push_back(KEL_TRY(s.font(font, run.face)));
  KEL_TRY_STATUS(s.check(HPDF_Page_BeginText(s.page)));
  Status drawn = s.check(HPDF_Page_MoveTextPos(s.page, static_cast<HPDF_REAL>(x_mm * kPointsPerMm),
                                               static_cast<HPDF_REAL>(y_mm * kPointsPerMm)));
  // Each run continues where the one before it ended.
  for (size_t i = 0; drawn && i < segments.runs.size(); ++i) {
    drawn = s.check(HPDF_Page_SetFontAndSize(s.page, fonts[i], static_cast<HPDF_REAL>(size_pt)));
    if (drawn) drawn = s.check(HPDF_Page_ShowText(s.page, segments.runs[i].bytes.c_str()));
    if (drawn && segments.runs[i].face != kBuiltIn) {
      const std::string& bytes = segments.runs[i].bytes;
      auto& codes = s.drawn[fonts[i]];
      for (size_t pos = 0; pos < bytes.size();)
        if (auto cp = utf8::next(bytes, pos)) codes.insert(*cp);
    }
  }
  // The text object is closed even after a failure so that later lines stay valid.
  Status ended = s.check(HPDF_Page_EndText(s.page));
  if (!drawn) return drawn;
  return ended;
}

double Document::text_width_mm(Font font, double size_pt, std::string_view utf8) const {
  double thousandths = 0;
  for (const auto& run : split_by_font(utf8, font).runs) {
    // A face that cannot be loaded fails the drawing call that follows; measured, it counts as
    // nothing.
    thousandths += state_->width(font, run).value_or(0);
  }
  return thousandths * size_pt / 1000.0 / kPointsPerMm;
}

int Document::replaced_characters() const { return state_->replaced; }

Result<std::string> Document::render() {
  State& s = *state_;
  for (size_t slot = 0; slot < s.fallbacks.size(); ++slot)
    mark_nested_components(s.fallbacks[slot], face_path(slot / 2, slot % 2 ? Font::bold : Font::regular));
  for (HPDF_Font font : s.fallbacks) {
    if (font && !replace_to_unicode(font, s.drawn[font])) return fail(error_text(HPDF_FAILD_TO_ALLOC_MEM, 0));
  }
  KEL_TRY_STATUS(s.check(HPDF_SaveToStream(s.doc)));
  // libharu frees the old stream buffers on a second save but leaves its read position on them;
  // rewinding points it at the new ones (a second render would otherwise read freed memory).
  KEL_TRY_STATUS(s.check(HPDF_ResetStream(s.doc)));
  std::string bytes;
  bytes.reserve(HPDF_GetStreamSize(s.doc));
  std::array<HPDF_BYTE, 8192> buffer;
  for (;;) {
    HPDF_UINT32 length = buffer.size();
    HPDF_STATUS status = HPDF_ReadFromStream(s.doc, buffer.data(), &length);
    bytes.append(reinterpret_cast<const char*>(buffer.data()), length);
    if (status == HPDF_STREAM_EOF) break;
    KEL_TRY_STATUS(s.check(status));
    if (length == 0) break;
  }
  HPDF_ResetStream(s.doc);
  s.first_error.clear();
  HPDF_ResetError(s.doc);
  return bytes;
}

Status Document::save(const std::string& path) {
  std::string bytes = KEL_TRY(render());
  return write_file_buffered(path, bytes);
}

}  // namespace keldravine::services::pdf
