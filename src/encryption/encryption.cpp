/*
 * Builds and checks passphrase records, derives the database key, and encrypts text values under
 * such a key. A record is the base64 salt, a colon and the base64 PBKDF2 hash; the key comes from
 * the same function with its own iteration constant and is passed around as hex. An encrypted
 * value is the base64 of nonce, ciphertext and tag, in that order. The stored-key functions fetch
 * the key through get_stored_db_key and then hand over to the functions that take a hex key.
 */
#include "encryption/encryption.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "encryption/codec.hpp"
#include "encryption/crypto.hpp"
#include "encryption/lock_state.hpp"

namespace keldravine::encryption {

namespace {

constexpr std::size_t kSaltBytes = 32;
// 12 + 16 = 28 bytes, the size of an encrypted empty text.
constexpr std::size_t kEncryptedMinimumBytes = kNonceBytes + kTagBytes;

bool is_valid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c;
    // Advances i past the sequence it reads and sets c negative when that sequence is malformed.
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

// Neither of the Alphabetic property nor a number (Nd, Nl, No).
bool is_symbol(UChar32 c) {
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return false;
  const auto category = u_charType(c);
  return category != U_DECIMAL_DIGIT_NUMBER && category != U_LETTER_NUMBER && category != U_OTHER_NUMBER;
}

}  // namespace

std::string generate_salt() { return base64_encode(random_bytes(kSaltBytes)); }

// The hash is computed over the raw salt, not its base64 text, so verification has to decode the
// salt first. A fresh salt each time makes two records of one passphrase differ. A record is 44 +
// 1 + 44 = 89 characters long.
std::string make_passphrase_record(std::string_view passphrase) {
  const std::string salt = random_bytes(kSaltBytes);
  const std::string hash = pbkdf2_hmac_sha256(passphrase, salt, kHashIterations, kKeyBytes);
  return base64_encode(salt) + ":" + base64_encode(hash);
}

std::string set_app_passphrase(std::string_view passphrase) {
  std::string record = make_passphrase_record(passphrase);
  hold_new_passphrase_record(record);
  return record;
}

// Derives the hash again and compares it in its base64 form, which works because the encoder has
// one spelling for given bytes. A salt that does not decode counts as a mismatch.
bool verify_passphrase(std::string_view passphrase, std::string_view salt_text, std::string_view hash_text) {
  const auto salt = base64_decode(salt_text);
  if (!salt) return false;
  const std::string computed = base64_encode(pbkdf2_hmac_sha256(passphrase, *salt, kHashIterations, kKeyBytes));
  return constant_time_equal(computed, hash_text);
}

// Requires exactly one colon, which is unambiguous since the base64 alphabet has none. The salt is
// returned as text and is not checked for being valid base64.
std::optional<std::string> get_salt_from_hash(std::string_view record) {
  const auto colon = record.find(':');
  if (colon == std::string_view::npos || record.find(':', colon + 1) != std::string_view::npos) return std::nullopt;
  return std::string(record.substr(0, colon));
}

// An undecodable salt gives an empty Secret, which callers must test for; otherwise the result is
// 64 hex digits.
Secret derive_db_key(std::string_view passphrase, std::string_view salt_text) {
  const auto salt = base64_decode(salt_text);
  if (!salt) return {};
  return hex_encode(pbkdf2_hmac_sha256(passphrase, *salt, kKeyIterations, kKeyBytes));
}

std::optional<std::string> encrypt_with_key_hex(std::string_view key_hex, std::string_view plaintext) {
  const auto key = hex_decode(key_hex);
  if (!key || key->size() != kKeyBytes) return std::nullopt;
  // Drawn anew for every call, because repeating a nonce under one key breaks GCM.
  const std::string nonce = random_bytes(kNonceBytes);
  auto sealed = aes256gcm_seal(*key, nonce, plaintext);
  if (!sealed) return std::nullopt;
  // The nonce leads so that decryption can find it: a 2-byte text becomes 12 + 2 + 16 = 30 bytes,
  // or 40 characters.
  return base64_encode(nonce + *sealed);
}

// Takes the raw 32-byte key, not hex. Input with a nonce but less than a full tag is refused by
// aes256gcm_open.
std::optional<std::string> open_encrypted_bytes(std::string_view key, std::string_view bytes) {
  if (bytes.size() < kNonceBytes || key.size() != kKeyBytes) return std::nullopt;
  auto plaintext = aes256gcm_open(key, bytes.substr(0, kNonceBytes), bytes.substr(kNonceBytes));
  // Bytes that authenticate but are not UTF-8 are refused too, so a result is always valid text.
  if (!plaintext || !is_valid_utf8(*plaintext)) return std::nullopt;
  return plaintext;
}

std::optional<std::string> decrypt_with_key_hex(std::string_view key_hex, std::string_view value) {
  const auto key = hex_decode(key_hex);
  if (!key) return std::nullopt;
  const auto bytes = base64_decode(value);
  if (!bytes) return std::nullopt;
  // The key length is checked there, so only the hex form is tested here.
  return open_encrypted_bytes(*key, *bytes);
}

std::optional<std::string> encrypt_with_stored_key(std::string_view plaintext) {
  const auto key = get_stored_db_key();
  if (!key) return std::nullopt;
  return encrypt_with_key_hex(*key, plaintext);
}

std::optional<std::string> decrypt_with_stored_key(std::string_view value) {
  const auto key = get_stored_db_key();
  if (!key) return std::nullopt;
  return decrypt_with_key_hex(*key, value);
}

std::string encrypt_field_with_stored_key(std::string_view value) {
  auto encrypted = encrypt_with_stored_key(value);
  return encrypted ? std::move(*encrypted) : std::string(value);
}

// Values without the encrypted shape come back as they are, so plain and encrypted values can be
// read through one call. A value that has the shape but does not open also comes back unchanged.
std::string decrypt_field_with_stored_key(std::string_view value) {
  if (!is_encrypted_data(value)) return std::string(value);
  auto plaintext = decrypt_with_stored_key(value);
  return plaintext ? std::move(*plaintext) : std::string(value);
}

// Tests the shape only: true means valid base64 of at least 28 bytes, not that some key opens it.
bool is_encrypted_data(std::string_view value) { return encrypted_bytes(value).has_value(); }

std::optional<std::string> encrypted_bytes(std::string_view value) {
  // Cheap length test first: fewer than 40 characters cannot hold 28 bytes.
  if (value.size() < (kEncryptedMinimumBytes + 2) / 3 * 4) return std::nullopt;
  auto bytes = base64_decode(value);
  if (!bytes || bytes->size() < kEncryptedMinimumBytes) return std::nullopt;
  return bytes;
}

Status validate_passphrase_format(std::string_view passphrase) {
  if (passphrase.size() < 8) return fail("Passphrase must be at least 8 characters");
  bool has_ascii_digit = false;
  bool has_symbol = false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(passphrase.data());
  const auto length = static_cast<int32_t>(passphrase.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    // Only ASCII digits count here; a digit of another script satisfies neither this rule nor the
    // symbol rule.
    if (c >= '0' && c <= '9') has_ascii_digit = true;
    // A malformed sequence counts as a symbol, and testing it first keeps negative values out of
    // is_symbol. A space counts as well, being neither alphabetic nor a number.
    if (c < 0 || is_symbol(c)) has_symbol = true;
  }
  if (!has_ascii_digit) return fail("Passphrase must include at least one number");
  if (!has_symbol) return fail("Passphrase must include at least one symbol (!@#$%^&*...)");
  return {};
}

}  // namespace keldravine::encryption
