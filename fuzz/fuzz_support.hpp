#pragma once

// What the fuzz targets that run commands share: quiet logging, a key store that never reaches
// the desktop's keyring, and fresh in-memory copies of one seeded database, so that every input
// starts from the same state and a crash replays from its input alone.

#include <spdlog/sinks/null_sink.h>
#include <sqlite3.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "db/database.hpp"
#include "db/sqlite.hpp"
#include "encryption/keyring.hpp"
#include "base/logging.hpp"

namespace keldravine::fuzzing {

inline void quiet_and_keyless() {
  logging::install("off", std::make_shared<spdlog::sinks::null_sink_mt>());
  encryption::set_key_store(encryption::KeyStore{
      [](std::string_view, std::string_view) -> Status { return {}; },
      [](std::string_view) -> Result<std::optional<std::string>> { return std::optional<std::string>{}; },
      [](std::string_view) -> Status { return {}; }});
}

// An in-memory database that the seeding commands run against and every copy is taken from.
class SeedDatabase {
 public:
  SeedDatabase() {
    auto opened = db::Database::open(":memory:");
    if (!opened) std::abort();
    database_ = std::move(*opened);
    auto held = database_->lock();
    if (!held) std::abort();
    raw_ = (**held).raw();
  }

  db::Database& database() { return *database_; }

  // A fresh copy, as the commands' Database.
  std::unique_ptr<db::Database> copy() const {
    sqlite3* fresh = nullptr;
    if (sqlite3_open_v2(":memory:", &fresh, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      std::abort();
    }
    auto* backup = sqlite3_backup_init(fresh, "main", raw_, "main");
    if (!backup || sqlite3_backup_step(backup, -1) != SQLITE_DONE) std::abort();
    sqlite3_backup_finish(backup);
    db::Connection conn(fresh);
    if (!conn.exec_batch("PRAGMA foreign_keys = ON;")) std::abort();
    return std::make_unique<db::Database>(std::move(conn), ":memory:");
  }

 private:
  std::unique_ptr<db::Database> database_;
  sqlite3* raw_ = nullptr;
};

}  // namespace keldravine::fuzzing
