/*
 * Runs the certificate commands against a fixture database and compares what they print, draw and
 * log with expected values. A test inserts a trust with its grantors and trustees, calls the text
 * generator or the PDF exporter, then checks whole texts, single sections or text read back from
 * the PDF file. The first fixture class holds the row helpers and the text helpers, and the second
 * adds export and read-back on top of it. The tests share process-wide state: the clock source,
 * the encryption key and lock state, and EXPORT_REVEAL. Sealed values need the key set before they
 * are made, and the order of inserts matters because parties are listed in table order.
 */
#include "commands/certificate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "commands/export_reveal.hpp"
#include "encryption/encryption.hpp"
#include "encryption/lock_state.hpp"
#include "base/clock.hpp"
#include "app/dispatcher.hpp"
#include "support/pdf_reader.hpp"
#include "support/command_fixture.hpp"

namespace keldravine::commands {
namespace {

using keldravine::testing::read_pdf_layout;

// 64 hex digits, so 32 bytes. Tests that store sealed values hand it to set_stored_db_key before
// they encrypt, and the cases without a key simply skip that call after a reset.
constexpr std::string_view kKeyHex = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// The fixed tail of every certificate, from section 6's heading down, past the varying slots.
std::string tail(std::string co_trustee, std::string tax_id, std::string title, std::string trust_id) {
  // The text starts right at the heading, so a caller supplies the empty line before it. The issue
  // date is a literal because SetUp pins the clock to that day; moving one without the other
  // breaks both golden tests.
  return "6. CO-TRUSTEE AUTHORITY\n   " + co_trustee +
         "\n\n7. TAX IDENTIFICATION NUMBER\n   " + tax_id +
         "\n\n8. MANNER OF TAKING TITLE\n   " + title +
         "\n\n9. CONFIRMATION\n"
         "   The undersigned certifies that the Trust is in full force and has not been\n"
         "   revoked, modified, or amended in any manner that would cause the\n"
         "   representations in this Certificate to be incorrect.\n"
         "\n"
         "10. TRUST DETAILS\n"
         "    Trust ID: " + trust_id + "\n"
         "    Date Issued: 2024-03-09\n"
         "\n"
         "11. NOTARY ACKNOWLEDGMENT\n"
         "\n"
         "    State of _______, County of _______\n"
         "    Subscribed and sworn to before me this ___ day of __________, 20__\n"
         "\n"
         "    Notary Public: ________________________\n"
         "    My Commission Expires: ________________\n"
         "\n"
         "    Trustee Signature: _____________________  Date: _______\n"
         "    Printed Name: __________________________\n";
}

class CertificateCommands : public testing::CommandFixture {
 protected:
  // The base fixture is set up first, and the lock is lifted before a test body runs, so tests can
  // go straight to the commands.
  void SetUp() override {
    CommandFixture::SetUp();
    lift_lock();
    // sys_days counts in UTC, so this is 23:00 UTC on 9 March. The late hour makes the expected
    // date sensitive to zones: an issue date taken in a zone one hour ahead would already read
    // 2024-03-10 and fail.
    clock::set_source([] { return std::chrono::sys_days{std::chrono::year{2024} / 3 / 9} + std::chrono::hours{23}; });
    // The switch is a global that outlives a test, so it is cleared here and again in TearDown.
    // GoogleTest runs TearDown after a failed ASSERT too, so a test that stops early while
    // revealing does not change the next one.
    EXPORT_REVEAL = false;
  }
  void TearDown() override {
    CommandFixture::TearDown();
    EXPORT_REVEAL = false;
  }

