/*
 * Classifies a stored personal value by elimination, first whether it is empty, then whether it
 * looks encrypted, then whether it decrypts, and lets printing decide from that class what is
 * shown and what is masked.
 */
#include "services/personal_value.hpp"

#include "encryption/encryption.hpp"
#include "records/export_rows.hpp"

namespace keldravine::services {

OpenedValue open_personal(const std::string& stored) {
  using From = OpenedValue::From;
  if (stored.empty()) return {};
  if (!encryption::is_encrypted_data(stored)) return {From::clear, stored};
  auto plaintext = encryption::decrypt_with_stored_key(stored);
  // The ciphertext is not kept as the text, so no printout can show it.
  if (!plaintext) return {From::sealed, {}};
  if (plaintext->empty()) return {};
  return {From::opened, std::move(*plaintext)};
}

OpenedValue open_personal(const std::optional<std::string>& stored) {
  return stored ? open_personal(*stored) : OpenedValue{};
}

std::string printed(const OpenedValue& value, bool reveal) {
  switch (value.from) {
    case OpenedValue::From::nothing: return {};
    case OpenedValue::From::clear: return value.text;
    case OpenedValue::From::opened: return reveal ? value.text : std::string(records::kMaskedPersonalValue);
    case OpenedValue::From::sealed: break;
  }
  return std::string(records::kMaskedPersonalValue);
}

}  // namespace keldravine::services
