#include "commands/backup.hpp"

#include <filesystem>
#include <vector>

#include "base/logging.hpp"
#include "base/clock.hpp"
#include "commands/lock_support.hpp"
#include "base/strings.hpp"
#include "db/transaction.hpp"
#include "encryption/key_wrap.hpp"
#include "encryption/lock_state.hpp"
#include "services/backup_file.hpp"
#include "services/document_files.hpp"
#include "services/output_file.hpp"
#include "store/asset_links.hpp"
#include "store/backup_rows.hpp"
#include "store/clause_configs.hpp"
#include "store/lock_store.hpp"

namespace keldravine::commands {

Result<std::string> export_full_backup(db::Database& database, const std::string& output_path) {
  KEL_TRY_STATUS(check_unlocked_for_export());
  // Before anything is read or copied: a wrong pick in the save dialog must change nothing.
  KEL_TRY_STATUS(services::check_output_path(output_path));
  auto held = KEL_TRY(database.lock());
  auto rows = KEL_TRY(store::read_backup_rows(*held));
  const auto backup =
      services::full_backup_value(std::move(rows), clock::now_rfc3339(), store::LockStore(*held).passphrase_wrap());

  const auto not_copied = KEL_TRY(services::copy_documents_beside(services::listed_documents(backup), output_path));
  KEL_TRY_STATUS(services::write_private_file_once(output_path, services::backup_file_text(backup)));
  // The file is there, but a backup without some of its documents is not what the user asked
  // for: the settings page must show it as a failure, not only the log.
  if (!not_copied.empty()) {
    return fail("Backup saved to: " + output_path +
                ", but these document files could not be copied: " + join(not_copied, ", "));
  }
  return "Backup saved to: " + output_path;
}

namespace {

constexpr std::string_view kPassphraseNeeded = "The backup passphrase is needed";
constexpr std::string_view kPassphraseIncorrect = "The backup passphrase is incorrect";

// A file that carries its key sealed under its passphrase is refused, with every write rolled
// back, when some of its personal values open with neither the held key nor the backup's: it
// needs the passphrase (where a key is held to check them with), or the one given is wrong.
std::optional<std::string_view> passphrase_refusal(bool carries_key, bool given, bool opened_backup_key,
                                                   bool held_key, std::int64_t unopened) {
  if (!carries_key || unopened == 0 || opened_backup_key) return std::nullopt;
  if (given) return kPassphraseIncorrect;
  if (held_key) return kPassphraseNeeded;
  return std::nullopt;  // nothing to check them with: they travel as they are, as they always did
}

}  // namespace

Result<std::string> import_full_backup(db::Database& database, const std::string& backup_path,
                                       const std::optional<Secret>& backup_passphrase) {
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  const auto text = KEL_TRY(services::read_backup_text(backup_path));
  const auto backup = KEL_TRY(services::parse_full_backup(text));
  const auto held_key = encryption::get_stored_db_key();
  const auto key_wrap = services::backup_key_wrap(backup);
  const bool given = backup_passphrase && !backup_passphrase->empty();
  std::optional<Secret> backup_key;
  if (key_wrap && given) backup_key = encryption::open_key_under_passphrase(*backup_passphrase, *key_wrap);
  const bool opened_backup_key = backup_key.has_value();

  const auto folder = services::backup_documents_folder(backup_path);
  std::vector<std::filesystem::path> copies;
  services::BackupImport run(
      held_key,
      [&](const std::string& name, const std::string& original_path,
          const std::string& new_id) -> Result<std::optional<std::string>> {
        auto copy = KEL_TRY(services::copy_imported_document(folder, name, original_path, new_id));
        if (!copy) return std::nullopt;
        copies.push_back(*copy);
        return copy->string();
      },
      std::move(backup_key));
  auto imported = db::run_in_transaction(conn, [&]() -> Status {
    store::RowWriter writer(conn);
    for (const auto& element : backup["trusts"]) {
      const auto writes = run.plan_element(element);
      for (const auto& row : writes.rows) KEL_TRY_STATUS(writer.insert(row));
      if (writes.clause_config) KEL_TRY_STATUS(store::replace_clause_config(conn, writes.trust_id, *writes.clause_config));
      for (const auto& [asset, beneficiary] : writes.asset_links) {
        logging::drop(logging::kCommands, "an imported asset's link to a beneficiary",
                      store::link_asset_beneficiary(conn, asset, beneficiary, writes.trust_id));
      }
    }
    if (auto refusal = passphrase_refusal(key_wrap.has_value(), given, opened_backup_key, held_key.has_value(),
                                          run.unopened_values())) {
      return fail(std::string(*refusal));
    }
    return {};
  });
  if (!imported) {
    // Nothing of the file stays: neither its rows nor the document copies made for them.
    for (const auto& path : copies) {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
    return std::unexpected(imported.error());
  }
  return run.report_text();
}

Result<std::string> export_unencrypted_backup(db::Database& database, const std::string& output_path) {
  // Stricter than check_unlocked_for_export, which looks only at the app lock: this export needs
  // the unlocked state as well.
  if (!encryption::is_unlocked() || encryption::is_app_locked()) {
    return fail("App must be unlocked to export unencrypted backup");
  }
  auto held = KEL_TRY(database.lock());
  auto trusts = KEL_TRY(store::read_decrypted_trusts(*held));
  const auto document = services::unencrypted_backup_value(std::move(trusts), clock::now_rfc3339());
  KEL_TRY_STATUS(services::write_private_file_once(output_path, services::backup_file_text(document)));
  return "Unencrypted backup exported to " + output_path;
}

}  // namespace keldravine::commands
