/*
 * Answers request paths from the embedded file table. serve_asset lets find_asset choose the
 * entry, then derives the content type from that entry's path, not from the request, so an unknown
 * path answered with the page document is also typed as HTML. The results are views into the
 * table's data, which must outlive them.
 */
#include "app/assets.hpp"

#include <array>
#include <utility>

namespace keldravine::app {

namespace {

constexpr std::string_view kPageDocument = "/index.html";

constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".ico", "image/x-icon"},
    {".webp", "image/webp"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".txt", "text/plain; charset=utf-8"},
}};

}  // namespace

std::string_view content_type_for(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  // A dot counts only after the last slash, so "/v1.2/readme" has no extension and gets the
  // default type.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    const auto extension = path.substr(dot);
    for (const auto& [suffix, type] : kTypes) {
      if (extension.size() != suffix.size()) continue;
      bool same = true;
      for (size_t i = 0; i < suffix.size() && same; ++i) {
        char c = extension[i];
        // Only the path is lowered, so ".PNG" matches, while suffixes in kTypes must be written in
        // lower case.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        same = c == suffix[i];
      }
      if (same) return type;
    }
  }
  return "application/octet-stream";
}

const EmbeddedFile* find_asset(std::span<const EmbeddedFile> files, std::string_view request_path) {
  if (const auto end = request_path.find_first_of("?#"); end != std::string_view::npos) {
    request_path = request_path.substr(0, end);
  }
  const EmbeddedFile* page = nullptr;
  for (const auto& file : files) {
    // An exact match wins at once; the page document is only remembered, so its position in the
    // table does not matter.
    if (file.path() == request_path) return &file;
    if (file.path() == kPageDocument) page = &file;
  }
  return page;
}

ServedFile serve_asset(std::span<const EmbeddedFile> files, std::string_view request_path) {
  const EmbeddedFile* file = find_asset(files, request_path);
  if (file == nullptr) return {};
  return {file->path(), content_type_for(file->path()), file->bytes()};
}

}  // namespace keldravine::app
