/*
 * Inflates the embedded, gzip-compressed front end into memory and hands out a view of the plain
 * files. The first call unpacks the whole table, and later calls return the same result. Paths
 * still point into the embedded table, while contents point into the unpacked strings, so neither
 * may move or be freed while a span is in use.
 */
#include "shell/embedded_frontend.hpp"

#include <zlib.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Defined by the assembler table that the build generates from the front end's output; every
// file is stored gzip-compressed.
extern "C" const keldravine::app::EmbeddedFile keldravine_frontend_files[];
extern "C" const std::size_t keldravine_frontend_file_count;

namespace keldravine::shell {

namespace {

std::string inflate_gzip(std::span<const unsigned char> packed) {
  z_stream stream{};
  // Adding 16 to MAX_WBITS makes zlib accept only the gzip format and check its trailing checksum
  // and length.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return {};
  stream.next_in = const_cast<Bytef*>(packed.data());
  stream.avail_in = static_cast<uInt>(packed.size());
  std::string out;
  int status = Z_OK;
  // Input that ends early can make no more progress, so inflate returns Z_BUF_ERROR and the loop
  // ends without Z_STREAM_END.
  while (status == Z_OK) {
    char buffer[64 * 1024];
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    // Only the filled part is kept: 100 KiB of output adds 65536 bytes, then 36864.
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) {
    // The table is built with the executable; a broken entry is a broken build.
    std::fprintf(stderr, "keldravine: the embedded front end is damaged\n");
    std::abort();
  }
  return out;
}

struct Unpacked {
  std::vector<std::string> bytes;
  std::vector<app::EmbeddedFile> files;
};

const Unpacked& unpacked() {
  // Initialised once even with concurrent first callers, and never deleted, so spans stay valid
  // through process exit.
  static const Unpacked* table = [] {
    auto* result = new Unpacked();
    result->bytes.reserve(keldravine_frontend_file_count);
    for (std::size_t i = 0; i < keldravine_frontend_file_count; ++i) {
      result->bytes.push_back(inflate_gzip(keldravine_frontend_files[i].bytes()));
    }
    // Pointers are taken only once every string is in place: a short string keeps its characters
    // inside itself, so moving it would leave them dangling.
    for (std::size_t i = 0; i < keldravine_frontend_file_count; ++i) {
      const auto& packed = keldravine_frontend_files[i];
      const auto& plain = result->bytes[i];
      result->files.push_back({packed.path_data, packed.path_size,
                               reinterpret_cast<const unsigned char*>(plain.data()), plain.size()});
    }
    return result;
  }();
  return *table;
}

}  // namespace

std::span<const app::EmbeddedFile> embedded_frontend() { return unpacked().files; }

}  // namespace keldravine::shell
