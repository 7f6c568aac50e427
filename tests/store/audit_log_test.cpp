// Writing audit entries, including the application's own under the trust id "system".

#include "store/audit_log.hpp"

#include <gtest/gtest.h>

#include <spdlog/sinks/null_sink.h>
#include <spdlog/sinks/ostream_sink.h>

#include <regex>
#include <sstream>

#include "db/database.hpp"
#include "base/clock.hpp"
#include "base/logging.hpp"
#include "support/temp_dir.hpp"

namespace keldravine::store {
namespace {

// One audit_logs row in the order the query selects it. Details is optional so that a stored NULL
// can be told from an empty text.
struct Entry {
  std::string id, trust_id, action, entity_type, entity_id;
  std::optional<std::string> details;
  std::string timestamp;
};

// Holds the database lock for a whole test, so everything a test does runs on one connection. That
// matters because foreign key enforcement is a setting of the connection.
class AuditLogTest : public ::testing::Test {
 protected:
  // The trust row is needed because audit_logs.trust_id refers to trusts; without it an ordinary
  // entry for trust-1 would be refused.
  void SetUp() override {
    database_ = db::Database::open(dir_.file("keldravine.db")).value();
    held_.emplace(database_->lock().value());
    ASSERT_TRUE(conn().exec_batch(
        "INSERT INTO trusts (id, name, type, created_at, updated_at) VALUES ('trust-1', 'T', 'revocable', 'c', 'u')"));
  }
  // The clock source is shared by the whole process, so a fixed time must not leak into the next
  // test. This also runs when an assertion ended the test early.
  void TearDown() override { clock::set_source({}); }
  db::Connection& conn() { return **held_; }
  // Sorting by rowid gives the order of insertion. The ids are random and two entries may carry
  // the same timestamp, so neither would do.
  std::vector<Entry> entries() {
    return conn()
        .query_all("SELECT id, trust_id, action, entity_type, entity_id, details, timestamp FROM audit_logs ORDER BY "
                   "rowid",
                   {},
                   [](const db::Row& r) -> Result<Entry> {
                     return Entry{*r.text(0), *r.text(1), *r.text(2), *r.text(3), *r.text(4), *r.opt_text(5),
                                  *r.text(6)};
                   })
        .value();
  }
  bool foreign_keys_on() {
    return conn().query_row("PRAGMA foreign_keys", {}, [](const db::Row& r) { return r.i64(0); }).value() == 1;
  }

  // Members are destroyed in reverse order: the lock is released first, then the database closes,
  // then its directory goes.
  testing::TempDir dir_;
  std::unique_ptr<db::Database> database_;
  std::optional<db::Held> held_;
};

TEST_F(AuditLogTest, WritesOneEntryWithIdAndTimestamp) {
  // A fixed instant with 250 milliseconds, so the expected text proves that the fraction and the
  // +00:00 offset are written. Both entries get the same time, so their ids cannot differ because
  // of it.
  clock::set_source([] { return clock::TimePoint(std::chrono::milliseconds(1772356500250)); });
  ASSERT_TRUE(AuditLog::log(conn(), "trust-1", "create", "trust", "trust-1", "Created trust: T"));
  ASSERT_TRUE(AuditLog::log(conn(), "trust-1", "update", "trust", "trust-1", std::nullopt));
  const auto written = entries();
  ASSERT_EQ(written.size(), 2u);
  // The pattern is a random (version 4) UUID in lower case: the third group starts with 4 and the
  // fourth with 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(written[0].id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_NE(written[0].id, written[1].id);
  EXPECT_EQ(written[0].trust_id, "trust-1");
  EXPECT_EQ(written[0].action, "create");
  EXPECT_EQ(written[0].entity_type, "trust");
  EXPECT_EQ(written[0].entity_id, "trust-1");
  EXPECT_EQ(written[0].details, "Created trust: T");
  EXPECT_EQ(written[0].timestamp, "2026-03-01T09:15:00.250+00:00");
  EXPECT_EQ(written[1].details, "");  // never NULL, or the listing would hide it
}

// No trust has the id "system", so such an entry can only be inserted with foreign keys off. The
// test checks that they are on again after a success, after an ordinary refusal and after a
// failing system insert; if they stayed off, later dangling rows would slip in unnoticed.
TEST_F(AuditLogTest, SystemEntriesAreStoredAndForeignKeysComeBackOn) {
  ASSERT_TRUE(AuditLog::log(conn(), kSystemTrustId, "unlock_success", "app", "app", "App unlocked successfully"));
  EXPECT_TRUE(foreign_keys_on());
  ASSERT_EQ(entries().size(), 1u);
  EXPECT_EQ(entries()[0].trust_id, "system");

  // Any other dangling trust id is refused and reported to the caller.
  const auto refused = AuditLog::log(conn(), "no-such-trust", "update", "trust", "no-such-trust", "x");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "FOREIGN KEY constraint failed");
  EXPECT_TRUE(foreign_keys_on());

