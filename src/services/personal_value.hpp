#pragma once

// A stored personal value as a document prints it. The value is opened once, with the held key,
// and what came of that travels with it: no later rule tests the text again for looking
// encrypted, so a plaintext that happens to read as Base64 (an account number, an address
// without a blank) prints as what it is, and a value that opens to the empty text is as empty
// as one never typed.

#include <optional>
#include <string>

namespace keldravine::services {

struct OpenedValue {
  enum class From {
    nothing,  // NULL, the empty text, or a value that opens to the empty text
    clear,    // stored in clear
    opened,   // stored encrypted and opened with the held key
    sealed,   // looks encrypted and does not open: no key held, another key, a damaged value
  };
  From from = From::nothing;
  std::string text;  // the readable text of a clear or opened value

  bool empty() const { return from == From::nothing; }
};

OpenedValue open_personal(const std::string& stored);
OpenedValue open_personal(const std::optional<std::string>& stored);

// What a document prints: the empty text for nothing, a clear value as stored, an opened one in
// full when revealed and "****" otherwise, a sealed one always as "****".
std::string printed(const OpenedValue& value, bool reveal);

}  // namespace keldravine::services
