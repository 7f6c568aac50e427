#pragma once

// What the benchmarks share: a database file in a scratch directory reached through the
// dispatcher as the page reaches it, the seeding of trusts and entities, and the plain SQLite
// reads that serve as baselines.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"
#include "app/dispatcher.hpp"
#include "base/json.hpp"

namespace keldravine::bench {

// The data each figure is measured on. The smoke run (--smoke, from the test command) uses the
// smallest sizes, so that every benchmark runs once in seconds and none can stop working unseen.
struct Sizes {
  int trusts = 1000;                // get_trusts
  int regeneration_entities = 100;  // create_entity with regeneration
  int terms_clauses = 60;           // terms PDF and DOCX
  int terms_assets = 200;
  int backup_trusts = 1000;         // full backup export and import
  int backup_entities = 20;         // per trust
  bool count_docx_pages = true;     // through LibreOffice, which takes seconds
};
const Sizes& sizes();
void use_smoke_sizes();

// A count as the table writes it: "1,000".
std::string with_commas(int count);

// A fresh directory under the temporary directory, removed with the object.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string file(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// One database file and the dispatcher state over it.
class BenchDatabase {
 public:
  explicit BenchDatabase(std::string path);

  // The reply text of a call that must succeed; a failure ends the program with its text, since
  // a figure over failing calls would mean nothing.
  std::string call(std::string_view name, const json::Value& args = json::Value::object());
  // The reply of a call that may fail (a command that has not been registered, say).
  std::optional<dispatch::Reply> try_call(std::string_view name, const json::Value& args = json::Value::object());

  std::string create_trust(const std::string& name);
  std::string create_entity(std::string_view type, const std::string& trust_id, const std::string& name,
                            const json::Value& data);
  void sql(std::string_view statement);
  void set_auto_regenerate(const std::string& trust_id, bool on);

  // The connection, for baselines; only while no command runs.
  sqlite3* raw();
  db::Database& database() { return *database_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::unique_ptr<db::Database> database_;
  dispatch::State state_;
};

// Holds a database key in the lock state, so that personal fields are stored encrypted, and
// clears the locked flag, as an unlock does: the file exports refuse to run while it is set.
void hold_bench_key();

// The entity types with personal fields, and a full set of personal values for each.
const std::vector<std::string>& personal_entity_types();
json::Value personal_data(std::string_view type, int index);

// Adds `count` entities spread over the types with personal fields. Terms are not regenerated
// while seeding.
void add_entities(BenchDatabase& db, const std::string& trust_id, int count);

// Whether the table has a command of this name.
bool registered(std::string_view name);

// Runs a program found on PATH with its output discarded; answers its exit status (-1: none).
int run_quietly(const std::vector<std::string>& argv);

// The bytes of a file.
std::string read_file(const std::string& path);

}  // namespace keldravine::bench
