#pragma once

// A real database file in a fresh directory, reached through the dispatcher as the page reaches it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/database.hpp"
#include "lib/dispatcher.hpp"
#include "records/json.hpp"
#include "support/temp_dir.hpp"

namespace keldravine::testing {

class CommandFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = db::Database::open(dir_.file("keldravine.db"));
    ASSERT_TRUE(opened.has_value()) << opened.error();
    database_ = std::move(*opened);
    state_.database = database_.get();
  }

  dispatch::Reply call(std::string_view name, const json::Value& args = json::Value::object()) {
    auto reply = dispatch::dispatch(state_, dispatch::Call{name, &args});
    if (!reply) return dispatch::Reply{false, dispatch::not_found_text(name)};
    return *reply;
  }

  // The reply's value; fails the test when the command failed.
  json::Value ok(std::string_view name, const json::Value& args = json::Value::object()) {
    auto reply = call(name, args);
    EXPECT_TRUE(reply.ok) << name << ": " << reply.payload;
    if (!reply.ok) return nullptr;
    return json::Value::parse(reply.payload);
  }

  // The error text; fails the test when the command succeeded.
  std::string error(std::string_view name, const json::Value& args = json::Value::object()) {
    auto reply = call(name, args);
    EXPECT_FALSE(reply.ok) << name << " succeeded: " << reply.payload;
    return reply.payload;
  }

  void sql(const std::string& statement) {
    auto held = database_->lock();
    ASSERT_TRUE(held.has_value());
    auto done = (*held)->exec_batch(statement);
    ASSERT_TRUE(done.has_value()) << done.error() << "\n" << statement;
  }

  db::Database& database() { return *database_; }
  const TempDir& dir() const { return dir_; }

  TempDir dir_;
  std::unique_ptr<db::Database> database_;
  dispatch::State state_;
};

}  // namespace keldravine::testing
