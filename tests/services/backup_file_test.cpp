/*
 * Pins how a full backup is turned into database row writes, read back from disk, printed as text,
 * and how its documents are copied beside it. The import tests need no database: one JSON element
 * goes into plan_element, and the returned plan is inspected through the small row and cell
 * helpers below. Errors and the import count build up in the BackupImport object, so they are
 * checked after the planning calls. The read tests go through parse_full_backup and
 * read_backup_text. The export tests build a value from records, compare its exact text, and then
 * look at the log and standard error left by copying.
 */
#include "services/backup_file.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <fstream>
#include <mutex>

#include "base/logging.hpp"
#include "base/version.hpp"
#include "support/temp_dir.hpp"

namespace keldravine::services {
namespace {

using json::Value;
using records::Cell;
using records::RowWrite;

// The rows one plan writes to `table`, in order.
std::vector<const RowWrite*> rows_of(const ElementWrites& writes, std::string_view table) {
  // The pointers lead into writes.rows, so the plan must outlive the result and must not gain rows
  // meanwhile.
  std::vector<const RowWrite*> rows;
  for (const auto& row : writes.rows) {
    if (row.table == table) rows.push_back(&row);
  }
  return rows;
}

// Columns and cells run in parallel: the position found by name indexes the cells. An unknown
// column throws, which fails the test instead of reading past the end.
const Cell& cell(const RowWrite& row, std::string_view column) {
  auto it = std::find(row.columns.begin(), row.columns.end(), column);
  if (it == row.columns.end()) throw std::runtime_error("no column " + std::string(column));
  return row.cells[static_cast<size_t>(it - row.columns.begin())];
}

// A null or a number gives a marker text rather than an exception, so a wrong type shows up as an
// ordinary mismatch in the expectation.
std::string text(const RowWrite& row, std::string_view column) {
  const auto* value = std::get_if<std::string>(&cell(row, column));
  return value ? *value : "<not a text>";
}

// True only for a column that is present and written as null; a column missing from the row throws
// in cell().
bool is_null(const RowWrite& row, std::string_view column) {
  return std::holds_alternative<std::nullptr_t>(cell(row, column));
}

// The second argument is the callback that supplies document copies. It can stay empty because the
// elements planned through this helper list no documents.
BackupImport import_without_documents() { return BackupImport(std::nullopt, {}); }

// An amendment with a clause and a signature, a grantor with a snapshot, terms versions naming
// the amendment and one naming an amendment the file does not hold, and rows whose parent is not
// in the file.
const Value kElement = Value::parse(R"({
  "trust": {"id": "t-old", "name": "Lake Trust"},
  "entities": {
    "grantors": [{"id": "g-old", "name": "Gail"}],
    "beneficiaries": [{"id": "b-old", "name": "Ben"}, {"id": "b2-old", "name": "Bea"}],
    "assets": [{"id": "a-old", "name": "House", "allocated_to": "b-old, g-old ,b2-old,nobody"}]
  },
  "amendments": [{"id": "am-old", "name": "First", "status": null}],
  "amendment_clauses": [
    {"id": "c1", "amendment_id": "am-old", "clause_id": "x", "action": "add", "new_text": "New.",
     "is_included_in_terms": true},
    {"id": "c2", "amendment_id": "gone", "clause_id": "x", "action": "add", "new_text": "Lost."}
  ],
  "amendment_signatures": [{"id": "s1", "amendment_id": "am-old", "signer_name": "Gail", "signer_type": "grantor",
                            "signed_date": "2026-01-01"}],
  "grantor_versions": [{"id": "v1", "grantor_id": "g-old", "version": 1, "name": "Gail Before"},
                       {"id": "v2", "grantor_id": "nobody", "version": 2}],
  "terms_versions": [{"id": "tv1", "trust_id": "t-old", "version_number": 1, "terms_text": "Terms.",
                      "generated_from_amendment_id": "am-old"},
                     {"id": "tv2", "trust_id": "t-old", "version_number": 2, "terms_text": "Later.",
                      "generated_from_amendment_id": "missing"}]
})");

// Two rules for a reference that finds no target: a child row that needs its parent is left out,
// as clause c2 with "gone" is, while a terms version stays and only loses its link.
TEST(BackupImportPlan, HistoryRowsFollowTheirAmendmentAndGrantorToTheirNewIds) {
  auto run = import_without_documents();
  const auto writes = run.plan_element(kElement);

  const auto amendments = rows_of(writes, "amendments");
  ASSERT_EQ(amendments.size(), 1u);
  // New ids are not known in advance, so the one given to "am-old" is read from the plan and then
  // used to check the rows that refer to it.
  const std::string amendment = text(*amendments[0], "id");
  EXPECT_NE(amendment, "am-old");
  EXPECT_EQ(text(*amendments[0], "trust_id"), writes.trust_id);
  // The element has an explicit null status, and the plan fills in the default.
  EXPECT_EQ(text(*amendments[0], "status"), "draft");

  const auto clauses = rows_of(writes, "amendment_clauses");
  ASSERT_EQ(clauses.size(), 1u);
  EXPECT_EQ(text(*clauses[0], "amendment_id"), amendment);
  // The JSON value true is written as the integer 1.
  EXPECT_EQ(std::get<std::int64_t>(cell(*clauses[0], "is_included_in_terms")), 1);
  const auto signatures = rows_of(writes, "amendment_signatures");
  ASSERT_EQ(signatures.size(), 1u);
  EXPECT_EQ(text(*signatures[0], "amendment_id"), amendment);

  const auto grantors = rows_of(writes, "grantors");
  ASSERT_EQ(grantors.size(), 1u);
  const auto versions = rows_of(writes, "grantor_versions");
  // Of the two snapshots only v1 remains, since v2 names the grantor "nobody".
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(text(*versions[0], "grantor_id"), text(*grantors[0], "id"));
  EXPECT_EQ(text(*versions[0], "name"), "Gail Before");

  const auto terms = rows_of(writes, "terms_versions");
  ASSERT_EQ(terms.size(), 2u);
  EXPECT_EQ(text(*terms[0], "generated_from_amendment_id"), amendment);
  EXPECT_EQ(text(*terms[0], "trust_id"), writes.trust_id);
  EXPECT_TRUE(is_null(*terms[1], "generated_from_amendment_id"));

  // Item numbers count from 1 within their own list: c2 is the second clause, hence item 2. The
  // messages come in the order the tables are planned, so terms_versions precedes grantor_versions
  // although the element lists them the other way round.
  EXPECT_EQ(run.errors(), (std::vector<std::string>{
                              "Trust 'Lake Trust': amendment_clauses item 2 left out: 'amendment_id' names no "
                              "amendment of this trust",
                              "Trust 'Lake Trust': terms_versions item 2: 'generated_from_amendment_id' names no "
                              "amendment of this trust; it was cleared",
                              "Trust 'Lake Trust': grantor_versions item 2 left out: 'grantor_id' names no grantor "
                              "of this trust",
                          }));
  // The count is of trusts, not rows, and the two rows left out do not lower it.
  EXPECT_EQ(run.imported(), 1);
}

TEST(BackupImportPlan, WritesTheTrustFirstThenEntitiesThenHistoryInCatalogueOrder) {
  auto run = import_without_documents();
  const auto writes = run.plan_element(kElement);
  std::vector<std::string_view> tables;
  for (const auto& row : writes.rows) {
    // Neighbouring rows of one table collapse into one entry, so the two beneficiaries count once.
    // A table that came up again later would appear twice and fail the comparison, which also
    // proves that each table's rows stand together.
    if (tables.empty() || tables.back() != row.table) tables.push_back(row.table);
  }
  // Parents precede the rows that point at them: grantors before grantor_versions, amendments
  // before their clauses, signatures and terms versions.
  EXPECT_EQ(tables, (std::vector<std::string_view>{"trusts", "beneficiaries", "grantors", "assets", "amendments",
                                                   "amendment_clauses", "amendment_signatures", "terms_versions",
                                                   "grantor_versions"}));
  const RowWrite& trust = writes.rows.front();
  // The whole column list is compared, order included, so the trust row has to follow the fields
  // of records::Trust exactly.
  EXPECT_EQ(trust.columns, records::field_names<records::Trust>());
  EXPECT_EQ(text(trust, "id"), writes.trust_id);
  // The element gives neither a type nor a draft flag; both values here are defaults.
  EXPECT_EQ(text(trust, "type"), "living");
  EXPECT_EQ(std::get<std::int64_t>(cell(trust, "is_draft")), 1);
}

TEST(BackupImportPlan, AssetsAreLinkedToTheBeneficiariesTheirAllocationNames) {
  auto run = import_without_documents();
  const auto writes = run.plan_element(kElement);
  const auto assets = rows_of(writes, "assets");
  const auto beneficiaries = rows_of(writes, "beneficiaries");
  const auto grantors = rows_of(writes, "grantors");
  ASSERT_EQ(assets.size(), 1u);
  EXPECT_EQ(text(*assets[0], "type"), "other");
  // The grantor's id is in the map too; the database refuses that link, not the plan.
  const std::string asset = text(*assets[0], "id");
  // The allocation "b-old, g-old ,b2-old,nobody" is split at commas and the spaces around the ids
  // are dropped. Its three known ids become links in the order written. "nobody" yields no link
  // and no message either, as the error list of the first test shows for the same element.
  EXPECT_EQ(writes.asset_links, (std::vector<std::pair<std::string, std::string>>{
                                    {asset, text(*beneficiaries[0], "id")},
                                    {asset, text(*grantors[0], "id")},
                                    {asset, text(*beneficiaries[1], "id")}}));
}

// One run plans three elements, so the messages of all three collect in one list, in planning
// order.
TEST(BackupImportPlan, ElementsThatCannotStandAreSaidSo) {
  auto run = import_without_documents();
  // Without a trust there is nothing to attach rows to, so the plan is empty.
  EXPECT_TRUE(run.plan_element(Value::parse(R"({"entities": {}})")).rows.empty());
  const auto bare = run.plan_element(Value::parse(R"({"trust": {"name": "Bare"}})"));
  EXPECT_EQ(bare.rows.size(), 1u);  // the trust goes in, without anything else
  // A trust without a name appears in messages as 'Imported Trust'. A list of the wrong type is
  // reported, but an absent one, such as amendment_clauses here, is passed over silently, and so
  // is the empty array given for entities.
  const auto odd = run.plan_element(Value::parse(R"({"trust": {}, "entities": [], "amendments": {},
                                                     "terms_versions": [1], "clause_configs": [{"a": 1e20}]})"));
  // The clause configuration travels as JSON text, not as rows. The number must keep the spelling
  // 1e20, without a plus sign or written-out zeros.
  EXPECT_EQ(odd.clause_config, "[{\"a\":1e20}]");
  EXPECT_EQ(run.errors(), (std::vector<std::string>{
                              "Missing 'trust' in trust data",
                              "Missing entities for trust 'Bare'",
                              "Trust 'Imported Trust': 'amendments' is not a list and was left out",
                              "Trust 'Imported Trust': terms_versions item 1 left out: it is not an object",
                          }));
  // Two of the three elements have a trust, yet the count is 1: a trust row in the plan is not by
  // itself enough to be counted.
  EXPECT_EQ(run.imported(), 1);
  // The report is compared as one exact string, so key order and the absence of spaces matter.
  EXPECT_EQ(run.report_text(), "{\"errors\":[\"Missing 'trust' in trust data\",\"Missing entities for trust "
                               "'Bare'\",\"Trust 'Imported Trust': 'amendments' is not a list and was left out\","
                               "\"Trust 'Imported Trust': terms_versions item 1 left out: it is not an "
                               "object\"],\"imported\":1}");
}

TEST(BackupImportPlan, ADocumentTakesTheCopyItsFolderGivesOrKeepsItsRecordedPath) {
  std::vector<std::string> asked;
  // The callback has three outcomes: a path replaces the recorded one, an error keeps the recorded
  // path and adds a message, and nullopt keeps it without a word.
  BackupImport run(std::nullopt, [&](const std::string& name, const std::string&, const std::string& new_id)
                                     -> Result<std::optional<std::string>> {
    asked.push_back(name);
    if (name == "copied.pdf") return "/copies/" + new_id + "_" + name;
    if (name == "broken.pdf") return fail("Permission denied");
    return std::nullopt;
  });
  const auto writes = run.plan_element(Value::parse(R"({"trust": {"name": "T"}, "entities": {"documents": [
    {"id": "d1", "name": "copied.pdf", "original_file_path": "/old/copied.pdf"},
    {"id": "d2", "name": "broken.pdf", "original_file_path": "/old/broken.pdf"},
    {"id": "d3", "name": "absent.pdf", "original_file_path": "/old/absent.pdf"},
    {"id": "d4", "original_file_path": "/old/unnamed"},
    {"id": "d5", "name": "no path"}]}})"));
  const auto documents = rows_of(writes, "documents");
  ASSERT_EQ(documents.size(), 5u);
  // The id handed to the callback has to be the one written to the row, because the copy's file
  // name is built from it.
  EXPECT_EQ(text(*documents[0], "file_path"), "/copies/" + text(*documents[0], "id") + "_copied.pdf");
  EXPECT_EQ(text(*documents[1], "file_path"), "/old/broken.pdf");
  EXPECT_EQ(text(*documents[2], "file_path"), "/old/absent.pdf");
  EXPECT_EQ(text(*documents[3], "file_path"), "/old/unnamed");
  // d4 has no name, so the default is used for the row and, as the list of asked names shows, for
  // the callback too.
  EXPECT_EQ(text(*documents[3], "name"), "document");
  EXPECT_EQ(text(*documents[3], "type"), "uploaded");
  EXPECT_TRUE(is_null(*documents[4], "file_path"));
  // d5 has no recorded path, so the callback is not asked about it and its file_path stays null.
  EXPECT_EQ(asked, (std::vector<std::string>{"copied.pdf", "broken.pdf", "absent.pdf", "document"}));
  EXPECT_EQ(run.errors(), std::vector<std::string>{"Could not copy document 'broken.pdf': Permission denied"});
}

