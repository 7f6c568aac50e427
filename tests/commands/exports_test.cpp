// The terms export commands through the dispatcher, on a real database file.

#include "commands/exports.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "commands/export_reveal.hpp"
#include "encryption/encryption.hpp"
#include "encryption/lock_state.hpp"
#include "base/clock.hpp"
#include "support/command_fixture.hpp"
#include "support/pdf_reader.hpp"

namespace keldravine::commands {
namespace {

using keldravine::testing::read_pdf_layout;

// The two keys must differ: kKey becomes the stored key, while kOtherKey only encrypts a value
// that the stored key cannot open. Both are hex text of 64 digits, which is 32 bytes.
constexpr std::string_view kKey = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
constexpr std::string_view kOtherKey = "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";

// Binary mode keeps the bytes as written, so the result can be compared byte for byte. A file that
// cannot be opened gives an empty string instead of an error.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The body of a DOCX package, word/document.xml.
std::string docx_xml(const std::string& path) {
  // Returns empty text both when the archive does not open and when it has no such entry, so a
  // search in the result fails in either case.
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!archive) return {};
  std::string xml;
  zip_stat_t stat;
  if (zip_stat(archive, "word/document.xml", 0, &stat) == 0) {
    // zip_stat reports the uncompressed size, so the buffer is sized to take the whole entry in
    // one read.
    xml.resize(stat.size);
    zip_file_t* file = zip_fopen(archive, "word/document.xml", 0);
    zip_fread(file, xml.data(), xml.size());
    zip_fclose(file);
  }
  zip_close(archive);
  return xml;
}

// A reader's text with its line breaks and runs of blanks as one blank each.
std::string plain(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Line breaks become blanks before the test below, so "a \n b" shrinks to "a b". Leading
    // blanks are dropped altogether, while a single trailing one may remain. Tabs and form feeds
    // pass through unchanged.
    if (c == '\n' || c == '\r') c = ' ';
    if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
  }
  return out;
}

// pdftotext breaks lines where the page wraps them, so a long sentence can be found only after
// those breaks are squeezed out. Indentation is lost on the way; use drawn_texts where leading
// blanks matter.
std::string pdf_text(const std::string& path) {
  return plain(keldravine::testing::run_program({"pdftotext", path, "-"}).out);
}

// Tests start from one trust, t1, whose terms consist of the single clause x_intro, and then alter
// those rows with run(). The clock source, EXPORT_REVEAL and the lock state live outside the
// fixture object, so they have to be put back after a test.
class ExportsTest : public keldravine::testing::CommandFixture {
 protected:
  void SetUp() override {
    CommandFixture::SetUp();
    lift_lock();
    using namespace std::chrono;
    // A fixed time makes generated_at predictable, here 2026-03-04T10:20:30+00:00, which the exact
    // JSON comparisons depend on.
    clock::set_source([] { return sys_days{year{2026} / 3 / 4} + hours{10} + minutes{20} + seconds{30}; });
    // The accented letter and the quotes make the formats encode the name differently: \" in JSON,
    // &quot; in the DOCX XML, and the single byte E9 for the letter in Helvetica text of the PDF.
    run("INSERT INTO trusts (id, name, type, state, effective_date, created_at, updated_at) VALUES "
        "('t1', ?1, 'living', 'California', '2024-01-15', '2000-01-01T00:00:00+00:00', '2000-01-01T00:00:00+00:00')",
        {"Café \"Oak\" Trust"});
    // The clause has one placeholder with a value and one that nothing fills, which shows up as a
    // run of underscores in filled documents. Its newline separates the heading from the body.
    run("INSERT INTO templates (id, name, type, default_terms, required_fields, category) VALUES "
        "('x_intro', 'Intro', 'core', ?1, '', 'core')",
        {"ARTICLE I\nThe {{TRUST_NAME}} trust {{NO_SUCH_KEY}}."});
    // This row ties the trust to its clause. Since custom_text is null, the wording comes from the
    // template's default_terms, which is why later tests change the terms by updating templates
    // alone.
    run("INSERT INTO trust_clause_configs (trust_id, clauses) VALUES ('t1', ?1)",
        {R"([{"clause_id":"x_intro","category":"core","is_included":true,"custom_text":null,"order":1}])"});
  }
  void TearDown() override {
    // An empty source drops the fixed time. Left in place, this setting or either of the next two
    // would carry over into the next test run in the same process.
    clock::set_source({});
    EXPORT_REVEAL = false;
    encryption::reset_lock_state_for_tests();
  }