  // A failing insert of a system entry still switches enforcement back on.
  ASSERT_TRUE(conn().exec_batch(
      "CREATE TRIGGER refuse BEFORE INSERT ON audit_logs BEGIN SELECT RAISE(ABORT, 'no room'); END;"));
  // RAISE(ABORT) makes its message the statement's error, so "no room" shows that the caller gets
  // the insert's own failure, not one from switching enforcement back.
  const auto failed = AuditLog::log(conn(), kSystemTrustId, "unlock_failed", "app", "app", "x");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "no room");
  EXPECT_TRUE(foreign_keys_on());
  EXPECT_EQ(entries().size(), 1u);
}

// Unlike AuditLog::log, the audit helper gives its caller nothing to check: a refused entry leaves
// one debug line, and a written one leaves no output.
TEST_F(AuditLogTest, TheCommandsHelperDropsAFailedWriteAndLogsItAtDebug) {
  std::ostringstream out;
  logging::install("debug", std::make_shared<spdlog::sinks::ostream_sink_mt>(out));
  audit(conn(), kSystemTrustId, "unlock_success", "app", "app", "App unlocked successfully");
  EXPECT_EQ(entries().size(), 1u);
  EXPECT_EQ(out.str(), "");

  ASSERT_TRUE(conn().exec_batch(
      "CREATE TRIGGER refuse BEFORE INSERT ON audit_logs BEGIN SELECT RAISE(ABORT, 'no room'); END;"));
  audit(conn(), kSystemTrustId, "unlock_failed", "app", "app", "Failed unlock attempt 1");
  EXPECT_EQ(entries().size(), 1u);
  // A substring is enough, so whatever the logger puts in front of the level does not matter. The
  // line names the action, the entity and the database's reason.
  EXPECT_NE(out.str().find("debug keldravine_lib::db] the audit entry unlock_failed app failed: no room"),
            std::string::npos)
      << out.str();
  // The installed sink holds a reference to the local stream, so it has to be replaced before the
  // stream goes out of scope.
  logging::install("off", std::make_shared<spdlog::sinks::null_sink_mt>());
}

// SQLite checks only the rows that refer to the deleted trust, so the dangling system entry does
// not block the delete. The entries of trust-1 go first, so nothing points at the trust when it is
// removed.
TEST_F(AuditLogTest, TrustsWithSystemEntriesAroundStillDelete) {
  ASSERT_TRUE(AuditLog::log(conn(), kSystemTrustId, "unlock_success", "app", "app", "App unlocked successfully"));
  ASSERT_TRUE(AuditLog::log(conn(), "trust-1", "create", "trust", "trust-1", "Created trust: T"));
  ASSERT_TRUE(conn().exec_batch("DELETE FROM audit_logs WHERE trust_id = 'trust-1'; DELETE FROM trusts;"));
  ASSERT_EQ(entries().size(), 1u);
  EXPECT_EQ(entries()[0].trust_id, "system");
}

}  // namespace
}  // namespace keldravine::store
