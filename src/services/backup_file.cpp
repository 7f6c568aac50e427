#include "services/backup_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>

#include "base/clock.hpp"
#include "base/logging.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"
#include "base/version.hpp"
#include "encryption/codec.hpp"
#include "encryption/encryption.hpp"
#include "encryption/lock_state.hpp"
#include "encryption/pii.hpp"
#include "records/catalogue.hpp"
#include "services/output_file.hpp"

namespace keldravine::services {

namespace {

using json::Value;
using records::Cell;
using Fill = records::HistoryFill;

constexpr std::string_view kBackupVersion = "1.0";

// ---- reading members of a file's objects ----

std::optional<std::string> text_of(const Value& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::int64_t> integer_of(const Value& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_unsigned() && it->get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
    return static_cast<std::int64_t>(it->get<std::uint64_t>());
  }
  return std::nullopt;
}

std::optional<double> real_of(const Value& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

// Booleans, and for the two older flags also integers (non-zero true).
std::int64_t flag_of(const Value& object, std::string_view key, bool accept_integer, std::int64_t fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  if (accept_integer) {
    if (auto number = integer_of(object, key)) return *number != 0 ? 1 : 0;
  }
  return fallback;
}

Cell text_cell(std::optional<std::string> value) {
  if (!value) return nullptr;
  return std::move(*value);
}

// What a row without the text stores in its place, instead of being left out or NULL.
struct Fallback {
  std::string_view table;
  std::string_view column;
  std::string_view value;
};
constexpr Fallback kFallbacks[] = {
    {"assets", "type", "other"},
    {"documents", "name", "document"},
    {"documents", "type", "uploaded"},
    {records::kAmendmentsTable, "status", "draft"},
};

std::optional<std::string> fallback_for(std::string_view table, std::string_view column) {
  for (const auto& fallback : kFallbacks) {
    if (fallback.table == table && fallback.column == column) return std::string(fallback.value);
  }
  return std::nullopt;
}

// The reader takes any depth, but writing a value back (a clause configuration) recurses once per
// level: a file nested thousands deep would overflow the stack. No backup comes near the limit.
constexpr int kNestingLimit = 128;

Status check_nesting(std::string_view text) {
  int depth = 0;
  size_t line = 1, column = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (c == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kNestingLimit) {
        return fail("recursion limit exceeded at line " + std::to_string(line) + " column " + std::to_string(column));
      }
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return {};
}

// The tax id of a trust's settings text, as stored.
std::optional<std::string> stored_tax_id(const std::optional<std::string>& settings) {
  if (!settings || !check_nesting(*settings)) return std::nullopt;
  auto parsed = json::parse(*settings);
  if (!parsed) return std::nullopt;
  return text_of(*parsed, "tax_id");
}

// 999,900 as the report counts lines.
std::string grouped(std::int64_t number) {
  std::string digits = std::to_string(number);
  for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

constexpr std::string_view kKeyWrapKey = "key_under_passphrase";
constexpr std::string_view kAssetLinksKey = "asset_beneficiaries";

std::vector<std::string_view> column_names(std::span<const records::BackupColumn> columns) {
  std::vector<std::string_view> names;
  for (const auto& column : columns) names.push_back(column.name);
  return names;
}

}  // namespace

// ---- export ----

json::Value full_backup_value(std::vector<records::TrustBackupRows> trusts, const std::string& exported_at,
                              const std::optional<encryption::PassphraseWrap>& key_wrap) {
  Value elements = Value::array();
  for (auto& rows : trusts) {
    Value element = Value::object();
    Value& links = element[std::string(kAssetLinksKey)] = Value::array();
    for (auto& [asset, beneficiary] : rows.asset_links) {
      Value link = Value::object();
      link["asset_id"] = std::move(asset);
      link["beneficiary_id"] = std::move(beneficiary);
      links.push_back(std::move(link));
    }
    for (size_t h = 0; h < records::kHistoryKinds.size(); ++h) {
      Value& list = element[std::string(records::kHistoryKinds[h].table)] = Value::array();
      for (auto& row : rows.history[h]) list.push_back(std::move(row));
    }
    element["clause_configs"] = rows.clause_config ? Value(std::move(*rows.clause_config)) : Value(nullptr);
    Value entities = Value::object();
    for (size_t k = 0; k < records::kEntityKinds.size(); ++k) {
      Value& list = entities[std::string(records::kEntityKinds[k].table)] = Value::array();
      for (auto& row : rows.entities[k]) list.push_back(std::move(row));
    }
    element["entities"] = std::move(entities);
    element["trust"] = records::to_value(rows.trust);
    elements.push_back(std::move(element));
  }
  Value backup = Value::object();
  backup["backup_version"] = kBackupVersion;
  backup["exported_at"] = exported_at;
  backup["app_version"] = std::string(kAppVersion);
  backup["trusts"] = std::move(elements);
  if (key_wrap) backup[std::string(kKeyWrapKey)] = encryption::passphrase_wrap_value(*key_wrap);
  return backup;
}

std::vector<DocumentFile> listed_documents(const json::Value& backup) {
  std::vector<DocumentFile> documents;
  for (const auto& element : backup["trusts"]) {
    for (const auto& document : element["entities"]["documents"]) {
      const auto& path = document["original_file_path"];
      const auto& name = document["name"];
      if (path.is_string() && !path.get_ref<const std::string&>().empty() && name.is_string()) {
        documents.push_back({path.get<std::string>(),
                             document_copy_name(name.get<std::string>(), path.get<std::string>())});
      }
    }
  }
  return documents;
}

json::Value unencrypted_backup_value(std::vector<records::DecryptedTrust> trusts, const std::string& exported_at) {
  Value list = Value::array();
  for (auto& decrypted : trusts) {
    Value entities = Value::object();
    for (auto& [table, rows] : decrypted.tables) entities[std::string(table)] = std::move(rows);
    Value trust = Value::object();
    trust["entities"] = std::move(entities);
    trust["id"] = std::move(decrypted.id);
    list.push_back(std::move(trust));
  }
  Value document = Value::object();
  document["exported_at"] = exported_at;
  document["trusts"] = std::move(list);
  document["unencrypted"] = true;
  document["version"] = 2;
  return document;
}

std::string backup_file_text(const json::Value& backup) { return json::dump_pretty(backup, json::file_style); }

// ---- reading a file back ----

namespace {

// A backup the export wrote is a fraction of this; anything larger would only exhaust memory.
constexpr off_t kBackupSizeLimit = off_t{1} << 30;

}  // namespace

// Read with the system calls, not a stream: a stream throws on some read errors (a directory,
// for one), and an exception here would poison the database lock the import holds.
Result<std::string> read_backup_text(const std::string& path) {
  if (path.find('\0') != std::string::npos) return fail("Failed to read backup: " + std::string(kNulInPath));
  // O_NONBLOCK: opening a FIFO must not wait for a writer while every other command waits on
  // the lock; the regular-file check below then refuses it, as it refuses devices.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail("Failed to read backup: " + io_error_text(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return fail("Failed to read backup: " + io_error_text(error));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    // A folder reads as the system words it, as it did before the check.
    if (S_ISDIR(info.st_mode)) return fail("Failed to read backup: " + io_error_text(EISDIR));
    return fail("Failed to read backup: not a regular file");
  }
  const std::string too_large = "Failed to read backup: the file is larger than 1 GiB";
  if (info.st_size > kBackupSizeLimit) {
    ::close(fd);
    return fail(too_large);
  }
  std::string text;
  try {
    text.reserve(static_cast<size_t>(info.st_size));
    char buffer[1 << 16];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        ::close(fd);
        return fail("Failed to read backup: " + io_error_text(error));
      }
      if (got == 0) break;
      // A file that grows while it is read is held to the same limit.
      if (text.size() + static_cast<size_t>(got) > static_cast<size_t>(kBackupSizeLimit)) {
        ::close(fd);
        return fail(too_large);
      }
      text.append(buffer, static_cast<size_t>(got));
    }
  } catch (const std::bad_alloc&) {
    ::close(fd);
    return fail("Failed to read backup: not enough memory to read the file");
  }
  ::close(fd);
  if (!utf8::is_valid(text)) return fail("Failed to read backup: stream did not contain valid UTF-8");
  return text;
}