  // The lock is held only until this returns, so commands called afterwards can use the database.
  // A failed ASSERT leaves just this helper: the test is marked failed, but its body goes on.
  void run(std::string_view statement, std::initializer_list<db::Bind> binds = {}) {
    auto held = database().lock();
    ASSERT_TRUE(held);
    auto done = (*held)->execute(statement, binds);
    ASSERT_TRUE(done) << done.error() << " in " << statement;
  }
  // A query that fails yields -1, so it cannot pass for a real count of 0 in the checks that
  // nothing was logged.
  int64_t count(std::string_view query) {
    auto held = database().lock();
    return (*held)->query_row(query, {}, [](const db::Row& row) { return row.i64(0); }).value_or(-1);
  }
  struct Audit {
    std::string action, entity_type, entity_id, details;
  };
  // Entries come in the order they were inserted, so back() is the latest export. A failed query
  // gives an empty list, hence the size and emptiness checks before some tests index into it.
  std::vector<Audit> audits() {
    auto held = database().lock();
    auto rows = (*held)->query_all("SELECT action, entity_type, entity_id, details FROM audit_logs ORDER BY rowid", {},
                                   [](const db::Row& row) -> Result<Audit> {
                                     return Audit{*row.text(0), *row.text(1), *row.text(2), *row.text(3)};
                                   });
    return rows.value_or(std::vector<Audit>{});
  }
  // The value is in cents: 150001 prints as $1500.01. Value, account and institution are binds
  // rather than strings so that a test can store NULL, or text where a number belongs. The id is
  // random, so rows need no names of their own.
  void add_asset(std::string_view name, std::string_view type, db::Bind value, db::Bind account, db::Bind institution) {
    run("INSERT INTO assets (id, trust_id, name, type, description, value, account_number, institution) "
        "VALUES (lower(hex(randomblob(8))), 't1', ?1, ?2, 'never printed', ?3, ?4, ?5)",
        {name, type, value, account, institution});
  }
  // Gives the strings one by one in the order of the layout, with their blanks intact. That allows
  // checks on which line follows which and on the four-blank indent, both of which pdf_text loses.
  std::vector<std::string> drawn_texts(const std::string& path) {
    std::vector<std::string> texts;
    for (const auto& t : read_pdf_layout(path).texts) texts.push_back(t.text);
    return texts;
  }
};

TEST_F(ExportsTest, JsonTextIsByteExactAndKeepsPlaceholders) {
  const std::string expected =
      "{\n"
      "  \"generated_at\": \"2026-03-04T10:20:30+00:00\",\n"
      "  \"state\": \"California\",\n"
      "  \"terms\": \"ARTICLE I\\nThe {{TRUST_NAME}} trust {{NO_SUCH_KEY}}.\\n\\n\",\n"
      "  \"trust_id\": \"t1\",\n"
      "  \"trust_name\": \"Café \\\"Oak\\\" Trust\",\n"
      "  \"trust_type\": \"living\"\n"
      "}";
  // The reveal switch must make no difference here, so the same text is expected under both
  // settings.
  for (bool reveal : {false, true}) {
    EXPORT_REVEAL = reveal;
    auto reply = call("export_terms_json", {{"trustId", "t1"}});
    ASSERT_TRUE(reply.ok) << reply.payload;
    // The reply is itself a JSON string holding the document, so one parse removes the outer
    // quoting and leaves text whose indentation and key order can be compared exactly.
    EXPECT_EQ(*json::parse(reply.payload), json::Value(expected));
  }
  // Returning the text without writing a file is not logged, unlike the file exports.
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), 0);
}

