#pragma once

// The rows of the current batch of recovery codes: each code's hash, whether it was used, and the
// batch's recovery key sealed under a key derived from the code.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/sqlite.hpp"
#include "base/result.hpp"

namespace keldravine::store {

// An unused code's sealing, as stored; rows of an earlier kind have none of it.
struct CodeRow {
  std::optional<std::string> salt;
  std::optional<std::int64_t> iterations;
  std::optional<std::string> wrapped;
};

struct RecoveryCodeRow {
  std::string_view hash;
  std::string_view key_salt;
  std::int64_t key_iterations = 0;
  std::string_view wrapped_recovery_key;
};

// The unused code of that hash; not_found when there is none.
Result<CodeRow> unused_recovery_code(db::Connection& conn, std::string_view hash);
// Marks the unused code of that hash used; answers how many rows changed (0 or 1).
Result<std::int64_t> consume_recovery_code(db::Connection& conn, std::string_view hash);
Result<std::int64_t> count_unused_recovery_codes(db::Connection& conn, std::string_view hash);
Status delete_recovery_codes(db::Connection& conn);
Status insert_recovery_code(db::Connection& conn, const RecoveryCodeRow& row);

}  // namespace keldravine::store
