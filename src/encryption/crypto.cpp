/*
 * Wraps OpenSSL's random generator, PBKDF2, SHA-256 and AES-256-GCM so that callers pass and
 * receive raw bytes in strings. Random generation and key derivation throw when OpenSSL reports
 * failure, while sealing and opening answer nullopt. Sealing puts the tag straight after the
 * ciphertext and opening splits it off the same way. The nonce is not part of that output, so the
 * caller must keep it beside the sealed bytes and must not use it twice with one key.
 */
#include "encryption/crypto.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <memory>
#include <stdexcept>

namespace keldravine::encryption {

namespace {

// Lets every early return in the seal and open functions release the context without a cleanup
// call of its own.
struct FreeCipherContext {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, FreeCipherContext>;

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }
unsigned char* bytes_of(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

}  // namespace

std::string random_bytes(std::size_t count) {
  // A count of zero skips the generator and gives an empty string.
  std::string out(count, '\0');
  // The generator failing means the system cannot make keys at all; nothing sensible can follow.
  if (count && RAND_bytes(bytes_of(out), static_cast<int>(count)) != 1) {
    throw std::runtime_error("the random generator failed");
  }
  return out;
}

std::string pbkdf2_hmac_sha256(std::string_view password, std::string_view salt, unsigned iterations,
                               std::size_t length) {
  std::string out(length, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), bytes_of(salt),
                        static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                        static_cast<int>(length), bytes_of(out)) != 1) {
    throw std::runtime_error("PBKDF2 failed");
  }
  return out;
}

// The result is 32 raw bytes, not hex text.
std::string sha256(std::string_view data) {
  std::string out(SHA256_DIGEST_LENGTH, '\0');
  SHA256(bytes_of(data), data.size(), bytes_of(out));
  return out;
}

std::optional<std::string> aes256gcm_seal(std::string_view key, std::string_view nonce, std::string_view plaintext) {
  if (key.size() != kKeyBytes || nonce.size() != kNonceBytes) return std::nullopt;
  CipherContext context(EVP_CIPHER_CTX_new());
  if (!context) return std::nullopt;
  // No call sets a nonce length because 12 bytes is OpenSSL's default for GCM; the size check
  // above keeps the nonce in step with it.
  if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes_of(key), bytes_of(nonce)) != 1) {
    return std::nullopt;
  }
  // One buffer holds both parts. GCM ciphertext is as long as its plaintext, so 5 bytes of
  // plaintext need 21 bytes, with the tag at offset 5.
  std::string out(plaintext.size() + kTagBytes, '\0');
  int written = 0;
  // An empty plaintext skips the update but still goes through the final step, so its output is a
  // tag alone.
  if (!plaintext.empty() &&
      EVP_EncryptUpdate(context.get(), bytes_of(out), &written, bytes_of(plaintext),
                        static_cast<int>(plaintext.size())) != 1) {
    return std::nullopt;
  }
  int final_written = 0;
  if (EVP_EncryptFinal_ex(context.get(), bytes_of(out) + written, &final_written) != 1) return std::nullopt;
  if (static_cast<std::size_t>(written + final_written) != plaintext.size()) return std::nullopt;
  // The tag can be read only after the final step has finished the computation.
  if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                          bytes_of(out) + plaintext.size()) != 1) {
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> aes256gcm_open(std::string_view key, std::string_view nonce,
                                          std::string_view ciphertext_and_tag) {
  if (key.size() != kKeyBytes || nonce.size() != kNonceBytes || ciphertext_and_tag.size() < kTagBytes) {
    return std::nullopt;
  }
  // The size check above keeps this subtraction from wrapping. Input of exactly 16 bytes is an
  // empty ciphertext whose tag is still verified.
  const std::string_view ciphertext = ciphertext_and_tag.substr(0, ciphertext_and_tag.size() - kTagBytes);
  // Copied because the control call that sets the tag takes a non-const pointer.
  std::string tag(ciphertext_and_tag.substr(ciphertext.size()));
  CipherContext context(EVP_CIPHER_CTX_new());
  if (!context) return std::nullopt;
  if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes_of(key), bytes_of(nonce)) != 1) {
    return std::nullopt;
  }
  // The update writes plaintext here before the tag has been checked, so the buffer must not be
  // returned or used until the final step succeeds.
  std::string out(ciphertext.size(), '\0');
  int written = 0;
  if (!ciphertext.empty() &&
      EVP_DecryptUpdate(context.get(), bytes_of(out), &written, bytes_of(ciphertext),
                        static_cast<int>(ciphertext.size())) != 1) {
    return std::nullopt;
  }
  // Has to come before the final step, which compares this tag with the computed one.
  if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes), bytes_of(tag)) != 1) {
    return std::nullopt;
  }
  int final_written = 0;
  if (EVP_DecryptFinal_ex(context.get(), bytes_of(out) + written, &final_written) != 1) return std::nullopt;
  out.resize(static_cast<std::size_t>(written + final_written));
  return out;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Empty views are answered first, as their data pointers may be null.
  return a.empty() || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace keldravine::encryption