TEST_F(ExportsTest, JsonFileHoldsTheFilledDocumentInOneWrite) {
  // A missing state has to come out as a bare null, not as the text "null" or an empty string.
  run("UPDATE trusts SET state = NULL WHERE id = 't1'");
  std::string path = dir().file("terms.json");
  EXPECT_EQ(ok("export_terms_json_to_file", {{"trustId", "t1"}, {"outputPath", path}}), json::Value(path));
  // Unlike export_terms_json, the file has its placeholders filled: the trust name goes in with
  // its quotes escaped, and the unknown key turns into underscores.
  const std::string expected =
      "{\n"
      "  \"generated_at\": \"2026-03-04T10:20:30+00:00\",\n"
      "  \"state\": null,\n"
      "  \"terms\": \"ARTICLE I\\nThe Café \\\"Oak\\\" Trust trust _____________________.\\n\\n\",\n"
      "  \"trust_id\": \"t1\",\n"
      "  \"trust_name\": \"Café \\\"Oak\\\" Trust\",\n"
      "  \"trust_type\": \"living\"\n"
      "}";
  EXPECT_EQ(slurp(path), expected);
  auto logged = audits();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].action, "export");
  EXPECT_EQ(logged[0].entity_type, "terms_json");
  EXPECT_EQ(logged[0].entity_id, "t1");
  EXPECT_EQ(logged[0].details, "Exported terms JSON: " + path);

  // Overwriting truncates; a missing folder fails with the system's text and logs nothing.
  { std::ofstream(path) << std::string(5000, 'x'); }
  // The 5000 characters just written are longer than the document, so without truncation some of
  // them would remain after the closing brace and break the comparison.
  ok("export_terms_json_to_file", {{"trustId", "t1"}, {"outputPath", path}});
  EXPECT_EQ(slurp(path), expected);
  EXPECT_EQ(error("export_terms_json_to_file", {{"trustId", "t1"}, {"outputPath", dir().file("none/terms.json")}}),
            "No such file or directory (os error 2)");
  // Two successful writes give two entries; the attempt in the missing folder adds none.
  EXPECT_EQ(audits().size(), 2u);
}

TEST_F(ExportsTest, FailuresComeBackAsTextsWithoutAuditEntries) {
  // This trust exists but has no trust_clause_configs row, while "nope" has no trust row at all.
  // Both lookups end in the same message.
  run("INSERT INTO trusts (id, name, type, created_at, updated_at) VALUES ('bare', 'Bare', 'living', 'x', 'x')");
  std::string path = dir().file("out");
  const char* commands[] = {"export_terms_pdf", "export_terms_docx", "export_terms_json_to_file", "export_terms_json"};
  for (const char* command : commands) {
    for (const char* trust : {"nope", "bare"}) {
      EXPECT_EQ(error(command, {{"trustId", trust}, {"outputPath", path}}), "Query returned no rows") << command;
    }
    // The command name appears twice in the message, hence the numbered {0} in the format.
    EXPECT_EQ(error(command, {{"outputPath", path}}),
              fmt::format("invalid args `trustId` for command `{0}`: command {0} missing required key trustId", command));
  }
  EXPECT_EQ(error("export_terms_pdf", {{"trustId", "t1"}, {"outputPath", dir().file("none/x.pdf")}}),
            "No such file or directory (os error 2)");
  // The path is an existing directory, so opening it for writing fails with the system's error 21.
  EXPECT_EQ(error("export_terms_docx", {{"trustId", "t1"}, {"outputPath", dir().path().string()}}),
            "Is a directory (os error 21)");
  // The lookups that failed above must not leave an empty output file behind.
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(count("SELECT COUNT(*) FROM audit_logs"), 0);
}