  // An unset optional and an empty string are different inputs here. TrustLevelSlots expects an
  // unset established date to give way to the effective date, while an empty one is printed as it
  // is. The two timestamps are dummy text, so a certificate that printed them by mistake would
  // show 'c' or 'u'.
  void add_trust(std::string id, std::string name, std::string type, std::optional<std::string> state = {},
                 std::optional<std::string> established = {}, std::optional<std::string> effective = {},
                 std::optional<std::string> settings = {}) {
    exec("INSERT INTO trusts (id, name, type, state, created_at, updated_at, established_date, effective_date, "
         "trust_settings) VALUES (?, ?, ?, ?, 'c', 'u', ?, ?, ?)",
         {id, name, type, state, established, effective, settings});
  }
  // One shape serves both tables; add_grantor leaves out role and powers. Tests fill it by
  // position, so a grantor with an address needs {} in the role slot, as in {"Ann Grant", {}, "1
  // Elm St", ...}. Reordering the fields would silently shift values in those lists.
  struct Person {
    std::string name;
    std::optional<std::string> role, address, city, state, zip, powers;
  };
  void add_trustee(std::string trust_id, const Person& p) {
    // Ids come from a counter shared with add_grantor, so they stay unique within a test however
    // the two calls are mixed. The order of these calls is the table order that the expected party
    // lists rely on.
    exec("INSERT INTO trustees (id, trust_id, name, role, address, city, state, zip, powers) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
         {"tr-" + std::to_string(++rows_), trust_id, p.name, p.role, p.address, p.city, p.state, p.zip, p.powers});
  }
  void add_grantor(std::string trust_id, const Person& p) {
    exec("INSERT INTO grantors (id, trust_id, name, address, city, state, zip) VALUES (?, ?, ?, ?, ?, ?, ?)",
         {"gr-" + std::to_string(++rows_), trust_id, p.name, p.address, p.city, p.state, p.zip});
  }
  // Gives the audit entries as plain strings in the column order of the SELECT. The details column
  // comes last, which is why later tests read it with back().back(). If the query fails, the
  // result is an empty list.
  std::vector<std::vector<std::string>> audit_rows() {
    // The lock is held by a local, so it lasts through the query and is released when the function
    // returns, before the test issues its next command.
    auto held = database_->lock();
    auto rows = (**held).query_all("SELECT trust_id, action, entity_type, entity_id, details FROM audit_logs", {},
                                   [](const db::Row& row) -> Result<std::vector<std::string>> {
                                     std::vector<std::string> values;
                                     for (int i = 0; i < 5; ++i) values.push_back(KEL_TRY(row.text(i)));
                                     return values;
                                   });
    return rows.value_or(std::vector<std::vector<std::string>>{});
  }
  std::string certificate(const std::string& trust_id, std::optional<std::vector<std::string>> powers = {}) {
    auto text = generate_certificate(*database_, trust_id, std::move(powers));
    // EXPECT rather than ASSERT, because ASSERT macros can only be used in functions returning
    // void. A failure is recorded, the caller gets an empty text, and section() then reports the
    // missing heading.
    EXPECT_TRUE(text.has_value()) << text.error();
    return text.value_or("");
  }
  // The lines that follow `heading` up to the next empty line.
  std::string section(const std::string& text, const std::string& heading) {
    // The newline is part of the search, so the heading has to run to the end of its line; a
    // heading cut short does not match.
    const auto start = text.find(heading + "\n");
    if (start == std::string::npos) return "(no " + heading + ")";
    const auto body = start + heading.size() + 1;
    // If no empty line follows, find gives npos and the length is still huge, so substr cuts it at
    // the end of the text. Section 3 holds an empty line of its own, so this returns the acting
    // trustees without the successor lines.
    return text.substr(body, text.find("\n\n", body) - body);
  }