// 3000000000 is above 2147483647, the largest signed 32-bit value. In votes_for it becomes null
// without a message; in version_number, which a terms version needs, it costs the whole row.
TEST(BackupImportPlan, NumbersOutsideTheirRangeAreAbsentOrLeaveTheRowOut) {
  auto run = import_without_documents();
  const auto writes = run.plan_element(Value::parse(R"({"trust": {"name": "T"},
    "entities": {"meeting_minutes": [{"id": "m", "votes_for": 3000000000, "votes_against": 2}],
                 "assets": [{"id": "a", "value": 1.5, "type": "cash"}]},
    "terms_versions": [{"version_number": 3000000000, "terms_text": "x"}, {"version_number": 1}]})"));
  const auto minutes = rows_of(writes, "meeting_minutes");
  ASSERT_EQ(minutes.size(), 1u);
  EXPECT_TRUE(is_null(*minutes[0], "votes_for"));
  EXPECT_EQ(std::get<std::int64_t>(cell(*minutes[0], "votes_against")), 2);
  EXPECT_EQ(std::get<double>(cell(*rows_of(writes, "assets")[0], "value")), 1.5);
  EXPECT_TRUE(rows_of(writes, "terms_versions").empty());
  // The second item has a valid version number and fails on its missing text, so each item reports
  // its own reason.
  EXPECT_EQ(run.errors(), (std::vector<std::string>{
                              "Trust 'T': terms_versions item 1 left out: 'version_number' is not a whole number",
                              "Trust 'T': terms_versions item 2 left out: 'terms_text' is not a text",
                          }));
}

