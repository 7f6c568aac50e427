#pragma once

// Byte codecs of the stored forms. Bytes travel in std::string.

#include <optional>
#include <string>
#include <string_view>

namespace keldravine::encryption {

// RFC 4648 standard alphabet with "=" padding.
std::string base64_encode(std::string_view bytes);

// Strict: canonical padding, zero unused bits, nothing outside the alphabet (no whitespace).
std::optional<std::string> base64_decode(std::string_view text);

// Lower-case, two digits per byte, high nibble first.
std::string hex_encode(std::string_view bytes);

// Even length, digits of either case.
std::optional<std::string> hex_decode(std::string_view text);

}  // namespace keldravine::encryption
