// Runs one long command on a database file and dies by SIGKILL at a chosen point inside it, as a
// process does when the machine loses power or the user kills it.
//
//   keldravine-fault-helper import DB BACKUP KILL
//   keldravine-fault-helper change DB OLD NEW KILL      (unlocks with OLD first, then changes)
//   keldravine-fault-helper reset DB CODE NEW KILL      (a forgotten passphrase: resets with CODE)
//
// KILL is where the process dies:
//   none            runs to the end; prints "rows N", the number of row changes it made
//   row:N           at the N-th row the command inserts, updates or deletes
//   commit          when SQLite is about to commit
//   keyring-clear   right after the keyring item has been removed (change and reset)
//   keyring-store   just before the new key is written to the keyring (change and reset)
//   wait            prints "started" just before the command and lets the caller kill it
// It exits 0 after a run to the end and 1 when the command failed.

#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "db/database.hpp"
#include "encryption/keyring.hpp"
#include "app/dispatcher.hpp"
#include "base/logging.hpp"
#include "base/json.hpp"

using namespace keldravine;

namespace {

long kill_at_row = -1;
long rows_changed = 0;

[[noreturn]] void die() {
  ::kill(::getpid(), SIGKILL);
  std::abort();  // not reached
}

void count_row(void*, int, const char*, const char*, sqlite3_int64) {
  if (++rows_changed == kill_at_row) die();
}

int kill_at_commit(void*) { die(); }

int run(dispatch::State& state, std::string_view name, const json::Value& args) {
  auto reply = dispatch::dispatch(state, dispatch::Call{name, &args});
  if (!reply || !reply->ok) {
    std::fprintf(stderr, "%.*s failed: %s\n", static_cast<int>(name.size()), name.data(),
                 reply ? reply->payload.c_str() : "no such command");
    return 1;
  }
  return 0;
}

// The secret service, with a death at one of its steps when asked.
void install_key_store(std::string_view kill) {
  auto real = encryption::secret_service_key_store();
  encryption::KeyStore store = real;
  if (kill == "keyring-clear") {
    store.clear = [real](std::string_view path) {
      auto cleared = real.clear(path);
      die();
      return cleared;
    };
  } else if (kill == "keyring-store") {
    store.store = [](std::string_view, std::string_view) -> Status { die(); };
  }
  encryption::set_key_store(store);
}

}  // namespace

int main(int argc, char** argv) {
  logging::install_from_environment();
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (!((mode == "import" && argc == 5) || ((mode == "change" || mode == "reset") && argc == 6))) {
    std::fprintf(stderr, "usage: %s import DB BACKUP KILL | change DB OLD NEW KILL | reset DB CODE NEW KILL\n",
                 argv[0]);
    return 2;
  }
  const std::string_view kill = argv[argc - 1];

  auto opened = db::Database::open(argv[2]);
  if (!opened) {
    std::fprintf(stderr, "open: %s\n", opened.error().c_str());
    return 1;
  }
  dispatch::State state{opened->get()};
  if (mode == "reset" && run(state, "get_lock_state", json::Value::object()) != 0) return 1;
  if (mode == "change") {
    // As the page starts: the lock state from the settings, then the passphrase.
    if (run(state, "init_lock_state", json::Value::object()) != 0) return 1;
    const json::Value args = {{"passphrase", argv[3]}};
    auto unlocked = dispatch::dispatch(state, dispatch::Call{"unlock_app", &args});
    if (!unlocked || !unlocked->ok || unlocked->payload.find("\"success\":true") == std::string::npos) {
      std::fprintf(stderr, "unlock_app refused: %s\n", unlocked ? unlocked->payload.c_str() : "no such command");
      return 1;
    }
  }
  install_key_store(kill);  // after the unlock, whose own keyring write is not the one to die in

  sqlite3* raw = nullptr;
  {
    auto held = (*opened)->lock();
    raw = (**held).raw();
  }
  if (kill.starts_with("row:")) kill_at_row = std::strtol(std::string(kill.substr(4)).c_str(), nullptr, 10);
  sqlite3_update_hook(raw, count_row, nullptr);
  if (kill == "commit") sqlite3_commit_hook(raw, kill_at_commit, nullptr);
  if (kill == "wait") {
    std::printf("started\n");
    std::fflush(stdout);
  }

  const int status =
      mode == "import"  ? run(state, "import_full_backup", {{"backupPath", argv[3]}})
      : mode == "reset" ? run(state, "reset_passphrase_with_recovery", {{"recoveryCode", argv[3]}, {"newPassphrase", argv[4]}})
                        : run(state, "change_passphrase", {{"currentPassphrase", argv[3]}, {"newPassphrase", argv[4]}});
  std::printf("rows %ld\n", rows_changed);
  return status;
}