TEST(BackupFileRead, RefusesWhatIsNoBackupWithTheImportTexts) {
  // The version has to be a string: the number 1.0 is reported as 0, just like a missing version,
  // while "2.0" is quoted back. In the last case the brackets balance, so only their depth is
  // refused. The text before them is 36 characters long, which makes column 164 the 128th bracket.
  const std::pair<std::string, std::string> cases[] = {
      {"{", "Invalid JSON: "},
      {R"({"trusts": []})", "Unsupported backup version: 0"},
      {R"({"backup_version": 1.0, "trusts": []})", "Unsupported backup version: 0"},
      {R"({"backup_version": "2.0", "trusts": []})", "Unsupported backup version: 2.0"},
      {R"({"backup_version": "1.0"})", "Invalid backup: missing 'trusts' array"},
      {R"({"backup_version": "1.0", "trusts": {}})", "Invalid backup: missing 'trusts' array"},
      {R"({"backup_version": "1.0", "trusts": )" + std::string(129, '[') + std::string(129, ']') + "}",
       "Invalid JSON: recursion limit exceeded at line 1 column 164"},
  };
  for (const auto& [text, error] : cases) {
    auto parsed = parse_full_backup(text);
    ASSERT_FALSE(parsed) << text;
    // rfind with start position 0 is a prefix test, so the parser's own detail after "Invalid
    // JSON: " is left open.
    EXPECT_EQ(parsed.error().rfind(error, 0), 0u) << parsed.error();
  }
  // An empty list of trusts is still a valid backup.
  EXPECT_TRUE(parse_full_backup(R"({"backup_version": "1.0", "trusts": []})"));
}

