#pragma once

// The OpenSSL primitives the stored forms are built from. Bytes travel in std::string.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace keldravine::encryption {

inline constexpr std::size_t kKeyBytes = 32;
inline constexpr std::size_t kNonceBytes = 12;
inline constexpr std::size_t kTagBytes = 16;

// Bytes from OpenSSL's CSPRNG.
std::string random_bytes(std::size_t count);

std::string pbkdf2_hmac_sha256(std::string_view password, std::string_view salt, unsigned iterations,
                               std::size_t length);

std::string sha256(std::string_view data);

// AES-256-GCM without associated data: ciphertext followed by the 16-byte tag. None when the key is
// not 32 bytes or the nonce not 12.
std::optional<std::string> aes256gcm_seal(std::string_view key, std::string_view nonce, std::string_view plaintext);

// None when the key or nonce has the wrong size, the input is shorter than a tag, or the tag does
// not authenticate.
std::optional<std::string> aes256gcm_open(std::string_view key, std::string_view nonce,
                                          std::string_view ciphertext_and_tag);

// Compares in time that depends only on the lengths.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace keldravine::encryption
