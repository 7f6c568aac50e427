/*
 * Runs the commands that list, create and restore grantor versions and checks both their answers
 * and the rows they leave behind. Creating a grantor stores version 1; updates, explicit requests
 * and restores then add the next number, each with a snapshot of the details. The list answers
 * newest first, and the tests lean on that: index 0 is the latest snapshot and the last element is
 * version 1. Direct SQL shows what is really stored and sets up states such as a trust with
 * regeneration off or a version number that cannot be read.
 */
#include "encryption/encryption.hpp"
#include "support/command_fixture.hpp"

namespace keldravine::testing {
namespace {

class GrantorVersions : public CommandFixture {
 public:
  // Keeps the order of the answer, so one comparison with {3, 2, 1} checks the numbering, the
  // newest-first order and that no number is missing or doubled.
  std::vector<int> numbers(const std::string& grantor) {
    std::vector<int> out;
    for (const auto& version : ok("get_grantor_versions", {{"grantorId", grantor}, {"entityType", "grantor"}})) {
      out.push_back(version["version"].get<int>());
    }
    return out;
  }
  void update(const std::string& trust, const std::string& grantor, json::Value data) {
    ok("update_entity", {{"entityType", "grantor"}, {"id", grantor}, {"trustId", trust}, {"data", std::move(data)}});
  }
  // Reads the table itself, not a command's answer, so a NULL column shows up as a JSON null and
  // encrypted columns would stay ciphertext.
  json::Value grantor_row(const std::string& grantor) {
    return row("SELECT name, address, city, state, zip, email, phone, conditions, updated_at FROM grantors WHERE id = ?1",
               grantor);
  }
};

TEST_F(GrantorVersions, CreateUpdateAndRequestEachAddTheNextNumber) {
  const auto trust = create_trust();
  const auto grantor = create_entity("grantor", trust, "Pat", {{"email", "pat@x.org"}, {"conditions", "none"}});
  EXPECT_EQ(numbers(grantor), std::vector<int>{1});
  update(trust, grantor, {{"name", "Patricia"}, {"email", "patricia@x.org"}});
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments;
  // the one-element list above needs none.
  EXPECT_EQ(numbers(grantor), (std::vector<int>{2, 1}));
  // Version 2 holds the details from before the update.
  auto versions = ok("get_grantor_versions", {{"grantorId", grantor}, {"entityType", "grantor"}});
  EXPECT_EQ(versions[0]["name"], "Pat");
  EXPECT_EQ(versions[0]["email"], "pat@x.org");
  EXPECT_EQ(versions[0]["grantor_id"], grantor);
  EXPECT_EQ(versions[0]["conditions"], "none");

  // A requested version copies the details as they are now, so version 3 says Patricia while
  // version 2, taken by the update, still says Pat.
  auto requested = ok("create_grantor_version", {{"grantorId", grantor}});
  EXPECT_EQ(requested["version"], 3);
  EXPECT_EQ(requested["name"], "Patricia");
  EXPECT_EQ(rows("SELECT details FROM audit_logs WHERE entity_type = 'grantor_version' AND trust_id = ?1 ORDER BY "
                 "timestamp",
                 trust),
            json::Value::array({{{"details", "Created grantor version 1"}},
                                {{"details", "Created grantor version 2"}},
                                {{"details", "Created grantor version 3"}}}));

  // Counted before the failing call, so the comparison shows that a refused request leaves no
  // audit row.
  const auto audits = count("SELECT COUNT(*) FROM audit_logs");
  EXPECT_EQ(error("create_grantor_version", {{"grantorId", "no-such-grantor"}}), "Grantor not found: Query returned no rows");
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), audits);
  // Listing an unknown grantor is not an error: it answers an empty array, unlike the create
  // command above.
  EXPECT_EQ(ok("get_grantor_versions", {{"grantorId", "no-such-grantor"}, {"entityType", "grantor"}}),
            json::Value::array());
}

