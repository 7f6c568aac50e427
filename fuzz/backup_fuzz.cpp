// Fuzzes the backup reader: the input is the backup file given to import_full_backup, merged into
// a fresh copy of a database that already holds a trust, with a database key held so that plain
// personal values are sealed on the way in. The backup's documents folder holds one file, so
// document rows that name it take the copying path.
//
// Whatever the file holds, the import either answers its report or fails with a text; after a
// failure the database holds what it held before.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "encryption/encryption.hpp"
#include "encryption/lock_state.hpp"
#include "fuzz_support.hpp"
#include "app/dispatcher.hpp"
#include "base/json.hpp"
#include "services/document_files.hpp"

using namespace keldravine;

namespace {

struct Seeded {
  fuzzing::SeedDatabase database;
  std::filesystem::path folder;
  std::string backup_path;
  std::filesystem::path documents;
};

int row_count(db::Database& database) {
  auto held = database.lock();
  if (!held) std::abort();
  auto count = (*held)->query_row(
      "SELECT (SELECT COUNT(*) FROM trusts) + (SELECT COUNT(*) FROM beneficiaries) + (SELECT COUNT(*) FROM assets) + "
      "(SELECT COUNT(*) FROM documents) + (SELECT COUNT(*) FROM trust_clause_configs)",
      {}, [](const db::Row& row) { return row.i32(0); });
  if (!count) std::abort();
  return *count;
}

std::unique_ptr<Seeded> seed() {
  auto seeded = std::make_unique<Seeded>();
  std::string pattern = (std::filesystem::temp_directory_path() / "keldravine-fuzz-backup-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  seeded->folder = pattern;
  seeded->backup_path = (seeded->folder / "backup.json").string();
  seeded->documents = services::backup_documents_folder(seeded->backup_path);
  std::filesystem::create_directories(seeded->documents);
  std::ofstream(seeded->documents / "deed.pdf") << "%PDF-1.3 not really\n";

  encryption::set_stored_db_key(encryption::derive_db_key("fuzz passphrase 1", encryption::generate_salt()));
  dispatch::State state{&seeded->database.database()};
  const json::Value args = {{"name", "Existing"}, {"trustType", "living"}, {"state", nullptr}, {"effectiveDate", nullptr}};
  auto made = dispatch::dispatch(state, dispatch::Call{"create_trust", &args});
  if (!made || !made->ok) std::abort();
  return seeded;
}

Seeded& seeded() {
  static const std::unique_ptr<Seeded> value = seed();
  return *value;
}

// Copies of documents are made under new ids beside the seed file; they go after every input.
void remove_copies(const Seeded& seeded) {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(seeded.documents, ignored)) {
    if (entry.path().filename() != "deed.pdf") std::filesystem::remove_all(entry.path(), ignored);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quiet_and_keyless();
  (void)seeded();
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(seeded().folder, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& state_seed = seeded();
  {
    std::ofstream file(state_seed.backup_path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  auto database = state_seed.database.copy();
  const int before = row_count(*database);
  dispatch::State state{database.get()};
  const json::Value args = {{"backupPath", state_seed.backup_path}};
  auto reply = dispatch::dispatch(state, dispatch::Call{"import_full_backup", &args});
  if (!reply) std::abort();
  if (reply->ok) {
    // The report is JSON text (inside a JSON string) with the count of trusts merged.
    auto outer = json::parse(reply->payload);
    auto report = outer && outer->is_string() ? json::parse(outer->get<std::string>()) : outer;
    if (!outer || !outer->is_string() || !report || !report->is_object() || !report->contains("imported")) {
      std::fprintf(stderr, "import answered no report: %s\n", reply->payload.c_str());
      std::abort();
    }
  } else if (database->poisoned() || row_count(*database) != before) {
    std::fprintf(stderr, "a failed import left %s: %s\n", database->poisoned() ? "a poisoned lock" : "rows behind",
                 reply->payload.c_str());
    std::abort();
  }
  remove_copies(state_seed);
  return 0;
}
