/*
 * Samples the drawn icon at fixed points for several sizes, then takes the encoded PNG apart and
 * compares its pixels with the drawing. The PNG is walked chunk by chunk and its data inflated
 * with zlib, so the encoder is checked against an independent reader.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "app/app.hpp"

namespace keldravine::app {
namespace {

// Rows follow each other without padding, four bytes a pixel. At size 128 the point (16.2, 5.2)
// becomes pixel (64, 20), at byte (20 * 128 + 64) * 4 = 10496. Both coordinates must stay below
// 32.
std::array<unsigned char, 4> pixel_at(const std::vector<unsigned char>& rgba, int size, double ux, double uy) {
  // A point given on the 32-unit grid, looked up at the drawing's own scale.
  const int x = static_cast<int>(ux * size / 32), y = static_cast<int>(uy * size / 32);
  const unsigned char* p = &rgba[(static_cast<std::size_t>(y) * size + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

TEST(PackagingIcons, TheShieldIsTheSameAtEverySize) {
  const std::array<unsigned char, 4> clear{0, 0, 0, 0}, shield{31, 41, 55, 255}, white{255, 255, 255, 255};
  for (const int size : {32, 128, 256}) {
    SCOPED_TRACE(size);
    const auto rgba = draw_icon_rgba(size);
    ASSERT_EQ(rgba.size(), static_cast<std::size_t>(size) * size * 4);
    EXPECT_EQ(pixel_at(rgba, size, 0, 0), clear);
    EXPECT_EQ(pixel_at(rgba, size, 1, 30), clear);
    EXPECT_EQ(pixel_at(rgba, size, 30, 30), clear);
    EXPECT_EQ(pixel_at(rgba, size, 16.2, 5.2), shield);
    EXPECT_EQ(pixel_at(rgba, size, 12.2, 15.2), white);  // the letter's stem
    EXPECT_EQ(pixel_at(rgba, size, 16.2, 28.2), shield); // the point, above its tip
  }
  const auto small = draw_icon_rgba(kIconSize);
  const auto window = window_icon_rgba();
  // With both ends given, std::equal also fails on different lengths.
  EXPECT_TRUE(std::equal(small.begin(), small.end(), window.begin(), window.end()));
}

std::uint32_t read_big_endian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  // Without the cast, a byte of 0x80 or more could be sign-extended where char is signed and spoil
  // the higher bits.
  for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

TEST(PackagingIcons, PngHoldsTheDrawingRowByRow) {
  const int size = 128;
  const auto rgba = draw_icon_rgba(size);
  const std::string png = encode_png(size, rgba);
  ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));

  std::string idat;
  std::size_t at = 8;
  std::vector<std::string> types;
  while (at < png.size()) {
    const std::uint32_t length = read_big_endian(png, at);
    const std::string type = png.substr(at + 4, 4);
    const std::string data = png.substr(at + 8, length);
    // The checksum covers the type and the data but not the length field, hence the start at 4 and
    // the extra 4 bytes.
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), length + 4);
    EXPECT_EQ(read_big_endian(png, at + 8 + length), crc) << type;
    types.push_back(type);
    if (type == "IHDR") {
      EXPECT_EQ(read_big_endian(data, 0), 128u);
      EXPECT_EQ(read_big_endian(data, 4), 128u);
      // The explicit length is needed because the literal contains zero bytes.
      EXPECT_EQ(data.substr(8), std::string("\x08\x06\x00\x00\x00", 5));
    }
    if (type == "IDAT") idat += data;
    // Length, type and checksum take 4 bytes each around the data.
    at += 12 + length;
  }
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

  // Each row has one filter byte before its pixels: 128 * 513 = 65664 bytes.
  std::string rows(static_cast<std::size_t>(size) * (size * 4 + 1), '\0');
  uLongf rows_size = rows.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(rows.data()), &rows_size, reinterpret_cast<const Bytef*>(idat.data()),
                       idat.size()),
            Z_OK);
  ASSERT_EQ(rows_size, rows.size());
  for (int y = 0; y < size; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * (size * 4 + 1);
    // Filter 0 leaves the row unchanged, so its bytes compare directly.
    ASSERT_EQ(rows[row], '\0');
    ASSERT_EQ(0, std::memcmp(rows.data() + row + 1, rgba.data() + static_cast<std::size_t>(y) * size * 4, size * 4))
        << "row " << y;
  }
}

}  // namespace
}  // namespace keldravine::app
