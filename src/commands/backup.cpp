#include "commands/backup.hpp"

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <unordered_map>
#include <variant>
#include <vector>

#include "db/transaction.hpp"
#include "encryption/encryption.hpp"
#include "encryption/lock_state.hpp"
#include "encryption/pii.hpp"
#include "base/clock.hpp"
#include "base/logging.hpp"
#include "base/strings.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"
#include "records/catalogue.hpp"
#include "base/json.hpp"
#include "records/trust.hpp"
#include "services/document_files.hpp"
#include "services/output_file.hpp"
#include "store/asset_links.hpp"
#include "store/backup_rows.hpp"
#include "store/clause_configs.hpp"
#include "store/trusts.hpp"

namespace keldravine::commands {

namespace {

using json::Value;

// ---- the entity tables as the backup carries them ----

using Kind = records::CellKind;
using Column = records::BackupColumn;

struct EntityTable {
  std::string_view key;    // under "entities"
  std::string_view table;  // in the database
  std::span<const Column> columns;
  bool mapped;  // rows enter the id map that rebuilds asset links
};

// In the order the export reads them and the import writes them: the catalogue's.
const std::vector<EntityTable>& entity_tables() {
  static const std::vector<EntityTable> tables = [] {
    std::vector<EntityTable> out;
    for (const auto& kind : records::kEntityKinds) out.push_back({kind.table, kind.table, kind.backup, kind.backup_mapped});
    return out;
  }();
  return tables;
}

// ---- the records that hang off a trust's amendments and grantors ----

// How the import fills a column of a history row.
enum class Fill {
  new_id,         // a new id
  trust,          // the new trust's id
  amendment,      // the new id of an amendment of the same element; required
  grantor,        // the new id of a grantor of the same element; required
  opt_amendment,  // as amendment, but may be absent
  text,           // a text; the row is left out without it
  opt_text,       // a text or NULL
  number,         // a whole number in the 32-bit range; the row is left out without it
  flag,           // true/false or a whole number, stored as 1 or 0; 0 when absent
  time,           // the row's own time; the element's time when absent
};

struct HistoryColumn {
  std::string_view name;
  Fill fill;
  std::string_view fallback = {};  // for a text the row can do without