TEST_F(GrantorVersions, RestoreKeepsTheReplacedDetailsAsTheNewestVersion) {
  // The checks below need moments that differ: updated_at must change on restore, and the last two
  // audit rows are told apart by timestamp alone.
  step_clock();
  const auto trust = create_trust();
  const auto grantor = create_entity("grantor", trust, "V1", {{"address", "1 First St"}, {"city", "Alpha"}});
  update(trust, grantor, {{"name", "V2"}, {"address", "2 Second St"}});
  update(trust, grantor, {{"name", "V3"}, {"address", "3 Third St"}, {"phone", "333"}});
  // An ASSERT because the next line takes index 2, which exists only if all three versions are
  // there.
  ASSERT_EQ(numbers(grantor), (std::vector<int>{3, 2, 1}));
  const auto version_one = ok("get_grantor_versions", {{"grantorId", grantor}, {"entityType", "grantor"}})[2];
  ASSERT_EQ(version_one["version"], 1);

  const auto edited_at = grantor_row(grantor)["updated_at"];
  const auto trust_edited_at = ok("get_trust", {{"id", trust}})["updated_at"];
  const auto restored = ok("restore_grantor_version", {{"versionId", version_one["id"]}});
  // The answer is the version that was restored, not the new snapshot, which gets number 4.
  EXPECT_EQ(restored, version_one);
  EXPECT_EQ(numbers(grantor), (std::vector<int>{4, 3, 2, 1}));
  // Version 4 holds V3 with phone 333, the details the restore replaced, so they can still be
  // found afterwards.
  const auto newest = ok("get_grantor_versions", {{"grantorId", grantor}, {"entityType", "grantor"}})[0];
  EXPECT_EQ(newest["name"], "V3");
  EXPECT_EQ(newest["phone"], "333");

  const auto now = grantor_row(grantor);
  EXPECT_EQ(now["name"], "V1");
  EXPECT_EQ(now["address"], "1 First St");
  EXPECT_EQ(now["city"], "Alpha");
  EXPECT_TRUE(now["phone"].is_null());  // NULL in the version becomes NULL again
  EXPECT_NE(now["updated_at"], edited_at);
  EXPECT_NE(ok("get_trust", {{"id", trust}})["updated_at"], trust_edited_at);

  // Newest first: index 0 is the restore and index 1 the snapshot, which shows that the snapshot
  // is logged before the restore.
  const auto last_two = rows("SELECT action, entity_type, entity_id, details FROM audit_logs WHERE trust_id = ?1 "
                             "ORDER BY timestamp DESC LIMIT 2",
                             trust);
  EXPECT_EQ(last_two[0]["action"], "restore");
  // The restore is logged under the version's id; the grantor's id appears in the details text.
  EXPECT_EQ(last_two[0]["entity_id"], version_one["id"]);
  EXPECT_EQ(last_two[0]["details"], "Restored grantor " + grantor + " to version 1");
  EXPECT_EQ(last_two[1]["details"], "Created grantor version 4");

  // An unknown version id must fail without leaving a snapshot behind.
  const auto versions = count("SELECT COUNT(*) FROM grantor_versions");
  EXPECT_EQ(error("restore_grantor_version", {{"versionId", "no-such-version"}}), "Query returned no rows");
  EXPECT_EQ(count("SELECT COUNT(*) FROM grantor_versions"), versions);
}

