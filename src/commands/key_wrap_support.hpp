#pragma once

// The database key kept sealed under the passphrase (encryption/key_wrap.hpp), so that a full
// backup opens with its passphrase wherever it is imported. Written wherever the passphrase is at
// hand: set-up, a change or a reset (in the change's own transaction), and the first unlock of a
// file that has none yet; never at any other unlock, which stays one passphrase check long.

#include <string_view>

#include "base/result.hpp"
#include "base/secret.hpp"
#include "encryption/key_wrap.hpp"
#include "store/lock_store.hpp"

namespace keldravine::commands {

// The slow derivation; run it before the change's transaction holds the file.
Result<encryption::PassphraseWrap> seal_key_under_passphrase(const Secret& passphrase, std::string_view db_key_hex);

// At set-up, for the key the new record gives. A row not written is written at the first unlock.
void keep_key_of_new_passphrase(store::LockStore& rows, const Secret& passphrase, std::string_view record);

// After a successful unlock, for a file that has no wrap yet.
void keep_key_under_passphrase_once(store::LockStore& rows, const Secret& passphrase);

}  // namespace keldravine::commands