  // Last number used for a trustee or grantor id; raised before use, so the first id ends in 1.
  int rows_ = 0;
};

// A trust with nothing but id, name and type. The golden text fixes the filler of every slot,
// including the differences: grantors and trustees print N/A, the line of persons who can revoke
// ends after its colon and space, and the title falls back to the trust's name and date.
TEST_F(CertificateCommands, EmptyTrustGolden) {
  add_trust("t-empty", "Oak Trust", "revocable");
  EXPECT_EQ(certificate("t-empty"),
            "CERTIFICATE OF TRUST\n"
            "\n"
            "1. TRUST NAME AND DATE\n"
            "   Oak Trust (the \"Trust\") was established on N/A under the laws of N/A.\n"
            "\n"
            "2. SETTLOR/GRANTOR\n"
            "   N/A\n"
            "\n"
            "3. CURRENTLY ACTING TRUSTEE(S)\n"
            "   N/A\n"
            "\n"
            "   Successor Trustee: None designated\n"
            "\n"
            "4. REVOCABILITY\n"
            "   This is a Revocable trust.\n"
            "   Person(s) holding power to revoke: \n"
            "\n"
            "5. TRUSTEE POWERS (relevant to this transaction)\n"
            "   \u2022 Power to conduct financial transactions on behalf of the trust\n"
            "\n" +
                tail("N/A - Single trustee", "N/A", "Oak Trust dated N/A", "t-empty"));
  // Comparing the full list also proves that one certificate leaves exactly one audit entry, with
  // the trust id used as entity id as well.
  EXPECT_EQ(audit_rows(), (std::vector<std::vector<std::string>>{
                              {"t-empty", "create", "certificate", "t-empty", "Generated enhanced certificate of trust"}}));
}

TEST_F(CertificateCommands, RichTrustGolden) {
  // Both dates are set to show that the established one wins. The nine-digit tax id comes out as
  // five stars and its last four digits, *****6789.
  add_trust("t-rich", "Oak Family Trust", "living", "CA", "2020-01-02", "2021-01-01", R"({"tax_id":"123456789"})");
  add_grantor("t-rich", {"Ann Grant", {}, "1 Elm St", "Springfield", "IL", "62701"});
  // City and state alone are not enough for an address: Bob is printed by name only, where Ann
  // gets her full line.
  add_grantor("t-rich", {"Bob Grant", {}, {}, "Springfield", "IL", {}});
  // Table order decides: the co-trustee inserted first is the first acting trustee.
  add_trustee("t-rich", {"Cora Co", "co_trustee", "5 Oak Ave", "Portland", "OR", "97201", "tax_matters, invest_assets,Sign checks"});
  // Pat's recorded power must not appear in section 5, since the powers are taken from the first
  // acting trustee, Cora. Pat also lacks street and zip, which turns the address into "Address on
  // file".
  add_trustee("t-rich", {"Pat Prime", "primary", {}, "Salem", "OR", {}, "borrow_money"});
  add_trustee("t-rich", {"Sue Succ", "successor", "9 Pine Rd", "Austin", "TX", "73301", "manage_accounts"});
  // Dan brings the co-trustee count in section 6 to 2, Cora and Dan. Pat acts as well but has the
  // primary role and is not counted.
  add_trustee("t-rich", {"Dan Co", "co_trustee", "7 Bay St", "Miami", "FL", "33101", {}});
  // An empty role is neither acting nor successor, so Ed is expected nowhere in the text.
  add_trustee("t-rich", {"Ed Other", "", "3 Hill Ct", "Boise", "ID", "83701", {}});
  // In a list of several parties just the first line carries the three-space indent; the rest
  // start at the margin.
  EXPECT_EQ(certificate("t-rich"),
            "CERTIFICATE OF TRUST\n"
            "\n"
            "1. TRUST NAME AND DATE\n"
            "   Oak Family Trust (the \"Trust\") was established on 2020-01-02 under the laws of CA.\n"
            "\n"
            "2. SETTLOR/GRANTOR\n"
            "   Ann Grant, Springfield, IL 62701 1 Elm St\n"
            "Bob Grant\n"
            "\n"
            "3. CURRENTLY ACTING TRUSTEE(S)\n"
            "   Cora Co - Portland, OR, 97201 5 Oak Ave\n"
            "Pat Prime - Address on file\n"
            "Dan Co - Miami, FL, 33101 7 Bay St\n"
            "\n"
            "   Successor Trustee: Sue Succ - Austin, TX, 73301 9 Pine Rd\n"
            "\n"
            "4. REVOCABILITY\n"
            "   This is a Revocable trust.\n"
            "   Person(s) holding power to revoke: Ann Grant, Bob Grant\n"
            "\n"
            "5. TRUSTEE POWERS (relevant to this transaction)\n"
            "   \u2022 Handle tax matters\n"
            "   \u2022 Invest trust assets\n"
            "   \u2022 Sign checks\n"
            "\n" +
                tail("Any one (1) of the 2 co-trustee(s) may act independently to exercise the powers of the trustee.",
                     "*****6789", "Cora Co, Trustee of the Oak Family Trust dated 2020-01-02", "t-rich"));
}

// Covers where section 5 gets its bullets. No selection means the recorded powers of the first
// acting trustee, an empty selection means the general sentence, and a filled selection replaces
// the recorded powers.
TEST_F(CertificateCommands, PowersSelection) {
  add_trust("t-keys", "T", "living");
  // The successor is inserted first and has a single power. If the lookup took the first row
  // whatever its role, the first case would show one bullet instead of three.
  add_trustee("t-keys", {"S", "successor", {}, {}, {}, {}, "tax_matters"});
  add_trustee("t-keys", {"A", "primary", {}, {}, {}, {}, "tax_matters,invest_assets, custom text"});
  // An acting trustee with empty or null powers still counts as the source, giving one bullet with
  // no words. The general sentence appears when there is no acting trustee at all, as in
  // t-successor-only.
  add_trust("t-empty-powers", "T", "living");
  add_trustee("t-empty-powers", {"A", "primary", {}, {}, {}, {}, ""});
  add_trust("t-null-powers", "T", "living");
  add_trustee("t-null-powers", {"A", "co_trustee", {}, {}, {}, {}, {}});
  add_trust("t-successor-only", "T", "living");
  add_trustee("t-successor-only", {"S", "successor", {}, {}, {}, {}, "tax_matters"});

  using Powers = std::optional<std::vector<std::string>>;
  struct Case {
    std::string trust;
    Powers selected;
    std::string section;
  };
  // Recorded powers are split at commas and trimmed, so ", custom text" loses its space. Selected
  // entries are taken as given: " tax_matters" with its leading space matches no known key and is
  // printed literally, after the bullet's own space.
  const Case cases[] = {
      {"t-keys", {}, "   \u2022 Handle tax matters\n   \u2022 Invest trust assets\n   \u2022 custom text"},
      {"t-keys", std::vector<std::string>{}, "   \u2022 Power to conduct financial transactions on behalf of the trust"},
      {"t-keys", std::vector<std::string>{" tax_matters", "buy_sell_property"},
       "   \u2022  tax_matters\n   \u2022 Buy, sell, convey, pledge, mortgage, lease, or transfer title to real or "
       "personal property"},
      {"t-empty-powers", {}, "   \u2022 "},
      {"t-null-powers", {}, "   \u2022 "},
      {"t-successor-only", {}, "   \u2022 Power to conduct financial transactions on behalf of the trust"},
      {"t-successor-only", std::vector<std::string>{"make_distributions"}, "   \u2022 Make distributions to beneficiaries"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(section(certificate(c.trust, c.selected), "5. TRUSTEE POWERS (relevant to this transaction)"), c.section)
        << c.trust;
  }
}

// Checks the slots that depend on the trust row and its settings: date, revocability, tax id and
// title. Grantors and trustee are the same in each case, so a difference in output comes from the
// trust alone.
TEST_F(CertificateCommands, TrustLevelSlots) {
  struct Case {
    std::string type;
    std::optional<std::string> established, effective, settings;
    std::string dated, revocability, tax_id, title;
  };
  // A four-digit tax id is masked whole, since showing the last four would reveal it. "Living"
  // with a capital counts as irrevocable, so the type is compared by exact case. A number where
  // settings should hold a string is ignored, as is text that is not JSON, but an empty
  // title_format is a string and yields an empty title. The hyphen in 12-3456789 adds no star: the
  // result is still *****6789.
  const Case cases[] = {
      {"living", "", "2021-01-01", R"({"tax_id":"1234"})", "", "   This is a Revocable trust.\n   Person(s) holding power to revoke: G1, G2", "****", "A, Trustee of the T dated "},
      {"Living", {}, "2021-01-01", R"({"tax_id":123456789,"title_format":7})", "2021-01-01",
       "   This is an Irrevocable trust.\n   Person(s) holding power to revoke: N/A", "N/A", "A, Trustee of the T dated 2021-01-01"},
      {"irrevocable", "2020-05-06", {}, "not json", "2020-05-06",
       "   This is an Irrevocable trust.\n   Person(s) holding power to revoke: N/A", "N/A", "A, Trustee of the T dated 2020-05-06"},
      {"revocable", {}, {}, R"({"title_format":"","tax_id":"12-3456789"})", "N/A",
       "   This is a Revocable trust.\n   Person(s) holding power to revoke: G1, G2", "*****6789", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    // The cases share one database, so each gets its own trust, t-1 to t-4; a reused id would mix
    // the grantors of different cases.
    const std::string id = "t-" + std::to_string(++n);
    add_trust(id, "T", c.type, "NV", c.established, c.effective, c.settings);
    add_grantor(id, {"G1"});
    add_grantor(id, {"G2"});
    add_trustee(id, {"A", "primary"});
    const auto text = certificate(id);
    SCOPED_TRACE(c.type);
    EXPECT_EQ(section(text, "1. TRUST NAME AND DATE"),
              "   T (the \"Trust\") was established on " + c.dated + " under the laws of NV.");
    EXPECT_EQ(section(text, "4. REVOCABILITY"), c.revocability);
    EXPECT_EQ(section(text, "7. TAX IDENTIFICATION NUMBER"), "   " + c.tax_id);
    EXPECT_EQ(section(text, "8. MANNER OF TAKING TITLE"), "   " + c.title);
  }
}

// Nothing stored encrypted is printed as ciphertext: the text opens only the tax id, so the
// other personal fields that are stored encrypted show as "****".
TEST_F(CertificateCommands, EncryptedValuesNeverPrintAsCiphertext) {
  // The key comes first because sealed() dereferences the encryption result without looking, which
  // requires that encryption succeeded.
  encryption::set_stored_db_key(std::string(kKeyHex));
  auto sealed = [](std::string_view plain) { return *encryption::encrypt_with_stored_key(plain); };
  // The sealed text is pasted into the JSON unescaped, so this relies on it containing no quote or
  // backslash.
  add_trust("t-enc", "T", "irrevocable", {}, {}, {}, R"({"tax_id":")" + sealed("987654321") + R"("})");
  add_grantor("t-enc", {"G", {}, sealed("1 Elm St"), sealed("Springfield"), "IL", sealed("62701")});
  add_trustee("t-enc", {"A", "primary", sealed("5 Oak Ave"), "Portland", sealed("OR"), "97201"});
  // Only the city is present, and sealed. The missing parts decide the outcome, so the line reads
  // "Address on file" rather than a row of stars.
  add_trustee("t-enc", {"S", "successor", {}, sealed("Austin"), {}, {}});

  auto text = certificate("t-enc");
  EXPECT_EQ(section(text, "2. SETTLOR/GRANTOR"), "   G, ****, IL **** ****");
  EXPECT_EQ(section(text, "3. CURRENTLY ACTING TRUSTEE(S)"), "   A - Portland, ****, 97201 ****");
  // Searched in the whole text because the successor line follows an empty line, where section()
  // has already stopped.
  EXPECT_NE(text.find("   Successor Trustee: S - Address on file\n"), std::string::npos);
  EXPECT_EQ(section(text, "7. TAX IDENTIFICATION NUMBER"), "   *****4321");

  // Without the key the tax id cannot be opened either.
  encryption::reset_lock_state_for_tests();
  // The certificate is still produced without the key. The last four digits are now unknown, so
  // the mask shrinks from *****4321 to bare stars.
  text = certificate("t-enc");
  EXPECT_EQ(section(text, "7. TAX IDENTIFICATION NUMBER"), "   ****");
}

// A damaged party row must not block a certificate, whereas a trust id that does not exist must.
TEST_F(CertificateCommands, UnreadableRowsAreSkippedAndUnknownTrustFails) {
  add_trust("t-rows", "T", "living");
  add_trustee("t-rows", {"A", "primary"});
  // A blob in a text column makes the row unreadable. The row is a co_trustee on purpose: it has
  // to vanish from the count in section 6 too, which therefore still says "Single trustee".
  exec("INSERT INTO trustees (id, trust_id, name, role, zip) VALUES ('bad', 't-rows', 'B', 'co_trustee', X'00')");
  exec("INSERT INTO grantors (id, trust_id, name, city) VALUES ('bad-g', 't-rows', 'G', X'01')");
  const auto text = certificate("t-rows");
  EXPECT_EQ(section(text, "3. CURRENTLY ACTING TRUSTEE(S)"), "   A - Address on file");
  EXPECT_EQ(section(text, "2. SETTLOR/GRANTOR"), "   N/A");
  EXPECT_EQ(section(text, "6. CO-TRUSTEE AUTHORITY"), "   N/A - Single trustee");

  // The certificate above has already logged an entry, so the failed call is judged by the count
  // staying the same, not by an empty log.
  const auto before = audit_rows().size();
  auto missing = generate_certificate(*database_, "no-such-trust", std::nullopt);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "Query returned no rows");
  EXPECT_EQ(audit_rows().size(), before);
}

// ----- the PDF -----

class CertificatePdfCommand : public CertificateCommands {
 protected:
  // Writes to a file named after the trust in the fixture's directory, checks that the command
  // answers with that same path, and returns the parsed page. Exporting one trust again reuses the
  // path, so read what you need from an earlier file first.
  keldravine::testing::PdfLayout export_pdf(const std::string& trust_id,
                                            std::optional<std::vector<std::string>> powers = {}) {
    const auto path = dir_.file(trust_id + ".pdf");
    auto written = export_certificate_pdf(*database_, trust_id, path, std::move(powers));
    EXPECT_TRUE(written.has_value()) << written.error();
    EXPECT_EQ(written.value_or(""), path);
    return read_pdf_layout(path);
  }
  // A wrapped paragraph is read back as separate texts, one per line, so callers look for the
  // words of a single line rather than the whole sentence.
  static bool drawn(const keldravine::testing::PdfLayout& layout, const std::string& text) {
    return layout.find(text) != nullptr;
  }
};

// The PDF fills gaps differently from the text: missing parties become ruled blanks to write on,
// in the revocation line and the title as well, while date, state and tax id stay N/A.
TEST_F(CertificatePdfCommand, EmptyTrustUsesTheBlanks) {
  add_trust("t-empty", "Oak Trust", "revocable");
  const auto layout = export_pdf("t-empty");
  for (const char* text : {"Oak Trust (the \"Trust\") was established on N/A under the laws of N/A.",
                           "_____________________", "Successor Trustee: None designated", "This is a Revocable trust.",
                           "Person(s) holding power to revoke: _____________________", "N/A - Single trustee", "N/A",
                           "_____________________, Trustee of the Oak Trust dated N/A", "Trust ID: t-empty",
                           "Date Issued: 2024-03-09"}) {
    EXPECT_TRUE(drawn(layout, text)) << text;
  }
  // No acting trustee and no selection: an empty powers paragraph, section 6 right below.
  EXPECT_NEAR(layout.find("6. CO-TRUSTEE AUTHORITY")->y_mm, 156, 0.01);
  // The one entry is an export of a certificate_pdf. The exporter therefore does not also log the
  // "create" entry that the text command writes.
  EXPECT_EQ(audit_rows(), (std::vector<std::vector<std::string>>{
                              {"t-empty", "export", "certificate_pdf", "t-empty",
                               "Exported certificate PDF: " + dir_.file("t-empty.pdf")}}));
}

// A married couple's joint trust: both spouses as grantors, a primary and a co-trustee, two
// successors. The PDF names every party the text certificate names, in its order and line forms,
// inside the right margin, with one signature line per acting trustee.
TEST_F(CertificatePdfCommand, EveryPartyOfAJointTrustAsTheTextNamesThem) {
  add_trust("t-joint", "Grant Family Trust", "living", "CA", "2020-01-02");
  add_grantor("t-joint", {"Gina Grant", {}, "12 Harbor View Lane", "San Luis Obispo", "CA", "93401"});
  add_grantor("t-joint", {"Glen Grant", {}, "12 Harbor View Lane", "San Luis Obispo", "CA", "93401"});
  // Table order, not role order: the successor comes first, the co-trustee before the primary.
  add_trustee("t-joint", {"Sue Successor", "successor", "1 Pine Rd", "Fresno", "CA", "93650"});
  // Cora is the first acting trustee, so her powers fill section 5 and her name goes into the
  // title. With only a city she is listed as "Address on file".
  add_trustee("t-joint", {"Cora Cotrustee", "co_trustee", {}, "Fresno", {}, {}, "tax_matters, custom text"});
  // The address is long enough that it cannot fit on one line, which the margin and continuation
  // checks below need.
  add_trustee("t-joint", {"Pat Primary", "primary",
                          "98765 Southeast Evergreen Parkway, Suite 4321, Lakewood Business Park, East Wing",
                          "Lakewood", "WA", "98499"});
  add_trustee("t-joint", {"Sid Successor", "successor"});

  const std::string text = certificate("t-joint");
  const auto path = dir_.file("t-joint.pdf");
  ASSERT_TRUE(export_certificate_pdf(*database_, "t-joint", path, std::nullopt));

  // The party lines of the text certificate, in order, without their indentation.
  std::vector<std::string> parties;
  // Splits a block into lines and strips the leading spaces. The last line has no newline, so
  // min() ends it at the block's size; start then becomes size + 1 and the loop stops. For
  // "ab\ncd" the ranges are 0-2 and 3-5. A line must hold some character other than a space, or
  // find_first_not_of looks past it.
  auto take_lines = [&](const std::string& block) {
    for (size_t start = 0, end = 0; start <= block.size(); start = end + 1) {
      end = std::min(block.find('\n', start), block.size());
      const size_t first = block.find_first_not_of(' ', start);
      parties.push_back(block.substr(first, end - first));
    }
  };
  take_lines(section(text, "2. SETTLOR/GRANTOR"));
  take_lines(section(text, "3. CURRENTLY ACTING TRUSTEE(S)"));
  const size_t successors = text.find("   Successor Trustee: ");
  ASSERT_NE(successors, std::string::npos);
  // Cuts at the next empty line, so both successors are taken. The "Successor Trustee:" label
  // stays on the first of them, and the PDF has to repeat it that way.
  take_lines(text.substr(successors, text.find("\n\n", successors) - successors));
  EXPECT_EQ(parties, (std::vector<std::string>{
                         "Gina Grant, San Luis Obispo, CA 93401 12 Harbor View Lane",
                         "Glen Grant, San Luis Obispo, CA 93401 12 Harbor View Lane",
                         "Cora Cotrustee - Address on file",
                         "Pat Primary - Lakewood, WA, 98499 98765 Southeast Evergreen Parkway, Suite 4321, Lakewood "
                         "Business Park, East Wing",
                         "Successor Trustee: Sue Successor - Fresno, CA, 93650 1 Pine Rd",
                         "Sid Successor - Address on file",
                     }));

  // Read back: the words in reading order, wrapped lines joined again.
  const auto words = keldravine::testing::read_pdf_words(path);
  std::string all;
  for (const auto& word : words) {
    all += (all.empty() ? "" : " ") + word.text;
    // The page is 612 points wide and the margin 20 mm at 2.834646 points per mm, about 56.7. A
    // word may therefore end at 555.3, with half a point of tolerance.
    EXPECT_LE(word.x_max, 612 - 20 * 2.834646 + 0.5) << word.text << " runs past the right margin";
  }
  // Each search starts where the previous party ended, so a party drawn out of order is not found.
  // The second search, from at + 1, catches a party listed twice; names used in other sections do
  // not match because the whole line is compared.
  size_t from = 0;
  for (const auto& party : parties) {
    const size_t at = all.find(party, from);
    ASSERT_NE(at, std::string::npos) << party << " (in order) in\n" << all;
    EXPECT_EQ(all.find(party, at + 1), std::string::npos) << party << " twice";
    from = at + party.size();
  }
  // The wrapped address continues a little further in, under its own line.
  const auto layout = read_pdf_layout(path);
  const auto pat = std::ranges::find_if(layout.texts, [](const auto& t) { return t.text.starts_with("Pat Primary"); });
  ASSERT_NE(pat, layout.texts.end());
  // The following checks read the text after Pat's line, so there must be one before pat + 1 is
  // dereferenced.
  ASSERT_NE(pat + 1, layout.texts.end());
  EXPECT_NEAR((pat + 1)->x_mm, 24, 0.01) << (pat + 1)->text;
  // Heights are measured from the bottom of the page, so the next line, 5 mm lower, has the
  // smaller value.
  EXPECT_NEAR((pat + 1)->y_mm, pat->y_mm - 5, 0.01);

  // Powers are joined with semicolons here where the text uses bullets. The co-trustee count is 1
  // because Pat is primary, and the title names Cora, the first acting trustee in the table.
  for (const char* expected : {"Person(s) holding power to revoke: Gina Grant, Glen Grant",
                               "Handle tax matters; custom text",
                               "Any one (1) of the 1 co-trustee(s) may act independently to exercise the powers of the "
                               "trustee.",
                               "Cora Cotrustee, Trustee of the Grant Family Trust dated 2020-01-02"}) {
    EXPECT_NE(all.find(expected), std::string::npos) << expected;
  }
  auto count = [&](std::string_view needle) {
    size_t n = 0;
    for (size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1)) ++n;
    return n;
  };
  // Two, for Cora and Pat; the two successors get no signature line. A single space precedes
  // "Date" because the words were joined with one space, whatever the gap on the page.
  EXPECT_EQ(count("Trustee Signature: _____________________ Date: _______"), 2u);
  EXPECT_EQ(count("Printed Name: __________________________"), 2u);

  // The page's ticked keys, in ticking order, replace the recorded powers.
  auto ticked = export_pdf("t-joint", std::vector<std::string>{"buy_sell_property", "manage_accounts"});
  EXPECT_TRUE(drawn(ticked, "Buy, sell, convey, pledge, mortgage, lease, or transfer"));
  // An empty selection prints the general sentence, unlike a missing selection on a trust without
  // acting trustees, which leaves the paragraph empty.
  ticked = export_pdf("t-joint", std::vector<std::string>{});
  EXPECT_TRUE(drawn(ticked, "Power to conduct financial transactions on behalf of"));
}

// Reveal and key are separate conditions. Sealed values print in full only with both; a tax id
// stored in the clear needs just the switch, and an address part stored in the clear is printed
// regardless.
TEST_F(CertificatePdfCommand, TaxIdAndAddressesFollowTheRevealSwitch) {
  encryption::set_stored_db_key(std::string(kKeyHex));
  auto sealed = [](std::string_view plain) { return *encryption::encrypt_with_stored_key(plain); };
  add_trust("t-plain", "T", "living", {}, {}, {}, R"({"tax_id":"123456789"})");
  add_grantor("t-plain", {"G", {}, sealed("1 Elm St"), "Salem", sealed("OR"), "97301"});
  add_trustee("t-plain", {"A", "primary", "5 Oak Ave"});
  add_trust("t-sealed", "T", "living", {}, {}, {}, R"({"tax_id":")" + sealed("987654321") + R"("})");
  add_trustee("t-sealed", {"A", "primary", sealed("5 Oak Ave"), "Bend", "OR", sealed("97701")});

  struct Case {
    std::string trust;
    bool reveal, key_held;
    std::string tax_id, party_line;
  };
  // Masked with the key held, a sealed tax id can still be opened and shows its last four digits,
  // but sealed address parts become ****. With reveal on and no key, the sealed values stay
  // starred while the unsealed tax id 123456789 appears whole.
  const Case cases[] = {
      {"t-plain", false, true, "*****6789", "G, Salem, **** 97301 ****"},
      {"t-plain", true, true, "123456789", "G, Salem, OR 97301 1 Elm St"},
      {"t-plain", true, false, "123456789", "G, Salem, **** 97301 ****"},
      {"t-sealed", false, true, "*****4321", "A - Bend, OR, **** ****"},
      {"t-sealed", true, true, "987654321", "A - Bend, OR, 97701 5 Oak Ave"},
      {"t-sealed", true, false, "****", "A - Bend, OR, **** ****"},
      {"t-sealed", false, false, "****", "A - Bend, OR, **** ****"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trust + (c.reveal ? " revealed" : " masked") + (c.key_held ? "" : " without key"));
    // The reset drops the key left by the previous case, so it has to come before the key is set
    // again. The rows were sealed earlier and stay sealed in the cases that hold no key.
    encryption::reset_lock_state_for_tests();
    lift_lock();
    if (c.key_held) encryption::set_stored_db_key(std::string(kKeyHex));
    EXPORT_REVEAL = c.reveal;
    const auto layout = export_pdf(c.trust);
    const auto* heading = layout.find("7. TAX IDENTIFICATION NUMBER");
    ASSERT_NE(heading, nullptr);
    const auto* value = layout.find(c.tax_id);
    ASSERT_NE(value, nullptr);
    // Ties the value to its section: it must sit 6 mm under the tax heading, so the same
    // characters elsewhere on the page do not pass.
    EXPECT_NEAR(value->y_mm, heading->y_mm - 6, 0.01);
    EXPECT_TRUE(drawn(layout, c.party_line)) << c.party_line;
    // Looks over everything drawn, so a sealed value leaking into a section not named in the case
    // also fails.
    for (const auto& t : layout.texts) EXPECT_FALSE(encryption::is_encrypted_data(t.text)) << t.text;
  }
}

// The forms send an empty text for every field left blank, stored encrypted while a key is held:
// the text and the PDF, revealed or not, name such a party as for an empty address.
TEST_F(CertificatePdfCommand, PartiesWhoseFormsLeftTheAddressBlankAreNamedAsWithoutAddress) {
  // The key must be held before the entities are created, because that is what makes the blank
  // fields get stored encrypted.
  encryption::set_stored_db_key(std::string(kKeyHex));
  add_trust("t-blank", "Blank Trust", "living");
  const json::Value blank_address = {{"address", ""}, {"city", ""}, {"state", ""}, {"zip", ""}};
  json::Value trustee = blank_address;
  trustee["role"] = "primary";
  ok("create_entity", {{"entityType", "grantor"}, {"trustId", "t-blank"}, {"name", "Gail Blank"}, {"data", blank_address}});
  ok("create_entity", {{"entityType", "trustee"}, {"trustId", "t-blank"}, {"name", "Tom Nobody"}, {"data", trustee}});
  // Guards the premise: if the blank address were stored as plain empty text, the checks below
  // would pass without testing sealed blanks.
  ASSERT_TRUE(encryption::is_encrypted_data(row("SELECT address FROM trustees")["address"].get<std::string>()));

  const auto text = certificate("t-blank");
  EXPECT_EQ(section(text, "2. SETTLOR/GRANTOR"), "   Gail Blank");
  EXPECT_EQ(section(text, "3. CURRENTLY ACTING TRUSTEE(S)"), "   Tom Nobody - Address on file");
  for (bool reveal : {false, true}) {
    SCOPED_TRACE(reveal ? "revealed" : "masked");
    EXPORT_REVEAL = reveal;
    const auto layout = export_pdf("t-blank");
    EXPECT_TRUE(drawn(layout, "Gail Blank"));
    EXPECT_TRUE(drawn(layout, "Tom Nobody - Address on file"));
    // Masked mode must not star these fields either: stars would suggest an address is on record
    // where the form was left blank.
    for (const auto& t : layout.texts) EXPECT_EQ(t.text.find("****"), std::string::npos) << t.text;
  }
}

TEST_F(CertificatePdfCommand, FailuresWriteNoAuditEntry) {
  auto missing = export_certificate_pdf(*database_, "no-such-trust", dir_.file("x.pdf"), std::nullopt);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "Query returned no rows");
  // The unknown trust has to be noticed before the output is opened, or an empty file would
  // remain.
  EXPECT_FALSE(std::filesystem::exists(dir_.file("x.pdf")));

