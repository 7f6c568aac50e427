/*
 * Drives the amendment and terms-version commands by name, with JSON arguments, and compares their
 * replies, error texts and the rows they leave behind. Some commands answer with a JSON value;
 * others answer with a string that holds JSON text, which the tests parse a second time. ok() is
 * used where a command must succeed and error() where it must fail. exec() and direct queries on
 * the locked database prepare or inspect rows, including ones the commands would not write
 * themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/command_fixture.hpp"

namespace keldravine {
namespace {

using json::Value;

class Amendments : public testing::CommandFixture {
 protected:
  // The base set-up comes first, because exec() works on the fixture's database. Amendments refer
  // to a trust by foreign key, so both trusts must exist before any test creates one; the second
  // serves to show that data stays within its trust. The fixed updated_at is compared again in the
  // terms test.
  void SetUp() override {
    CommandFixture::SetUp();
    exec("INSERT INTO trusts (id, name, type, created_at, updated_at) VALUES "
        "('t1', 'Family Trust', 'revocable_living', '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00'),"
        "('t2', 'Other Trust', 'irrevocable', '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00')");
  }

  // Returns the new amendment as a JSON value, from which the caller takes the generated id.
  Value create(const std::string& trust, const std::string& name) {
    return ok("create_amendment", {{"trustId", trust}, {"name", name}});
  }

  // The query must give a row with an integer in its first column, as a COUNT does. The lock is
  // held until the function returns.
  std::int64_t count(const std::string& query) {
    auto held = database().lock();
    return *(*held)->query_row(query, {}, [](const db::Row& r) { return r.i64(0); });
  }
};

TEST_F(Amendments, WalkThroughCreateDetailStatusPromoteAndDelete) {
  EXPECT_EQ(ok("get_amendments", {{"trustId", "t1"}}), "[]");
  EXPECT_EQ(ok("get_amendment_count", {{"trustId", "t1"}}), 0);

  // Uses call() to see the payload as written, since parsing would hide the order of the keys.
  auto reply = call("create_amendment", {{"trustId", "t1"}, {"name", "First"}});
  ASSERT_TRUE(reply.ok) << reply.payload;
  // A JSON value: keys sorted, optional fields null, born as a draft.
  EXPECT_EQ(reply.payload.find("{\"created_at\":"), 0u) << reply.payload;
  Value amendment = Value::parse(reply.payload);
  EXPECT_EQ(amendment["status"], "draft");
  EXPECT_TRUE(amendment["description"].is_null());
  EXPECT_TRUE(amendment["effective_date"].is_null());
  EXPECT_TRUE(amendment["updated_at"].is_null());
  const std::string id = amendment["id"];

  Value clause = ok("add_amendment_clause", {{"amendmentId", id},
                                             {"clauseId", ""},
                                             {"action", "add"},
                                             {"originalText", nullptr},
                                             {"newText", "The trustee may sell the farm."}});
  EXPECT_EQ(clause["clause_id"], "");
  // A new clause stays out of the terms until it is toggled in.
  EXPECT_EQ(clause["is_included_in_terms"], false);
  Value signature = ok("add_amendment_signature", {{"amendmentId", id},
                                                   {"signerName", "Ada Grantor"},
                                                   {"signerType", "grantor"},
                                                   {"signedDate", "2026-02-01"},
                                                   {"notes", nullptr}});
  EXPECT_TRUE(signature["notes"].is_null());

  // The reply is itself a string of JSON, so it is taken out as text and parsed once more. It
  // joins the amendment with its clauses and signatures.
  Value detail = Value::parse(ok("get_amendment_detail", {{"amendmentId", id}}).get<std::string>());
  EXPECT_EQ(detail["amendment"]["id"], id);
  ASSERT_EQ(detail["clauses"].size(), 1u);
  EXPECT_EQ(detail["clauses"][0]["new_text"], "The trustee may sell the farm.");
  ASSERT_EQ(detail["signatures"].size(), 1u);
  EXPECT_EQ(detail["signatures"][0]["signer_name"], "Ada Grantor");

  EXPECT_TRUE(ok("update_amendment_status", {{"amendmentId", id}, {"status", "signed"}}).is_null());
  Value listed = Value::parse(ok("get_amendments", {{"trustId", "t1"}}).get<std::string>());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["status"], "signed");
  // Null after creation; the status change is what fills it.
  EXPECT_TRUE(listed[0]["updated_at"].is_string());
  EXPECT_EQ(ok("get_amendment_count", {{"trustId", "t1"}}), 1);

  // Promotion: a template whose id is the clause id with underscores, kept as it is on a second promotion.
  const std::string clause_id = clause["id"];
  EXPECT_TRUE(ok("promote_amendment_clause_to_global", {{"clauseId", clause_id}}).is_null());
  // Changing the clause between the two promotions makes an overwrite visible: the template read
  // below must still hold the first text.
  exec("UPDATE amendment_clauses SET new_text = 'changed' WHERE id = '" + clause_id + "'");
  EXPECT_TRUE(ok("promote_amendment_clause_to_global", {{"clauseId", clause_id}}).is_null());
  std::string template_id = "amendment_global_" + clause_id;
  std::replace(template_id.begin(), template_id.end(), '-', '_');
  // The prefix "amendment_global_" has 17 characters and the id 36, which makes 53. Replacing
  // hyphens by underscores keeps the length.
  EXPECT_EQ(template_id.size(), 53u);
  {
    // The surrounding block releases the lock before the next command runs, as commands work on
    // this same database.
    auto held = database().lock();
    auto row = (*held)->query_row("SELECT name, description, type, category, default_terms, required_fields "
                                  "FROM templates WHERE id = ?",
                                  {template_id}, [](const db::Row& r) -> Result<std::vector<std::string>> {
                                    std::vector<std::string> values;
                                    // KEL_TRY passes a read error out of the lambda, so a column
                                    // that cannot be read as text fails the whole query and shows
                                    // in the assertion below.
                                    for (int i = 0; i < 6; ++i) values.push_back(KEL_TRY(r.text(i)));
                                    return values;
                                  });
    ASSERT_TRUE(row.has_value()) << row.error();
    EXPECT_EQ(*row, (std::vector<std::string>{"Amendment: First", "Global clause from 'First'", "amendment",
                                              "amendment", "The trustee may sell the farm.", ""}));
  }
  {
    // The library lists templates in the table's own order: the promoted one comes last.
    auto held = database().lock();
    // A newly inserted row normally gets the highest rowid, so the first row in descending order
    // is the latest one.
    auto last = (*held)->query_row("SELECT id FROM templates ORDER BY rowid DESC LIMIT 1", {},
                                   [](const db::Row& r) { return r.text(0); });
    EXPECT_EQ(*last, template_id);
  }

  EXPECT_TRUE(ok("delete_amendment", {{"amendmentId", id}}).is_null());
  EXPECT_EQ(ok("get_amendments", {{"trustId", "t1"}}), "[]");
  EXPECT_EQ(error("get_amendment_detail", {{"amendmentId", id}}), "Query returned no rows");
  // Deleting the amendment takes its clauses and signatures along. The sum of the two counts is
  // zero only if both tables are empty.
  EXPECT_EQ(count("SELECT (SELECT COUNT(*) FROM amendment_clauses) + (SELECT COUNT(*) FROM amendment_signatures)"),
            0);
}

TEST_F(Amendments, ClauseListingForTermsOrdersNewestAmendmentFirstAndClausesOldestFirst) {
  exec("INSERT INTO amendments (id, trust_id, name, status, created_at) VALUES "
      "('a-old', 't1', 'Older', 'draft', '2026-01-01T00:00:00+00:00'),"
      "('a-new', 't1', 'Newer', 'draft', '2026-03-01T00:00:00+00:00')");
  // Insertion order would give c1, c3, c2. The expected c2, c3, c1 comes from sorting by the
  // amendment's date, newest first, and then by the clause's own date, oldest first.
  exec("INSERT INTO amendment_clauses (id, amendment_id, clause_id, action, new_text, is_included_in_terms, created_at) "
      "VALUES ('c1', 'a-old', 'x', 'add', 'old one', 0, '2026-01-02T00:00:00+00:00'),"
      "('c3', 'a-new', 'x', 'add', 'new later', 7, '2026-03-03T00:00:00+00:00'),"
      "('c2', 'a-new', 'x', 'add', 'new first', 1, '2026-03-02T00:00:00+00:00')");
  Value clauses = Value::parse(ok("get_amendment_clauses_for_terms", {{"trustId", "t1"}}).get<std::string>());
  ASSERT_EQ(clauses.size(), 3u);
  EXPECT_EQ(clauses[0]["id"], "c2");
  EXPECT_EQ(clauses[1]["id"], "c3");
  EXPECT_EQ(clauses[2]["id"], "c1");
  EXPECT_EQ(clauses[1]["is_included_in_terms"], true);  // any non-zero integer
  EXPECT_EQ(clauses[0]["amendment_name"], "Newer");
  EXPECT_EQ(ok("get_amendment_clauses_for_terms", {{"trustId", "t2"}}), "[]");

  EXPECT_TRUE(ok("toggle_amendment_clause_in_terms", {{"clauseId", "c1"}, {"isIncluded", true}}).is_null());
  // An unknown clause id is a silent success, because no row matches and nothing changes.
  EXPECT_TRUE(ok("toggle_amendment_clause_in_terms", {{"clauseId", "nope"}, {"isIncluded", true}}).is_null());
  clauses = Value::parse(ok("get_amendment_clauses_for_terms", {{"trustId", "t1"}}).get<std::string>());
  // Still at index 2: toggling a clause does not move it in the listing.
  EXPECT_EQ(clauses[2]["is_included_in_terms"], true);

  // A clause row the service never writes (NULL new text) drops out of the detail but fails the listing.
  exec("INSERT INTO amendment_clauses (id, amendment_id, clause_id, action, new_text, created_at) "
      "VALUES ('c4', 'a-new', 'x', 'add', NULL, '2026-03-04T00:00:00+00:00')");
  Value detail = Value::parse(ok("get_amendment_detail", {{"amendmentId", "a-new"}}).get<std::string>());
  // The amendment now has three clauses, c2, c3 and c4, and the unreadable c4 is left out without
  // an error.
  EXPECT_EQ(detail["clauses"].size(), 2u);
  // The listing is stricter: one unreadable row makes the whole reply an error, although the other
  // clauses are fine.
  EXPECT_EQ(error("get_amendment_clauses_for_terms", {{"trustId", "t1"}}),
            "Invalid column type Null at index: 5, name: new_text");
}

TEST_F(Amendments, RefusalsCarryTheDatabaseTexts) {
  struct Case {
    const char* command;
    Value args;
    std::string expected;
  };
  // A real amendment is needed so that the case without a clauseId fails on that missing value and
  // not on the foreign key.
  const std::string id = create("t1", "A")["id"];
  // Missing arguments are refused at two different levels. Without clauseId the call still reaches
  // the database and fails on its NOT NULL constraint, while without isIncluded it is turned down
  // by the argument check, before any query.
  const Case cases[] = {
      {"create_amendment", {{"trustId", "missing"}, {"name", "x"}}, "FOREIGN KEY constraint failed"},
      {"add_amendment_clause", {{"amendmentId", id}, {"action", "add"}, {"newText", "x"}},
       "NOT NULL constraint failed: amendment_clauses.clause_id"},
      {"add_amendment_clause", {{"amendmentId", "missing"}, {"clauseId", ""}, {"action", "add"}, {"newText", "x"}},
       "FOREIGN KEY constraint failed"},
      {"add_amendment_signature",
       {{"amendmentId", "missing"}, {"signerName", "n"}, {"signerType", "witness"}, {"signedDate", "d"}},
       "FOREIGN KEY constraint failed"},
      {"promote_amendment_clause_to_global", {{"clauseId", "missing"}}, "Query returned no rows"},
      {"get_amendment_detail", {{"amendmentId", "missing"}}, "Query returned no rows"},
      {"toggle_amendment_clause_in_terms", {{"clauseId", "c"}},
       "invalid args `isIncluded` for command `toggle_amendment_clause_in_terms`: command "
       "toggle_amendment_clause_in_terms missing required key isIncluded"},
  };
  for (const auto& c : cases) EXPECT_EQ(error(c.command, c.args), c.expected) << c.command;
  // None of the refused inserts left a row behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM amendment_clauses"), 0);
  // Unknown ids are no error for the writers that change nothing.
  EXPECT_TRUE(ok("update_amendment_status", {{"amendmentId", "missing"}, {"status", "x"}}).is_null());
  EXPECT_TRUE(ok("delete_amendment", {{"amendmentId", "missing"}}).is_null());
}

TEST_F(Amendments, StoredTermsVersionsAreReadAndRevertedWithinTheirTrust) {
  EXPECT_EQ(ok("get_terms_versions", {{"trustId", "t1"}}), "[]");
  EXPECT_EQ(error("get_version_detail", {{"versionId", "v1"}}), "Query returned no rows");
  exec("UPDATE trusts SET terms = 'current' WHERE id = 't1'");
  // Versions go in as 1, 3, 2, so the expected 3, 2, 1 shows sorting by descending number. The row
  // w1 belongs to the other trust and must not appear in this list; it is used again for the
  // refused revert.
  exec("INSERT INTO terms_versions (id, trust_id, version_number, terms_text, generated_from_amendment_id, created_at) "
      "VALUES ('v1', 't1', 1, 'one', NULL, '2026-01-01T00:00:00+00:00'),"
      "('v3', 't1', 3, 'three', 'a9', '2026-01-03T00:00:00+00:00'),"
      "('v2', 't1', 2, 'two', NULL, '2026-01-02T00:00:00+00:00'),"
      "('w1', 't2', 1, 'other trust', NULL, '2026-01-01T00:00:00+00:00')");
  Value listed = Value::parse(ok("get_terms_versions", {{"trustId", "t1"}}).get<std::string>());
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0]["id"], "v3");
  EXPECT_EQ(listed[1]["id"], "v2");
  EXPECT_EQ(listed[2]["id"], "v1");
  EXPECT_TRUE(listed[1]["generated_from_amendment_id"].is_null());
  // Records travel in field order.
  EXPECT_EQ(ok("get_version_detail", {{"versionId", "v2"}}),
            R"({"id":"v2","trust_id":"t1","version_number":2,"terms_text":"two","generated_from_amendment_id":null,)"
            R"("created_at":"2026-01-02T00:00:00+00:00"})");

  // Joins terms and updated_at into one text, so that a single comparison covers both. COALESCE is
  // needed because joining with NULL gives NULL in SQL.
  auto terms_of = [&](const char* trust) {
    auto held = database().lock();
    return *(*held)->query_row("SELECT COALESCE(terms, '') || '|' || updated_at FROM trusts WHERE id = ?", {trust},
                               [](const db::Row& r) { return r.text(0); });
  };
  // The reply is the restored text itself, not JSON inside a string, and the same text is now
  // stored as the trust's terms.
  EXPECT_EQ(ok("revert_to_version", {{"trustId", "t1"}, {"versionId", "v2"}}), "two");
  EXPECT_EQ(terms_of("t1"), "two|2026-01-01T00:00:00+00:00");  // updated_at untouched
  // Another trust's version is refused like an unknown one, and nothing changes.
  EXPECT_EQ(error("revert_to_version", {{"trustId", "t1"}, {"versionId", "w1"}}), "Query returned no rows");
  EXPECT_EQ(error("revert_to_version", {{"trustId", "t1"}, {"versionId", "nope"}}), "Query returned no rows");
  // Same value as before the two refused calls, so neither of them touched the terms.
  EXPECT_EQ(terms_of("t1"), "two|2026-01-01T00:00:00+00:00");

  exec("INSERT INTO terms_versions (id, trust_id, version_number, terms_text, created_at) "
      "VALUES ('v9', 't1', 9, 'nine', NULL)");
  // The index counts from zero, so created_at as the sixth column is 5. The three readable
  // versions do not save the listing: one bad row fails it as a whole.
  EXPECT_EQ(error("get_terms_versions", {{"trustId", "t1"}}),
            "Invalid column type Null at index: 5, name: created_at");
}

}  // namespace
}  // namespace keldravine