  Kind kind() const {
    switch (fill) {
      case Fill::new_id:
      case Fill::trust:
      case Fill::amendment:
      case Fill::grantor: return Kind::text;
      case Fill::number:
      case Fill::flag: return Kind::integer;
      default: return Kind::opt_text;
    }
  }
};

struct HistoryTable {
  std::string_view key;  // in the trust element
  std::string_view table;
  std::vector<HistoryColumn> columns;
  std::string_view owner;  // joins a row (as x) to the trust it belongs to, the trust's id last
};

// In the order the import writes them: an amendment before what refers to it.
const std::vector<HistoryTable>& history_tables() {
  static const std::vector<HistoryTable> tables = {
      {"amendments",
       "amendments",
       {{"id", Fill::new_id}, {"trust_id", Fill::trust}, {"name", Fill::text}, {"description", Fill::opt_text},
        {"effective_date", Fill::opt_text}, {"status", Fill::text, "draft"}, {"created_at", Fill::time},
        {"updated_at", Fill::opt_text}},
       "x.trust_id FROM amendments x"},
      {"amendment_clauses",
       "amendment_clauses",
       {{"id", Fill::new_id}, {"amendment_id", Fill::amendment}, {"clause_id", Fill::text}, {"action", Fill::text},
        {"original_text", Fill::opt_text}, {"new_text", Fill::text}, {"is_included_in_terms", Fill::flag},
        {"created_at", Fill::time}},
       "a.trust_id FROM amendment_clauses x JOIN amendments a ON a.id = x.amendment_id"},
      {"amendment_signatures",
       "amendment_signatures",
       {{"id", Fill::new_id}, {"amendment_id", Fill::amendment}, {"signer_name", Fill::text},
        {"signer_type", Fill::text}, {"signed_date", Fill::text}, {"notes", Fill::opt_text},
        {"created_at", Fill::time}},
       "a.trust_id FROM amendment_signatures x JOIN amendments a ON a.id = x.amendment_id"},
      {"terms_versions",
       "terms_versions",
       {{"id", Fill::new_id}, {"trust_id", Fill::trust}, {"version_number", Fill::number},
        {"terms_text", Fill::text}, {"generated_from_amendment_id", Fill::opt_amendment}, {"created_at", Fill::time}},
       "x.trust_id FROM terms_versions x"},
      {"grantor_versions",
       "grantor_versions",
       {{"id", Fill::new_id}, {"grantor_id", Fill::grantor}, {"version", Fill::number}, {"name", Fill::opt_text},
        {"address", Fill::opt_text}, {"city", Fill::opt_text}, {"state", Fill::opt_text}, {"zip", Fill::opt_text},
        {"email", Fill::opt_text}, {"phone", Fill::opt_text}, {"conditions", Fill::opt_text},
        {"created_at", Fill::time}},
       "g.trust_id FROM grantor_versions x JOIN grantors g ON g.id = x.grantor_id"},
  };
  return tables;
}

std::span<const std::string_view> personal_columns_of(std::string_view table) {
  for (const auto& entry : encryption::PERSONAL_COLUMNS) {
    if (entry.table == table) return entry.columns;
  }
  return {};
}

bool is_personal(std::string_view table, std::string_view column) {
  for (auto field : personal_columns_of(table)) {
    if (field == column) return true;
  }
  return false;
}

// ---- export ----

// No table has an index on trust_id, so reading the tables once per trust would scan every table
// for every trust. Each table is read once instead and its rows go to their trusts, in the order
// the table gives them -- the order a per-trust read would give too.
Result<Value> read_trust_elements(db::Connection& conn, const std::vector<records::Trust>& trusts) {
  std::unordered_map<std::string, size_t> position;
  std::vector<Value> entities(trusts.size(), Value::object());
  for (size_t i = 0; i < trusts.size(); ++i) {
    position.emplace(trusts[i].id, i);
    for (const auto& table : entity_tables()) entities[i][std::string(table.key)] = Value::array();
  }
  const auto known = [&](const std::string& trust_id) { return position.contains(trust_id); };
  for (const auto& table : entity_tables()) {
    KEL_TRY_STATUS(store::for_each_backup_row(conn, table.table, table.columns, {}, known, [&](std::string owner, Value object) {
      entities[position.at(owner)][std::string(table.key)].push_back(std::move(object));
    }));
  }
  std::vector<Value> history(trusts.size(), Value::object());
  for (const auto& table : history_tables()) {
    for (auto& element : history) element[std::string(table.key)] = Value::array();
    std::vector<Column> columns;
    for (const auto& column : table.columns) columns.push_back({column.name, column.kind()});
    // A row whose amendment or grantor is gone cannot be shown anywhere, and travels no further.
    KEL_TRY_STATUS(store::for_each_backup_row(conn, table.table, columns, table.owner, known, [&](std::string owner, Value object) {
      history[position.at(owner)][std::string(table.key)].push_back(std::move(object));
    }));
  }
  Value elements = Value::array();
  for (size_t i = 0; i < trusts.size(); ++i) {
    auto clauses = store::read_clause_config(conn, trusts[i].id);
    Value element = std::move(history[i]);
    element["clause_configs"] = clauses ? Value(*clauses) : Value(nullptr);
    element["entities"] = std::move(entities[i]);
    element["trust"] = records::to_value(trusts[i]);
    elements.push_back(std::move(element));
  }
  return elements;
}

void warn(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// Copies each document's file into the folder beside the backup; answers the source paths of the
// files that could not be copied (each also warned about on standard error).
Result<std::vector<std::string>> copy_backup_documents(const Value& elements, const std::string& output_path) {
  std::vector<std::pair<std::string, std::string>> pairs;  // source path, document name
  for (const auto& element : elements) {
    for (const auto& document : element["entities"]["documents"]) {
      const auto& path = document["original_file_path"];
      const auto& name = document["name"];
      if (path.is_string() && !path.get_ref<const std::string&>().empty() && name.is_string()) {
        pairs.emplace_back(path.get<std::string>(), name.get<std::string>());
      }
    }
  }
  std::vector<std::string> not_copied;
  if (pairs.empty()) return not_copied;
  const auto folder = services::backup_documents_folder(output_path);
  std::error_code created;
  std::filesystem::create_directories(folder, created);
  if (created) return fail(services::io_error_text(created.value()));

  std::set<std::string> names_taken;
  for (const auto& [source, name] : pairs) {
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0) {
      warn("Warning: Document file not found, skipping: " + source);
      not_copied.push_back(source);
      continue;
    }
    if (!services::is_plain_file_name(name)) {
      warn("Warning: Could not copy document " + source + ": the name '" + name + "' is not a plain file name");
      not_copied.push_back(source);
      continue;
    }
    // The folder holds one file per name; the first document of a name keeps it.
    if (!names_taken.insert(name).second) {
      warn("Warning: Could not copy document " + source + ": another document of this backup is named '" + name +
           "'");
      not_copied.push_back(source);
      continue;
    }
    if (auto copied = services::copy_private_file(source, folder / name, services::SourceLinks::follow); !copied) {
      warn("Warning: Could not copy document " + source + ": " + copied.error());
      not_copied.push_back(source);
    }
  }
  return not_copied;
}

// ---- import ----

using store::Cell;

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

Cell text_cell(std::optional<std::string> value) {
  if (!value) return nullptr;
  return std::move(*value);
}

// A plain personal value arriving in a database that holds a key is sealed on the way in, by the
// rule of the one-time encryption: empty values and values that already look encrypted travel as
// they are.
void seal_if_plain(Cell& cell) {
  auto* text = std::get_if<std::string>(&cell);
  if (!text || text->empty() || !encryption::is_unlocked() || encryption::is_encrypted_data(*text)) return;
  *text = encryption::encrypt_field_with_stored_key(*text);
}

std::optional<std::string> sealed_trust_settings(std::optional<std::string> settings) {
  if (!settings || !encryption::is_unlocked() || !check_nesting(*settings)) return settings;
  auto parsed = json::parse(*settings);
  if (!parsed || !parsed->is_object()) return settings;
  auto it = parsed->find("tax_id");
  if (it == parsed->end() || !it->is_string() || it->get_ref<const std::string&>().empty() ||
      encryption::is_encrypted_data(it->get_ref<const std::string&>())) {
    return settings;
  }
  *it = encryption::encrypt_field_with_stored_key(it->get<std::string>());
  return json::dump(*parsed);
}

using store::insert_row;

// The personal values of one trust element that look encrypted, as this installation can read them.
struct SealedValues {
  int unreadable = 0;  // do not open with the held key
  int unchecked = 0;   // no key is held to try them with
  bool tax_id_unreadable = false;