TEST_F(ExportsTest, PdfPrintsScheduleRowsAsTheRevealSwitchAllows) {
  // The stored key decides which account numbers can be revealed: sealed opens with it, foreign
  // does not.
  encryption::set_stored_db_key(std::string(kKey));
  auto sealed = *encryption::encrypt_with_key_hex(kKey, "ACC-SEALED-1");
  auto foreign = *encryption::encrypt_with_key_hex(kOtherKey, "ACC-FOREIGN");
  // 25000000 cents print as $250000.00. With neither account nor institution, the entry takes a
  // single line, so the next schedule's heading follows directly.
  add_asset("Home", "real_estate", 25000000, nullptr, nullptr);
  add_asset("Savings", "bank_account", 150001, sealed, "First Bank");
  // Without a value the amount is left out and the name keeps its trailing blank, "Shares ". The
  // empty institution prints no line either, so the account comes next.
  add_asset("Shares", "investment", nullptr, foreign, "");
  // An account number stored in plain text is printed under both settings; the mask applies to
  // encrypted values only.
  add_asset("Wallet", "custom", 700, "plain-123", nullptr);
  add_asset("Broken", "custom", "not a number", nullptr, nullptr);  // skipped: value does not read
  run("INSERT INTO documents (id, trust_id, name, type) VALUES ('d1', 't1', 'Warranty Deed', 'uploaded')");
  std::string path = dir().file("terms.pdf");

  struct Case {
    bool reveal;
    const char* sealed_line;
  };
  // Only the account encrypted with the stored key changes between the two runs. The other
  // expectations hold for both, including the mask on the foreign one.
  for (auto c : {Case{false, "    Account: ****"}, Case{true, "    Account: ACC-SEALED-1"}}) {
    EXPORT_REVEAL = c.reveal;
    EXPECT_EQ(ok("export_terms_pdf", {{"trustId", "t1"}, {"outputPath", path}, {"includeAssets", true},
                                      {"includeDocuments", true}}),
              json::Value(path));
    auto texts = drawn_texts(path);
    // Returns the string drawn right after the first exact match. If the line is missing, it
    // records a failure and returns empty text, so the remaining checks still run.
    auto after = [&](const std::string& line) {
      auto at = std::find(texts.begin(), texts.end(), line);
      EXPECT_NE(at, texts.end()) << line;
      return at == texts.end() ? std::string() : *(at + 1);
    };
    EXPECT_EQ(after("SCHEDULE A - REAL PROPERTY"), "Home  - $250000.00");
    EXPECT_EQ(after("Home  - $250000.00"), "SCHEDULE B - FINANCIAL ACCOUNTS");  // NULL account: no line
    EXPECT_EQ(after("Savings  - $1500.01"), "    Institution: First Bank");
    EXPECT_EQ(after("    Institution: First Bank"), c.sealed_line);
    EXPECT_EQ(after("Shares "), "    Account: ****");  // another key's ciphertext is never printed
    EXPECT_EQ(after("Wallet  - $7.00"), "    Account: plain-123");
    // One unreadable row is left out by itself; the export succeeds and the other assets still
    // appear.
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](auto& t) { return t.starts_with("Broken"); }), 0);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Warranty Deed (uploaded)"), texts.end());
    // Here the strings are in the font's single-byte encoding, not UTF-8, so the accented letter
    // is expected as E9.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "The Caf\xE9 \"Oak\" Trust trust _____________________."),
              texts.end());
  }

  // Without the flags (absent, null or false) there are no sections; no state prints "Unknown".
  run("UPDATE trusts SET state = NULL, effective_date = NULL WHERE id = 't1'");
  // The empty optional stands for leaving the key out of the arguments, which differs from sending
  // it as null.
  for (std::optional<json::Value> flag : {std::optional<json::Value>(), std::optional(json::Value(nullptr)),
                                          std::optional(json::Value(false))}) {
    json::Value args = {{"trustId", "t1"}, {"outputPath", path}};
    if (flag) {
      args["includeAssets"] = *flag;
      args["includeDocuments"] = *flag;
    }
    ok("export_terms_pdf", args);
    auto texts = drawn_texts(path);
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](auto& t) { return t.starts_with("SCHEDULE"); }), 0);
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](auto& t) { return t.starts_with("EXHIBIT"); }), 0);
    // The positions matter: the third string states the governing law, and the fourth would be the
    // effective date if the trust had one. With the date NULL, that line is dropped instead of
    // printed blank.
    EXPECT_EQ(texts[2], "A living Trust governed by the laws of Unknown");
    EXPECT_FALSE(texts[3].starts_with("Effective Date"));
  }
  ok("export_terms_pdf", {{"trustId", "t1"}, {"outputPath", path}});

  auto logged = audits();
  ASSERT_FALSE(logged.empty());
  EXPECT_EQ(logged.back().entity_type, "terms_pdf");
  EXPECT_EQ(logged.back().details, "Exported terms PDF: " + path);
}

