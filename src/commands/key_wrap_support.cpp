/*
 * Seals the database key under the passphrase. seal_key_under_passphrase hands a failure back to
 * its caller, while the two keep_ functions go through write_wrap, which logs it and carries on,
 * so neither set-up nor an unlock fails over it.
 */
#include "commands/key_wrap_support.hpp"

#include "base/logging.hpp"
#include "encryption/encryption.hpp"
#include "encryption/lock_state.hpp"

namespace keldravine::commands {

namespace {

constexpr std::string_view kCannotSeal = "The database key could not be sealed under the passphrase";

void write_wrap(store::LockStore& rows, const Secret& passphrase, std::string_view db_key_hex) {
  auto wrap = seal_key_under_passphrase(passphrase, db_key_hex);
  if (!wrap) {
    logging::drop(logging::kCommands, "sealing the database key under the passphrase", wrap);
    return;
  }
  logging::drop(logging::kCommands, "storing the database key sealed under the passphrase",
                rows.write_passphrase_wrap(*wrap));
}

}  // namespace

Result<encryption::PassphraseWrap> seal_key_under_passphrase(const Secret& passphrase, std::string_view db_key_hex) {
  auto wrap = encryption::wrap_key_under_passphrase(passphrase, db_key_hex);
  if (!wrap) return fail(std::string(kCannotSeal));
  return std::move(*wrap);
}

void keep_key_of_new_passphrase(store::LockStore& rows, const Secret& passphrase, std::string_view record) {
  // The key is derived from the passphrase and the record's own salt; a record that yields no salt
  // leaves the row unwritten.
  const auto salt = encryption::get_salt_from_hash(record);
  if (!salt) return;
  write_wrap(rows, passphrase, encryption::derive_db_key(passphrase, *salt));
}

void keep_key_under_passphrase_once(store::LockStore& rows, const Secret& passphrase) {
  // Checked before anything else, so the slow derivation is skipped once a row exists.
  if (rows.passphrase_wrap()) return;
  const auto key = encryption::get_stored_db_key();
  if (!key) return;
  write_wrap(rows, passphrase, *key);
}

}  // namespace keldravine::commands
