#pragma once

// The page's files as the build embedded them, and how a request path is answered from them.
// The window's scheme handler and scripts/bridge answer through the same function, so the two
// serve identical bytes, types and headers.

#include <cstddef>
#include <span>
#include <string_view>

namespace keldravine::app {

// One embedded file; the layout matches the table the build generates in assembler.
struct EmbeddedFile {
  const char* path_data;
  std::size_t path_size;
  const unsigned char* bytes_data;
  std::size_t bytes_size;

  std::string_view path() const { return {path_data, path_size}; }
  std::span<const unsigned char> bytes() const { return {bytes_data, bytes_size}; }
};

// Only the application's own files may load; style attributes stay allowed because the page
// sets inline styles.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self'; "
    "font-src 'self'; connect-src 'self'; media-src 'self'; object-src 'none'; frame-src 'none'; "
    "worker-src 'self'; base-uri 'none'; form-action 'none'";

struct ServedFile {
  std::string_view path;  // the table entry that answers
  std::string_view content_type;
  std::span<const unsigned char> bytes;
};

// The content type for a file name by its extension.
std::string_view content_type_for(std::string_view path);

// The file for a request path (query and fragment ignored); any path that is not in the table
// is answered with the page document. Null only when the table has no page document.
const EmbeddedFile* find_asset(std::span<const EmbeddedFile> files, std::string_view request_path);

// As find_asset, with the content type; an empty `bytes` and `path` when nothing answers.
ServedFile serve_asset(std::span<const EmbeddedFile> files, std::string_view request_path);

}  // namespace keldravine::app
