#pragma once

#include <optional>
#include <string>

#include "db/database.hpp"
#include "base/result.hpp"
#include "base/secret.hpp"

namespace keldravine::commands {

// Every trust with its entity rows, clause configuration, amendments (with their clauses and
// signatures), grantor versions and terms versions, plus copies of the document files in a
// "documents" folder beside the file. Values travel as stored: encrypted ones stay encrypted.
Result<std::string> export_full_backup(db::Database& database, const std::string& output_path);

// Merges a full backup under new ids in one transaction; answers the import report as JSON text.
// Personal values that do not open with the held key are opened with the backup's own key, which
// its passphrase unseals, and sealed again under the held key; without the passphrase such a file
// is refused ("The backup passphrase is needed"), and with a wrong one too ("The backup passphrase
// is incorrect"), and nothing of it stays written. The errors also name, per trust, the personal
// values sealed under a key neither opens, and the history rows that were left out.
Result<std::string> import_full_backup(db::Database& database, const std::string& backup_path,
                                       const std::optional<Secret>& backup_passphrase);

// The personal-data tables of every trust, decrypted, while the application is unlocked.
Result<std::string> export_unencrypted_backup(db::Database& database, const std::string& output_path);

}  // namespace keldravine::commands