TEST(BackupFileRead, ReadsOnlyValidUtf8FromARegularFile) {
  testing::TempDir dir;
  // The byte C3 opens a two-byte UTF-8 sequence, but a quote follows instead of a continuation
  // byte. The temporary stream closes at the end of the statement, so the bytes are on disk before
  // the read.
  std::ofstream(dir.file("bad.json"), std::ios::binary) << "{\"x\":\"\xC3\"}";
  std::ofstream(dir.file("good.json"), std::ios::binary) << "{}";
  EXPECT_EQ(read_backup_text(dir.file("good.json")).value_or(""), "{}");
  EXPECT_EQ(read_backup_text(dir.file("bad.json")).error(), "Failed to read backup: stream did not contain valid UTF-8");
  EXPECT_EQ(read_backup_text(dir.path().string()).error(), "Failed to read backup: Is a directory (os error 21)");
  // The device could be opened and would read as empty; it is refused for its file type instead.
  EXPECT_EQ(read_backup_text("/dev/null").error(), "Failed to read backup: not a regular file");
}

TEST(BackupFileValue, TheFileCarriesEveryTableOfATrustInItsOrderAndLayout) {
  records::TrustBackupRows rows;
  rows.trust.id = "t1";
  rows.trust.name = "T";
  rows.trust.type = "living";
  rows.trust.created_at = "c";
  rows.trust.updated_at = "u";
  // The slots are positional: the expected text shows entities[5] under assets, entities[6] under
  // documents and history[0] under amendments. Slots left empty still print as empty lists.
  rows.entities[5].push_back(Value::parse(R"({"id": "a1", "value": 1e16, "original_file_path": "ignored"})"));
  rows.entities[6].push_back(Value::parse(R"({"id": "d1", "name": "deed.pdf", "original_file_path": "/p/deed.pdf"})"));
  rows.entities[6].push_back(Value::parse(R"({"id": "d2", "name": "none.pdf", "original_file_path": ""})"));
  rows.history[0].push_back(Value::parse(R"({"id": "am1"})"));
  rows.clause_config = "[]";
  // The export time is passed in, which keeps the text reproducible.
  const Value backup = full_backup_value({rows}, "2027-01-01T00:00:00+00:00");
  // Keys are sorted by name, unset optional fields print as null, and the clause configuration
  // stays a quoted string. The application version is spliced in from its constant, so a new
  // version does not break the comparison.
  EXPECT_EQ(backup_file_text(backup), R"({
  "app_version": ")" + std::string(kAppVersion) + R"(",
  "backup_version": "1.0",
  "exported_at": "2027-01-01T00:00:00+00:00",
  "trusts": [
    {
      "amendment_clauses": [],
      "amendment_signatures": [],
      "amendments": [
        {
          "id": "am1"
        }
      ],
      "asset_beneficiaries": [],
      "clause_configs": "[]",
      "entities": {
        "assets": [
          {
            "id": "a1",
            "original_file_path": "ignored",
            "value": 1e16
          }
        ],
        "beneficiaries": [],
        "documents": [
          {
            "id": "d1",
            "name": "deed.pdf",
            "original_file_path": "/p/deed.pdf"
          },
          {
            "id": "d2",
            "name": "none.pdf",
            "original_file_path": ""
          }
        ],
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
        "is_encrypted": false,
        "name": "T",
        "state": null,
        "terms": null,
        "terms_notarized": null,
        "trust_settings": null,
        "type": "living",
        "updated_at": "u"
      }
    }
  ]
})");
  const auto documents = listed_documents(backup);
  // Three entries carry an original_file_path, but the asset's is ignored and d2's is empty, which
  // leaves only the deed.
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0].source, "/p/deed.pdf");
  EXPECT_EQ(documents[0].name, "deed.pdf");
}

