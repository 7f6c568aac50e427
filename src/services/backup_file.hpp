#pragma once

// The full backup's file: the trusts' rows as the file's value and text, and a file read back and
// checked, its rows given new ids and turned into the rows the store writes. No database here:
// the command reads the rows through the store, hands them over, and writes what comes back.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "base/secret.hpp"
#include "encryption/key_wrap.hpp"
#include "records/backup_rows.hpp"
#include "services/document_files.hpp"

namespace keldravine::services {

// ---- export ----

// {"app_version", "backup_version": "1.0", "exported_at", "key_under_passphrase" (when there is
// one), "trusts": [one element per trust]}; an element holds "asset_beneficiaries" (the links as
// {"asset_id", "beneficiary_id"}), the history lists by table, "clause_configs" (null when none),
// "entities" by table and "trust". The wrap is the installation's database key sealed under its
// passphrase: never the key itself, nor anything of the key's own derivation.
json::Value full_backup_value(std::vector<records::TrustBackupRows> trusts, const std::string& exported_at,
                              const std::optional<encryption::PassphraseWrap>& key_wrap = std::nullopt);

// The document files a backup value lists (documents with a path and a name), in its order, each
// under its copy's name (document_copy_name).
std::vector<DocumentFile> listed_documents(const json::Value& backup);

// {"exported_at", "trusts": [{"entities": {table: rows}, "id"}], "unencrypted": true, "version": 2}.
json::Value unencrypted_backup_value(std::vector<records::DecryptedTrust> trusts, const std::string& exported_at);

// A backup value as the file holds it.
std::string backup_file_text(const json::Value& backup);

// ---- import ----

// The text of a backup file: a regular file of at most 1 GiB, valid UTF-8.
Result<std::string> read_backup_text(const std::string& path);

// The file's value when it is JSON of version "1.0" with a "trusts" array.
Result<json::Value> parse_full_backup(std::string_view text);

// The backup's database key sealed under its passphrase; none in a file written without one.
std::optional<encryption::PassphraseWrap> backup_key_wrap(const json::Value& backup);

// At most this many error lines are kept; one more line says how many followed.
inline constexpr std::size_t kReportedErrors = 100;

// What one trust element of a file writes, in this order: the rows, then the clause
// configuration, then the links of assets to beneficiaries (a link the database refuses is no
// error).
struct ElementWrites {
  std::string trust_id;
  std::vector<records::RowWrite> rows;
  std::optional<std::string> clause_config;
  std::vector<std::pair<std::string, std::string>> asset_links;  // asset id, beneficiary id
};

// Where a document's file goes: the copy's path, none to keep the path the backup recorded; an
// error says why a copy failed (the path recorded is kept then too).
using DocumentCopier = std::function<Result<std::optional<std::string>>(
    const std::string& name, const std::string& original_path, const std::string& new_id)>;

// Plans the merge of a backup's trust elements under new ids. A row that cannot stand is left out
// and said so in the errors, a reference to an amendment that is not there is cleared; the rest of
// the trust goes in. Plain personal values are sealed with the held key on the way in; values
// that open with `backup_key` (the backup's own key, unsealed with its passphrase) and not with
// `key` are sealed again under `key` (kept in clear when none is held); values sealed under any
// other key are counted per trust in the errors.
class BackupImport {
 public:
  BackupImport(std::optional<Secret> key, DocumentCopier copy_document,
               std::optional<Secret> backup_key = std::nullopt);

  ElementWrites plan_element(const json::Value& element);

  const std::vector<std::string>& errors() const { return errors_; }
  std::int64_t imported() const { return imported_; }
  // The personal values planned so far, the tax ids included, that look encrypted and opened
  // with neither key (or could not be tried, no key being held).
  std::int64_t unopened_values() const { return unopened_; }
  // {"errors": [...], "imported": n} as the command answers it.
  std::string report_text() const;

 private:
  struct SealedValues {
    int unreadable = 0;  // do not open with the held key
    int unchecked = 0;   // no key is held to try them with
    bool tax_id_unreadable = false;
  };

  void add_error(std::string line);
  std::string carry_sealed(std::string value, std::string_view bytes);
  std::optional<std::string> trust_settings_cell(std::optional<std::string> settings);
  records::Cell personal_cell(std::optional<std::string> value);
  records::Cell history_text_cell(std::optional<std::string> value);
  records::Cell document_file(const json::Value& row, const std::string& new_id, const std::string& name);
  void plan_entities(const json::Value& entities, ElementWrites& writes, const std::string& timestamp,
                     std::map<std::string, std::string>& id_map, std::map<std::string, std::string>& grantor_ids);
  void plan_history(const json::Value& element, ElementWrites& writes, const std::string& trust_name,
                    const std::string& timestamp, const std::map<std::string, std::string>& grantor_ids);
  void plan_links(const json::Value& element, ElementWrites& writes, const std::map<std::string, std::string>& id_map);
  void report_sealed(const std::string& trust_name);

  std::optional<Secret> key_;
  std::optional<Secret> raw_key_;  // key_ decoded once; none when key_ is not 32 bytes of hex
  std::optional<Secret> raw_backup_key_;  // the backup's key, decoded
  DocumentCopier copy_document_;
  std::vector<std::string> errors_;  // the first kReportedErrors
  std::int64_t more_errors_ = 0;     // the lines after those
  std::int64_t imported_ = 0;
  std::int64_t unopened_ = 0;
  SealedValues sealed_;  // of the element being planned
};

}  // namespace keldravine::services
