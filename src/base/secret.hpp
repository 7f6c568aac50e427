#pragma once

// Bytes that must not outlive their use in memory: the held database key, recovery keys and
// passphrases. The buffer is wiped (OPENSSL_cleanse) whenever it is replaced, cleared or
// destroyed, and a copy is a Secret of its own, wiped in its turn. A text handed in is wiped once
// its bytes are taken.

#include <string>
#include <string_view>

namespace keldravine {

class Secret {
 public:
  Secret() = default;
  Secret(std::string&& bytes);  // NOLINT(google-explicit-constructor): takes over and wipes the source
  Secret(const std::string& bytes) : Secret(std::string_view(bytes)) {}  // NOLINT
  Secret(std::string_view bytes);                                        // NOLINT
  Secret(const char* bytes) : Secret(std::string_view(bytes)) {}         // NOLINT
  Secret(const Secret& other) : Secret(other.view()) {}
  Secret(Secret&& other) noexcept;
  Secret& operator=(const Secret& other);
  Secret& operator=(Secret&& other) noexcept;
  ~Secret() { clear(); }

  void clear() noexcept;
  bool empty() const { return bytes_.empty(); }
  std::size_t size() const { return bytes_.size(); }
  std::string_view view() const { return bytes_; }
  operator std::string_view() const { return bytes_; }  // NOLINT: reading does not copy

  friend bool operator==(const Secret& a, const Secret& b) { return a.view() == b.view(); }
  friend bool operator==(const Secret& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const Secret& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const Secret& a, const char* b) { return a.view() == b; }

 private:
  std::string bytes_;
};

// Wipes a plain text buffer in place (its length is kept as zero afterwards).
void wipe(std::string& bytes) noexcept;
// Wipes a buffer owned elsewhere (e.g. a C library's text) in place.
void wipe(char* bytes, std::size_t size) noexcept;

}  // namespace keldravine
