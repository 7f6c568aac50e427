#include "base/secret.hpp"

#include <openssl/crypto.h>

namespace keldravine {

void wipe(std::string& bytes) noexcept {
  // The whole allocation, not just the length in use: a shorter text may have replaced a longer one.
  if (bytes.capacity() > 0) {
    bytes.resize(bytes.capacity());
    OPENSSL_cleanse(bytes.data(), bytes.size());
  }
  bytes.clear();
}

void wipe(char* bytes, std::size_t size) noexcept {
  if (bytes != nullptr && size > 0) OPENSSL_cleanse(bytes, size);
}

Secret::Secret(std::string&& bytes) : bytes_(bytes) { wipe(bytes); }

Secret::Secret(std::string_view bytes) : bytes_(bytes) {}

Secret::Secret(Secret&& other) noexcept : bytes_(other.bytes_) { other.clear(); }

Secret& Secret::operator=(const Secret& other) {
  if (this != &other) {
    clear();
    bytes_.assign(other.bytes_);
  }
  return *this;
}

Secret& Secret::operator=(Secret&& other) noexcept {
  if (this != &other) {
    clear();
    bytes_.assign(other.bytes_);
    other.clear();
  }
  return *this;
}

void Secret::clear() noexcept { wipe(bytes_); }

}  // namespace keldravine