  // Answers whether the value is one that cannot be read here. `key`: the key held for the whole
  // import (the command holds the database, so it cannot change meanwhile), none when none is.
  bool check(const std::optional<Secret>& key, const std::string& value) {
    if (!encryption::is_encrypted_data(value)) return false;
    if (!key) {
      ++unchecked;
      return false;
    }
    if (encryption::decrypt_with_key_hex(*key, value)) return false;
    ++unreadable;
    return true;
  }
};

std::optional<std::string> stored_tax_id(const std::optional<std::string>& settings) {
  if (!settings || !check_nesting(*settings)) return std::nullopt;
  auto parsed = json::parse(*settings);
  if (!parsed) return std::nullopt;
  return text_of(*parsed, "tax_id");
}

struct ImportRun {
  db::Connection& conn;
  std::filesystem::path documents_folder;
  std::vector<std::string> errors;
  std::vector<std::filesystem::path> copied_files;
  std::int64_t imported = 0;
  SealedValues sealed;  // of the element being imported
  std::optional<Secret> key = encryption::get_stored_db_key();

  // The document's file_path: a private copy under the new id when the backup's folder holds the
  // file, else the path the backup recorded.
  Cell document_file(const Value& row, const std::string& new_id, const std::string& name) {
    auto original = text_of(row, "original_file_path");
    if (!original) return nullptr;
    if (!services::is_plain_file_name(name)) return *original;
    const auto source = documents_folder / name;
    struct stat info {};
    if (::lstat(source.c_str(), &info) != 0) return *original;
    // Copies go into the folder itself: one that is a link would put them wherever it points.
    struct stat folder {};
    if (::lstat(documents_folder.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
      errors.push_back("Could not copy document '" + name + "': the documents folder is not a plain folder");
      return *original;
    }
    const auto target = documents_folder / (new_id + "_" + name);
    if (auto copied = services::copy_private_file(source, target, services::SourceLinks::refuse); !copied) {
      errors.push_back("Could not copy document '" + name + "': " + copied.error());
      return *original;
    }
    copied_files.push_back(target);
    return target.string();
  }

  Status import_entities(const Value& entities, const std::string& trust_id, const std::string& timestamp,
                         std::map<std::string, std::string>& id_map,
                         std::map<std::string, std::string>& grantor_ids) {
    for (const auto& table : entity_tables()) {
      if (!entities.is_object()) break;
      auto rows = entities.find(table.key);
      if (rows == entities.end() || !rows->is_array()) continue;
      std::vector<std::string_view> columns;
      for (const auto& column : table.columns) columns.push_back(column.name);
      for (const auto& row : *rows) {
        const std::string new_id = new_uuid_v4();
        std::vector<Cell> cells;
        for (const auto& column : table.columns) {
          const auto name = column.name;
          if (name == "id") {
            cells.emplace_back(new_id);
          } else if (name == "trust_id") {
            cells.emplace_back(trust_id);
          } else if (name == "created_at" || name == "updated_at") {
            cells.emplace_back(timestamp);
          } else if (table.table == "documents" && name == "file_path") {
            cells.push_back(document_file(row, new_id, text_of(row, "name").value_or("document")));
          } else if (column.kind == Kind::integer) {
            // These columns are read back as 32-bit values; a wider one would make the trust's rows
            // unreadable for every later backup, so it counts as absent.
            auto number = integer_of(row, name);
            const bool fits = number && *number >= INT32_MIN && *number <= INT32_MAX;
            cells.push_back(fits ? Cell(*number) : Cell(nullptr));
          } else if (column.kind == Kind::real) {
            auto number = real_of(row, name);
            cells.push_back(number ? Cell(*number) : Cell(nullptr));
          } else {
            auto value = text_of(row, name);
            if (!value && table.table == "assets" && name == "type") value = "other";
            if (!value && table.table == "documents" && name == "name") value = "document";
            if (!value && table.table == "documents" && name == "type") value = "uploaded";
            if (value && is_personal(table.table, name)) sealed.check(key, *value);
            cells.push_back(text_cell(std::move(value)));
            if (is_personal(table.table, name)) seal_if_plain(cells.back());
          }
        }
        if (table.mapped) id_map[text_of(row, "id").value_or("")] = new_id;
        if (table.table == "grantors") grantor_ids[text_of(row, "id").value_or("")] = new_id;
        KEL_TRY_STATUS(insert_row(conn, table.table, columns, cells));
      }
    }
    return {};
  }

  // The history rows of an element. A row that cannot stand is left out and said so in the errors;
  // the rest of the trust goes in.
  Status import_history(const Value& element, const std::string& trust_id, const std::string& trust_name,
                        const std::string& timestamp, const std::map<std::string, std::string>& grantor_ids) {
    std::map<std::string, std::string> amendment_ids;
    const std::string prefix = "Trust '" + trust_name + "': ";
    for (const auto& table : history_tables()) {
      auto rows = element.find(table.key);
      // A file from before these records travelled; null says the same as absent, as for "entities".
      if (rows == element.end() || rows->is_null()) continue;
      if (!rows->is_array()) {
        errors.push_back(prefix + "'" + std::string(table.key) + "' is not a list and was left out");
        continue;
      }
      std::vector<std::string_view> columns;
      for (const auto& column : table.columns) columns.push_back(column.name);
      size_t index = 0;
      for (const auto& row : *rows) {
        const std::string item = prefix + std::string(table.key) + " item " + std::to_string(++index);
        if (!row.is_object()) {
          errors.push_back(item + " left out: it is not an object");
          continue;
        }
        const std::string new_id = new_uuid_v4();
        std::vector<Cell> cells;
        std::optional<std::string> left_out;
        const SealedValues sealed_before = sealed;  // a row left out counts for nothing
        auto refer = [&](const HistoryColumn& column, const std::map<std::string, std::string>& ids,
                         std::string_view what) -> Cell {
          auto old_id = text_of(row, column.name);
          auto found = old_id ? ids.find(*old_id) : ids.end();
          if (found != ids.end()) return found->second;
          const std::string reason = "'" + std::string(column.name) + "' names no " + std::string(what) +
                                     " of this trust";
          if (column.fill == Fill::opt_amendment) {
            if (old_id) errors.push_back(item + ": " + reason + "; it was cleared");
          } else if (!left_out) {
            left_out = reason;
          }
          return nullptr;
        };
        for (const auto& column : table.columns) {
          switch (column.fill) {
            case Fill::new_id: cells.emplace_back(new_id); break;
            case Fill::trust: cells.emplace_back(trust_id); break;
            case Fill::amendment:
            case Fill::opt_amendment: cells.push_back(refer(column, amendment_ids, "amendment")); break;
            case Fill::grantor: cells.push_back(refer(column, grantor_ids, "grantor")); break;
            case Fill::time: cells.emplace_back(text_of(row, column.name).value_or(timestamp)); break;
            case Fill::flag: cells.emplace_back(flag_of(row, column.name, true, 0)); break;
            case Fill::number: {
              auto number = integer_of(row, column.name);
              if (!number || *number < INT32_MIN || *number > INT32_MAX) {
                if (!left_out) left_out = "'" + std::string(column.name) + "' is not a whole number";
                cells.emplace_back(nullptr);
              } else {
                cells.emplace_back(*number);
              }
              break;
            }
            case Fill::text:
            case Fill::opt_text: {
              auto value = text_of(row, column.name);
              if (!value && !column.fallback.empty()) value = std::string(column.fallback);
              if (!value && column.fill == Fill::text && !left_out) {
                left_out = "'" + std::string(column.name) + "' is not a text";
              }
              const bool personal = is_personal(table.table, column.name);
              if (value && personal) sealed.check(key, *value);
              cells.push_back(text_cell(std::move(value)));
              if (personal) seal_if_plain(cells.back());
              break;
            }
          }
        }
        if (left_out) {
          errors.push_back(item + " left out: " + *left_out);
          sealed = sealed_before;
          continue;
        }
        if (table.table == "amendments") amendment_ids[text_of(row, "id").value_or("")] = new_id;
        KEL_TRY_STATUS(insert_row(conn, table.table, columns, cells));
      }
    }
    return {};
  }

  // One line per trust whose personal values were sealed with a key this installation does not hold.
  void report_sealed(const std::string& trust_name) {
    if (sealed.unreadable > 0) {
      const bool one = sealed.unreadable == 1;
      std::string line = "Trust '" + trust_name + "': " + std::to_string(sealed.unreadable) + " personal value";
      if (!one) line += "s";
      if (sealed.tax_id_unreadable) line += one ? ", the tax id," : ", the tax id among them,";
      line += one ? " is" : " are";
      errors.push_back(line + " encrypted under another key and cannot be read in this installation");
    }
    if (sealed.unchecked > 0) {
      logging::warn(logging::kCommands,
                    "Import of trust '{}': {} encrypted personal values could not be checked, as no key is held",
                    trust_name, sealed.unchecked);
    }
    sealed = {};
  }

  void link_assets(const Value& entities, const std::string& trust_id,
                   const std::map<std::string, std::string>& id_map) {
    if (!entities.is_object()) return;
    auto assets = entities.find("assets");
    if (assets == entities.end() || !assets->is_array()) return;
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
          // A piece naming a non-beneficiary is refused by the foreign keys: no link, no error.
          (void)store::link_asset_beneficiary(conn, found->second, beneficiary->second, trust_id);
        }
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
    }
  }