TEST_F(GrantorVersions, EncryptedDetailsAreCopiedAsStoredAndDecryptedByTheNamedKind) {
  const auto trust = create_trust();
  // The key has to be held before the grantor is created, or its details would be stored as plain
  // text and the comparisons below would prove nothing.
  hold_key();
  const auto grantor = create_entity("grantor", trust, "Pat",
                                     {{"email", "pat@x.org"}, {"phone", "555-0100"}, {"address", "1 Main St"}});
  const auto stored = row("SELECT email, phone, address FROM grantors WHERE id = ?1", grantor);
  // Equal ciphertext in both tables means that the snapshot copies the stored values instead of
  // encrypting them again.
  EXPECT_EQ(row("SELECT email, phone, address FROM grantor_versions WHERE grantor_id = ?1", grantor), stored);
  EXPECT_TRUE(encryption::is_encrypted_data(stored["email"].get<std::string>()));

  // What each entityType should decrypt; email_plain covers the phone as well.
  struct Case {
    std::string kind;
    bool email_plain;
    bool address_plain;
  };
  // The kind decides which fields are opened: "grantor" opens all three, "asset" only the address,
  // "document" none of them. An unknown kind is no error and also leaves them as stored.
  for (const auto& c : {Case{"grantor", true, true}, Case{"asset", false, true}, Case{"document", false, false},
                        Case{"nonsense", false, false}}) {
    SCOPED_TRACE(c.kind);
    const auto version = ok("get_grantor_versions", {{"grantorId", grantor}, {"entityType", c.kind}})[0];
    EXPECT_EQ(version["email"], c.email_plain ? json::Value("pat@x.org") : stored["email"]);
    EXPECT_EQ(version["phone"], c.email_plain ? json::Value("555-0100") : stored["phone"]);
    EXPECT_EQ(version["address"], c.address_plain ? json::Value("1 Main St") : stored["address"]);
  }

  // A restore answers the version as stored and puts the ciphertext back unchanged.
  update(trust, grantor, {{"name", "Pat"}, {"email", "changed@x.org"}});
  // The update has added version 2, so the oldest one, with the first email, is now at the back.
  const auto first = ok("get_grantor_versions", {{"grantorId", grantor}, {"entityType", "document"}}).back();
  const auto restored = ok("restore_grantor_version", {{"versionId", first["id"]}});
  EXPECT_EQ(restored["email"], stored["email"]);
  EXPECT_EQ(row("SELECT email FROM grantors WHERE id = ?1", grantor)["email"], stored["email"]);
  // Reading the entities decrypts the restored value to the first address, so the ciphertext
  // survived the round trip in a readable form.
  EXPECT_EQ(ok("get_entities", {{"trustId", trust}})["grantors"][0]["email"], "pat@x.org");
}

TEST_F(GrantorVersions, RestoreRegeneratesTheTermsOnlyWhereTheTrustAsksForIt) {
  step_clock();
  const auto automatic = create_trust("Automatic");
  const auto manual = create_trust("Manual");
  // Only this trust is changed; the other keeps the setting that a new trust starts with.
  exec("UPDATE trusts SET auto_regenerate = 0 WHERE id = '" + manual + "'");
  for (const auto& trust : {automatic, manual}) {
    SCOPED_TRACE(trust == automatic ? "automatic" : "manual");
    const auto grantor = create_entity("grantor", trust, "Pat Doe", json::Value::object());
    // Edited after the grantor is created, so that the restore is what decides whether this text
    // survives.
    exec("UPDATE trusts SET terms = 'edited by hand' WHERE id = '" + trust + "'");
    const auto before = ok("get_trust", {{"id", trust}})["updated_at"];
    const auto first = ok("get_grantor_versions", {{"grantorId", grantor}, {"entityType", "grantor"}})[0];
    ok("restore_grantor_version", {{"versionId", first["id"]}});

    const auto terms = row("SELECT terms FROM trusts WHERE id = ?1", trust)["terms"];
    if (trust == automatic) {
      EXPECT_NE(terms, "edited by hand");
      // Regenerated terms carry the placeholder itself, not the name "Pat Doe" filled in.
      EXPECT_NE(terms.get<std::string>().find("{{GRANTOR_NAME}}"), std::string::npos);
    } else {
      EXPECT_EQ(terms, "edited by hand");
    }
    // Touched and audited either way.
    EXPECT_NE(ok("get_trust", {{"id", trust}})["updated_at"], before);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs WHERE action = 'restore' AND trust_id = ?1", trust), 1);
  }
}

TEST_F(GrantorVersions, AnUnreadableVersionNumberStopsTheSnapshot) {
  const auto trust = create_trust();
  const auto grantor = create_entity("grantor", trust, "Pat", json::Value::object());
  // SQLite can keep text in a numeric column when it does not convert to a number, so the failure
  // comes only when the highest number is read as an integer.
  exec("UPDATE grantor_versions SET version = 'one'");
  const auto text = error("create_grantor_version", {{"grantorId", grantor}});
  EXPECT_NE(text.find("Invalid column type Text"), std::string::npos) << text;
  EXPECT_EQ(count("SELECT COUNT(*) FROM grantor_versions"), 1);
  // The edit itself is not held back by the failed snapshot.
  update(trust, grantor, {{"name", "Patricia"}});
  // An update would normally add version 2; here the count stays at 1 while the new name is saved.
  EXPECT_EQ(count("SELECT COUNT(*) FROM grantor_versions"), 1);
  EXPECT_EQ(grantor_row(grantor)["name"], "Patricia");
}

}  // namespace
}  // namespace keldravine::testing
