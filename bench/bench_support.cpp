/*
 * Opens a database in a temporary directory, fills it with made-up trusts and entities, and sends
 * commands to it through the dispatcher. BenchDatabase owns the connection and lends it to the
 * dispatcher state. Its create methods go through call, which ends the program on failure, while
 * sql and set_auto_regenerate take the lock and write directly. The sizes are one shared value
 * that seeding code reads, so use_smoke_sizes has to run before the first seeding.
 */
#include "bench_support.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "encryption/encryption.hpp"
#include "encryption/lock_state.hpp"

extern char** environ;

namespace keldravine::bench {

namespace {
Sizes current_sizes;
}  // namespace

const Sizes& sizes() { return current_sizes; }

void use_smoke_sizes() {
  current_sizes = Sizes{.trusts = 10,
                        .regeneration_entities = 10,
                        .terms_clauses = 6,
                        .terms_assets = 5,
                        .backup_trusts = 5,
                        .backup_entities = 20,
                        .count_docx_pages = false};
}

std::string with_commas(int count) {
  // Commas go in from the right, so an insertion does not shift the positions still to come:
  // 1234567 takes one at 4, then at 1, giving "1,234,567". Three digits start at 0 and get none.
  std::string digits = std::to_string(count);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), 1, ',');
  return digits;
}

Scratch::Scratch() {
  std::string pattern = (std::filesystem::temp_directory_path() / "keldravine-bench-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so afterwards the pattern holds the real
  // path.
  if (!::mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  path_ = pattern;
}

Scratch::~Scratch() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

BenchDatabase::BenchDatabase(std::string path) : path_(std::move(path)) {
  auto opened = db::Database::open(path_);
  if (!opened) {
    std::fprintf(stderr, "opening %s: %s\n", path_.c_str(), opened.error().c_str());
    std::exit(1);
  }
  database_ = std::move(*opened);
  // The state borrows this pointer; database_ keeps the ownership, and is declared before state_
  // so that it outlives it.
  state_.database = database_.get();
}

std::optional<dispatch::Reply> BenchDatabase::try_call(std::string_view name, const json::Value& args) {
  return dispatch::dispatch(state_, dispatch::Call{name, &args});
}

std::string BenchDatabase::call(std::string_view name, const json::Value& args) {
  auto reply = try_call(name, args);
  if (!reply || !reply->ok) {
    std::fprintf(stderr, "%.*s failed: %s\n", static_cast<int>(name.size()), name.data(),
                 reply ? reply->payload.c_str() : "no such command");
    std::exit(1);
  }
  return std::move(reply->payload);
}

std::string BenchDatabase::create_trust(const std::string& name) {
  auto reply = json::parse(call("create_trust", {{"name", name}, {"trustType", "living"}, {"state", "CA"},
                                                 {"effectiveDate", "2026-01-15"}}));
  // create_trust answers an object holding the id; create_entity below answers the id as a bare
  // JSON string.
  return (*reply)["id"].get<std::string>();
}

std::string BenchDatabase::create_entity(std::string_view type, const std::string& trust_id, const std::string& name,
                                         const json::Value& data) {
  auto reply = json::parse(call("create_entity", {{"entityType", type}, {"trustId", trust_id}, {"name", name}, {"data", data}}));
  return reply->get<std::string>();
}

void BenchDatabase::sql(std::string_view statement) {
  auto held = database_->lock();
  if (!held || !(*held)->exec_batch(statement)) {
    std::fprintf(stderr, "statement failed: %.*s\n", static_cast<int>(statement.size()), statement.data());
    std::exit(1);
  }
}

void BenchDatabase::set_auto_regenerate(const std::string& trust_id, bool on) {
  auto held = database_->lock();
  if (!held || !(*held)->execute("UPDATE trusts SET auto_regenerate = ?1 WHERE id = ?2", {on, trust_id})) std::exit(1);
}

sqlite3* BenchDatabase::raw() {
  // The lock ends on return, so the caller uses the pointer without it.
  auto held = database_->lock();
  return (**held).raw();
}

void hold_bench_key() {
  encryption::set_stored_db_key(encryption::derive_db_key("bench passphrase 1", encryption::generate_salt()));
  encryption::set_lock_state(false);
}

const std::vector<std::string>& personal_entity_types() {
  // add_entities walks this list in order, so the order decides the mix: 10 entities make two each
  // of the first four types and one each of the last two.
  static const std::vector<std::string> types{"beneficiary",     "trustee", "grantor",
                                              "representative", "trust_protector", "asset"};
  return types;
}

json::Value personal_data(std::string_view type, int index) {
  // The remainder keeps the suffix at two digits, 10 to 99: index 95 gives 15, so zip "62715" and
  // phone "555-0115". A grantor has no branch below and keeps just these contact fields.
  const std::string n = std::to_string(index);
  json::Value data = {{"address", n + " Orchard Lane"}, {"city", "Springfield"}, {"state", "IL"},
                      {"zip", "627" + std::to_string(10 + index % 90)}, {"email", "person" + n + "@example.com"},
                      {"phone", "555-01" + std::to_string(10 + index % 90)}};
  if (type == "beneficiary") {
    data["date_of_birth"] = "1990-04-12";
    data["relationship"] = "child";
    data["percentage"] = 12.5;
    data["is_primary"] = index % 2 == 0;
  } else if (type == "trustee") {
    data["date_of_birth"] = "1970-08-30";
    data["role"] = index % 3 == 0 ? "primary" : "successor";
    data["compensation"] = "Reasonable compensation";
    data["powers"] = "[\"sell\",\"invest\"]";
  } else if (type == "representative") {
    data["role"] = "attorney";
    data["authority"] = "Full authority";
  } else if (type == "trust_protector") {
    data["role"] = "protector";
    data["powers"] = "[\"remove_trustee\"]";
  } else if (type == "asset") {
    // Assigned whole, not added to: an asset drops the email and phone set above.
    data = {{"type", index % 2 ? "bank_account" : "real_estate"},
            {"description", "Asset number " + n},
            {"value", 1000.0 * (index + 1)},
            {"account_number", "ACCT-" + n + "-7781"},
            {"institution", "First Bank"},
            {"address", n + " Harbor Road"},
            {"city", "Portland"},
            {"state", "OR"},
            {"zip", "97201"}};
  }
  return data;
}

void add_entities(BenchDatabase& db, const std::string& trust_id, int count) {
  db.set_auto_regenerate(trust_id, false);
  const auto& types = personal_entity_types();
  for (int i = 0; i < count; ++i) {
    const auto& type = types[static_cast<size_t>(i) % types.size()];
    db.create_entity(type, trust_id, type + " " + std::to_string(i), personal_data(type, i));
  }
  // Switched on whatever it was before; the create_entity benchmark relies on finding it on.
  db.set_auto_regenerate(trust_id, true);
}

bool registered(std::string_view name) {
  for (const auto& arm : dispatch::command_table()) {
    if (arm.name == name) return true;
  }
  return false;
}

int run_quietly(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers borrow the strings in argv, which has to hold at least the program name. The cast
  // is there because posix_spawnp takes non-const pointers.
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  // A program ended by a signal has no exit status and answers -1, like one that could not be
  // started.
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  // A file that cannot be opened gives an empty string, not an error.
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace keldravine::bench
