#pragma once

// Keys sealed under other keys, for the recovery codes: each batch of codes has a recovery key R,
// kept sealed once per code (under a key derived from the code), and the database key K and R are
// kept sealed under each other. A code opens R, R opens K; whoever holds K opens R and can seal a
// new database key under it, so a passphrase change keeps the codes working.
//
//   wrapped key: Base64(nonce(12) || AES-256-GCM(wrapping key, key bytes) || tag(16))
//   code key:    PBKDF2-HMAC-SHA-256(normalised code, salt, iterations, 32)
//
// Keys travel as their raw 32 bytes, except the database key, which the rest of the system
// holds as 64 hex digits (see database_key_bytes).

#include <optional>
#include <string>
#include <string_view>

#include "encryption/encryption.hpp"

namespace keldravine::encryption {

inline constexpr unsigned kRecoveryCodeIterations = kHashIterations;
inline constexpr std::size_t kRecoverySaltBytes = 32;

// A fresh random recovery key (32 bytes).
Secret generate_recovery_key();

Secret derive_code_key(std::string_view normalised_code, std::string_view salt, unsigned iterations);

// None when a key is not 32 bytes or the nonce not 12.
std::optional<std::string> wrap_key(std::string_view wrapping_key, std::string_view key, std::string_view nonce);
// With a fresh random nonce.
std::optional<std::string> wrap_key(std::string_view wrapping_key, std::string_view key);

// The 32 key bytes; none when the text is not a wrapped key or does not open under this key.
std::optional<Secret> unwrap_key(std::string_view wrapping_key, std::string_view wrapped);

// The raw bytes of a database key held as hex, and back.
std::optional<Secret> database_key_bytes(std::string_view key_hex);
Secret database_key_hex(std::string_view key_bytes);

}  // namespace keldravine::encryption