  Status import_element(const Value& element) {
    if (!element.is_object() || !element.contains("trust")) {
      errors.emplace_back("Missing 'trust' in trust data");
      return {};
    }
    const Value& trust = element["trust"];
    const std::string timestamp = clock::now_rfc3339();
    const std::string trust_id = new_uuid_v4();
    const std::string name = text_of(trust, "name").value_or("Imported Trust");
    sealed = {};
    if (auto tax_id = stored_tax_id(text_of(trust, "trust_settings"))) {
      sealed.tax_id_unreadable = sealed.check(key, *tax_id);
    }
    KEL_TRY_STATUS(insert_row(
        conn, "trusts",
        {"id", "name", "type", "state", "created_at", "updated_at", "established_date", "effective_date", "terms",
         "is_draft", "is_encrypted", "trust_settings", "terms_notarized"},
        {trust_id, name, text_of(trust, "type").value_or("living"), text_cell(text_of(trust, "state")), timestamp,
         timestamp, text_cell(text_of(trust, "established_date")), text_cell(text_of(trust, "effective_date")),
         text_cell(text_of(trust, "terms")), flag_of(trust, "is_draft", true, 1), flag_of(trust, "is_encrypted", true, 0),
         text_cell(sealed_trust_settings(text_of(trust, "trust_settings"))),
         flag_of(trust, "terms_notarized", false, 0)}));

    auto entities = element.find("entities");
    if (entities == element.end()) {
      errors.push_back("Missing entities for trust '" + name + "'");
      report_sealed(name);
      return {};
    }
    std::map<std::string, std::string> id_map, grantor_ids;
    KEL_TRY_STATUS(import_entities(*entities, trust_id, timestamp, id_map, grantor_ids));
    KEL_TRY_STATUS(import_history(element, trust_id, name, timestamp, grantor_ids));

    if (auto configs = element.find("clause_configs"); configs != element.end() && !configs->is_null()) {
      const std::string text = configs->is_string() ? configs->get<std::string>() : json::dump(*configs, json::file_style);
      KEL_TRY_STATUS(store::replace_clause_config(conn, trust_id, text));
    }
    link_assets(*entities, trust_id, id_map);
    report_sealed(name);
    ++imported;
    return {};
  }