Result<json::Value> parse_full_backup(std::string_view text) {
  Result<Value> parsed = fail(std::string());
  try {
    parsed = json::parse(text);
  } catch (const std::bad_alloc&) {
    // Thrown under the held lock it would poison it for every later command.
    return fail("Invalid JSON: not enough memory to parse the file");
  }
  if (!parsed) return fail("Invalid JSON: " + parsed.error());
  if (auto nesting = check_nesting(text); !nesting) return fail("Invalid JSON: " + nesting.error());
  const Value& backup = *parsed;
  auto version = text_of(backup, "backup_version");
  if (version != kBackupVersion) return fail("Unsupported backup version: " + version.value_or("0"));
  if (!backup.contains("trusts") || !backup["trusts"].is_array()) {
    return fail("Invalid backup: missing 'trusts' array");
  }
  return parsed;
}

std::optional<encryption::PassphraseWrap> backup_key_wrap(const json::Value& backup) {
  auto found = backup.find(kKeyWrapKey);
  if (found == backup.end()) return std::nullopt;
  return encryption::passphrase_wrap_from(*found);
}

// ---- the import's plan ----

BackupImport::BackupImport(std::optional<Secret> key, DocumentCopier copy_document, std::optional<Secret> backup_key)
    : key_(std::move(key)), copy_document_(std::move(copy_document)) {
  // Decoded once, not once per value: an import opens every personal value it carries.
  if (key_) {
    if (auto raw = encryption::hex_decode(*key_)) raw_key_.emplace(std::move(*raw));
  }
  if (backup_key) {
    if (auto raw = encryption::hex_decode(*backup_key)) raw_backup_key_.emplace(std::move(*raw));
  }
}

