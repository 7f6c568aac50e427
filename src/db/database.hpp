#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <string>

#include "db/sqlite.hpp"
#include "base/result.hpp"

namespace keldravine::db {

inline constexpr std::string_view kPoisoned = "poisoned lock: another task failed inside";

class Database;

// Proof that the database mutex is held. Command entry points lock once; everything they call
// takes the held `Connection&`. When the holder leaves by exception the lock is poisoned and
// every later caller gets the poisoned-lock text.
class Held {
 public:
  Held(Held&& other) noexcept = default;
  Held& operator=(Held&&) = delete;
  ~Held();

  Connection& operator*() const { return *conn_; }
  Connection* operator->() const { return conn_; }

 private:
  friend class Database;
  Held(Database& owner, std::unique_lock<std::mutex> lock, Connection* conn);
  Database* owner_;
  std::unique_lock<std::mutex> lock_;
  Connection* conn_;
  int exceptions_at_entry_;
};

class Database {
 public:
  // Opens or creates the file and brings its schema up to date.
  static Result<std::unique_ptr<Database>> open(const std::string& path);

  // Wraps an already opened connection (tests that build older files use it).
  explicit Database(Connection conn, std::string path = {}) : conn_(std::move(conn)), path_(std::move(path)) {}

  Result<Held> lock();
  bool poisoned() const { return poisoned_; }

  // The file's absolute path, as given to open().
  const std::string& path() const { return path_; }

 private:
  friend class Held;
  std::mutex mutex_;
  Connection conn_;
  std::string path_;
  bool poisoned_ = false;
};

}  // namespace keldravine::db
