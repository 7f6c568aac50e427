#pragma once

// A real database file in a temporary directory and calls through the dispatcher, as the page
// makes them.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "db/database.hpp"
#include "encryption/encryption.hpp"
#include "encryption/lock_state.hpp"
#include "base/clock.hpp"
#include "app/dispatcher.hpp"
#include "base/json.hpp"
#include "support/temp_dir.hpp"

namespace keldravine::testing {

class CommandFixture : public ::testing::Test {
 public:
  void SetUp() override {
    auto opened = db::Database::open(dir_.file("keldravine.db"));
    ASSERT_TRUE(opened) << opened.error();
    database_ = std::move(*opened);
    state_.database = database_.get();
  }

  void TearDown() override {
    clock::set_source({});
    encryption::reset_lock_state_for_tests();
  }

  // The state after an unlock: a database key is held, so personal fields are encrypted.
  void hold_key(std::string_view passphrase = "correct horse battery") {
    encryption::set_stored_db_key(encryption::derive_db_key(passphrase, encryption::generate_salt()));
  }
  void drop_key() { encryption::reset_lock_state_for_tests(); }
  // The app in use: the lock not engaged, as after an unlock (the file exports refuse to run
  // while it is).
  void lift_lock() { encryption::set_lock_state(false); }

  // Every reading of the clock is one second after the previous one, so orderings by time
  // never depend on the machine's clock resolution.
  void step_clock() {
    auto next = std::make_shared<clock::TimePoint>(std::chrono::sys_days{std::chrono::year{2026} / 3 / 1});
    clock::set_source([next] {
      *next += std::chrono::seconds(1);
      return *next;
    });
  }

  dispatch::Reply call(std::string_view name, const json::Value& args = json::Value::object()) {
    auto reply = dispatch::dispatch(state_, dispatch::Call{name, &args});
    if (!reply) return dispatch::Reply{false, dispatch::not_found_text(name)};
    return *reply;
  }

  // The parsed reply of a call that must succeed.
  json::Value ok(std::string_view name, const json::Value& args = json::Value::object()) {
    auto reply = call(name, args);
    EXPECT_TRUE(reply.ok) << name << ": " << reply.payload;
    if (!reply.ok) return nullptr;
    auto parsed = json::parse(reply.payload);
    EXPECT_TRUE(parsed) << reply.payload;
    return parsed ? *parsed : json::Value();
  }

  // The error text of a call that must fail.
  std::string error(std::string_view name, const json::Value& args = json::Value::object()) {
    auto reply = call(name, args);
    EXPECT_FALSE(reply.ok) << name << " answered " << reply.payload;
    return reply.ok ? std::string() : reply.payload;
  }

  std::string create_trust(const std::string& name = "Family Trust", const std::string& type = "living") {
    auto trust = ok("create_trust", {{"name", name}, {"trustType", type}, {"state", "CA"}, {"effectiveDate", nullptr}});
    return trust.value("id", "");
  }

  std::string create_entity(const std::string& kind, const std::string& trust_id, const std::string& name,
                            const json::Value& data) {
    auto id = ok("create_entity", {{"entityType", kind}, {"trustId", trust_id}, {"name", name}, {"data", data}});
    return id.is_string() ? id.get<std::string>() : std::string();
  }

  void exec(std::string_view sql) {
    auto held = database_->lock();
    ASSERT_TRUE(held);
    auto done = (*held)->exec_batch(sql);
    ASSERT_TRUE(done) << done.error();
  }
  // One statement with bound values.
  void exec(std::string_view sql, std::initializer_list<db::Bind> binds) {
    auto held = database_->lock();
    ASSERT_TRUE(held);
    auto done = (*held)->execute(sql, binds);
    ASSERT_TRUE(done) << done.error() << " in " << sql;
  }

  // The rows of a query as objects keyed by column name, values as stored.
  json::Value rows(std::string_view sql, const std::string& bind = {}) {
    auto held = database_->lock();
    EXPECT_TRUE(held);
    auto stmt = (*held)->prepare(sql);
    EXPECT_TRUE(stmt) << stmt.error();
    if (!bind.empty()) {
      EXPECT_TRUE(stmt->bind(1, db::Bind(bind)));
    }
    json::Value out = json::Value::array();
    while (true) {
      auto has_row = stmt->step();
      EXPECT_TRUE(has_row) << has_row.error();
      if (!has_row || !*has_row) break;
      const auto row = stmt->row();
      json::Value object = json::Value::object();
      for (int i = 0; i < row.column_count(); ++i) {
        const auto column = row.column(i);
        switch (column.kind) {
          case db::Column::Kind::null: object[row.column_name(i)] = nullptr; break;
          case db::Column::Kind::integer: object[row.column_name(i)] = column.integer; break;
          case db::Column::Kind::real: object[row.column_name(i)] = column.real; break;
          default: object[row.column_name(i)] = column.text; break;
        }
      }
      out.push_back(std::move(object));
    }
    return out;
  }

  json::Value row(std::string_view sql, const std::string& bind = {}) {
    auto all = rows(sql, bind);
    EXPECT_EQ(all.size(), 1u) << sql;
    return all.empty() ? json::Value() : all[0];
  }

  std::int64_t count(std::string_view sql, const std::string& bind = {}) {
    return row(sql, bind).begin()->get<std::int64_t>();
  }

  db::Database& database() { return *database_; }
  const TempDir& dir() const { return dir_; }

  TempDir dir_;
  std::unique_ptr<db::Database> database_;
  dispatch::State state_;
};

}  // namespace keldravine::testing
