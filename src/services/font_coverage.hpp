#pragma once

// Which characters a TrueType font file can draw, read from its character map, so that a PDF
// loads a fallback font only when its text needs one.

#include <memory>
#include <string>
#include <string_view>

namespace keldravine::services::pdf {

class FontCoverage {
 public:
  // Reads the file's Unicode character map; a missing or unreadable file covers nothing.
  static FontCoverage read(const std::string& path);

  FontCoverage();
  FontCoverage(FontCoverage&&) noexcept;
  FontCoverage& operator=(FontCoverage&&) noexcept;
  ~FontCoverage();

  bool empty() const;
  bool has(char32_t cp) const;

 private:
  struct Ranges;
  std::unique_ptr<Ranges> ranges_;
};

}  // namespace keldravine::services::pdf
