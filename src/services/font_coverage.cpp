/*
 * Finds which characters a font file maps to a real glyph by parsing its cmap table into a sorted
 * list of code point ranges. FontCoverage::read loads the file, read_cmap picks one Unicode
 * subtable and hands it to the reader for its format, and `has` then answers by binary search. A
 * file that cannot be opened or holds no usable table ends as an empty list, not an error.
 */
#include "services/font_coverage.hpp"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace keldravine::services::pdf {

namespace {

// Both ends are inclusive, so a single character has first equal to last.
struct Range {
  char32_t first;
  char32_t last;
};

// Big-endian reads that answer 0 past the end, so a damaged table gives no coverage rather than
// a read out of bounds.
struct Bytes {
  std::string_view data;
  uint32_t u16(size_t at) const {
    if (at + 2 > data.size()) return 0;
    return (uint32_t{static_cast<unsigned char>(data[at])} << 8) | static_cast<unsigned char>(data[at + 1]);
  }
  uint32_t u32(size_t at) const { return (u16(at) << 16) | u16(at + 2); }
};

// Format 4: segments of 16-bit codes; a segment maps to glyphs through a delta or a glyph array,
// and a code whose glyph works out as 0 has none.
void read_format4(const Bytes& b, size_t table, std::vector<Range>& out) {
  // The header stores twice the segment count. With 3 segments the end codes start at byte 14 of
  // the table, the start codes at 22 (after 2 bytes of padding), the deltas at 28 and the offsets
  // at 34.
  const size_t segments = b.u16(table + 6) / 2;
  const size_t ends = table + 14;
  const size_t starts = ends + segments * 2 + 2;
  const size_t deltas = starts + segments * 2;
  const size_t offsets = deltas + segments * 2;
  for (size_t i = 0; i < segments; ++i) {
    const uint32_t last = b.u16(ends + i * 2);
    const uint32_t first = b.u16(starts + i * 2);
    const uint32_t delta = b.u16(deltas + i * 2);
    const uint32_t offset = b.u16(offsets + i * 2);
    if (first > last || first == 0xFFFF) continue;
    // The counter is wider than 16 bits so that a segment ending at 0xFFFF can finish; a 16-bit
    // one would wrap to 0 and loop forever.
    for (uint32_t code = first; code <= last; ++code) {
      uint32_t glyph;
      if (offset == 0) {
        // Deltas wrap at 65536, which lets them act as negative: code 65 with delta 65500 gives
        // glyph 29.
        glyph = (code + delta) & 0xFFFF;
      } else {
        // The offset counts from the position of its own entry in the offsets array, not from the
        // start of the table.
        const size_t at = offsets + i * 2 + offset + (code - first) * 2;
        glyph = b.u16(at);
        if (glyph != 0) glyph = (glyph + delta) & 0xFFFF;
      }
      if (glyph == 0) continue;
      // Codes 65, 66 and 68 become the ranges 65–66 and 68–68; adjoining segments merge in the
      // same way.
      if (!out.empty() && out.back().last + 1 == code) {
        out.back().last = code;
      } else {
        out.push_back({code, code});
      }
    }
  }
}

// Format 12: groups of 32-bit codes mapped to consecutive glyphs.
void read_format12(const Bytes& b, size_t table, std::vector<Range>& out) {
  const uint32_t groups = b.u32(table + 12);
  // Stops at the first group that does not fit in the file, so a damaged count cannot keep the
  // loop running.
  for (uint32_t i = 0; i < groups && table + 16 + i * 12 + 12 <= b.data.size(); ++i) {
    const size_t at = table + 16 + i * 12;
    const uint32_t first = b.u32(at);
    const uint32_t last = b.u32(at + 4);
    const uint32_t glyph = b.u32(at + 8);
    if (first > last || last > 0x10FFFF) continue;
    // Glyph 0 means a missing character, and only the group's first code can map to it. A group
    // holding just that code turns into an inverted range and is removed again.
    out.push_back({glyph == 0 ? first + 1 : first, last});
    if (out.back().first > out.back().last) out.pop_back();
  }
}

std::vector<Range> read_cmap(std::string_view file) {
  Bytes b{file};
  std::vector<Range> ranges;
  const uint32_t tables = b.u16(4);
  size_t cmap = 0;
  for (uint32_t i = 0; i < tables; ++i) {
    const size_t record = 12 + i * 16;
    // substr throws when its start lies past the end, so the position is clamped; the shortened
    // result then simply fails to match.
    if (b.data.substr(std::min(record, b.data.size()), 4) == "cmap") cmap = b.u32(record + 8);
  }
  if (cmap == 0) return ranges;
  // The Unicode subtables: platform 3 encodings 1 and 10, or platform 0; the full-range one wins.
  size_t best = 0;
  uint32_t best_format = 0;
  const uint32_t subtables = b.u16(cmap + 2);
  for (uint32_t i = 0; i < subtables; ++i) {
    const size_t record = cmap + 4 + i * 8;
    const uint32_t platform = b.u16(record);
    const uint32_t encoding = b.u16(record + 2);
    const size_t table = cmap + b.u32(record + 4);
    const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
    const uint32_t format = b.u16(table);
    if (!unicode || (format != 4 && format != 12)) continue;
    // The first usable subtable is kept until a format 12 one replaces a format 4, so the order 4,
    // 12, 4 ends with the 12.
    if (best == 0 || (format == 12 && best_format == 4)) {
      best = table;
      best_format = format;
    }
  }
  if (best_format == 4) read_format4(b, best, ranges);
  if (best_format == 12) read_format12(b, best, ranges);
  // `has` depends on this order for its binary search.
  std::ranges::sort(ranges, {}, &Range::first);
  return ranges;
}

}  // namespace

struct FontCoverage::Ranges {
  std::vector<Range> list;
};

FontCoverage::FontCoverage() : ranges_(std::make_unique<Ranges>()) {}
// Moving leaves the source with a null ranges_, so a moved-from object may only be assigned to or
// destroyed.
FontCoverage::FontCoverage(FontCoverage&&) noexcept = default;
FontCoverage& FontCoverage::operator=(FontCoverage&&) noexcept = default;
FontCoverage::~FontCoverage() = default;

FontCoverage FontCoverage::read(const std::string& path) {
  FontCoverage coverage;
  std::ifstream in(path, std::ios::binary);
  if (!in) return coverage;
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  coverage.ranges_->list = read_cmap(file);
  return coverage;
}

bool FontCoverage::empty() const { return ranges_->list.empty(); }

bool FontCoverage::has(char32_t cp) const {
  const auto& list = ranges_->list;
  // Finds the first range starting after cp and tests the one before it. With 65–90 and 97–122, 95
  // is checked against 65–90 and fails, while 32 has no earlier range at all.
  auto after = std::ranges::upper_bound(list, cp, {}, &Range::first);
  if (after == list.begin()) return false;
  return cp <= std::prev(after)->last;
}

}  // namespace keldravine::services::pdf
