/*
 * Gives each test its own temporary directory and database file and runs commands through the
 * dispatcher with JSON arguments: ok() for a call that must succeed, error() for one that must
 * fail. The lock state, key store, clock and logging belong to the process, so SetUp and TearDown
 * between them put these into a known state around each test. restart() clears the state in memory
 * and reopens the file, while the key store and the clock stay as they were. Direct SQL goes
 * through conn(), whose hold lasts until release().
 */
#pragma once

// What the lock and passphrase command tests share: a fresh database file, calls through the
// dispatcher as the page makes them, captured log records, and the in-memory state reset.

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "encryption/keyring.hpp"
#include "encryption/lock_state.hpp"
#include "base/clock.hpp"
#include "app/dispatcher.hpp"
#include "base/logging.hpp"
#include "support/temp_dir.hpp"

namespace keldravine::testing {

struct LogRecord {
  spdlog::level::level_enum level;
  std::string text;  // "target] message"
};

class CapturingSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<LogRecord> records() {
    std::lock_guard guard(mutex_);
    return records_;
  }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const auto& record : records()) out.push_back(record.text);
    return out;
  }
  void clear() {
    std::lock_guard guard(mutex_);
    records_.clear();
  }

 protected:
  // base_sink already holds mutex_ when it calls this, so it must not be locked again here. The
  // payload is only a view and is copied.
  void sink_it_(const spdlog::details::log_msg& message) override {
    records_.push_back({message.level, std::string(message.payload.data(), message.payload.size())});
  }
  void flush_() override {}

 private:
  std::vector<LogRecord> records_;
};

// A key store in memory; `answering` false plays a desktop without a secret service.
struct MemoryKeyStore {
  std::map<std::string, std::string> items;
  bool answering = true;
  bool refusing_writes = false;  // reads items, but can neither write nor remove one

  // The functions capture this, so the store has to outlive their use.
  encryption::KeyStore view() {
    return encryption::KeyStore{
        [this](std::string_view path, std::string_view key) -> Status {
          if (!answering) return fail("The name org.freedesktop.secrets was not provided by any .service files");
          if (refusing_writes) return fail("Timeout was reached");
          items[std::string(path)] = std::string(key);
          return {};
        },
        [this](std::string_view path) -> Result<std::optional<std::string>> {
          if (!answering) return fail("The name org.freedesktop.secrets was not provided by any .service files");
          auto found = items.find(std::string(path));
          // No item is a success without a value, unlike a store that does not answer.
          if (found == items.end()) return std::optional<std::string>{};
          return std::optional<std::string>(found->second);
        },
        [this](std::string_view path) -> Status {
          if (!answering) return fail("The name org.freedesktop.secrets was not provided by any .service files");
          if (refusing_writes) return fail("Timeout was reached");
          items.erase(std::string(path));
          return {};
        }};
  }
};

class SecurityCommands : public ::testing::Test {
 protected:
  // `real_keyring`: keep the secret service of the session (tests run under with_keyring).
  explicit SecurityCommands(bool real_keyring = false) : real_keyring_(real_keyring) {}

  void SetUp() override {
    encryption::reset_lock_state_for_tests();
    if (!real_keyring_) encryption::set_key_store(keys_.view());
    sink_ = std::make_shared<CapturingSink>();
    logging::install("info", sink_);
    open();
  }
  void TearDown() override {
    database_.reset();
    // Replaces the functions that point to keys_, a member that is destroyed with the fixture; the
    // clock source below captures the fixture in the same way.
    encryption::set_key_store({});
    encryption::reset_lock_state_for_tests();
    clock::set_source({});
    logging::install("off", std::make_shared<CapturingSink>());
  }

  void open() {
    // The old database goes away before the file is opened again, so nothing may still be held
    // from conn() at this point.
    database_.reset();
    auto opened = db::Database::open(path());
    ASSERT_TRUE(opened) << opened.error();
    database_ = std::move(*opened);
  }
  std::string path() const { return dir_.file("keldravine.db"); }

  // A fresh process on the same file.
  void restart() {
    encryption::reset_lock_state_for_tests();
    open();
  }

  // An unknown command name gives an empty reply, which fails the test and is turned into a failed
  // Reply for the caller.
  dispatch::Reply call(std::string_view name, const json::Value& args = json::Value::object()) {
    dispatch::State state{database_.get()};
    auto reply = dispatch::dispatch(state, dispatch::Call{name, &args});
    EXPECT_TRUE(reply) << name << " is not registered";
    return reply ? *reply : dispatch::Reply{false, "not registered"};
  }
  // The reply of a call that must succeed, parsed.
  json::Value ok(std::string_view name, const json::Value& args = json::Value::object()) {
    auto reply = call(name, args);
    EXPECT_TRUE(reply.ok) << name << ": " << reply.payload;
    return reply.ok ? json::parse(reply.payload).value() : json::Value();
  }
  // The error text of a call that must fail.
  std::string error(std::string_view name, const json::Value& args = json::Value::object()) {
    auto reply = call(name, args);
    EXPECT_FALSE(reply.ok) << name << " answered " << reply.payload;
    return reply.ok ? std::string() : reply.payload;
  }

  db::Connection& conn() {
    // The earlier hold is dropped first, because the argument of emplace, lock(), is evaluated
    // while the old value is still in place.
    held_.reset();
    held_.emplace(database_->lock().value());
    return **held_;
  }
  void release() { held_.reset(); }

  std::optional<std::string> setting(std::string_view key) {
    auto value = conn().query_row("SELECT value FROM settings WHERE key = ?", {key},
                                  [](const db::Row& row) { return row.text(0); });
    release();
    // A missing row and a failed query both come out as nullopt.
    return value ? std::optional<std::string>(*value) : std::nullopt;
  }
  void set_setting(std::string_view key, std::string_view value) {
    ASSERT_TRUE(conn().execute("INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)", {key, value}));
    release();
  }
  void sql(const std::string& statements) {
    auto done = conn().exec_batch(statements);
    // Released before the assertion, which returns from the function when it fails.
    release();
    ASSERT_TRUE(done) << done.error();
  }
  std::int64_t count(const std::string& query) {
    auto value = conn().query_row(query, {}, [](const db::Row& row) { return row.i64(0); });
    release();
    return value.value();
  }

  void pin_clock(std::int64_t unix_seconds) {
    now_ = unix_seconds;
    // The source reads now_ at each call, so a test moves time on by adding to now_.
    clock::set_source([this] { return clock::TimePoint(std::chrono::seconds(now_)); });
  }

  bool real_keyring_;
  MemoryKeyStore keys_;
  std::shared_ptr<CapturingSink> sink_;
  TempDir dir_;
  std::unique_ptr<db::Database> database_;
  // Declared after database_ and so destroyed before it.
  std::optional<db::Held> held_;
  std::int64_t now_ = 0;
};

inline json::Value args(std::initializer_list<std::pair<const std::string, json::Value>> members) {
  json::Value object = json::Value::object();
  for (const auto& [key, value] : members) object[key] = value;
  return object;
}

}  // namespace keldravine::testing
