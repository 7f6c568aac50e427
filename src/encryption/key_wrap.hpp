#pragma once

// Keys sealed under other keys, for the recovery codes: each batch of codes has a recovery key R,
// kept sealed once per code (under a key derived from the code), and the database key K and R are
// kept sealed under each other. A code opens R, R opens K; whoever holds K opens R and can seal a
// new database key under it, so a passphrase change keeps the codes working.
//
//   wrapped key: Base64(nonce(12) || AES-256-GCM(wrapping key, key bytes) || tag(16))
//   code key:    PBKDF2-HMAC-SHA-256(normalised code, salt, iterations, 32)
//
// The database key is also kept sealed under a key derived from the passphrase, with a salt of its
// own and the passphrase check's iterations, so that a full backup opens with its passphrase in
// any installation and costs a guesser as much as the passphrase check does:
//
//   passphrase wrap: {"iterations": n, "salt": Base64(32 bytes), "wrapped_key": wrapped key}
//
// Keys travel as their raw 32 bytes, except the database key, which the rest of the system
// holds as 64 hex digits (see database_key_bytes).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "encryption/encryption.hpp"

namespace keldravine::encryption {

inline constexpr unsigned kRecoveryCodeIterations = kHashIterations;
inline constexpr std::size_t kRecoverySaltBytes = 32;
// A code row whose key derivation asks for more than this is not one we wrote.
inline constexpr std::int64_t kMaxCodeIterations = 100 * static_cast<std::int64_t>(kRecoveryCodeIterations);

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

// The database key and the recovery key sealed under each other, as the settings keep them.
struct RecoveryWraps {
  std::string db_key_under_recovery_key;
  std::string recovery_key_under_db_key;
};

// None when the database key is not 64 hex digits or a seal fails.
std::optional<RecoveryWraps> seal_recovery_wraps(std::string_view recovery_key, std::string_view db_key_hex);

// The recovery key, opened with the database key (hex).
std::optional<Secret> open_recovery_key(std::string_view db_key_hex, std::string_view recovery_key_under_db_key);

// The database key (hex), opened with the recovery key.
std::optional<Secret> open_db_key(std::string_view recovery_key, std::string_view db_key_under_recovery_key);

// The recovery key a code's row opens: salt in Base64, the derivation's iterations and the sealed
// key as stored. None for iterations outside what we write, a bad salt or a seal that does not open.
std::optional<Secret> open_recovery_key_with_code(std::string_view normalised_code, std::string_view salt_base64,
                                                  std::int64_t iterations, std::string_view wrapped);

struct PassphraseWrap {
  std::string salt;  // Base64
  std::int64_t iterations = 0;
  std::string wrapped_key;
};

// The database key (hex) sealed under the passphrase with a fresh salt; none when the key is not
// 64 hex digits. The slow derivation runs here.
std::optional<PassphraseWrap> wrap_key_under_passphrase(std::string_view passphrase, std::string_view db_key_hex);

// The database key (hex) the wrap holds; none for a passphrase that does not open it, or a wrap
// whose iterations are outside what we write.
std::optional<Secret> open_key_under_passphrase(std::string_view passphrase, const PassphraseWrap& wrap);

// The wrap as a JSON object, and back (none for anything but an object of that form).
json::Value passphrase_wrap_value(const PassphraseWrap& wrap);
std::optional<PassphraseWrap> passphrase_wrap_from(const json::Value& value);

}  // namespace keldravine::encryption