// A hostile file can carry millions of faulty elements: the report keeps its first lines and
// counts the rest, so neither memory nor the answer grows with them.
void BackupImport::add_error(std::string line) {
  if (errors_.size() < kReportedErrors) {
    errors_.push_back(std::move(line));
  } else {
    ++more_errors_;
  }
}

// What a value that looks encrypted (its decoded bytes given) becomes here. It travels as it is
// when it opens with the held key; opened with the backup's key, it is sealed again under the held
// key (or kept in clear when none is held, as a value typed there would be); otherwise it is
// counted as unreadable (or unchecked when no key is held) and travels as it is. The key is the one
// held for the whole import (the command holds the database, so it cannot change meanwhile).
std::string BackupImport::carry_sealed(std::string value, std::string_view bytes) {
  if (raw_key_ && encryption::open_encrypted_bytes(*raw_key_, bytes)) return value;
  if (raw_backup_key_) {
    if (auto plain = encryption::open_encrypted_bytes(*raw_backup_key_, bytes)) {
      if (!key_) return std::move(*plain);
      if (auto sealed = encryption::encrypt_with_key_hex(*key_, *plain)) return std::move(*sealed);
    }
  }
  if (!key_) {
    ++sealed_.unchecked;
  } else {
    ++sealed_.unreadable;
  }
  return value;
}

// A personal column's cell. A value that looks encrypted goes through carry_sealed; a plain one
// arriving in a database that holds a key is sealed on the way in, by the rule of the one-time
// encryption (empty values travel as they are). Each value is decoded once.
Cell BackupImport::personal_cell(std::optional<std::string> value) {
  if (!value) return nullptr;
  if (const auto bytes = encryption::encrypted_bytes(*value)) return carry_sealed(std::move(*value), *bytes);
  if (!value->empty() && encryption::is_unlocked()) return encryption::encrypt_field_with_stored_key(*value);
  return std::move(*value);
}

// Any other text of a history row (an amendment's values, say): one that the backup's key opens is
// sealed again under the held key; every other text travels as it is, unchecked.
Cell BackupImport::history_text_cell(std::optional<std::string> value) {
  if (!value || !raw_backup_key_) return text_cell(std::move(value));
  const auto bytes = encryption::encrypted_bytes(*value);
  if (!bytes || !encryption::open_encrypted_bytes(*raw_backup_key_, *bytes)) return std::move(*value);
  return carry_sealed(std::move(*value), *bytes);
}

