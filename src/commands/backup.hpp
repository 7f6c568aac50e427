#pragma once

#include <string>

#include "db/database.hpp"
#include "base/result.hpp"

namespace keldravine::commands {

// Every trust with its entity rows, clause configuration, amendments (with their clauses and
// signatures), grantor versions and terms versions, plus copies of the document files in a
// "documents" folder beside the file. Values travel as stored: encrypted ones stay encrypted.
Result<std::string> export_full_backup(db::Database& database, const std::string& output_path);

// Merges a full backup under new ids in one transaction; answers the import report as JSON text.
// Its errors also name, per trust, the personal values sealed under a key this installation does
// not hold, and the history rows that were left out.
Result<std::string> import_full_backup(db::Database& database, const std::string& backup_path);

// The personal-data tables of every trust, decrypted, while the application is unlocked.
Result<std::string> export_unencrypted_backup(db::Database& database, const std::string& output_path);

}  // namespace keldravine::commands