// Keeps the bare text of each log record in memory. The base class holds its mutex around
// sink_it_, but texts is read without it, so read it only once logging has finished.
class Records : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::vector<std::string> texts;

 protected:
  void sink_it_(const spdlog::details::log_msg& message) override {
    // The payload is a view that lasts only for this call, hence the copy.
    texts.emplace_back(message.payload.data(), message.payload.size());
  }
  void flush_() override {}
};

TEST(BackupDocuments, FilesThatCannotBeCopiedAreNamedAndWarnedAboutThroughTheLoggerAndOnStandardError) {
  testing::TempDir dir;
  std::ofstream(dir.file("deed.pdf")) << "deed";
  auto sink = std::make_shared<Records>();
  logging::install("warn", sink);
  ::testing::internal::CaptureStderr();
  // One request for each outcome: a plain copy, a missing source, a name already taken in this
  // backup, and a name that would lead out of the folder.
  const auto not_copied = copy_documents_beside(
      {{dir.file("deed.pdf"), "deed.pdf"}, {dir.file("gone.pdf"), "gone.pdf"}, {dir.file("deed.pdf"), "deed.pdf"},
       {dir.file("deed.pdf"), "../x"}},
      dir.file("out/backup.json"));
  const std::string standard_error = ::testing::internal::GetCapturedStderr();
  // Replaces the recording sink, so that later tests in this process do not log into it.
  logging::install("off", std::make_shared<Records>());
  // Documents that could not be copied do not make the call fail; they come back in the list it
  // returns.
  ASSERT_TRUE(not_copied) << not_copied.error();
  // Source paths are listed, not names, and repeats stay: deed.pdf appears twice although its
  // first request was copied.
  EXPECT_EQ(*not_copied, (std::vector<std::string>{dir.file("gone.pdf"), dir.file("deed.pdf"), dir.file("deed.pdf")}));
  // The test never creates "out", so the copy has to make the folders beside the backup path
  // itself.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / "documents" / "deed.pdf"));
  EXPECT_EQ(sink->texts, (std::vector<std::string>{
                             "keldravine_lib::commands] Document file not found, skipping: " + dir.file("gone.pdf"),
                             "keldravine_lib::commands] Could not copy document " + dir.file("deed.pdf") +
                                 ": another document of this backup is named 'deed.pdf'",
                             "keldravine_lib::commands] Could not copy document " + dir.file("deed.pdf") +
                                 ": the name '../x' is not a plain file name",
                         }));
  // Standard error repeats the three warnings in the same order, with its own prefix in place of
  // the logger's.
  EXPECT_EQ(standard_error, "Warning: Document file not found, skipping: " + dir.file("gone.pdf") +
                                "\nWarning: Could not copy document " + dir.file("deed.pdf") +
                                ": another document of this backup is named 'deed.pdf'\nWarning: Could not copy "
                                "document " + dir.file("deed.pdf") + ": the name '../x' is not a plain file name\n");
}

}  // namespace
}  // namespace keldravine::services