// The trust's settings text, its tax id carried as a personal value is; a plain tax id arriving
// in a database that holds a key is sealed on the way in.
std::optional<std::string> BackupImport::trust_settings_cell(std::optional<std::string> settings) {
  if (!settings || !check_nesting(*settings)) return settings;
  auto parsed = json::parse(*settings);
  if (!parsed || !parsed->is_object()) return settings;
  auto it = parsed->find("tax_id");
  if (it == parsed->end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return settings;
  const std::string stored = it->get<std::string>();
  if (const auto bytes = encryption::encrypted_bytes(stored)) {
    const int unreadable_before = sealed_.unreadable;
    std::string carried = carry_sealed(stored, *bytes);
    sealed_.tax_id_unreadable = sealed_.unreadable != unreadable_before;
    if (carried == stored) return settings;
    *it = std::move(carried);
    return json::dump(*parsed);
  }
  if (!encryption::is_unlocked()) return settings;
  *it = encryption::encrypt_field_with_stored_key(stored);
  return json::dump(*parsed);
}

// The document's file_path: a private copy under the new id when the backup's folder holds the
// file, else the path the backup recorded.
Cell BackupImport::document_file(const Value& row, const std::string& new_id, const std::string& name) {
  auto original = text_of(row, "original_file_path");
  if (!original) return nullptr;
  auto copied =
      copy_document_ ? copy_document_(name, *original, new_id) : Result<std::optional<std::string>>(std::nullopt);
  if (!copied) {
    add_error("Could not copy document '" + name + "': " + copied.error());
    return *original;
  }
  if (!*copied) return *original;
  return std::move(**copied);
}

void BackupImport::plan_entities(const Value& entities, ElementWrites& writes, const std::string& timestamp,
                                 std::map<std::string, std::string>& id_map,
                                 std::map<std::string, std::string>& grantor_ids) {
  constexpr std::string_view documents = records::kind_of<records::Document>().table;
  constexpr std::string_view grantors = records::kind_of<records::Grantor>().table;
  for (const auto& kind : records::kEntityKinds) {
    if (!entities.is_object()) break;
    auto rows = entities.find(kind.table);
    if (rows == entities.end() || !rows->is_array()) continue;
    const auto columns = column_names(kind.backup);
    for (const auto& row : *rows) {
      const std::string new_id = new_uuid_v4();
      std::vector<Cell> cells;
      for (const auto& column : kind.backup) {
        const auto name = column.name;
        if (name == "id") {
          cells.emplace_back(new_id);
        } else if (name == "trust_id") {
          cells.emplace_back(writes.trust_id);
        } else if (name == "created_at" || name == "updated_at") {
          cells.emplace_back(timestamp);
        } else if (kind.table == documents && name == "file_path") {
          cells.push_back(document_file(row, new_id, text_of(row, "name").value_or("document")));
        } else if (column.kind == records::CellKind::integer) {
          // These columns are read back as 32-bit values; a wider one would make the trust's rows
          // unreadable for every later backup, so it counts as absent.
          auto number = integer_of(row, name);
          const bool fits = number && *number >= INT32_MIN && *number <= INT32_MAX;
          cells.push_back(fits ? Cell(*number) : Cell(nullptr));
        } else if (column.kind == records::CellKind::real) {
          auto number = real_of(row, name);
          cells.push_back(number ? Cell(*number) : Cell(nullptr));
        } else {
          auto value = text_of(row, name);
          if (!value) value = fallback_for(kind.table, name);
          const bool personal = encryption::is_personal_column(kind.table, name);
          cells.push_back(personal ? personal_cell(std::move(value)) : text_cell(std::move(value)));
        }
      }
      if (kind.backup_mapped) id_map[text_of(row, "id").value_or("")] = new_id;
      if (kind.table == grantors) grantor_ids[text_of(row, "id").value_or("")] = new_id;
      writes.rows.push_back({kind.table, columns, std::move(cells)});
    }
  }
}

// The history rows of an element. A row that cannot stand is left out and said so in the errors;
// the rest of the trust goes in.
void BackupImport::plan_history(const Value& element, ElementWrites& writes, const std::string& trust_name,
                                const std::string& timestamp, const std::map<std::string, std::string>& grantor_ids) {
  std::map<std::string, std::string> amendment_ids;
  const std::string prefix = "Trust '" + trust_name + "': ";
  for (const auto& kind : records::kHistoryKinds) {
    const std::string key(kind.table);
    auto rows = element.find(key);
    // A file from before these records travelled; null says the same as absent, as for "entities".
    if (rows == element.end() || rows->is_null()) continue;
    if (!rows->is_array()) {
      add_error(prefix + "'" + key + "' is not a list and was left out");
      continue;
    }
    const auto columns = column_names(kind.backup);
    size_t index = 0;
    for (const auto& row : *rows) {
      const std::string item = prefix + key + " item " + std::to_string(++index);
      if (!row.is_object()) {
        add_error(item + " left out: it is not an object");
        continue;
      }
      const std::string new_id = new_uuid_v4();
      std::vector<Cell> cells;
      std::optional<std::string> left_out;
      const SealedValues sealed_before = sealed_;  // a row left out counts for nothing
      auto refer = [&](std::string_view column, Fill fill, const std::map<std::string, std::string>& ids,
                       std::string_view what) -> Cell {
        auto old_id = text_of(row, column);
        auto found = old_id ? ids.find(*old_id) : ids.end();
        if (found != ids.end()) return found->second;
        const std::string reason = "'" + std::string(column) + "' names no " + std::string(what) + " of this trust";
        if (fill == Fill::opt_amendment) {
          if (old_id) add_error(item + ": " + reason + "; it was cleared");
        } else if (!left_out) {
          left_out = reason;
        }
        return nullptr;
      };
      for (size_t i = 0; i < kind.backup.size(); ++i) {
        const std::string_view name = kind.backup[i].name;
        const Fill fill = kind.fill[i];
        switch (fill) {
          case Fill::new_id: cells.emplace_back(new_id); break;
          case Fill::trust: cells.emplace_back(writes.trust_id); break;
          case Fill::amendment:
          case Fill::opt_amendment: cells.push_back(refer(name, fill, amendment_ids, "amendment")); break;
          case Fill::grantor: cells.push_back(refer(name, fill, grantor_ids, "grantor")); break;
          case Fill::time: cells.emplace_back(text_of(row, name).value_or(timestamp)); break;
          case Fill::flag: cells.emplace_back(flag_of(row, name, true, 0)); break;
          case Fill::number: {
            auto number = integer_of(row, name);
            if (!number || *number < INT32_MIN || *number > INT32_MAX) {
              if (!left_out) left_out = "'" + std::string(name) + "' is not a whole number";
              cells.emplace_back(nullptr);
            } else {
              cells.emplace_back(*number);
            }
            break;
          }
          case Fill::text:
          case Fill::opt_text: {
            auto value = text_of(row, name);
            if (!value) value = fallback_for(kind.table, name);
            if (!value && fill == Fill::text && !left_out) left_out = "'" + std::string(name) + "' is not a text";
            const bool personal = encryption::is_personal_column(kind.table, name);
            cells.push_back(personal ? personal_cell(std::move(value)) : history_text_cell(std::move(value)));
            break;
          }
        }
      }
      if (left_out) {
        add_error(item + " left out: " + *left_out);
        sealed_ = sealed_before;
        continue;
      }
      if (kind.table == records::kAmendmentsTable) amendment_ids[text_of(row, "id").value_or("")] = new_id;
      writes.rows.push_back({kind.table, columns, std::move(cells)});
    }
  }
}

// One line per trust whose personal values were sealed with a key this installation does not hold.
void BackupImport::report_sealed(const std::string& trust_name) {
  if (sealed_.unreadable > 0) {
    const bool one = sealed_.unreadable == 1;
    std::string line = "Trust '" + trust_name + "': " + std::to_string(sealed_.unreadable) + " personal value";
    if (!one) line += "s";
    if (sealed_.tax_id_unreadable) line += one ? ", the tax id," : ", the tax id among them,";
    line += one ? " is" : " are";
    add_error(line + " encrypted under another key and cannot be read in this installation");
  }
  if (sealed_.unchecked > 0) {
    logging::warn(logging::kCommands,
                  "Import of trust '{}': {} encrypted personal values could not be checked, as no key is held",
                  trust_name, sealed_.unchecked);
  }
  unopened_ += sealed_.unreadable + sealed_.unchecked;
  sealed_ = {};
}

// An asset's allocated_to names beneficiaries by their old ids, comma-separated; the element's
// "asset_beneficiaries" holds the links made in the asset form, by old ids too. A link naming a
// non-beneficiary is refused by the foreign keys: no link, no error.
void BackupImport::plan_links(const Value& element, ElementWrites& writes,
                              const std::map<std::string, std::string>& id_map) {
  auto entities = element.find("entities");
  const Value* assets = nullptr;
  if (entities != element.end() && entities->is_object()) {
    if (auto found = entities->find("assets"); found != entities->end() && found->is_array()) assets = &*found;
  }
  if (assets) {
    for (const auto& asset : *assets) {
      auto found = id_map.find(text_of(asset, "id").value_or(""));
      if (found == id_map.end()) continue;
      auto allocated = text_of(asset, "allocated_to");
      if (!allocated) continue;
      std::string_view rest = *allocated;
      for (;;) {
        auto comma = rest.find(',');
        auto piece = utf8::trim_white_space(rest.substr(0, comma));
        if (auto beneficiary = id_map.find(std::string(piece)); beneficiary != id_map.end()) {
          writes.asset_links.emplace_back(found->second, beneficiary->second);
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
    }
  }
  auto links = element.find(kAssetLinksKey);
  if (links == element.end() || !links->is_array()) return;
  for (const auto& link : *links) {
    auto asset = id_map.find(text_of(link, "asset_id").value_or(""));
    auto beneficiary = id_map.find(text_of(link, "beneficiary_id").value_or(""));
    if (asset == id_map.end() || beneficiary == id_map.end()) continue;
    writes.asset_links.emplace_back(asset->second, beneficiary->second);
  }
}

ElementWrites BackupImport::plan_element(const Value& element) {
  ElementWrites writes;
  if (!element.is_object() || !element.contains("trust")) {
    add_error("Missing 'trust' in trust data");
    return writes;
  }
  const Value& trust = element["trust"];
  const std::string timestamp = clock::now_rfc3339();
  writes.trust_id = new_uuid_v4();
  const std::string name = text_of(trust, "name").value_or("Imported Trust");
  sealed_ = {};
  auto settings = trust_settings_cell(text_of(trust, "trust_settings"));
  // The trust's columns are its record's fields, in their order.
  static const std::vector<std::string_view> trust_columns = records::field_names<records::Trust>();
  writes.rows.push_back(
      {"trusts", trust_columns,
       {writes.trust_id, name, text_of(trust, "type").value_or("living"), text_cell(text_of(trust, "state")),
        timestamp, timestamp, text_cell(text_of(trust, "established_date")),
        text_cell(text_of(trust, "effective_date")), text_cell(text_of(trust, "terms")),
        flag_of(trust, "is_draft", true, 1), flag_of(trust, "is_encrypted", true, 0),
        text_cell(std::move(settings)),
        flag_of(trust, "terms_notarized", false, 0)}});

  auto entities = element.find("entities");
  if (entities == element.end()) {
    add_error("Missing entities for trust '" + name + "'");
    report_sealed(name);
    return writes;
  }
  std::map<std::string, std::string> id_map, grantor_ids;
  plan_entities(*entities, writes, timestamp, id_map, grantor_ids);
  plan_history(element, writes, name, timestamp, grantor_ids);

  if (auto configs = element.find("clause_configs"); configs != element.end() && !configs->is_null()) {
    writes.clause_config = configs->is_string() ? configs->get<std::string>() : json::dump(*configs, json::file_style);
  }
  plan_links(element, writes, id_map);
  report_sealed(name);
  ++imported_;
  return writes;
}

std::string BackupImport::report_text() const {
  Value report = Value::object();
  report["errors"] = errors_;
  if (more_errors_ > 0) report["errors"].push_back("... and " + grouped(more_errors_) + " more");
  report["imported"] = imported_;
  return json::dump(report);
}

}  // namespace keldravine::services