  add_trust("t-io", "T", "living");
  // The parent directory does not exist and is not created by the export, so the system's own
  // error text comes back. The trust itself is valid, which leaves the write as the only cause.
  auto unwritable = export_certificate_pdf(*database_, "t-io", dir_.file("missing/x.pdf"), std::nullopt);
  ASSERT_FALSE(unwritable.has_value());
  EXPECT_EQ(unwritable.error(), "No such file or directory (os error 2)");
  EXPECT_TRUE(audit_rows().empty());
}

TEST_F(CertificatePdfCommand, DispatchedByNameWithCamelCaseKeys) {
  add_trust("t-d", "T", "living");
  add_trustee("t-d", {"A", "primary", {}, {}, {}, {}, "tax_matters"});
  // The state takes a plain pointer; the fixture keeps ownership of the database and outlives this
  // local.
  dispatch::State state{database_.get()};
  const auto path = dir_.file("d.pdf");
  // Arguments are passed on by address. A JSON temporary written in the call lives until that full
  // expression ends, which covers the dispatch. Two levels are checked: a value means the
  // dispatcher answered for this name, and reply.ok, tested by the callers, whether the command
  // succeeded.
  auto call = [&](std::string_view name, const json::Value& args) {
    auto reply = dispatch::dispatch(state, dispatch::Call{name, &args});
    EXPECT_TRUE(reply.has_value()) << name;
    return reply.value_or(dispatch::Reply{});
  };

  // An explicit null for selectedPowers is accepted, so a caller need not leave the key out when
  // nothing was selected.
  auto reply = call("export_certificate_pdf", {{"trustId", "t-d"}, {"outputPath", path}, {"selectedPowers", nullptr}});
  EXPECT_TRUE(reply.ok) << reply.payload;
  // Payloads are JSON text, so the returned path arrives quoted and escaped.
  EXPECT_EQ(reply.payload, json::quote(path));

  reply = call("generate_certificate", {{"trustId", "t-d"}, {"selectedPowers", json::Value::array({"invest_assets"})}});
  EXPECT_TRUE(reply.ok) << reply.payload;
  EXPECT_NE(reply.payload.find("Invest trust assets"), std::string::npos);

  // A bare string is refused rather than treated as a list of one. The dispatcher still answers,
  // with ok false, and just the start of the message is fixed here, up to the parser's own
  // wording.
  reply = call("generate_certificate", {{"trustId", "t-d"}, {"selectedPowers", "tax_matters"}});
  EXPECT_FALSE(reply.ok);
  EXPECT_TRUE(reply.payload.starts_with("invalid args `selectedPowers` for command `generate_certificate`: "))
      << reply.payload;
}


// A trust whose name begins with "The" takes no second article; a client's own name in any
// script prints as typed, and a character no installed font has is named in the audit entry.
TEST_F(CertificatePdfCommand, NamesPrintAsTypedAndReadRight) {
  add_trust("t-the", "The Oak Trust", "irrevocable", "OR", "2020-01-02");
  // Mixes Polish letters with a check mark, so a single line may need more than one font.
  add_grantor("t-the", {"Łukasz Nowak", {}, "ul. Źródlana 5 ✓", "Kraków", "MP", "30-001"});
  add_trustee("t-the", {"王伟", "primary"});
  add_trustee("t-the", {"Ελένη Παπαδοπούλου", "successor"});
  // The state is empty but present and the other parts are filled, so its place is kept and the
  // line reads "Москва, , 125009".
  add_trustee("t-the", {"Иван Петров", "successor", "ул. Тверская 1", "Москва", "", "125009"});
  const auto path = dir_.file("t-the.pdf");
  ASSERT_TRUE(export_certificate_pdf(*database_, "t-the", path, std::nullopt));
  // Standard error too: a reader that trips over a font's maps says so there.
  const std::string text = keldravine::testing::run_program({"pdftotext", "-layout", path, "-"}).out;
  EXPECT_EQ(text.find("Warning"), std::string::npos) << text;
  // qpdf ends with 0 when it finds neither errors nor warnings, so this also checks the structure
  // of the file, which text extraction alone would not.
  EXPECT_EQ(keldravine::testing::run_program({"qpdf", "--check", path}).status, 0);
  for (const char* expected : {"This is an Irrevocable trust.", "Łukasz Nowak, Kraków, MP 30-001 ul. Źródlana 5 ✓",
                               "王伟 - Address on file", "Successor Trustee: Ελένη Παπαδοπούλου - Address on file",
                               "Иван Петров - Москва, , 125009 ул. Тверская 1",
                               "王伟, Trustee of The Oak Trust dated 2020-01-02"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }
  EXPECT_EQ(text.find("the The"), std::string::npos);
  // Equality with no suffix means that no character was replaced, so this test needs fonts for
  // these scripts on the machine that runs it.
  EXPECT_EQ(audit_rows().back().back(), "Exported certificate PDF: " + path);

  // One emoji, yet the audit entry is expected to report 2: the count is of characters drawn, not
  // of distinct ones. Printing the name in one more place would raise it.
  add_trust("t-smile", "Smile Trust 😀", "living");
  const auto smile = dir_.file("t-smile.pdf");
  ASSERT_TRUE(export_certificate_pdf(*database_, "t-smile", smile, std::nullopt));
  // The name is drawn in sections 1 and 8.
  EXPECT_EQ(audit_rows().back().back(),
            "Exported certificate PDF: " + smile +
                " (2 characters that no installed font has are printed as a replacement mark)");
}

}  // namespace
}  // namespace keldravine::commands
