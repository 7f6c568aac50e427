#pragma once

// Walks every stored personal value (the columns of encryption::PERSONAL_COLUMNS and each trust's
// tax id) and writes back the ones a rewrite changes: the one-time encryption of plain values and
// the re-encryption under a new key share it. What becomes of a value is encryption's to say
// (encryption::ValueRewrite); the tables and statements are here.

#include <string_view>

#include "base/result.hpp"
#include "db/sqlite.hpp"
#include "encryption/pii.hpp"

namespace keldravine::store {

// Table by table, reads all rows first, then issues one UPDATE per row that changed. A row whose
// values are not text or NULL is passed over. The first failing statement ends the walk with its
// text; nothing is rolled back here.
Status rewrite_personal_values(db::Connection& conn, const encryption::ValueRewrite& rewrite);

// Whether any stored personal value looks encrypted.
Result<bool> any_personal_value_encrypted(db::Connection& conn);

// Every value that looks encrypted and opens under `old_key` sealed again under `new_key`.
Status reencrypt_personal_values(db::Connection& conn, std::string_view old_key, std::string_view new_key);

// Encrypts, with the held key, every personal value still stored in clear. Safe to run again
// after a failure: values that look encrypted are passed over. No key held: does nothing.
Status migrate_plaintext_pii(db::Connection& conn);

}  // namespace keldravine::store