TEST_F(ExportsTest, DocxCarriesTheSameRows) {
  // No key is stored in this test and reveal is off, yet the plain account number is expected in
  // full. 1000 cents print as $10.00.
  add_asset("Savings", "bank_account", 1000, "plain-9", "First Bank");
  std::string path = dir().file("terms.docx");
  EXPECT_EQ(ok("export_terms_docx", {{"trustId", "t1"}, {"outputPath", path}, {"includeAssets", true}}),
            json::Value(path));
  const std::string xml = docx_xml(path);
  ASSERT_FALSE(xml.empty());
  // The > and < around the texts pin down the whole content of an XML element, so a missing indent
  // or an extra character makes the search fail.
  for (const char* expected : {">Café &quot;Oak&quot; Trust<", ">SCHEDULE B - FINANCIAL ACCOUNTS<",
                               ">Savings  - $10.00<", ">    Institution: First Bank<", ">    Account: plain-9<",
                               ">Effective Date: 2024-01-15<"})
    EXPECT_NE(xml.find(expected), std::string::npos) << expected;
  // includeDocuments was not passed, so asking for assets alone must not bring in the exhibits.
  EXPECT_EQ(xml.find("EXHIBIT"), std::string::npos);
  auto logged = audits();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].entity_type, "terms_docx");
  EXPECT_EQ(logged[0].details, "Exported terms DOCX: " + path);
}

