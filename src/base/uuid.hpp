#pragma once

#include <string>

namespace keldravine {

// A version-4 UUID from OpenSSL's CSPRNG, lower-case and hyphenated.
std::string new_uuid_v4();

}  // namespace keldravine
