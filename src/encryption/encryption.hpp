#pragma once

// The passphrase record, the database key and the encrypted field form.
//
//   passphrase record: Base64(salt) ":" Base64(PBKDF2-HMAC-SHA-256(passphrase, salt, 100000, 32))
//   database key:      hex(PBKDF2-HMAC-SHA-256(passphrase, salt, 1000, 32))
//   field value:       Base64(nonce(12) || AES-256-GCM ciphertext || tag(16))
//
// The "held key" is the database key the application lock state holds at the moment of the
// call (lock_state.hpp).

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/secret.hpp"

namespace keldravine::encryption {

inline constexpr unsigned kHashIterations = 100000;
inline constexpr unsigned kKeyIterations = 1000;

// Base64 of 32 fresh random bytes.
std::string generate_salt();

// A new passphrase record; touches no state (the slow hash runs here).
std::string make_passphrase_record(std::string_view passphrase);

// A new record, also held in the lock state with the locked flag set.
std::string set_app_passphrase(std::string_view passphrase);

bool verify_passphrase(std::string_view passphrase, std::string_view salt_text, std::string_view hash_text);

// The salt part of a record of exactly two ":"-separated parts.
std::optional<std::string> get_salt_from_hash(std::string_view record);

// 64 lower-case hex digits, or the empty text when the salt is not valid Base64.
Secret derive_db_key(std::string_view passphrase, std::string_view salt_text);

std::optional<std::string> encrypt_with_key_hex(std::string_view key_hex, std::string_view plaintext);
std::optional<std::string> decrypt_with_key_hex(std::string_view key_hex, std::string_view value);

// With the held key; none when no key is held.
std::optional<std::string> encrypt_with_stored_key(std::string_view plaintext);
std::optional<std::string> decrypt_with_stored_key(std::string_view value);

// The value encrypted with the held key, or unchanged when that is not possible.
std::string encrypt_field_with_stored_key(std::string_view value);
// The plaintext of a value that looks encrypted and opens with the held key, else the value.
std::string decrypt_field_with_stored_key(std::string_view value);

// The one test of the whole system: valid Base64 decoding to 28 bytes or more.
bool is_encrypted_data(std::string_view value);

// The same test, keeping what it decoded: the bytes (nonce, ciphertext, tag) of a value that looks
// encrypted, none for any other. For a reader that goes on to open many values under one key.
std::optional<std::string> encrypted_bytes(std::string_view value);
// Those bytes opened under a key of 32 raw bytes (hex_decode of a held key): the plaintext, or none
// when they do not open or do not hold UTF-8 text, as decrypt_with_key_hex answers.
std::optional<std::string> open_encrypted_bytes(std::string_view key, std::string_view bytes);

// The first rule a new passphrase breaks, as its message.
Status validate_passphrase_format(std::string_view passphrase);

}  // namespace keldravine::encryption