// Names in other scripts print as typed, in Helvetica where it can and an embedded subset
// elsewhere; a character no installed font has is named in the audit entry.
TEST_F(ExportsTest, PdfPrintsEveryScriptAsTyped) {
  // Two grantors share one placeholder, and their names are joined with a comma. The second has no
  // address, and the expected text shows only the first one's.
  run("INSERT INTO grantors (id, trust_id, name, address) VALUES ('g1', 't1', 'Łukasz Nowak', 'ul. Źródlana 5'), "
      "('g2', 't1', '王伟', NULL)");
  run("UPDATE templates SET default_terms = 'Grantors: {{GRANTOR_NAME}}; Kraków ✓ {{GRANTOR_ADDRESS}}' "
      "WHERE id = 'x_intro'");
  const std::string path = dir().file("unicode.pdf");
  EXPECT_EQ(ok("export_terms_pdf", {{"trustId", "t1"}, {"outputPath", path}}), json::Value(path));
  // This output is searched without squeezing blanks, so the expected sentence has to fit on one
  // line of the page.
  const std::string text = keldravine::testing::run_program({"pdftotext", "-layout", path, "-"}).out;
  EXPECT_NE(text.find("Grantors: Łukasz Nowak, 王伟; Kraków ✓ ul. Źródlana 5"), std::string::npos) << text;
  const std::string fonts = keldravine::testing::run_program({"pdffonts", path}).out;
  // pdffonts puts a subset tag and a plus sign before the name of an embedded subset. Helvetica
  // has to stand at the start of its line, without a tag. The other two names depend on the fonts
  // installed on the machine.
  EXPECT_NE(fonts.find("\nHelvetica "), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("+DejaVuSans,Book"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("+DroidSansFallback"), std::string::npos) << fonts;
  EXPECT_EQ(audits().back().details, "Exported terms PDF: " + path);

  // The note counts characters, not bytes: this one takes four bytes in UTF-8 and is reported as
  // 1.
  run("UPDATE templates SET default_terms = 'Seal: 😀' WHERE id = 'x_intro'");
  ok("export_terms_pdf", {{"trustId", "t1"}, {"outputPath", path}});
  EXPECT_EQ(audits().back().details, "Exported terms PDF: " + path +
                                         " (1 character that no installed font has is printed as a replacement mark)");
  // The DOCX keeps every character and says nothing of the kind.
  const std::string docx = dir().file("unicode.docx");
  ok("export_terms_docx", {{"trustId", "t1"}, {"outputPath", docx}});
  EXPECT_EQ(audits().back().details, "Exported terms DOCX: " + docx);
}

// A grantor who typed braces into her name, and a clause that names her and the trust.
constexpr std::string_view kBracedName = "Gina {{TRUST_NAME}} Grant";
// Only the template's own placeholders are filled. A second pass would also replace the braces
// inside the name and give "Gina Café "Oak" Trust Grant".
constexpr std::string_view kFilledClause = "Made by Gina {{TRUST_NAME}} Grant for Café \"Oak\" Trust.";

// A value that itself holds a placeholder goes into every output as typed, never filled again.
TEST_F(ExportsTest, ValuesPrintAsTypedInEveryOutput) {
  run("INSERT INTO grantors (id, trust_id, name) VALUES ('g1', 't1', ?1)", {kBracedName});
  run("INSERT INTO trustees (id, trust_id, name, role) VALUES ('tr1', 't1', ?1, 'primary')", {kBracedName});
  run("UPDATE templates SET default_terms = 'Made by {{GRANTOR_NAME}} for {{TRUST_NAME}}.' WHERE id = 'x_intro'");

  EXPECT_EQ(ok("generate_terms_preview_command", {{"trustId", "t1"}}), json::Value(std::string(kFilledClause) + "\n\n"));

  const std::string json_path = dir().file("typed.json");
  ok("export_terms_json_to_file", {{"trustId", "t1"}, {"outputPath", json_path}});
  EXPECT_EQ(json::parse(slurp(json_path))->at("terms"), std::string(kFilledClause) + "\n\n");

  const std::string pdf = dir().file("typed.pdf");
  ok("export_terms_pdf", {{"trustId", "t1"}, {"outputPath", pdf}});
  EXPECT_NE(pdf_text(pdf).find(kFilledClause), std::string::npos);

  const std::string docx = dir().file("typed.docx");
  ok("export_terms_docx", {{"trustId", "t1"}, {"outputPath", docx}});
  // LibreOffice gets a profile inside the test's folder, so it does not share the user's own or
  // run into a lock held by another instance. The converted file takes the input's base name,
  // typed.txt.
  auto converted = keldravine::testing::run_program({"soffice", "-env:UserInstallation=file://" + dir().file("lo"),
                                                      "--headless", "--convert-to", "txt:Text", "--outdir",
                                                      dir().path().string(), docx});
  // Stops here if the conversion failed, since a missing text file would read as empty and hide
  // the cause.
  ASSERT_EQ(converted.status, 0) << converted.out;
  EXPECT_NE(slurp(dir().file("typed.txt")).find(kFilledClause), std::string::npos) << slurp(dir().file("typed.txt"));

  const std::string certificate = ok("generate_certificate", {{"trustId", "t1"}}).get<std::string>();
  // Neither party has an address, so the certificate prints "Address on file" where the terms
  // would print underscores.
  EXPECT_NE(certificate.find("   Gina {{TRUST_NAME}} Grant\n"), std::string::npos) << certificate;
  EXPECT_NE(certificate.find("Gina {{TRUST_NAME}} Grant - Address on file"), std::string::npos) << certificate;
  const std::string certificate_pdf = dir().file("typed-certificate.pdf");
  ok("export_certificate_pdf", {{"trustId", "t1"}, {"outputPath", certificate_pdf}});
  const std::string read_back = pdf_text(certificate_pdf);
  for (const std::string expected :
       {"Gina {{TRUST_NAME}} Grant - Address on file",
        "Person(s) holding power to revoke: Gina {{TRUST_NAME}} Grant",
        "Gina {{TRUST_NAME}} Grant, Trustee of the Café \"Oak\" Trust dated 2024-01-15"}) {
    EXPECT_NE(read_back.find(expected), std::string::npos) << expected << "\n" << read_back;
  }
}

// A plaintext may read as Base64: decrypted once, it prints as typed under "Reveal All".
TEST_F(ExportsTest, RevealAllPrintsAnAccountNumberThatReadsAsBase64) {
  constexpr std::string_view kAccount = "4Nd1mBQtrMJVYVfKf2PJy9NZUZdTAsp7D4xWLs4gDB4T";
  // Guards the premise: should this number ever stop being taken for ciphertext, the test would
  // pass without exercising the case. It has 44 characters, a multiple of four, so it needs no
  // padding to read as Base64.
  ASSERT_TRUE(encryption::is_encrypted_data(kAccount));
  // The key has to be stored before the asset is created, since that is what makes create_entity
  // encrypt the number.
  encryption::set_stored_db_key(std::string(kKey));
  ok("create_entity", {{"entityType", "asset"},
                       {"trustId", "t1"},
                       {"name", "Savings"},
                       {"data", {{"type", "bank_account"}, {"value", 150000}, {"account_number", kAccount}}}});
  const auto stored = row("SELECT account_number FROM assets")["account_number"].get<std::string>();
  ASSERT_NE(stored, kAccount);
  // One decryption must give back the typed number. It still looks encrypted at that point, so
  // code that checked it again could mistake it for a value that will not open and mask it.
  ASSERT_EQ(encryption::decrypt_with_stored_key(stored), std::string(kAccount));

  const std::string pdf = dir().file("accounts.pdf"), docx = dir().file("accounts.docx");
  for (bool reveal : {false, true}) {
    SCOPED_TRACE(reveal ? "Reveal All" : "Keep Hidden");
    EXPORT_REVEAL = reveal;
    const std::string line = "Account: " + std::string(reveal ? kAccount : "****");
    ok("export_terms_pdf", {{"trustId", "t1"}, {"outputPath", pdf}, {"includeAssets", true}});
    // pdf_text collapses the indent, so the line is searched without it here, while the DOCX check
    // below requires the four blanks.
    EXPECT_NE(pdf_text(pdf).find(line), std::string::npos) << pdf_text(pdf);
    ok("export_terms_docx", {{"trustId", "t1"}, {"outputPath", docx}, {"includeAssets", true}});
    EXPECT_NE(docx_xml(docx).find(">    " + line + "<"), std::string::npos) << docx_xml(docx);
  }
}

// The forms send an empty text for every field left blank, and with a key held an empty text is
// stored encrypted like any other: revealed or not, the terms print the blank of a missing value.
TEST_F(ExportsTest, PartiesWhoseFormsLeftTheAddressBlankGetTheBlankInEveryExport) {
  // Without a key the blanks would be stored as plain empty text and the encrypted case would go
  // untested.
  encryption::set_stored_db_key(std::string(kKey));
  const json::Value blank_address = {{"address", ""}, {"city", ""}, {"state", ""}, {"zip", ""},
                                     {"email", ""},   {"phone", ""}};
  json::Value trustee = blank_address;
  trustee["role"] = "primary";
  ok("create_entity", {{"entityType", "grantor"}, {"trustId", "t1"}, {"name", "Gail Blank"}, {"data", blank_address}});
  ok("create_entity", {{"entityType", "trustee"}, {"trustId", "t1"}, {"name", "Tom Nobody"}, {"data", trustee}});
  for (const char* table : {"grantors", "trustees"}) {
    const auto stored = row(std::string("SELECT address, city, state, zip FROM ") + table);
    // Confirms that the blank fields really are stored as ciphertext, so the exports have to
    // decrypt them before they can tell that they are empty.
    for (const auto& [column, value] : stored.items()) {
      EXPECT_TRUE(encryption::is_encrypted_data(value.get<std::string>())) << table << "." << column;
    }
  }
  run("UPDATE templates SET default_terms = ?1 WHERE id = 'x_intro'",
      {"The Grantor, {{GRANTOR_NAME}}, residing at {{GRANTOR_ADDRESS}}, {{GRANTOR_CITY}}, {{GRANTOR_STATE}} "
       "{{GRANTOR_ZIP}}; {{TRUSTEE_NAME}}, residing at {{TRUSTEE_ADDRESS}}, {{TRUSTEE_CITY}}, {{TRUSTEE_STATE}} "
       "{{TRUSTEE_ZIP}}, reached at {{TRUSTEE_EMAIL}}, is the Trustee."});
  const std::string u = "_____________________";
  // The empty fields turn into one run of underscores apiece, while the commas and the blank
  // between state and zip belong to the template.
  const std::string expected = "The Grantor, Gail Blank, residing at " + u + ", " + u + ", " + u + " " + u +
                               "; Tom Nobody, residing at " + u + ", " + u + ", " + u + " " + u + ", reached at " +
                               u + ", is the Trustee.";

  const std::string pdf = dir().file("blank.pdf"), docx = dir().file("blank.docx"), json = dir().file("blank.json");
  for (bool reveal : {false, true}) {
    SCOPED_TRACE(reveal ? "Reveal All" : "Keep Hidden");
    EXPORT_REVEAL = reveal;
    ok("export_terms_json_to_file", {{"trustId", "t1"}, {"outputPath", json}});
    EXPECT_EQ(json::parse(slurp(json))->at("terms"), expected + "\n\n");
    ok("export_terms_pdf", {{"trustId", "t1"}, {"outputPath", pdf}});
    const std::string text = pdf_text(pdf);
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    // With reveal off, an encrypted empty address must not be shown as a masked value, which would
    // suggest that there is something to hide.
    EXPECT_EQ(text.find("****"), std::string::npos) << text;
    ok("export_terms_docx", {{"trustId", "t1"}, {"outputPath", docx}});
    EXPECT_NE(docx_xml(docx).find(">" + expected + "<"), std::string::npos) << docx_xml(docx);
  }
  EXPORT_REVEAL = false;
  EXPECT_EQ(ok("generate_terms_preview_command", {{"trustId", "t1"}}), json::Value(expected + "\n\n"));
}

// A Greek trust name in the title bar of both PDFs, and Korean names drawn in both.
TEST_F(ExportsTest, BothPdfsCarryEveryScriptInTheirTitleAndText) {
  run("UPDATE trusts SET name = ?1 WHERE id = 't1'", {"Παπαδόπουλος Family Trust"});
  run("INSERT INTO grantors (id, trust_id, name) VALUES ('g1', 't1', '김민준')");
  run("INSERT INTO trustees (id, trust_id, name, role) VALUES ('tr1', 't1', '이서연', 'primary')");
  // The newline makes the first line a heading and the second a paragraph, so Korean text is drawn
  // in both the bold and the regular face.
  run("UPDATE templates SET default_terms = ?1 WHERE id = 'x_intro'",
      {"제1조 신탁\nThe Grantor, {{GRANTOR_NAME}}, appoints {{TRUSTEE_NAME}}."});
  const std::string terms = dir().file("korean-terms.pdf"), certificate = dir().file("korean-certificate.pdf");
  ok("export_terms_pdf", {{"trustId", "t1"}, {"outputPath", terms}});
  ok("export_certificate_pdf", {{"trustId", "t1"}, {"outputPath", certificate}});

  struct File {
    std::string path, title;
    std::vector<std::string> texts, fonts;
  };
  // The blank after "+NanumGothic" ends the font name, so that a bold face alone cannot satisfy
  // the check for the regular one.
  const File files[] = {
      {terms, "Παπαδόπουλος Family Trust - Trust Agreement",
       {"Παπαδόπουλος Family Trust", "제1조 신탁", "The Grantor, 김민준, appoints 이서연."},
       {"+NanumGothic ", "+NanumGothicBold,Bold "}},  // the heading is bold
      {certificate, "Παπαδόπουλος Family Trust - Certificate of Trust",
       {"2. SETTLOR/GRANTOR 김민준", "이서연 - Address on file", "Person(s) holding power to revoke: 김민준"},
       {"+NanumGothic "}},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.path);
    const auto info = keldravine::testing::run_program({"pdfinfo", f.path});
    // pdfinfo pads its labels to a fixed column, hence the run of blanks. The newline at the end
    // makes the title match in full rather than as a prefix.
    EXPECT_NE(info.out.find("Title:           " + f.title + "\n"), std::string::npos) << info.out;
    const std::string text = pdf_text(f.path);
    for (const auto& expected : f.texts) EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // U+FFFD in the text read back would mean that a character was lost, even if the expected
    // phrases were all found.
    EXPECT_EQ(text.find("\uFFFD"), std::string::npos) << text;
    const std::string fonts = keldravine::testing::run_program({"pdffonts", f.path}).out;
    for (const auto& font : f.fonts) EXPECT_NE(fonts.find(font), std::string::npos) << font << "\n" << fonts;
    // qpdf exits with 0 only when it finds neither errors nor warnings, so this also covers the
    // structure of the file.
    EXPECT_EQ(keldravine::testing::run_program({"qpdf", "--check", f.path}).status, 0);
  }
  // Nothing was drawn as a replacement mark, so the audit entries name none.
  const auto logged = audits();
  // The entries follow the order of the two calls, terms first and then the certificate, and
  // differ in their wording.
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].details, "Exported terms PDF: " + terms);
  EXPECT_EQ(logged[1].details, "Exported certificate PDF: " + certificate);
}

}  // namespace
}  // namespace keldravine::commands
