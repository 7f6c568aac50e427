#pragma once

// One-time recovery codes: 8 per batch, "XXXX-XXXX-XXXX" over a 32-symbol alphabet without I and
// O. Only SHA-256 hashes of the codes (without "-") are stored.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace keldravine::recovery {

inline constexpr std::string_view kAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr int kCodesPerBatch = 8;

// (code, hash) pairs in the order drawn.
std::vector<std::pair<std::string, std::string>> generate_recovery_codes();

// A code as a user typed it, in the one form its hash and its key are made from: trimmed of
// Unicode white space, upper-cased, "-" removed.
std::string normalise_recovery_code(std::string_view code);

// The hash of a code as a user typed it: trimmed of Unicode white space, upper-cased, "-" removed.
std::string hash_recovery_code(std::string_view code);

}  // namespace keldravine::recovery
