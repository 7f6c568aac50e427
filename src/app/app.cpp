/*
 * Handles start-up logging and configuration, reports fatal errors, and draws the shield icon in
 * code instead of loading an image. Pixels from draw_icon_rgba are plain RGBA rows, top row first,
 * which is the layout encode_png expects. window_icon_rgba draws once and then hands out a view of
 * that stored copy.
 */
#include "app/app.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <vector>

#include <zlib.h>

#include "base/logging.hpp"

namespace keldravine::app {

namespace {

// Projects the point on the line and clamps t to the segment, so the ends are round. For (10, 25)
// and the stem (12.5, 9)-(12.5, 23), t is 224/196, clamped to 1, giving hypot(2.5, 2), about 3.2.
// The end points must differ, or the division is 0/0.
double segment_distance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

}  // namespace

void start_logging() {
  logging::install_from_environment();
  logging::info(logging::kLib, "Keldravine starting...");
}

PackagedConfig packaged_config(std::span<const EmbeddedFile> files, std::span<const EmbeddedFile> icons) {
  PackagedConfig config;
  config.files = files;
  config.icons = icons;
  return config;
}

void fatal_report(std::string_view message) {
  // The view need not end in a null, so its length goes along as the int precision.
  std::fprintf(stderr, "keldravine: fatal: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
}

// A shield (flat top, straight sides, rounded point) with a "K" cut in white. The shape is laid out
// on a 32-unit grid and sampled 4 by 4 per pixel, so that the edges stay smooth at every size and
// the 32-pixel drawing is the window icon exactly.
std::vector<unsigned char> draw_icon_rgba(int size) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(size) * size * 4, 0);
  constexpr int kSamples = 4;
  const double unit = 32.0 / size;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int shield = 0, mark = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double px = (x + (sx + 0.5) / kSamples) * unit, py = (y + (sy + 0.5) / kSamples) * unit;
          // Half the shield's width at this height: -1 above 3 rejects every sample, and below 16
          // an ellipse narrows it to zero at 29.5. At py = 24 it is about 10.1. The max keeps the
          // square root's argument from going negative below the point.
          const double half = py < 3 ? -1 : py <= 16 ? 12.5 : 12.5 * std::sqrt(std::max(0.0, 1 - std::pow((py - 16) / 13.5, 2)));
          if (std::abs(px - 16) > half) continue;
          ++shield;
          const bool stem = segment_distance(px, py, 12.5, 9, 12.5, 23) < 1.6;
          const bool upper = segment_distance(px, py, 13.5, 16.5, 20.5, 9) < 1.5;
          const bool lower = segment_distance(px, py, 15, 15, 21, 23) < 1.5;
          if (stem || upper || lower) ++mark;
        }
      }
      unsigned char* pixel = &pixels[(static_cast<std::size_t>(y) * size + x) * 4];
      // Skips a division by zero and leaves the pixel fully transparent.
      if (shield == 0) continue;
      // Premultiplied mixing of white over the shield colour, then un-premultiplied by coverage.
      const double white = static_cast<double>(mark) / shield;
      // Colour divides by shield samples and only alpha by all 16, so edges do not darken. With
      // shield 8 and mark 4, red is 143 and alpha 128.
      pixel[0] = static_cast<unsigned char>(std::lround(31 + (255 - 31) * white));
      pixel[1] = static_cast<unsigned char>(std::lround(41 + (255 - 41) * white));
      pixel[2] = static_cast<unsigned char>(std::lround(55 + (255 - 55) * white));
      pixel[3] = static_cast<unsigned char>(std::lround(255.0 * shield / (kSamples * kSamples)));
    }
  }
  return pixels;
}

// The caller must pass at least size * size * 4 bytes, since the rows are copied without a length
// check.
std::string encode_png(int size, std::span<const unsigned char> rgba) {
  // Every row starts with filter type 0 (none); zlib compresses the rows as they stand.
  std::string rows;
  rows.reserve(rgba.size() + size);
  for (int y = 0; y < size; ++y) {
    rows.push_back('\0');
    rows.append(reinterpret_cast<const char*>(rgba.data()) + static_cast<std::size_t>(y) * size * 4,
                static_cast<std::size_t>(size) * 4);
  }
  // Starts as the worst-case capacity; compress2 overwrites it with the real length, to which the
  // buffer is then cut.
  uLongf packed_size = compressBound(rows.size());
  std::string packed(packed_size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size, reinterpret_cast<const Bytef*>(rows.data()),
            rows.size(), 9);
  packed.resize(packed_size);

  std::string png("\x89PNG\r\n\x1a\n", 8);
  auto big_endian = [](std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xff));
  };
  auto chunk = [&](std::string_view type, std::string_view data) {
    big_endian(png, static_cast<std::uint32_t>(data.size()));
    // The CRC covers type and data but not the length, so its start is marked after the length is
    // written.
    const std::size_t typed = png.size();
    png.append(type);
    png.append(data);
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + typed), png.size() - typed);
    big_endian(png, static_cast<std::uint32_t>(crc));
  };
  std::string header;
  big_endian(header, static_cast<std::uint32_t>(size));
  big_endian(header, static_cast<std::uint32_t>(size));
  // The explicit 5 keeps the zero bytes, at which a plain literal would end.
  header.append("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, adaptive filtering, no interlace
  chunk("IHDR", header);
  chunk("IDAT", packed);
  chunk("IEND", "");
  return png;
}

std::span<const unsigned char, kIconSize * kIconSize * 4> window_icon_rgba() {
  static const auto icon = draw_icon_rgba(kIconSize);
  return std::span<const unsigned char, kIconSize * kIconSize * 4>(icon.data(), icon.size());
}

}  // namespace keldravine::app
