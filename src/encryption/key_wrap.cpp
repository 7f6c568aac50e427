#include "encryption/key_wrap.hpp"

#include "encryption/codec.hpp"
#include "encryption/crypto.hpp"

namespace keldravine::encryption {

Secret generate_recovery_key() { return random_bytes(kKeyBytes); }

Secret derive_code_key(std::string_view normalised_code, std::string_view salt, unsigned iterations) {
  return pbkdf2_hmac_sha256(normalised_code, salt, iterations, kKeyBytes);
}

std::optional<std::string> wrap_key(std::string_view wrapping_key, std::string_view key, std::string_view nonce) {
  if (key.size() != kKeyBytes) return std::nullopt;
  auto sealed = aes256gcm_seal(wrapping_key, nonce, key);
  if (!sealed) return std::nullopt;
  return base64_encode(std::string(nonce) + *sealed);
}

std::optional<std::string> wrap_key(std::string_view wrapping_key, std::string_view key) {
  return wrap_key(wrapping_key, key, random_bytes(kNonceBytes));
}

std::optional<Secret> unwrap_key(std::string_view wrapping_key, std::string_view wrapped) {
  const auto bytes = base64_decode(wrapped);
  if (!bytes || bytes->size() != kNonceBytes + kKeyBytes + kTagBytes) return std::nullopt;
  const std::string_view all(*bytes);
  auto key = aes256gcm_open(wrapping_key, all.substr(0, kNonceBytes), all.substr(kNonceBytes));
  if (!key || key->size() != kKeyBytes) return std::nullopt;
  return Secret(std::move(*key));
}

std::optional<Secret> database_key_bytes(std::string_view key_hex) {
  auto bytes = hex_decode(key_hex);
  if (!bytes || bytes->size() != kKeyBytes) return std::nullopt;
  return Secret(std::move(*bytes));
}

Secret database_key_hex(std::string_view key_bytes) { return Secret(hex_encode(key_bytes)); }

}  // namespace keldravine::encryption
