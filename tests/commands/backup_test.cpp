/*
 * Runs the backup commands through the dispatcher on real database files and checks the written
 * JSON, the rows after an import, and the document files copied beside the backup. The fixtures
 * build on one another: Backup supplies a fixed clock and a seeded trust, BackupFormat dumps whole
 * tables, and BackupKeys adds a key store and log capture. Installation stands for a second data
 * directory. Lock state and held key belong to the process and not to a database, so a test must
 * reset them before it moves between installations.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <map>
#include <regex>
#include <sstream>

#include "encryption/codec.hpp"
#include "encryption/encryption.hpp"
#include "encryption/lock_state.hpp"
#include "base/clock.hpp"
#include "commands/security_support.hpp"
#include "base/logging.hpp"
#include "base/uuid.hpp"
#include "base/version.hpp"
#include "support/command_fixture.hpp"
#include "support/pdf_reader.hpp"

namespace keldravine {
namespace {

namespace fs = std::filesystem;
using json::Value;

// Sixty-four hex digits, that is 32 bytes of key. Some tests hold it as the installation's key,
// another uses it as a foreign key whose values cannot be opened.
constexpr const char* kKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// A file that cannot be opened gives an empty text instead of an error, so a missing file shows up
// as a failed comparison with the expected content.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// The stream is a temporary: it is flushed and closed at the end of the statement, so a command
// that follows sees the full content. An existing file is truncated.
void write_file(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  // `info` starts zeroed, so a path that cannot be examined gives mode 0, which differs from the
  // expected 0600.
  return info.st_mode & 0777;
}

class Backup : public testing::CommandFixture {
 protected:
  void SetUp() override {
    // Lock state and clock source are process-wide, so they are set before the base fixture starts
    // and put back in TearDown. Without that, a key held or a time fixed by one test would leak
    // into the next. The fixed time is what lets tests compare "exported_at" and "created_at"
    // exactly.
    encryption::reset_lock_state_for_tests();
    clock::set_source([] { return clock::TimePoint(std::chrono::seconds(1798761600)); });  // 2027-01-01
    CommandFixture::SetUp();
    lift_lock();
  }
  void TearDown() override {
    clock::set_source({});
    encryption::reset_lock_state_for_tests();
  }

  std::string path(const std::string& name) const { return dir().file(name); }

  // A trust with one row of every kind, a link, a clause configuration and a document file.
  void seed() {
    // The rows are irregular on purpose. `allocated_to` is 'b1, b2,e1', with a space after one
    // comma and a trustee's id among the beneficiaries, while the link table holds b1 alone. An
    // importer must trim the ids, ignore e1 and still end up with two links. The protector has no
    // name, and one percentage is whole while the other has a fraction.
    write_file(path("deed.pdf"), "%PDF deed");
    exec(R"(
      INSERT INTO trusts (id, name, type, state, created_at, updated_at, is_draft, is_encrypted, trust_settings)
        VALUES ('t1', 'Rivera "Family" Trust', 'revocable_living', 'CA', '2026-01-01T00:00:00+00:00',
                '2026-01-02T00:00:00+00:00', 1, 0, '{"auto_regenerate":true,"tax_id":"12-3456789"}');
      INSERT INTO beneficiaries (id, trust_id, name, email, percentage, is_primary)
        VALUES ('b1', 't1', 'José Rivera', 'jose@example.com', 50, 1),
               ('b2', 't1', 'Ana Rivera', NULL, 50.5, 0);
      INSERT INTO trustees (id, trust_id, name, role, successor_for) VALUES ('e1', 't1', 'Ann Lee', 'primary', NULL);
      INSERT INTO grantors (id, trust_id, name, address) VALUES ('g1', 't1', 'Maria Rivera', '1 Main St');
      INSERT INTO representatives (id, trust_id, name, authority) VALUES ('r1', 't1', 'Rep', 'full');
      INSERT INTO trust_protectors (id, trust_id, name) VALUES ('p1', 't1', NULL);
      INSERT INTO assets (id, trust_id, name, type, value, account_number, allocated_to, address)
        VALUES ('a1', 't1', 'House', 'real_estate', 10000000, '9876', 'b1, b2,e1', '5 Elm St');
      INSERT INTO asset_beneficiaries (asset_id, beneficiary_id, trust_id) VALUES ('a1', 'b1', 't1');
      INSERT INTO meeting_minutes (id, trust_id, name, meeting_date, votes_for) VALUES ('m1', 't1', 'Annual', '2026-05-01', 3);
      INSERT INTO trust_clause_configs (trust_id, clauses) VALUES ('t1', '[{"clause_id":"x"}]');
    )");
    // The second document has no file path, which covers a record with nothing to copy. The first
    // points at a real file, so exporting it must create the documents folder.
    exec("INSERT INTO documents (id, trust_id, name, type, file_path, is_notarized) VALUES "
        "('d1', 't1', 'deed.pdf', 'deed', '" + path("deed.pdf") + "', 0),"
        "('d2', 't1', 'nofile', 'deed', NULL, NULL)");
  }

  // Runs a query that must give one row with a number in its first column. The result is
  // dereferenced unchecked, so the query has to succeed. The database guard is a local and is
  // released on return, before the caller dispatches its next command.
  std::int64_t count(const std::string& query) {
    auto held = database().lock();
    return *(*held)->query_row(query, {}, [](const db::Row& r) { return r.i64(0); });
  }

  // A NULL column and a failed query both come back as "<null>". Where a test has to tell an
  // absent value apart, it uses COALESCE inside the query.
  std::string text(const std::string& query) {
    auto held = database().lock();
    auto value = (*held)->query_row(query, {}, [](const db::Row& r) { return r.opt_text(0); });
    return value && *value ? **value : "<null>";
  }
};

TEST_F(Backup, EmptyDatabaseWritesTheExactDocumentAndNoFolder) {
  // The file has its keys in alphabetical order, an indent of two spaces and no line break at the
  // end. No document was copied, so the documents folder must not have been made either.
  const auto out = path("backup.json");
  EXPECT_EQ(ok("export_full_backup", {{"outputPath", out}}), "Backup saved to: " + out);
  EXPECT_EQ(read_file(out),
            "{\n  \"app_version\": \"" + std::string(kAppVersion) + "\",\n  \"backup_version\": \"1.0\",\n  \"exported_at\": "
            "\"2027-01-01T00:00:00+00:00\",\n  \"trusts\": []\n}");
  EXPECT_FALSE(fs::exists(dir().path() / "documents"));
  EXPECT_EQ(mode_of(out), 0600u);
}

TEST_F(Backup, ExportWritesTheExactBytesForAFixture) {
  exec("INSERT INTO trusts (id, name, type, created_at, updated_at, terms, is_draft, is_encrypted) VALUES "
      "('t1', 'T \"Q\"', 'living', 'c', 'u', 'a' || char(10) || 'b' || char(1), 0, 1);"
      "INSERT INTO beneficiaries (id, trust_id, name, percentage, is_primary, created_at) "
      "VALUES ('b1', 't1', 'Zo\xC3\xAB', 33.33, 1, 'c');");
  const auto out = path("backup.json");
  ASSERT_TRUE(call("export_full_backup", {{"outputPath", out}}).ok);
  // Keys are sorted at every level, tables without rows give empty lists, and a missing clause
  // configuration gives null. The trust's own flags become true and false, while a beneficiary's
  // `is_primary` stays the stored number. The literal is interrupted around the name because a raw
  // string would keep \xC3\xAB as eight characters instead of two bytes.
  EXPECT_EQ(read_file(out), R"({
  "app_version": ")" + std::string(kAppVersion) + R"(",
  "backup_version": "1.0",
  "exported_at": "2027-01-01T00:00:00+00:00",
  "trusts": [
    {
      "amendment_clauses": [],
      "amendment_signatures": [],
      "amendments": [],
      "asset_beneficiaries": [],
      "clause_configs": null,
      "entities": {
        "assets": [],
        "beneficiaries": [
          {
            "address": null,
            "city": null,
            "conditions": null,
            "created_at": "c",
            "date_of_birth": null,
            "email": null,
            "id": "b1",
            "is_primary": 1,
            "name": "Zo)" "\xC3\xAB" R"(",
            "percentage": 33.33,
            "phone": null,
            "relationship": null,
            "state": null,
            "trust_id": "t1",
            "updated_at": null,
            "zip": null
          }
        ],
        "documents": [],
        "grantors": [],
        "meeting_minutes": [],
        "representatives": [],
        "trust_protectors": [],
        "trustees": []
      },
      "grantor_versions": [],
      "terms_versions": [],
      "trust": {
        "created_at": "c",
        "effective_date": null,
        "established_date": null,
        "id": "t1",
        "is_draft": false,
        "is_encrypted": true,
        "name": "T \"Q\"",
        "state": null,
        "terms": "a\nb\u0001",
        "terms_notarized": false,
        "trust_settings": null,
        "type": "living",
        "updated_at": "u"
      }
    }
  ]
})");
}

TEST_F(Backup, ExportCarriesRowsAsStoredWithTheFileNumberLayout) {
  seed();
  // This value sits exactly at the point where the notation changes, while the seeded asset's
  // 10000000 stays below it.
  exec("INSERT INTO assets (id, trust_id, name, type, value) VALUES ('a2', 't1', 'Fund', 'investment', 1e16)");
  const auto out = path("backup.json");
  ASSERT_TRUE(call("export_full_backup", {{"outputPath", out}}).ok);
  const std::string file = read_file(out);
  EXPECT_EQ(file.back(), '}');
  // Fixed notation below 1e16, bare exponent from there; REAL columns always carry a fraction.
  EXPECT_NE(file.find("\"value\": 10000000.0"), std::string::npos);
  // Searching the text, and not the parsed document, is what makes the notation visible: after
  // parsing, 10000000.0 and 1e7 would be the same number.
  EXPECT_NE(file.find("\"value\": 1e16"), std::string::npos);
  EXPECT_NE(file.find("\"percentage\": 50.0"), std::string::npos);
  EXPECT_NE(file.find("\"is_primary\": 1,"), std::string::npos);
  EXPECT_NE(file.find("\"name\": \"Rivera \\\"Family\\\" Trust\""), std::string::npos);
  EXPECT_NE(file.find("\"name\": \"Jos\xC3\xA9 Rivera\""), std::string::npos);

  Value backup = Value::parse(file);
  const Value& element = backup["trusts"][0];
  // The clause configuration travels as the stored text, so it is a JSON string here and not a
  // nested list.
  EXPECT_EQ(element["clause_configs"], "[{\"clause_id\":\"x\"}]");
  EXPECT_EQ(element["trust"]["is_draft"], true);
  EXPECT_EQ(element["trust"]["terms_notarized"], false);
  EXPECT_EQ(element["trust"]["type"], "revocable_living");
  const Value& entities = element["entities"];
  // The sizes fix how many lists and columns are exported. A column added to the asset or trustee
  // export changes these numbers, and the exact text expected in the fixture test above may change
  // with it.
  ASSERT_EQ(entities.size(), 8u);
  EXPECT_EQ(entities["assets"][0].size(), 17u);
  EXPECT_EQ(entities["assets"][0]["address"], "5 Elm St");
  EXPECT_TRUE(entities["assets"][0]["zip"].is_null());
  // In the file the document's path goes by the name `original_file_path`. It records where the
  // file was, while its bytes are copied to the documents folder beside the backup. A document
  // without a path gives null there.
  EXPECT_EQ(entities["documents"][0]["original_file_path"], path("deed.pdf"));
  EXPECT_TRUE(entities["documents"][1]["original_file_path"].is_null());
  EXPECT_TRUE(entities["trust_protectors"][0]["name"].is_null());
  EXPECT_EQ(entities["meeting_minutes"][0]["votes_for"], 3);
  EXPECT_EQ(entities["trustees"][0].size(), 16u);
  EXPECT_EQ(read_file(dir().path() / "documents" / "deed.pdf"), "%PDF deed");
  EXPECT_EQ(mode_of(dir().path() / "documents" / "deed.pdf"), 0600u);
}

TEST_F(Backup, ALongDocumentNameThatFitsTheFolderIsCopied) {
  const std::string name(252, 'n');  // with ".pdf" it would not fit: the copy keeps the bare name
  write_file(path("source.pdf"), "long");
  exec("INSERT INTO trusts (id, name, type, created_at, updated_at, is_draft, is_encrypted) "
      "VALUES ('t1', 'T', 'living', 'c', 'u', 1, 0);"
      "INSERT INTO documents (id, trust_id, name, type, file_path) VALUES ('d1', 't1', '" + name + "', 'deed', '" +
      path("source.pdf") + "')");
  // The 252 characters and the four of ".pdf" make 256, one more than the 255 bytes that common
  // Linux file systems allow for a name.
  ASSERT_TRUE(call("export_full_backup", {{"outputPath", path("backup.json")}}).ok);
  EXPECT_EQ(read_file(dir().path() / "documents" / name), "long");
}

TEST_F(Backup, EachTrustCarriesItsOwnRowsInTableOrder) {
  // The beneficiaries of the two trusts are inserted in turn. An export that took neighbouring
  // rows for one trust's rows would mix them up, and one that sorted them differently would fail
  // the order check below.
  exec(R"(
    INSERT INTO trusts (id, name, type, created_at, updated_at) VALUES
      ('ta', 'A', 'living', 'c', 'u'), ('tb', 'B', 'living', 'c', 'u');
    INSERT INTO beneficiaries (id, trust_id, name) VALUES
      ('a1', 'ta', 'first of A'), ('b1', 'tb', 'first of B'), ('a2', 'ta', 'second of A'), ('b2', 'tb', 'second of B');
  )");
  const auto out = path("two.json");
  ASSERT_TRUE(call("export_full_backup", {{"outputPath", out}}).ok);
  Value backup = Value::parse(read_file(out));
  ASSERT_EQ(backup["trusts"].size(), 2u);
  for (const auto& element : backup["trusts"]) {
    const std::string trust = element["trust"]["id"];
    const Value& rows = element["entities"]["beneficiaries"];
    ASSERT_EQ(rows.size(), 2u) << trust;
    EXPECT_EQ(rows[0]["id"], trust == "ta" ? "a1" : "b1");
    EXPECT_EQ(rows[1]["id"], trust == "ta" ? "a2" : "b2");
    // A trust without assets has an empty list and not a missing member.
    EXPECT_EQ(element["entities"]["assets"], Value::array());
  }
}

TEST_F(Backup, ExportRefusesARowThatBreaksItsReadingRule) {
  seed();
  // The flag must be readable as a boolean, and NULL is not. One such row refuses the whole
  // export, with an error that gives the column's index and name, and no partial file is left at
  // the output path.
  exec("UPDATE trusts SET is_draft = NULL");
  const auto out = path("broken.json");
  EXPECT_EQ(error("export_full_backup", {{"outputPath", out}}),
            "Invalid column type Null at index: 9, name: is_draft");
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(Backup, ImportMergesUnderNewIdsAndRebuildsLinks) {
  seed();
  const auto out = path("backup.json");
  ASSERT_TRUE(call("export_full_backup", {{"outputPath", out}}).ok);

  // An import adds to what is there and replaces nothing: the seeded trust stays and a copy
  // appears beside it under a new id. The copy's creation time comes from the fixed clock, not
  // from the 2026 value in the file.
  EXPECT_EQ(ok("import_full_backup", {{"backupPath", out}}), R"({"errors":[],"imported":1})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM trusts"), 2);
  const std::string new_trust = text("SELECT id FROM trusts WHERE id <> 't1'");
  EXPECT_EQ(text("SELECT created_at FROM trusts WHERE id <> 't1'"), "2027-01-01T00:00:00+00:00");
  EXPECT_EQ(text("SELECT name FROM trusts WHERE id <> 't1'"), "Rivera \"Family\" Trust");
  EXPECT_EQ(count("SELECT COUNT(*) FROM beneficiaries WHERE trust_id = '" + new_trust + "'"), 2);
  EXPECT_EQ(text("SELECT clauses FROM trust_clause_configs WHERE trust_id = '" + new_trust + "'"),
            "[{\"clause_id\":\"x\"}]");
  // "b1, b2,e1": both beneficiaries linked under their new ids; the trustee's id gives no link.
  EXPECT_EQ(count("SELECT COUNT(*) FROM asset_beneficiaries ab JOIN beneficiaries b ON b.id = ab.beneficiary_id "
                  "WHERE ab.trust_id = '" + new_trust + "' AND b.trust_id = '" + new_trust + "'"),
            2);
  // The text column keeps the old ids exactly as written, the space included. The rebuilt link
  // rows are what connect the copy's asset to its own beneficiaries.
  EXPECT_EQ(text("SELECT allocated_to FROM assets WHERE trust_id = '" + new_trust + "'"), "b1, b2,e1");
  // The query joins two columns in one text: the address must have arrived, and the absent city
  // must have stayed NULL, which COALESCE turns into the visible marker.
  EXPECT_EQ(text("SELECT address || COALESCE(city, ' (no city)') FROM assets WHERE trust_id = '" + new_trust + "'"),
            "5 Elm St (no city)");
  // The document file travelled: copied beside the backup under the new id.
  const std::string copied = text("SELECT file_path FROM documents WHERE name = 'deed.pdf' AND trust_id = '" +
                                  new_trust + "'");
  EXPECT_EQ(fs::path(copied).parent_path(), dir().path() / "documents");
  EXPECT_EQ(read_file(copied), "%PDF deed");
  EXPECT_EQ(mode_of(copied), 0600u);
  // A document that had no path must not be given one by the import.
  EXPECT_TRUE(text("SELECT COALESCE(file_path, '<none>') FROM documents WHERE name = 'nofile' AND trust_id = '" +
                   new_trust + "'") == "<none>");

  // A second import doubles again; a brand-new database takes the same file.
  EXPECT_EQ(ok("import_full_backup", {{"backupPath", out}}), R"({"errors":[],"imported":1})");
  EXPECT_EQ(count("SELECT COUNT(*) FROM trusts"), 3);
  auto fresh = db::Database::open(path("fresh.db"));
  ASSERT_TRUE(fresh.has_value());
  dispatch::State state{fresh->get()};
  // The call takes the address of its arguments, so they need a named object that lives until the
  // dispatcher has answered.
  const Value args = {{"backupPath", out}};
  auto reply = dispatch::dispatch(state, dispatch::Call{"import_full_backup", &args});
  ASSERT_TRUE(reply && reply->ok) << reply->payload;
}

// The asset form links beneficiaries without touching allocated_to: those links travel on their own.
TEST_F(Backup, LinksMadeInTheAssetFormComeBackUnderTheNewIds) {
  const std::string trust = create_trust();
  const std::string ada = create_entity("beneficiary", trust, "Ada", Value::object());
  const std::string obi = create_entity("beneficiary", trust, "Obi", Value::object());
  const std::string house = create_entity("asset", trust, "House", {{"type", "real_estate"}});
  const std::string car = create_entity("asset", trust, "Car", {{"type", "vehicle"}, {"allocated_to", ada}});
  // The house is linked to both beneficiaries and the car to Obi, which makes the three rows
  // expected in the file. Ada appears in the car's `allocated_to` without a link row of her own.
  ok("set_asset_beneficiaries", {{"assetId", house}, {"beneficiaryIds", {ada, obi}}});
  ok("set_asset_beneficiaries", {{"assetId", car}, {"beneficiaryIds", {obi}}});
  const auto out = path("backup.json");
  ASSERT_TRUE(call("export_full_backup", {{"outputPath", out}}).ok);
  EXPECT_EQ(Value::parse(read_file(out))["trusts"][0]["asset_beneficiaries"].size(), 3u);

  ASSERT_EQ(ok("import_full_backup", {{"backupPath", out}}), R"({"errors":[],"imported":1})");
  const std::string copy = text("SELECT id FROM trusts WHERE id <> '" + trust + "'");
  // Ids are new after an import, so the copies are found by their names within the copied trust.
  auto id_of = [&](const std::string& table, const std::string& name) {
    return text("SELECT id FROM " + table + " WHERE trust_id = '" + copy + "' AND name = '" + name + "'");
  };
  // The ids are gathered in a set because the command's order is not part of what is checked here.
  auto linked = [&](const std::string& asset) {
    std::set<std::string> ids;
    for (const auto& id : ok("get_asset_beneficiaries", {{"assetId", asset}})) ids.insert(id.get<std::string>());
    return ids;
  };
  EXPECT_EQ(linked(id_of("assets", "House")), (std::set<std::string>{id_of("beneficiaries", "Ada"), id_of("beneficiaries", "Obi")}));
  // The car's allocated_to names Ada, its form link Obi: both come back.
  EXPECT_EQ(linked(id_of("assets", "Car")), (std::set<std::string>{id_of("beneficiaries", "Ada"), id_of("beneficiaries", "Obi")}));
  // The first trust keeps its three rows. The copy has four: two for the house, and two for the
  // car, one from its link row and one rebuilt from `allocated_to`.
  EXPECT_EQ(count("SELECT COUNT(*) FROM asset_beneficiaries"), 3 + 4);
}

// The copy beside the backup and the one the import makes keep the file's extension, whatever the
// document is called; a backup made before copies kept it still gives its file back.
TEST_F(Backup, DocumentCopiesKeepTheirFilesExtension) {
  // The upper-case extension shows that it is carried over as it is written and not normalised.
  write_file(path("deed.PDF"), "%PDF deed");
  write_file(path("scan.pdf"), "%PDF scan");
  const std::string trust = create_trust();
  create_entity("document", trust, "Grant Deed \u2014 recorded 2026", {{"type", "deed"}, {"file_path", path("deed.PDF")}});
  create_entity("document", trust, "scan.pdf", {{"type", "deed"}, {"file_path", path("scan.pdf")}});
  fs::create_directories(path("b"));
  ASSERT_TRUE(call("export_full_backup", {{"outputPath", path("b/backup.json")}}).ok);
  const std::string deed = "Grant Deed \u2014 recorded 2026";
  // The first document's name does not end in its file's extension, so ".PDF" is appended to it.
  // The second is already called "scan.pdf" and must not become "scan.pdf.pdf".
  EXPECT_EQ(read_file(path("b/documents/" + deed + ".PDF")), "%PDF deed");
  EXPECT_EQ(read_file(path("b/documents/scan.pdf")), "%PDF scan");  // no second extension

  ASSERT_EQ(ok("import_full_backup", {{"backupPath", path("b/backup.json")}}), R"({"errors":[],"imported":1})");
  const std::string copy = text("SELECT id FROM trusts WHERE id <> '" + trust + "'");
  auto file_of = [&](const std::string& name) {
    return text("SELECT file_path FROM documents WHERE trust_id = '" + copy + "' AND name = '" + name + "'");
  };
  EXPECT_EQ(fs::path(file_of(deed)).extension(), ".PDF");
  EXPECT_EQ(read_file(file_of(deed)), "%PDF deed");
  // The imported copy has a prefix before the document's name, joined by an underscore, so the
  // check looks at the end of the name.
  EXPECT_EQ(fs::path(file_of("scan.pdf")).filename().string().ends_with("_scan.pdf"), true);

  // An older backup's folder holds the copy under the bare name.
  fs::create_directories(path("old/documents"));
  // The stored copy has no extension. The import finds it under the bare name and takes ".pdf"
  // from the recorded path /gone/will.pdf, which itself does not exist.
  write_file(path("old/documents/Will"), "%PDF will");
  write_file(path("old/backup.json"), R"({"backup_version":"1.0","trusts":[{"trust":{"name":"Old"},"entities":{)"
                                      R"("documents":[{"name":"Will","original_file_path":"/gone/will.pdf"}]}}]})");
  ASSERT_EQ(ok("import_full_backup", {{"backupPath", path("old/backup.json")}}), R"({"errors":[],"imported":1})");
  const std::string old_copy = text("SELECT file_path FROM documents WHERE name = 'Will'");
  EXPECT_TRUE(old_copy.ends_with("_Will.pdf")) << old_copy;
  EXPECT_EQ(read_file(old_copy), "%PDF will");
}

// A hostile file's report: the first 100 lines, then one that counts the rest.
TEST_F(Backup, AReportKeepsAHundredLinesAndCountsTheRest) {
  std::string trusts;
  // The elements are numbers and not objects, so each of the 1234 produces one line in the report.
  for (int i = 0; i < 1234; ++i) trusts += (i ? "," : "") + std::to_string(i);
  write_file(path("many.json"), R"({"backup_version":"1.0","trusts":[)" + trusts + "]}");
  // The command answers with a JSON string whose text is itself JSON, so the report is taken out
  // as a string and parsed once more.
  const Value report = Value::parse(ok("import_full_backup", {{"backupPath", path("many.json")}}).get<std::string>());
  ASSERT_EQ(report["errors"].size(), 101u);
  EXPECT_EQ(report["errors"][99], "Missing 'trust' in trust data");
  // One hundred lines are kept, which leaves 1234 - 100 = 1,134 for the closing line. The list
  // therefore has 101 entries, with the count at index 100.
  EXPECT_EQ(report["errors"][100], "... and 1,134 more");
  EXPECT_EQ(report["imported"], 0);
}

// A 10 MB file whose trusts are a million numbers: the import's peak memory grows by at most 40
// times the file's size, and its answer stays a hundred lines and a count.
TEST_F(Backup, AHostileFileCostsBoundedMemoryAndABoundedAnswer) {
  const auto file = path("hostile.json");
  {
    std::ofstream out(file, std::ios::binary);
    out << R"({"backup_version":"1.0","trusts":[)";
    // The numbers run from 100000000 to 100999999 and have nine digits each. With the commas
    // between them that is 9,999,999 bytes, and the surrounding text lifts the file just over ten
    // million.
    for (int i = 0; i < 1000000; ++i) out << (i ? "," : "") << 100000000 + i;
    out << "]}";
  }
  const auto size = fs::file_size(file);
  ASSERT_GE(size, 10'000'000u);
  // The import runs in a separate program, so the peak it reports is not blurred by the memory of
  // this test process.
  const auto run = testing::run_program({KELDRAVINE_IMPORT_MEMORY_HELPER, path("cost.db"), file});
  ASSERT_EQ(run.status, 0) << run.out;
  std::istringstream lines(run.out);
  std::string label, reply;
  long grown_kb = 0;
  size_t reply_bytes = 0;
  // The helper's output is read as a label with the growth in kilobytes, a label with the length
  // of the reply, and then the reply as one line. Skipping white space before getline is needed,
  // or it would return the empty rest of the previous line.
  lines >> label >> grown_kb >> label >> reply_bytes;
  std::getline(lines >> std::ws, reply);
  EXPECT_LE(static_cast<std::uintmax_t>(grown_kb) * 1024, 40 * size) << grown_kb << " kB";
  EXPECT_LE(reply_bytes, 4096u);
  // Two parses are needed: the reply is a JSON string, and the text inside it is the report.
  const Value report = Value::parse(Value::parse(reply).get<std::string>());
  ASSERT_EQ(report["errors"].size(), 101u);
  EXPECT_EQ(report["errors"][100], "... and 999,900 more");
}

TEST_F(Backup, ImportReportsAndDefaultsByTheReadingRules) {
  const auto file = path("odd.json");
  // The four elements cover different gaps: no trust at all, a trust without entities, both
  // present but null, and fields of the wrong type. The two documents have names that contain path
  // separators.
  write_file(file, R"({"backup_version":"1.0","trusts":[
      {"entities":{}},
      {"trust":{"name":"No Entities"}},
      {"trust":null,"entities":null,"clause_configs":[1,{"b":2}]},
      {"trust":{"type":"irrevocable","is_draft":"no","is_encrypted":1,"terms_notarized":1},"entities":{
         "assets":[{"name":"Car","value":5}],
         "documents":[{"original_file_path":"/elsewhere/x","name":"../x"},{"original_file_path":"/abs","name":"/etc/passwd"}]},
       "clause_configs":null}]})");
  // Presence counts, not content. The third element has both members, though null, and goes in as
  // a trust with default values. The first two are reported and not counted as imported.
  EXPECT_EQ(ok("import_full_backup", {{"backupPath", file}}),
            R"({"errors":["Missing 'trust' in trust data","Missing entities for trust 'No Entities'"],"imported":2})");
  // The trust called 'No Entities' is reported as incomplete, yet its row is in the table beside
  // the two counted ones, which makes three.
  EXPECT_EQ(count("SELECT COUNT(*) FROM trusts"), 3);
  // The digits are the draft, encrypted and notarized flags. The text "no" is not a boolean and
  // gives the draft default 1, while the number 1 given for `terms_notarized` still ends up as 0.
  EXPECT_EQ(text("SELECT type || is_draft || is_encrypted || terms_notarized FROM trusts WHERE type = 'irrevocable'"),
            "irrevocable110");
  // A null trust has neither name nor type, so both defaults show.
  EXPECT_EQ(text("SELECT name || type FROM trusts WHERE name = 'Imported Trust'"), "Imported Trustliving");
  // A clause configuration that arrives as a JSON value and not as text is stored in its compact
  // form.
  EXPECT_EQ(text("SELECT clauses FROM trust_clause_configs"), R"([1,{"b":2}])");
  // The asset has no type and gets "other". Its whole number 5 reads back as 5.0 because the
  // column holds floating-point values.
  EXPECT_EQ(text("SELECT type || value FROM assets"), "other5.0");
  // Names that are not plain are never looked up: the recorded paths stay.
  EXPECT_EQ(text("SELECT group_concat(file_path, '|') FROM documents"), "/elsewhere/x|/abs");
  EXPECT_EQ(text("SELECT group_concat(type, '|') FROM documents"), "uploaded|uploaded");
  // With nothing looked up and nothing copied, the documents folder must not come into being.
  EXPECT_FALSE(fs::exists(dir().path() / "documents"));
}

TEST_F(Backup, ImportRefusalsLeaveTheDatabaseUntouched) {
  struct Case {
    std::string content;
    std::string expected;
  };
  // The version has to be the exact text "1.0". A missing one or the number 1.0 is reported as 0.
  // Both nesting errors point at the bracket that opens level 129. In the first case 52 characters
  // and 3 levels precede the brackets, so column 178 is bracket 126. In the second it is 82
  // characters and 5 levels, so column 206 is bracket 124.
  const Case cases[] = {
      {"", "Invalid JSON: "},
      {"[1]", "Unsupported backup version: 0"},
      {R"({"backup_version":1.0,"trusts":[]})", "Unsupported backup version: 0"},
      {R"({"backup_version":"1.0.0","trusts":[]})", "Unsupported backup version: 1.0.0"},
      {R"({"backup_version":"1.0","trusts":{}})", "Invalid backup: missing 'trusts' array"},
      {"{\"backup_version\":\"1.0\",\"trusts\":[],\"x\":\"\xff\"}", "Failed to read backup: stream did not contain valid UTF-8"},
      // Nested deeper than any backup: refused before anything recurses through it.
      {R"({"backup_version":"1.0","trusts":[{"clause_configs":)" + std::string(100000, '[') +
           std::string(100000, ']') + "}]}",
       "Invalid JSON: recursion limit exceeded at line 1 column 178"},
      {R"({"backup_version":"1.0","trusts":[{"trust":{},"entities":{},"amendments":[{"name":)" +
           std::string(100000, '[') + std::string(100000, ']') + "}]}]}",
       "Invalid JSON: recursion limit exceeded at line 1 column 206"},
  };
  for (const auto& c : cases) {
    write_file(path("bad.json"), c.content);
    const std::string text = error("import_full_backup", {{"backupPath", path("bad.json")}});
    // The comparison covers the expected length alone, which leaves the parser's own wording after
    // "Invalid JSON: " open for the empty file.
    EXPECT_EQ(text.substr(0, c.expected.size()), c.expected) << c.content;
  }
  EXPECT_EQ(error("import_full_backup", {{"backupPath", path("missing.json")}}),
            "Failed to read backup: No such file or directory (os error 2)");
  // One count at the end covers all the cases above, because a trust written by an earlier one
  // would still be in the table.
  EXPECT_EQ(count("SELECT COUNT(*) FROM trusts"), 0);
}

TEST_F(Backup, AFailingRowRollsEverythingBackAndRemovesCopiedFiles) {
  fs::create_directories(dir().path() / "documents");
  write_file(dir().path() / "documents" / "will.pdf", "will");
  const auto file = path("backup.json");
  // The first trust is complete and has a file to copy. The second fails on a beneficiary without
  // a name, after the first has been handled. The whole file is one unit: the first trust's rows
  // must go too, and so must the copy made for it.
  write_file(file, R"({"backup_version":"1.0","trusts":[
      {"trust":{"name":"First"},"entities":{"documents":[{"name":"will.pdf","original_file_path":"/old/will.pdf"}]}},
      {"trust":{"name":"Second"},"entities":{"beneficiaries":[{"email":"no-name@example.com"}]}}]})");
  EXPECT_EQ(error("import_full_backup", {{"backupPath", file}}), "NOT NULL constraint failed: beneficiaries.name");
  EXPECT_EQ(count("SELECT COUNT(*) FROM trusts"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM documents"), 0);
  // The database rollback does not undo files, so the folder is listed as well. Just the file that
  // was there before the import may remain.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir().path() / "documents")) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"will.pdf"});
}

TEST_F(Backup, LinksInTheDocumentsFolderAreNeverFollowed) {
  const auto outside = path("secret.txt");
  write_file(outside, "secret");
  fs::create_directories(dir().path() / "documents");
  // The document's plain name leads to a symbolic link that points out of the folder. Following it
  // would copy the content of secret.txt into the imported document.
  fs::create_symlink(outside, dir().path() / "documents" / "linked.pdf");
  const auto file = path("backup.json");
  write_file(file, R"({"backup_version":"1.0","trusts":[
      {"trust":{"name":"T"},"entities":{"documents":[{"name":"linked.pdf","original_file_path":"/old/linked.pdf"}]}}]})");
  Value report = Value::parse(ok("import_full_backup", {{"backupPath", file}}).get<std::string>());
  // The document's failure does not cost the trust: it counts as imported, the report gains one
  // line, and the record keeps the path from the file.
  EXPECT_EQ(report["imported"], 1);
  ASSERT_EQ(report["errors"].size(), 1u);
  // `rfind` with position 0 tests for a prefix. The system's reason after the colon is left
  // unchecked.
  EXPECT_EQ(report["errors"][0].get<std::string>().rfind("Could not copy document 'linked.pdf': ", 0), 0u);
  EXPECT_EQ(text("SELECT file_path FROM documents"), "/old/linked.pdf");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir().path() / "documents")) ++entries;
  // The one entry is the link itself, so no copy was put beside it.
  EXPECT_EQ(entries, 1u);
}

TEST_F(Backup, ImportSealsPlainPersonalValuesWhenAKeyIsHeld) {
  encryption::set_stored_db_key(kKey);
  // The phone value is encrypted beforehand under the same key, so the file mixes plain and sealed
  // personal values.
  const std::string sealed = *encryption::encrypt_with_key_hex(kKey, "already@example.com");
  const auto file = path("backup.json");
  write_file(file, std::string(R"({"backup_version":"1.0","trusts":[{"trust":{"name":"T",)") +
                       R"("trust_settings":"{\"tax_id\":\"12-3456789\"}"},"entities":{"beneficiaries":[)" +
                       R"({"name":"B","email":"plain@example.com","phone":")" + sealed + R"(","relationship":"son"}]}}]})");
  ASSERT_TRUE(call("import_full_backup", {{"backupPath", file}}).ok);
  const std::string email = text("SELECT email FROM beneficiaries");
  // The plain address is sealed on its way in and must open again with the held key. Sealing the
  // phone a second time would change its text, so that one is compared exactly. The relationship
  // is not treated as a personal value and stays readable.
  EXPECT_TRUE(encryption::is_encrypted_data(email));
  EXPECT_EQ(*encryption::decrypt_with_key_hex(kKey, email), "plain@example.com");
  EXPECT_EQ(text("SELECT phone FROM beneficiaries"), sealed);  // ciphertext travels as it is
  EXPECT_EQ(text("SELECT relationship FROM beneficiaries"), "son");
  // In the settings the tax id alone is sealed. The column remains parseable JSON around it.
  Value settings = Value::parse(text("SELECT trust_settings FROM trusts"));
  EXPECT_EQ(*encryption::decrypt_with_key_hex(kKey, settings["tax_id"].get<std::string>()), "12-3456789");
}

TEST_F(Backup, DecryptedExportNeedsTheUnlockedStateAndWritesClearText) {
  seed();
  encryption::set_lock_state(true);
  const auto out = path("clear.json");
  // Two refusals are needed to separate the conditions: first there is no key and the lock is set,
  // then a key is held and the lock is still set. Holding a key does not suffice while the
  // application is locked.
  EXPECT_EQ(error("export_unencrypted_backup", {{"outputPath", out}}), "App must be unlocked to export unencrypted backup");
  encryption::set_stored_db_key(kKey);
  EXPECT_EQ(error("export_unencrypted_backup", {{"outputPath", out}}), "App must be unlocked to export unencrypted backup");
  EXPECT_FALSE(fs::exists(out));
  encryption::set_lock_state(false);

  const std::string sealed = *encryption::encrypt_with_key_hex(kKey, "jose@example.com");
  exec("UPDATE beneficiaries SET email = '" + sealed + "' WHERE id = 'b1'");
  // The output file already exists and is readable by others. The export must replace the content
  // and also tighten the mode to 0600, since opening an existing file for writing leaves its mode
  // as it was.
  write_file(out, "old content");
  ::chmod(out.c_str(), 0644);
  EXPECT_EQ(ok("export_unencrypted_backup", {{"outputPath", out}}), "Unencrypted backup exported to " + out);
  EXPECT_EQ(mode_of(out), 0600u);
  Value document = Value::parse(read_file(out));
  // This format is separate from the full backup: its version is the number 2, it has six entity
  // lists instead of eight, and its values are written as texts.
  EXPECT_EQ(document["version"], 2);
  EXPECT_EQ(document["unencrypted"], true);
  const Value& entities = document["trusts"][0]["entities"];
  EXPECT_EQ(entities.size(), 6u);
  const Value& jose = entities["beneficiaries"][0];
  EXPECT_EQ(jose["email"], "jose@example.com");
  // A NULL column becomes an empty text here, whereas the full backup writes null.
  EXPECT_EQ(jose["phone"], "");
  EXPECT_EQ(jose["percentage"], "50.0");  // SQLite's text of the stored number
  EXPECT_EQ(jose["is_primary"], "1");
  EXPECT_EQ(entities["assets"][0]["address"], "5 Elm St");
  EXPECT_EQ(entities["assets"][0]["value"], "10000000.0");
  EXPECT_EQ(read_file(out).find("Rivera \\\"Family\\\" Trust"), std::string::npos);
}

}  // namespace
}  // namespace keldravine

namespace keldravine {
namespace {

// Strips what a round trip may change: ids, times, links by id, document paths.
Value comparable(Value listing) {
  // The listing is taken by value, so the caller's copy keeps its ids for later lookups. The
  // listed keys are removed at every depth, which lets whole listings be compared without naming
  // their fields.
  static const std::set<std::string> volatile_keys = {"id",         "trust_id",    "created_at",  "updated_at",
                                                      "allocated_to", "file_path", "successor_for"};
  // The lambda calls itself for nested values, so it needs a named std::function that it can
  // capture by reference.
  std::function<void(Value&)> strip = [&](Value& value) {
    if (value.is_object()) {
      for (const auto& key : volatile_keys) value.erase(key);
      for (auto& [key, member] : value.items()) strip(member);
    } else if (value.is_array()) {
      for (auto& element : value) strip(element);
    }
  };
  strip(listing);
  return listing;
}

TEST_F(Backup, RoundTripThroughTheCommandsKeepsEveryEntity) {
  write_file(path("will.pdf"), "last will");
  const std::string trust = ok("create_trust", {{"name", "Round Trip"}, {"trustType", "revocable_living"},
                                                {"state", "CA"}})["id"];
  auto create = [&](const char* type, const char* name, Value data) {
    return ok("create_entity", {{"entityType", type}, {"trustId", trust}, {"name", name}, {"data", data}})
        .get<std::string>();
  };
  const std::string b1 = create("beneficiary", "Ben One", {{"name", "Ben One"}, {"email", "ben@example.com"},
                                                           {"percentage", 60.0}, {"is_primary", true}});
  const std::string b2 = create("beneficiary", "Bea Two", {{"name", "Bea Two"}, {"percentage", 40.0}});
  create("trustee", "Tess Trustee", {{"name", "Tess Trustee"}, {"role", "primary"}, {"phone", "555-0100"}});
  create("grantor", "Greg Grantor", {{"name", "Greg Grantor"}, {"address", "1 Main St"}});
  create("representative", "Rita Rep", {{"name", "Rita Rep"}, {"authority", "limited"}});
  create("trust_protector", "Pat Protector", {{"name", "Pat Protector"}, {"powers", "remove trustee"}});
  const std::string asset = create("asset", "Cabin", {{"name", "Cabin"}, {"type", "real_estate"},
                                                      {"value", 25000000.0}, {"account_number", "A-1"},
                                                      {"address", "4 Pine Rd"}, {"zip", "95014"},
                                                      {"allocated_to", b1 + "," + b2}});
  create("document", "will.pdf", {{"name", "will.pdf"}, {"type", "will"}, {"file_path", path("will.pdf")}});
  create("meeting_minute", "Annual", {{"name", "Annual"}, {"meeting_date", "2026-06-01"}, {"votes_for", 2}});
  ASSERT_TRUE(ok("set_asset_beneficiaries", {{"assetId", asset}, {"beneficiaryIds", {b1, b2}}}).is_null());
  // The listing is taken before the export, so the copy is measured against what the commands
  // showed for the first trust.
  const Value before = ok("get_entities", {{"trustId", trust}});

  const auto out = path("backup.json");
  ASSERT_TRUE(call("export_full_backup", {{"outputPath", out}}).ok);
  ASSERT_EQ(ok("import_full_backup", {{"backupPath", out}}), R"({"errors":[],"imported":1})");

  Value trusts = ok("get_trusts");
  ASSERT_EQ(trusts.size(), 2u);
  // The order of the list is not assumed: whichever of the two trusts is not the first one is the
  // copy.
  const std::string copy = trusts[0]["id"] == trust ? trusts[1]["id"] : trusts[0]["id"];
  const Value after = ok("get_entities", {{"trustId", copy}});
  EXPECT_EQ(comparable(after), comparable(before));
  const std::string copied_asset = after["assets"][0]["id"];
  Value links = ok("get_asset_beneficiaries", {{"assetId", copied_asset}});
  std::set<std::string> linked(links.begin(), links.end());
  // The expected links are the new ids of the copy's own beneficiaries. Links that still named the
  // first trust's beneficiaries would show up as a difference.
  std::set<std::string> expected;
  for (const auto& b : after["beneficiaries"]) expected.insert(b["id"].get<std::string>());
  EXPECT_EQ(linked, expected);
  EXPECT_EQ(read_file(after["documents"][0]["file_path"].get<std::string>()), "last will");

  // Into a brand-new database the same file gives the same listing.
  auto fresh = db::Database::open(path("fresh.db"));
  ASSERT_TRUE(fresh.has_value());
  // Calls through this state reach the new file, while the fixture's own helpers keep using the
  // first database.
  dispatch::State state{fresh->get()};
  auto run = [&](std::string_view name, const Value& args) {
    auto reply = dispatch::dispatch(state, dispatch::Call{name, &args});
    EXPECT_TRUE(reply && reply->ok) << name << ": " << (reply ? reply->payload : "not found");
    return Value::parse(reply->payload);
  };
  ASSERT_EQ(run("import_full_backup", {{"backupPath", out}}), R"({"errors":[],"imported":1})");
  const std::string fresh_trust = run("get_trusts", Value::object())[0]["id"];
  EXPECT_EQ(comparable(run("get_entities", {{"trustId", fresh_trust}})), comparable(before));
}


TEST_F(Backup, ADirectoryAsBackupIsAReadFailureAndTheDatabaseStaysUsable) {
  fs::create_directories(path("folder.json"));
  // On Linux a directory can be opened for reading, and the failure comes with the first read as
  // error 21. The command after it shows that the failed import has not left the database blocked.
  EXPECT_EQ(error("import_full_backup", {{"backupPath", path("folder.json")}}),
            "Failed to read backup: Is a directory (os error 21)");
  EXPECT_TRUE(ok("get_trusts").is_array());
}

TEST_F(Backup, AFifoInTheDocumentsFolderIsNotOpened) {
  fs::create_directories(dir().path() / "documents");
  // Opening a pipe for reading waits until somebody writes to it. An import that opened this one
  // by name would hang, so the file's type has to be known without such a wait.
  ASSERT_EQ(::mkfifo((dir().path() / "documents" / "pipe.pdf").c_str(), 0600), 0);
  write_file(path("backup.json"), R"({"backup_version":"1.0","trusts":[
      {"trust":{"name":"T"},"entities":{"documents":[{"name":"pipe.pdf","original_file_path":"/old/pipe.pdf"}]}}]})");
  Value report = Value::parse(ok("import_full_backup", {{"backupPath", path("backup.json")}}).get<std::string>());
  // The trust goes in, one line reports the document, and the recorded path stays.
  EXPECT_EQ(report["imported"], 1);
  EXPECT_EQ(report["errors"].size(), 1u);
  EXPECT_EQ(text("SELECT file_path FROM documents"), "/old/pipe.pdf");
}

TEST_F(Backup, OutOfRangeWholeNumbersDoNotBreakLaterReads) {
  // 4294967296 is 2^32 and 3000000000 lies above 2147483647, the largest signed 32-bit number.
  // SQLite would store both, but a later read into 32 bits could then fail.
  write_file(path("backup.json"), R"({"backup_version":"1.0","trusts":[
      {"trust":{"name":"T"},"entities":{
         "beneficiaries":[{"name":"B","is_primary":4294967296}],
         "meeting_minutes":[{"meeting_date":"2026-01-01","votes_for":3000000000,"votes_against":-1}]}}]})");
  ASSERT_TRUE(call("import_full_backup", {{"backupPath", path("backup.json")}}).ok);
  // Exporting again reads the imported rows back, which is where a number that was stored out of
  // range would come to light.
  EXPECT_TRUE(call("export_full_backup", {{"outputPath", path("again.json")}}).ok);
  // The vote count that does not fit is stored as NULL, while -1 fits and stays.
  EXPECT_EQ(text("SELECT COALESCE(votes_for, 'none') || '/' || votes_against FROM meeting_minutes"), "none/-1");
}

TEST_F(Backup, DeepTrustSettingsArriveAsTheyAreWhenSealing) {
  encryption::set_stored_db_key(kKey);
  // The quotes are escaped because this text becomes a JSON string inside the file. For the file's
  // parser the 100000 brackets are plain characters, so its nesting limit does not apply. The
  // depth matters when the settings text itself is looked into for a tax id.
  const std::string settings =
      R"({\"tax_id\":\"12\",\"a\":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  write_file(path("backup.json"), R"({"backup_version":"1.0","trusts":[{"trust":{"name":"T","trust_settings":")" +
                                      settings + R"("},"entities":{}}]})");
  ASSERT_TRUE(call("import_full_backup", {{"backupPath", path("backup.json")}}).ok);
  // Twenty characters reach exactly to the first bracket, which shows the start of the settings
  // unchanged.
  EXPECT_EQ(text("SELECT substr(trust_settings, 1, 20) FROM trusts"), R"({"tax_id":"12","a":[)");
}

TEST_F(Backup, EmptyPersonalValuesStayEmptyWhenSealing) {
  encryption::set_stored_db_key(kKey);
  // An empty value must remain recognisable as empty. Sealing it would put ciphertext into the
  // column, and the value would then look filled in.
  write_file(path("backup.json"), R"({"backup_version":"1.0","trusts":[{"trust":{"name":"T",
      "trust_settings":"{\"tax_id\":\"\"}"},"entities":{"beneficiaries":[{"name":"B","email":""}]}}]})");
  ASSERT_TRUE(call("import_full_backup", {{"backupPath", path("backup.json")}}).ok);
  EXPECT_EQ(text("SELECT email FROM beneficiaries"), "");
  EXPECT_EQ(text("SELECT trust_settings FROM trusts"), "{\"tax_id\":\"\"}");
}

TEST_F(Backup, ANameWithANulIsNotPlain) {
  fs::create_directories(dir().path() / "documents");
  write_file(dir().path() / "documents" / "will.pdf", "will");
  write_file(path("backup.json"), R"({"backup_version":"1.0","trusts":[
      {"trust":{"name":"T"},"entities":{"documents":[{"name":"will.pdf\u0000.txt","original_file_path":"/old/w"}]}}]})");
  EXPECT_EQ(ok("import_full_backup", {{"backupPath", path("backup.json")}}), R"({"errors":[],"imported":1})");
  EXPECT_EQ(text("SELECT file_path FROM documents"), "/old/w");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir().path() / "documents")) ++entries;
  // The existing file is still alone in the folder, so nothing was copied under the shortened
  // name.
  EXPECT_EQ(entries, 1u);
}

TEST_F(Backup, ALinkedDocumentsFolderReceivesNoCopies) {
  fs::create_directories(path("elsewhere"));
  write_file(path("elsewhere/will.pdf"), "will");
  fs::create_directories(path("b"));
  // Here the folder itself is the link, not an entry in it. Looking up will.pdf through it would
  // succeed, and copies would land in a directory that does not belong to the backup.
  fs::create_directory_symlink(path("elsewhere"), path("b/documents"));
  write_file(path("b/backup.json"), R"({"backup_version":"1.0","trusts":[
      {"trust":{"name":"T"},"entities":{"documents":[{"name":"will.pdf","original_file_path":"/old/will.pdf"}]}}]})");
  ASSERT_TRUE(call("import_full_backup", {{"backupPath", path("b/backup.json")}}).ok);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(path("elsewhere"))) ++entries;
  // The target directory still has its one file, and the document keeps the path recorded in the
  // backup.
  EXPECT_EQ(entries, 1u);
  EXPECT_EQ(text("SELECT file_path FROM documents"), "/old/will.pdf");
}

}  // namespace
}  // namespace keldravine

namespace keldravine {
namespace {

// Every UUID in a text, replaced by a name given by its first appearance, so that two databases
// holding the same records under different ids give the same text.
std::string with_ids_named(const std::string& text, const std::string& dir_path) {
  static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  std::map<std::string, std::string> names;
  std::string out;
  auto begin = std::sregex_iterator(text.begin(), text.end(), uuid);
  size_t last = 0;
  for (auto it = begin; it != std::sregex_iterator(); ++it) {
    out += text.substr(last, static_cast<size_t>(it->position()) - last);
    // `emplace` leaves a known id alone and tells whether it was added. The size already includes
    // the new entry, so the first id becomes <id1>. Ids A, B, A turn into <id1>, <id2>, <id1>,
    // which keeps it visible that two places hold the same id.
    auto [entry, added] = names.emplace(it->str(), "");
    if (added) entry->second = "<id" + std::to_string(names.size()) + ">";
    out += entry->second;
    last = static_cast<size_t>(it->position() + it->length());
  }
  // The text after the last id is still to be copied. Without an id in the text, `last` is 0 and
  // this copies the whole of it.
  out += text.substr(last);
  // Searching for an empty text would match at once on every pass and the loop would not end,
  // hence the test for an empty path.
  for (size_t at; !dir_path.empty() && (at = out.find(dir_path)) != std::string::npos;) {
    out.replace(at, dir_path.size(), "<dir>");
  }
  return out;
}

class BackupFormat : public Backup {
 protected:
  // Every table a trust's records live in, rows as stored, in insertion order.
  Value dump() {
    Value tables = Value::object();
    for (const char* table : {"trusts", "beneficiaries", "trustees", "grantors", "grantor_versions", "representatives",
                              "trust_protectors", "assets", "asset_beneficiaries", "documents", "meeting_minutes",
                              "trust_clause_configs", "trust_clause_configs_temp", "amendments", "amendment_clauses",
                              "amendment_signatures", "terms_versions", "audit_logs"}) {
      // The order by rowid matters twice: rows are compared by position, and ids are named by
      // their first appearance. Another order would change both.
      tables[table] = rows(std::string("SELECT * FROM ") + table + " ORDER BY rowid");
    }
    return tables;
  }
  std::string fixture(const std::string& name) const {
    // The fixtures are read from the source tree, whose location the build supplies as a macro.
    return std::string(KELDRAVINE_SOURCE_DIR) + "/tests/commands/fixtures/" + name;
  }
};

// The fixture was written by the exporter of the 1.0 format before backups carried amendments,
// versions and asset addresses; the expected tables are what the importer of that time made of it.
TEST_F(BackupFormat, AFileInTheFirstFormatImportsAsItAlwaysDid) {
  // The fixture is copied to the temporary directory first, because an import puts document copies
  // beside the backup file and would otherwise write into the source tree.
  write_file(path("backup.json"), read_file(fixture("backup_1_0.json")));
  ASSERT_EQ(ok("import_full_backup", {{"backupPath", path("backup.json")}}), R"({"errors":[],"imported":2})");
  // New ids and the temporary path differ from run to run, so both are replaced by names before
  // the comparison. The times are stable because the fixture's clock is fixed.
  EXPECT_EQ(with_ids_named(json::dump_pretty(dump(), json::file_style), dir().path().string()),
            read_file(fixture("backup_1_0_imported.json")));
}

}  // namespace
}  // namespace keldravine

namespace keldravine {
namespace {

constexpr std::string_view kPassphrase = "first pass 1!";

// A second data directory beside the fixture's, with its own database file and dispatcher state.
struct Installation {
  // The order of the members matters at the end: they are destroyed from last to first, so the
  // database is closed before its directory is removed.
  testing::TempDir dir;
  std::unique_ptr<db::Database> database;
  dispatch::State state;

  Installation() {
    auto opened = db::Database::open(dir.file("keldravine.db"));
    if (opened) database = std::move(*opened);
    // If opening failed, this pointer is null and the commands run without a database, so the
    // failure shows in the first `ok` call.
    state.database = database.get();
  }
  Value ok(std::string_view name, const Value& args = Value::object()) {
    auto reply = dispatch::dispatch(state, dispatch::Call{name, &args});
    EXPECT_TRUE(reply && reply->ok) << name << ": " << (reply ? reply->payload : "not registered");
    // A failed call is recorded by the expectation but does not stop the test; the caller then
    // gets a null value.
    return reply && reply->ok ? Value::parse(reply->payload) : Value();
  }
  std::string error(std::string_view name, const Value& args) {
    auto reply = dispatch::dispatch(state, dispatch::Call{name, &args});
    EXPECT_TRUE(reply && !reply->ok) << name << " answered " << (reply ? reply->payload : "not registered");
    return reply && !reply->ok ? reply->payload : std::string();
  }
  std::int64_t count(const std::string& query) {
    auto held = database->lock();
    return *(*held)->query_row(query, {}, [](const db::Row& r) { return r.i64(0); });
  }
  // The fatal assertions end this helper alone and not the calling test, because they return from
  // the function they stand in.
  void sql(const std::string& statement, std::initializer_list<db::Bind> binds = {}) {
    auto held = database->lock();
    ASSERT_TRUE(held);
    auto done = (*held)->execute(statement, binds);
    ASSERT_TRUE(done) << done.error();
  }
};

class BackupKeys : public BackupFormat {
 protected:
  void SetUp() override {
    BackupFormat::SetUp();
    // Keys go to an in-memory store, so the tests do not touch the key storage of the desktop
    // session. The log is captured from the warning level up for the test that reads it.
    encryption::set_key_store(keys_.view());
    sink_ = std::make_shared<testing::CapturingSink>();
    logging::install("warn", sink_);
  }
  void TearDown() override {
    // Both hooks are process-wide and refer to members of this fixture. They are replaced here,
    // before the members are destroyed, so that later code does not reach into a store that is
    // gone.
    logging::install("off", std::make_shared<testing::CapturingSink>());
    encryption::set_key_store({});
    BackupFormat::TearDown();
  }

  // A process that has set up its passphrase and unlocked, on the fixture's database.
  void set_up_and_unlock(std::string_view passphrase = kPassphrase) {
    ok("set_passphrase", {{"passphrase", passphrase}});
    ASSERT_EQ(ok("unlock_app", {{"passphrase", passphrase}})["success"], true);
  }
  // The same, as a fresh process would do it on another database.
  static void set_up_and_unlock(Installation& other, std::string_view passphrase) {
    // Forgets the key and lock state of the installation used before. Afterwards the process holds
    // the key of `other`, so a test that returns to the first installation has to reset and unlock
    // again.
    encryption::reset_lock_state_for_tests();
    other.ok("set_passphrase", {{"passphrase", passphrase}});
    ASSERT_EQ(other.ok("unlock_app", {{"passphrase", passphrase}})["success"], true);
  }

  // A trust with something in every record a user can make, personal values included.
  std::string realistic_trust() {
    write_file(path("will.pdf"), "last will");
    const std::string trust = create_trust("Okafor Living Trust", "revocable");
    const std::string ada = create_entity("beneficiary", trust, "Ada Okafor",
                                          {{"email", "ada@example.com"}, {"phone", "555-0101"}, {"percentage", 60.0},
                                           {"is_primary", true}, {"relationship", "daughter"}});
    const std::string obi = create_entity("beneficiary", trust, "Obi Okafor", {{"percentage", 40.0}});
    create_entity("trustee", trust, "Tess Trustee", {{"role", "primary"}, {"powers", "tax_matters,invest_assets"}});
    const std::string grantor =
        create_entity("grantor", trust, "Chidi Okafor", {{"address", "9 Oak Ave"}, {"city", "Austin"}});
    // The update gives the grantor a second version row, which the tests rely on when they expect
    // two versions for her.
    ok("update_entity", {{"entityType", "grantor"}, {"id", grantor}, {"trustId", trust},
                         {"data", {{"name", "Chidi N. Okafor"}, {"address", "10 Oak Ave"}}}});
    create_entity("representative", trust, "Rita Rep", {{"authority", "limited"}});
    create_entity("trust_protector", trust, "Pat Protector", {{"powers", "remove trustee"}});
    const std::string asset = create_entity(
        "asset", trust, "Lake House",
        {{"type", "real_estate"}, {"value", 50000000.0}, {"account_number", "A-1"}, {"address", "1 Lake Rd"},
         {"city", "Austin"}, {"state", "TX"}, {"zip", "78701"}, {"allocated_to", ada + "," + obi}});
    ok("set_asset_beneficiaries", {{"assetId", asset}, {"beneficiaryIds", {ada, obi}}});
    create_entity("document", trust, "will.pdf", {{"type", "will"}, {"file_path", path("will.pdf")}});
    create_entity("meeting_minute", trust, "Annual", {{"meeting_date", "2026-06-01"}, {"votes_for", 2}});
    // The tax id is stored through its own command, which puts it inside the trust's settings and
    // not in a column of its own.
    ok("set_trust_tax_id", {{"trustId", trust}, {"taxId", "98-7654321"}});

    const std::string first = ok("create_amendment", {{"trustId", trust}, {"name", "First Amendment"},
                                                      {"description", "Adds a successor"},
                                                      {"effectiveDate", "2026-07-01"}})["id"];
    ok("add_amendment_clause", {{"amendmentId", first}, {"clauseId", "successor_trustee"}, {"action", "add"},
                                {"originalText", nullptr}, {"newText", "Obi Okafor shall succeed."},
                                {"isIncludedInTerms", true}});
    // This clause is marked as not included in the terms, so a restored copy has to keep the flag
    // as well as the text.
    ok("add_amendment_clause", {{"amendmentId", first}, {"clauseId", "trust_name"}, {"action", "modify"},
                                {"originalText", "old"}, {"newText", "not in the terms"},
                                {"isIncludedInTerms", false}});
    ok("add_amendment_signature", {{"amendmentId", first}, {"signerName", "Chidi Okafor"}, {"signerType", "grantor"},
                                   {"signedDate", "2026-07-01"}, {"notes", "witnessed"}});
    ok("update_amendment_status", {{"amendmentId", first}, {"status", "executed"}});
    const std::string second = ok("create_amendment", {{"trustId", trust}, {"name", "Second Amendment"},
                                                       {"description", nullptr}, {"effectiveDate", nullptr}})["id"];
    // The third clause belongs to a second amendment that stays without description, date and
    // status change, which covers the empty fields.
    ok("add_amendment_clause", {{"amendmentId", second}, {"clauseId", "trust_name"}, {"action", "remove"},
                                {"originalText", nullptr}, {"newText", "Removed wording."},
                                {"isIncludedInTerms", true}});
    // The terms are generated after the amendments exist, so the stored text contains their
    // wording.
    const std::string terms = ok("generate_terms_command", {{"trustId", trust}});
    ok("update_trust_terms", {{"trustId", trust}, {"terms", terms}});
    ok("update_trust_terms_notarized", {{"trustId", trust}, {"notarized", true}});
    // No command stores terms versions any longer; databases of earlier versions hold them.
    exec("INSERT INTO terms_versions (id, trust_id, version_number, terms_text, generated_from_amendment_id, "
         "created_at) VALUES (?1, ?2, 1, 'Terms before.', NULL, '2026-01-01T00:00:00+00:00'), "
         "(?3, ?2, 2, ?4, ?5, '2026-07-02T00:00:00+00:00')",
         {new_uuid_v4(), trust, new_uuid_v4(), terms, first});
    return trust;
  }

  // The key store is handed out as a view, so it must live as long as commands can run. TearDown
  // detaches it first.
  testing::MemoryKeyStore keys_;
  std::shared_ptr<testing::CapturingSink> sink_;
};

// What every command that reads one trust answers for it. Values that name old ids on purpose
// (an asset's allocated_to, a trustee's successor_for) and the document copy's path are set
// apart in "kept"; the trust's and its entities' times are the import's own, so they are dropped.
template <class Call>
Value answers_for(Call&& call, const std::string& trust, const std::string& pdf_path) {
  // The caller passes in how a command is run, so the same questions can be put to the fixture's
  // database and to another installation. The answers are gathered under the command names, and a
  // difference in the printed text then points at the command that caused it.
  Value all = Value::object();
  const Value id = {{"trustId", trust}};
  Value record = call("get_trust", {{"id", trust}});
  record.erase("created_at");
  record.erase("updated_at");
  all["get_trust"] = record;
  Value entities = call("get_entities", id);
  Value kept = Value::object();
  for (auto& [kind, list] : entities.items()) {
    // The trust's own record is an object among the lists and is dealt with separately below.
    if (!list.is_array()) continue;
    for (auto& entity : list) {
      entity.erase("created_at");
      entity.erase("updated_at");
      for (const char* key : {"allocated_to", "successor_for", "file_path"}) {
        if (entity.contains(key)) {
          // The values move to "kept" by kind, in listing order, so a test can still compare those
          // that must not change.
          kept[kind].push_back(entity[key]);
          entity.erase(key);
        }
      }
    }
  }
  entities["trust"].erase("created_at");
  entities["trust"].erase("updated_at");
  all["get_entities"] = entities;
  // The links come in no set order: each as its beneficiary's place in the listing.
  for (const auto& asset : entities["assets"]) {
    // Positions replace ids, because ids are new in a copy while the order of the listing is the
    // same. An asset linked to the first and second beneficiary gives [0,1], in whatever order the
    // command lists the links.
    std::vector<size_t> places;
    for (const auto& linked : call("get_asset_beneficiaries", {{"assetId", asset["id"]}})) {
      for (size_t i = 0; i < entities["beneficiaries"].size(); ++i) {
        if (entities["beneficiaries"][i]["id"] == linked) places.push_back(i);
      }
    }
    std::sort(places.begin(), places.end());
    all["get_asset_beneficiaries"].push_back(places);
  }
  // Versions are asked for by the grantor's id in this listing, so they are found in a copy only
  // if they were attached to the new id.
  for (const auto& grantor : entities["grantors"]) {
    all["get_grantor_versions"].push_back(
        call("get_grantor_versions", {{"grantorId", grantor["id"]}, {"entityType", "grantor"}}));
  }
  for (const char* name : {"get_trust_tax_id", "get_trust_clause_configs", "generate_terms_command",
                           "generate_terms_preview_command", "get_amendments", "get_amendment_count",
                           "get_amendment_clauses_for_terms", "get_terms_versions", "export_terms_json",
                           "generate_certificate"}) {
    all[name] = call(name, id);
  }
  // The moment of the call, not of the trust.
  Value terms_json = Value::parse(all["export_terms_json"].get<std::string>());
  terms_json.erase("generated_at");
  all["export_terms_json"] = terms_json;
  all["generate_transfer_wording"] =
      call("generate_transfer_wording", {{"trustId", trust}, {"assetType", "real_estate"}});
  // This answer is a JSON text inside a string, so it has to be parsed before its amendments can
  // be walked.
  for (const auto& amendment : Value::parse(all["get_amendments"].get<std::string>())) {
    all["get_amendment_detail"].push_back(call("get_amendment_detail", {{"amendmentId", amendment["id"]}}));
  }
  for (const auto& version : Value::parse(all["get_terms_versions"].get<std::string>())) {
    all["get_version_detail"].push_back(call("get_version_detail", {{"versionId", version["id"]}}));
  }
  call("export_terms_pdf", {{"trustId", trust}, {"outputPath", pdf_path}, {"includeAssets", true},
                            {"includeDocuments", true}});
  // The document is compared by its extracted text and not byte by byte. This needs the pdftotext
  // program on the machine that runs the tests.
  all["export_terms_pdf (its text)"] = testing::run_program({"pdftotext", "-layout", pdf_path, "-"}).out;
  all["kept"] = kept;
  return all;
}

TEST_F(BackupKeys, ARestoredTrustAnswersEveryCommandAsTheOriginalDid) {
  step_clock();
  set_up_and_unlock();
  const std::string trust = realistic_trust();
  auto here = [&](std::string_view name, const Value& args) { return ok(name, args); };
  const Value before = answers_for(here, trust, path("before.pdf"));
  // These checks come before the comparison because two empty answers would be equal as well. They
  // make sure that the clauses, versions and amended wording are really there.
  ASSERT_EQ(Value::parse(before["get_amendment_clauses_for_terms"].get<std::string>()).size(), 3u);
  ASSERT_EQ(before["get_grantor_versions"][0].size(), 2u);
  ASSERT_NE(before["generate_terms_command"].get<std::string>().find("Obi Okafor shall succeed."), std::string::npos);
  ASSERT_NE(before["export_terms_pdf (its text)"].get<std::string>().find("Obi Okafor shall succeed."),
            std::string::npos);

  const auto out = path("backup.json");
  ASSERT_TRUE(call("export_full_backup", {{"outputPath", out}}).ok);

  // Another data directory, under the same passphrase record: the same key opens its values.
  const std::string record = row("SELECT value FROM settings WHERE key = 'passphrase_hash'")["value"];
  Installation fresh;
  // The record decides how the passphrase is turned into a key. With the same record, the same
  // passphrase unlocks the same key here, and the import needs no passphrase for the backup.
  fresh.sql("INSERT INTO settings (key, value) VALUES ('passphrase_hash', ?1)", {record});
  encryption::reset_lock_state_for_tests();
  fresh.ok("get_lock_state");
  ASSERT_EQ(fresh.ok("unlock_app", {{"passphrase", kPassphrase}})["success"], true);
  ASSERT_EQ(fresh.ok("import_full_backup", {{"backupPath", out}}), R"({"errors":[],"imported":1})");

  const std::string restored = fresh.ok("get_trusts")[0]["id"];
  auto there = [&](std::string_view name, const Value& args) { return fresh.ok(name, args); };
  const Value after = answers_for(there, restored, fresh.dir.file("after.pdf"));

  // The set-aside values are compared on their own below, so they are taken out of both copies
  // before the rest is printed.
  Value kept_before = before["kept"], kept_after = after["kept"];
  Value rest_before = before, rest_after = after;
  rest_before.erase("kept");
  rest_after.erase("kept");
  EXPECT_EQ(with_ids_named(json::dump_pretty(rest_after, json::file_style), ""),
            with_ids_named(json::dump_pretty(rest_before, json::file_style), ""));
  // Links by old id stay as written; the document now names its copy, which holds the file.
  EXPECT_EQ(kept_after["assets"], kept_before["assets"]);
  EXPECT_EQ(kept_after["trustees"], kept_before["trustees"]);
  EXPECT_EQ(read_file(kept_after["documents"][0].get<std::string>()), "last will");
}

// The answers of two copies of a trust are the same, once the values that name old ids or the
// document copies (answers_for's "kept") are set apart.
// The trust's settings as stored hold the tax id sealed, under each installation's key.
void expect_same_answers(const Value& after, const Value& before) {
  Value rest_before = before, rest_after = after;
  // Pointers are used so that the edits reach the two copies; a loop over the values themselves
  // would change temporaries.
  for (Value* answers : {&rest_before, &rest_after}) {
    answers->erase("kept");
    for (Value* trust : {&(*answers)["get_trust"], &(*answers)["get_entities"]["trust"]}) {
      // The settings appear in two answers, each as JSON text. In both the tax id must be
      // ciphertext, which is then replaced by a fixed word because it differs between keys. The
      // text is written back so that the remaining settings are still compared.
      Value settings = Value::parse((*trust)["trust_settings"].get<std::string>());
      EXPECT_TRUE(encryption::is_encrypted_data(settings["tax_id"].get<std::string>())) << settings;
      settings["tax_id"] = "<sealed>";
      (*trust)["trust_settings"] = json::dump(settings);
    }
  }
  EXPECT_EQ(with_ids_named(json::dump_pretty(rest_after, json::file_style), ""),
            with_ids_named(json::dump_pretty(rest_before, json::file_style), ""));
}

TEST_F(BackupKeys, ABackupOpensWithItsPassphraseInAnotherInstallationAndAfterAChange) {
  step_clock();
  set_up_and_unlock();
  const std::string trust = realistic_trust();
  auto here = [&](std::string_view name, const Value& args) { return ok(name, args); };
  const Value before = answers_for(here, trust, path("before.pdf"));
  // The readable tax id and both versions are confirmed first, so the later comparison has real
  // personal values to work on.
  ASSERT_EQ(before["get_trust_tax_id"], "98-7654321");
  ASSERT_EQ(before["get_grantor_versions"][0].size(), 2u);
  const auto out = path("backup.json");
  ASSERT_TRUE(call("export_full_backup", {{"outputPath", out}}).ok);

  // The file holds the key sealed under the passphrase, never the key or its derivation's salt.
  const std::string file_text = read_file(out);
  const Value wrap = Value::parse(file_text)["key_under_passphrase"];
  // The later `find` checks would pass on a file that carried no key at all, so the wrapped key's
  // presence is established first.
  ASSERT_TRUE(wrap.is_object()) << wrap;
  EXPECT_EQ(wrap["iterations"], 100000);
  const std::string key(encryption::get_stored_db_key()->view());
  const std::string record = row("SELECT value FROM settings WHERE key = 'passphrase_hash'")["value"];
  // The key is searched for in both spellings, as hex digits and as base64 of its bytes. The part
  // of the stored record before the colon is the salt, and it must not be in the file either.
  EXPECT_EQ(file_text.find(key), std::string::npos);
  EXPECT_EQ(file_text.find(encryption::base64_encode(*encryption::hex_decode(key))), std::string::npos);
  EXPECT_EQ(file_text.find(record.substr(0, record.find(':'))), std::string::npos);

  // A second installation, set up with a passphrase of its own.
  Installation second;
  set_up_and_unlock(second, "other pass 3!");
  // The process now holds the second installation's key, which does not open the file's values.
  // Without a passphrase the import asks for one, and the installation's own passphrase is refused
  // as incorrect. The two checks that follow make sure that neither attempt left rows or a folder
  // behind.
  EXPECT_EQ(second.error("import_full_backup", {{"backupPath", out}}), "The backup passphrase is needed");
  EXPECT_EQ(second.error("import_full_backup", {{"backupPath", out}, {"backupPassphrase", "other pass 3!"}}),
            "The backup passphrase is incorrect");
  EXPECT_EQ(second.count("SELECT COUNT(*) FROM trusts"), 0);
  EXPECT_FALSE(fs::exists(second.dir.path() / "documents"));
  EXPECT_EQ(second.ok("import_full_backup", {{"backupPath", out}, {"backupPassphrase", kPassphrase}}),
            R"({"errors":[],"imported":1})");
  const std::string restored = second.ok("get_trusts")[0]["id"];
  auto there = [&](std::string_view name, const Value& args) { return second.ok(name, args); };
  expect_same_answers(answers_for(there, restored, second.dir.file("after.pdf")), before);
  // Sealed again under the second installation's key, not copied as they came.
  const std::string in_file = Value::parse(file_text)["trusts"][0]["entities"]["grantors"][0]["address"];
  // The lambda keeps the database guard inside its own scope, so it is released before the next
  // command is dispatched.
  const std::string stored = [&] {
    auto held = second.database->lock();
    return *(*held)->query_row("SELECT address FROM grantors", {}, [](const db::Row& r) { return r.text(0); });
  }();
  // Two checks are needed: the stored address must be ciphertext, and it must differ from the
  // ciphertext in the file.
  EXPECT_TRUE(encryption::is_encrypted_data(stored));
  EXPECT_NE(stored, in_file);

  // The first installation after a passphrase change: the backup made before it still opens with
  // the passphrase it was made under, and one made after it with the new one.
  encryption::reset_lock_state_for_tests();
  ok("get_lock_state");
  ASSERT_EQ(ok("unlock_app", {{"passphrase", kPassphrase}})["success"], true);
  ok("change_passphrase", {{"currentPassphrase", kPassphrase}, {"newPassphrase", "second pass 2!"}});
  // After the change even the installation that wrote the file no longer holds its key, so it is
  // asked for the passphrase like any other.
  EXPECT_EQ(error("import_full_backup", {{"backupPath", out}}), "The backup passphrase is needed");
  EXPECT_EQ(ok("import_full_backup", {{"backupPath", out}, {"backupPassphrase", kPassphrase}}),
            R"({"errors":[],"imported":1})");
  const std::string again = ok("get_trusts")[0]["id"];
  // The copy is taken as the first trust in the list; this makes sure that it is not the trust the
  // test began with.
  ASSERT_NE(again, trust);
  expect_same_answers(answers_for(here, again, path("again.pdf")), before);
  // Under its own key a backup needs no passphrase. (The two trusts' documents share a name, so the
  // export says that it copied one file only; the file is written all the same.)
  const auto after_change = path("after-change.json");
  call("export_full_backup", {{"outputPath", after_change}});
  ASSERT_TRUE(fs::exists(after_change));
  // The database holds the first trust and its imported copy by now, so the new backup carries
  // two.
  EXPECT_EQ(ok("import_full_backup", {{"backupPath", after_change}}), R"({"errors":[],"imported":2})");

  // The process still holds the first installation's new key, so it is reset before the second is
  // unlocked with its own passphrase.
  encryption::reset_lock_state_for_tests();
  second.ok("get_lock_state");
  ASSERT_EQ(second.ok("unlock_app", {{"passphrase", "other pass 3!"}})["success"], true);
  // The file was written after the change: the old passphrase no longer opens it and the new one
  // does.
  EXPECT_EQ(second.error("import_full_backup", {{"backupPath", after_change}, {"backupPassphrase", kPassphrase}}),
            "The backup passphrase is incorrect");
  EXPECT_EQ(second.ok("import_full_backup", {{"backupPath", after_change}, {"backupPassphrase", "second pass 2!"}}),
            R"({"errors":[],"imported":2})");
}

// A file of the format before backups carried their key sealed under the passphrase.
TEST_F(BackupKeys, ValuesSealedUnderAnotherKeyAreReportedPerTrust) {
  set_up_and_unlock();
  realistic_trust();
  const auto out = path("backup.json");
  ASSERT_TRUE(call("export_full_backup", {{"outputPath", out}}).ok);
  Value file = Value::parse(read_file(out));
  // Removing the wrapped key and the link lists turns a fresh export into a file of the earlier
  // format. `erase` returns how many members it removed, so a renamed member would be noticed
  // here.
  ASSERT_EQ(file.erase("key_under_passphrase"), 1u);
  for (auto& element : file["trusts"]) ASSERT_EQ(element.erase("asset_beneficiaries"), 1u);
  write_file(out, json::dump_pretty(file, json::file_style));
  // Where its key is held, it imports whole, its links rebuilt from allocated_to.
  EXPECT_EQ(ok("import_full_backup", {{"backupPath", out}}), R"({"errors":[],"imported":1})");
  // Two links belong to the first trust. The other two are rebuilt from the asset's
  // `allocated_to`, which names both beneficiaries.
  EXPECT_EQ(count("SELECT COUNT(*) FROM asset_beneficiaries"), 2 * 2);
  // Two e-mail and phone values, the grantor's address and her two versions' addresses and cities,
  // the authority, the asset's account number and address fields, and the tax id.
  const std::string unreadable = R"({"errors":["Trust 'Okafor Living Trust': 14 personal values, the tax id among )"
                                 R"(them, are encrypted under another key and cannot be read in this installation"],)"
                                 R"("imported":1})";

  // The same installation after a passphrase change: its own values move to the new key, the
  // backup's stay under the old one.
  ok("change_passphrase", {{"currentPassphrase", kPassphrase}, {"newPassphrase", "second pass 2!"}});
  EXPECT_EQ(ok("import_full_backup", {{"backupPath", out}}), unreadable);
  // There are three trusts by now, the first and two imports, with two amendments each.
  EXPECT_EQ(count("SELECT COUNT(*) FROM amendments"), 6);  // the trust went in all the same

  // A second installation with a passphrase of its own.
  Installation second;
  set_up_and_unlock(second, "other pass 3!");
  EXPECT_EQ(second.ok("import_full_backup", {{"backupPath", out}}), unreadable);

  // One that holds no key cannot tell: no error, a note in the log.
  Installation bare;
  // The reset leaves the process without a key. The log is cleared as well, so the comparison
  // below sees the messages of this import alone.
  encryption::reset_lock_state_for_tests();
  sink_->clear();
  EXPECT_EQ(bare.ok("import_full_backup", {{"backupPath", out}}), R"({"errors":[],"imported":1})");
  EXPECT_EQ(sink_->texts(), std::vector<std::string>{"keldravine_lib::commands] Import of trust 'Okafor Living "
                                                     "Trust': 14 encrypted personal values could not be checked, as "
                                                     "no key is held"});
}

TEST_F(BackupKeys, OneUnreadableValueAndAPlainTaxIdAreToldApart) {
  // The installation gets a key of its own, while the phone value is sealed under the fixed kKey,
  // which that key cannot open.
  hold_key();
  const std::string foreign = *encryption::encrypt_with_key_hex(kKey, "555-0199");
  write_file(path("backup.json"), R"({"backup_version":"1.0","trusts":[
      {"trust":{"name":"A","trust_settings":"{\"tax_id\":\"12-3456789\"}"},"entities":{"beneficiaries":[
         {"name":"B","phone":")" + foreign + R"("}]}},
      {"trust":{"name":"B","trust_settings":"{\"tax_id\":\")" + foreign + R"(\"}"}}]})");
  // The report counts per trust and uses the singular for one value. If the tax id is the one that
  // cannot be read, it is named. Trust 'B' has no entities and is not counted, yet its settings
  // are still examined, so it gets two lines.
  EXPECT_EQ(ok("import_full_backup", {{"backupPath", path("backup.json")}}),
            R"({"errors":["Trust 'A': 1 personal value is encrypted under another key and cannot be read in this )"
            R"(installation","Missing entities for trust 'B'","Trust 'B': 1 personal value, the tax id, is encrypted )"
            R"(under another key and cannot be read in this installation"],"imported":1})");
  // The plain tax id was sealed with this installation's key; the foreign value stays as it came.
  EXPECT_EQ(ok("get_trust_tax_id", {{"trustId", text("SELECT id FROM trusts WHERE name = 'A'")}}), "12-3456789");
  EXPECT_EQ(text("SELECT phone FROM beneficiaries"), foreign);
}

// Each bad history row is left out with a line of its own; the good rows beside it, the rest of the
// trust and the other trusts of the file go in.
TEST_F(BackupFormat, BadHistoryRowsAreLeftOutAndSaidSo) {
  // The ids are chosen to tempt a careless lookup: "elsewhere" is an amendment of the other trust
  // in the same file, "g" is a grantor and "b" a beneficiary. A reference counts only within its
  // own trust and for the right kind of record.
  write_file(path("backup.json"), R"({"backup_version":"1.0","trusts":[
    {"trust":{"name":"Other"},"entities":{},"amendments":[{"id":"elsewhere","name":"Not Here"}]},
    {"trust":{"name":"T"},"entities":{"grantors":[{"id":"g","name":"G"}],"beneficiaries":[{"id":"b","name":"B"}]},
     "amendments":[{"id":"a","name":"Kept"},7,{"id":"n","name":{"nested":["x"]}},{"id":"s","name":"S","status":5}],
     "amendment_clauses":[
       {"amendment_id":"a","clause_id":"c","action":"add","new_text":"kept","is_included_in_terms":true},
       {"amendment_id":"elsewhere","clause_id":"c","action":"add","new_text":"x"},
       {"amendment_id":"g","clause_id":"c","action":"add","new_text":"x"},
       {"amendment_id":"a","clause_id":"c","action":"add"}],
     "amendment_signatures":[{"amendment_id":"a","signer_type":"grantor","signed_date":"2026-01-01"},
                             {"amendment_id":null,"signer_name":"N","signer_type":"t","signed_date":"d"}],
     "terms_versions":[{"version_number":1,"terms_text":"v1","generated_from_amendment_id":"gone"},
                       {"version_number":"2","terms_text":"v2"},
                       {"version_number":2,"terms_text":"v2","generated_from_amendment_id":"a"}],
     "grantor_versions":[{"grantor_id":"b","version":1},{"grantor_id":"g","version":3000000000},
                         {"grantor_id":"g","version":1,"name":"G0"}]},
    {"trust":{"name":"U"},"entities":{},"grantor_versions":{"grantor_id":"g"},"amendment_clauses":null}]})");
  const Value report = ok("import_full_backup", {{"backupPath", path("backup.json")}});
  // Items are numbered from 1. A missing amendment costs a clause or signature its row, while a
  // terms version stays and loses just the reference. The text "2" and a version of 3000000000
  // both fail as whole numbers. A null list passes without a line, whereas an object in place of a
  // list is reported.
  EXPECT_EQ(Value::parse(report.get<std::string>()), Value::parse(R"({"imported":3,"errors":[
    "Trust 'T': amendments item 2 left out: it is not an object",
    "Trust 'T': amendments item 3 left out: 'name' is not a text",
    "Trust 'T': amendment_clauses item 2 left out: 'amendment_id' names no amendment of this trust",
    "Trust 'T': amendment_clauses item 3 left out: 'amendment_id' names no amendment of this trust",
    "Trust 'T': amendment_clauses item 4 left out: 'new_text' is not a text",
    "Trust 'T': amendment_signatures item 1 left out: 'signer_name' is not a text",
    "Trust 'T': amendment_signatures item 2 left out: 'amendment_id' names no amendment of this trust",
    "Trust 'T': terms_versions item 1: 'generated_from_amendment_id' names no amendment of this trust; it was cleared",
    "Trust 'T': terms_versions item 2 left out: 'version_number' is not a whole number",
    "Trust 'T': grantor_versions item 1 left out: 'grantor_id' names no grantor of this trust",
    "Trust 'T': grantor_versions item 2 left out: 'version' is not a whole number",
    "Trust 'U': 'grantor_versions' is not a list and was left out"]})"));

  const std::string trust = text("SELECT id FROM trusts WHERE name = 'T'");
  const Value amendments = Value::parse(ok("get_amendments", {{"trustId", trust}}).get<std::string>());
  ASSERT_EQ(amendments.size(), 2u);
  // Sets are used because the order in which the amendments are listed does not matter here.
  std::set<std::string> names, statuses;
  for (const auto& a : amendments) {
    names.insert(a["name"].get<std::string>());
    statuses.insert(a["status"].get<std::string>());
  }
  EXPECT_EQ(names, (std::set<std::string>{"Kept", "S"}));
  EXPECT_EQ(statuses, std::set<std::string>{"draft"});  // a status that is not a text gives the default
  const std::string kept = text("SELECT id FROM amendments WHERE name = 'Kept'");
  const Value detail = Value::parse(ok("get_amendment_detail", {{"amendmentId", kept}}).get<std::string>());
  // Of the four clauses in the file, the one with a known amendment and a text remains, still
  // marked for the terms.
  ASSERT_EQ(detail["clauses"].size(), 1u);
  EXPECT_EQ(detail["clauses"][0]["is_included_in_terms"], true);
  EXPECT_EQ(detail["signatures"].size(), 0u);
  // The first version has lost its unknown amendment. The second carries the new id of 'Kept',
  // which shows that the reference was translated and not copied.
  EXPECT_EQ(text("SELECT group_concat(version_number || ':' || COALESCE(generated_from_amendment_id, 'none'), '|') "
                 "FROM terms_versions"),
            "1:none|2:" + kept);
  const std::string grantor = text("SELECT id FROM grantors");
  const Value versions = ok("get_grantor_versions", {{"grantorId", grantor}, {"entityType", "grantor"}});
  ASSERT_EQ(versions.size(), 1u);
  // The surviving version is the third item, so the two bad ones before it did not stop the
  // reading of the list.
  EXPECT_EQ(versions[0]["name"], "G0");
  // The amendment "elsewhere" went in under its own trust, although clauses of another trust that
  // named it were left out.
  EXPECT_EQ(ok("get_amendment_count", {{"trustId", text("SELECT id FROM trusts WHERE name = 'Other'")}}), 1);
}

}  // namespace
}  // namespace keldravine