  void remove_copies() {
    for (const auto& path : copied_files) {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
    copied_files.clear();
  }
};

// A backup the export wrote is a fraction of this; anything larger would only exhaust memory.
constexpr off_t kBackupSizeLimit = off_t{1} << 30;

// Read with the system calls, not a stream: a stream throws on some read errors (a directory,
// for one), and an exception here would poison the database lock this command holds.
Result<std::string> read_backup_text(const std::string& path) {
  if (path.find('\0') != std::string::npos) return fail("Failed to read backup: " + std::string(services::kNulInPath));
  // O_NONBLOCK: opening a FIFO must not wait for a writer while every other command waits on
  // the lock; the regular-file check below then refuses it, as it refuses devices.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail("Failed to read backup: " + services::io_error_text(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return fail("Failed to read backup: " + services::io_error_text(error));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    // A folder reads as the system words it, as it did before the check.
    if (S_ISDIR(info.st_mode)) return fail("Failed to read backup: " + services::io_error_text(EISDIR));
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
        return fail("Failed to read backup: " + services::io_error_text(error));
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

// ---- decrypted export ----

std::string cell_text(const db::Row& row, int index, std::string_view table, std::string_view column) {
  auto cell = row.column(index);
  switch (cell.kind) {
    case db::Column::Kind::text:
      if (!utf8::is_valid(cell.text)) return "";
      return is_personal(table, column) ? encryption::decrypt_field_with_stored_key(cell.text) : cell.text;
    case db::Column::Kind::integer: return std::to_string(cell.integer);
    case db::Column::Kind::real: {
      // SQLite's own text of a REAL, as CAST(x AS TEXT) gives it.
      char buffer[64];
      sqlite3_snprintf(sizeof buffer, buffer, "%!.15g", cell.real);
      return buffer;
    }
    default: return "";
  }
}

}  // namespace

Result<std::string> export_full_backup(db::Database& database, const std::string& output_path) {
  // Before anything is read or copied: a wrong pick in the save dialog must change nothing.
  KEL_TRY_STATUS(services::check_output_path(output_path));
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  auto trusts = KEL_TRY(store::read_trusts_in_table_order(conn));
  auto elements = KEL_TRY(read_trust_elements(conn, trusts));

  Value backup = Value::object();
  backup["backup_version"] = "1.0";
  backup["exported_at"] = clock::now_rfc3339();
  backup["app_version"] = "1.0.0";
  backup["trusts"] = std::move(elements);

  const auto not_copied = KEL_TRY(copy_backup_documents(backup["trusts"], output_path));
  KEL_TRY_STATUS(services::write_private_file_once(output_path, json::dump_pretty(backup, json::file_style)));
  // The file is there, but a backup without some of its documents is not what the user asked
  // for: the settings page must show it as a failure, not only standard error.
  if (!not_copied.empty()) {
    return fail("Backup saved to: " + output_path +
                ", but these document files could not be copied: " + join(not_copied, ", "));
  }
  return "Backup saved to: " + output_path;
}

Result<std::string> import_full_backup(db::Database& database, const std::string& backup_path) {
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  auto text = KEL_TRY(read_backup_text(backup_path));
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
  if (version != "1.0") return fail("Unsupported backup version: " + version.value_or("0"));
  if (!backup.contains("trusts") || !backup["trusts"].is_array()) {
    return fail("Invalid backup: missing 'trusts' array");
  }

  ImportRun run{conn, services::backup_documents_folder(backup_path), {}, {}, 0};
  auto imported = db::run_in_transaction(conn, [&]() -> Status {
    for (const auto& element : backup["trusts"]) KEL_TRY_STATUS(run.import_element(element));
    return {};
  });
  if (!imported) {
    // Nothing of the file stays: neither its rows nor the document copies made for them.
    run.remove_copies();
    return std::unexpected(imported.error());
  }

  Value report = Value::object();
  report["errors"] = run.errors;
  report["imported"] = run.imported;
  return json::dump(report);
}

Result<std::string> export_unencrypted_backup(db::Database& database, const std::string& output_path) {
  if (!encryption::is_unlocked() || encryption::is_app_locked()) {
    return fail("App must be unlocked to export unencrypted backup");
  }
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;

  const auto trust_ids = KEL_TRY(store::read_trust_ids(conn));

  Value trusts = Value::array();
  for (const auto& trust_id : trust_ids) {
    Value entities = Value::object();
    for (const auto& kind : records::kEntityKinds) {
      if (kind.personal.empty()) continue;
      const auto table = kind.table;
      auto rows = store::read_rows_as_text(conn, table, trust_id, [&](const db::Row& row, int i, std::string_view column) {
        return cell_text(row, i, table, column);
      });
      if (!rows) return std::unexpected(std::move(rows).error());
      if (*rows) entities[std::string(table)] = std::move(**rows);
    }
    Value trust = Value::object();
    trust["entities"] = std::move(entities);
    trust["id"] = trust_id;
    trusts.push_back(std::move(trust));
  }

  Value document = Value::object();
  document["exported_at"] = clock::now_rfc3339();
  document["trusts"] = std::move(trusts);
  document["unencrypted"] = true;
  document["version"] = 2;
  KEL_TRY_STATUS(services::write_private_file_once(output_path, json::dump_pretty(document, json::file_style)));
  return "Unencrypted backup exported to " + output_path;
}

}  // namespace keldravine::commands
