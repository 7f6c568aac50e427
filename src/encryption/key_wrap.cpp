/*
 * Wraps one 32-byte key under another with AES-256-GCM and carries the result as Base64 text.
 * Wrapping keys are either raw 32-byte keys or derived from a code or passphrase by PBKDF2. Every
 * wrap ends in wrap_key and every opening in unwrap_key; the database key enters as hex and is
 * turned into raw bytes before use. Nothing is kept between calls, and bad input or a wrong key
 * gives an empty optional.
 */
#include "encryption/key_wrap.hpp"

#include "encryption/codec.hpp"
#include "encryption/crypto.hpp"

namespace keldravine::encryption {

Secret generate_recovery_key() { return random_bytes(kKeyBytes); }

Secret derive_code_key(std::string_view normalised_code, std::string_view salt, unsigned iterations) {
  return pbkdf2_hmac_sha256(normalised_code, salt, iterations, kKeyBytes);
}

// The nonce is stored in front of the ciphertext because unwrap_key needs it again. A caller that
// passes its own must never repeat one under the same wrapping key, since GCM loses its protection
// then.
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
  // Exactly 12 + 32 + 16 = 60 bytes, so anything but a wrapped 32-byte key is refused before
  // decryption.
  if (!bytes || bytes->size() != kNonceBytes + kKeyBytes + kTagBytes) return std::nullopt;
  const std::string_view all(*bytes);
  auto key = aes256gcm_open(wrapping_key, all.substr(0, kNonceBytes), all.substr(kNonceBytes));
  if (!key || key->size() != kKeyBytes) return std::nullopt;
  return Secret(std::move(*key));
}

std::optional<Secret> database_key_bytes(std::string_view key_hex) {
  auto bytes = hex_decode(key_hex);
  // An empty key text, which derive_db_key gives for a bad salt, ends here as none.
  if (!bytes || bytes->size() != kKeyBytes) return std::nullopt;
  return Secret(std::move(*bytes));
}

Secret database_key_hex(std::string_view key_bytes) { return Secret(hex_encode(key_bytes)); }

std::optional<RecoveryWraps> seal_recovery_wraps(std::string_view recovery_key, std::string_view db_key_hex) {
  const auto key = database_key_bytes(db_key_hex);
  if (!key) return std::nullopt;
  // Each key is sealed under the other, so holding either one is enough to recover both.
  auto db_key_sealed = wrap_key(recovery_key, *key);
  auto recovery_key_sealed = wrap_key(*key, recovery_key);
  if (!db_key_sealed || !recovery_key_sealed) return std::nullopt;
  return RecoveryWraps{std::move(*db_key_sealed), std::move(*recovery_key_sealed)};
}

std::optional<Secret> open_recovery_key(std::string_view db_key_hex, std::string_view recovery_key_under_db_key) {
  const auto key = database_key_bytes(db_key_hex);
  if (!key) return std::nullopt;
  return unwrap_key(*key, recovery_key_under_db_key);
}

std::optional<Secret> open_db_key(std::string_view recovery_key, std::string_view db_key_under_recovery_key) {
  auto key = unwrap_key(recovery_key, db_key_under_recovery_key);
  if (!key) return std::nullopt;
  return database_key_hex(*key);
}

std::optional<Secret> open_recovery_key_with_code(std::string_view normalised_code, std::string_view salt_base64,
                                                  std::int64_t iterations, std::string_view wrapped) {
  // Checked before the cast and the slow derivation: a negative count would become a huge unsigned
  // one, and a very large count would stall the caller.
  if (iterations < kRecoveryCodeIterations || iterations > kMaxCodeIterations) return std::nullopt;
  const auto salt = base64_decode(salt_base64);
  if (!salt) return std::nullopt;
  const Secret code_key = derive_code_key(normalised_code, *salt, static_cast<unsigned>(iterations));
  return unwrap_key(code_key, wrapped);
}

std::optional<PassphraseWrap> wrap_key_under_passphrase(std::string_view passphrase, std::string_view db_key_hex) {
  const auto key = database_key_bytes(db_key_hex);
  if (!key) return std::nullopt;
  const std::string salt = random_bytes(kRecoverySaltBytes);
  // The passphrase goes in byte for byte, so opening needs the identical text. kHashIterations
  // must stay within the range open_recovery_key_with_code accepts, or these wraps no longer open.
  const Secret wrapping_key = derive_code_key(passphrase, salt, kHashIterations);
  auto wrapped = wrap_key(wrapping_key, *key);
  if (!wrapped) return std::nullopt;
  return PassphraseWrap{base64_encode(salt), kHashIterations, std::move(*wrapped)};
}

std::optional<Secret> open_key_under_passphrase(std::string_view passphrase, const PassphraseWrap& wrap) {
  auto key = open_recovery_key_with_code(passphrase, wrap.salt, wrap.iterations, wrap.wrapped_key);
  if (!key) return std::nullopt;
  return database_key_hex(*key);
}

json::Value passphrase_wrap_value(const PassphraseWrap& wrap) {
  json::Value value = json::Value::object();
  value["iterations"] = wrap.iterations;
  value["salt"] = wrap.salt;
  value["wrapped_key"] = wrap.wrapped_key;
  return value;
}

std::optional<PassphraseWrap> passphrase_wrap_from(const json::Value& value) {
  if (!value.is_object()) return std::nullopt;
  const auto salt = value.find("salt");
  const auto iterations = value.find("iterations");
  const auto wrapped = value.find("wrapped_key");
  // Types are checked before the get calls, which throw on a mismatch. The iteration range and the
  // Base64 are left to the opening step.
  if (salt == value.end() || !salt->is_string() || wrapped == value.end() || !wrapped->is_string() ||
      iterations == value.end() || !iterations->is_number_integer()) {
    return std::nullopt;
  }
  return PassphraseWrap{salt->get<std::string>(), iterations->get<std::int64_t>(), wrapped->get<std::string>()};
}

}  // namespace keldravine::encryption
