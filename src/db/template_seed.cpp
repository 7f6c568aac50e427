/*
 * Holds the built-in trust document templates and writes them to the templates table.
 * seed_templates fills an empty table with the whole library, insert_templates writes a chosen set
 * of ids, and reword_seeded_templates replaces stored texts that still equal an earlier wording.
 * The three share the constant tables below and find their entries through find_seed_template, so
 * an id must be spelled alike in the library and in the earlier texts. The per-state governing law
 * texts travel with a template as one JSON object. Nothing here opens a transaction, so grouping
 * several calls is up to the caller.
 */
#include "db/template_seed.hpp"

#include <algorithm>
#include <vector>

#include "base/json.hpp"

namespace keldravine::db {

namespace {

// Shared by the eight asset_assignment rows, so a change here alters what all of them store as
// required fields. The names are separated by commas without spaces, as in the other rows.
constexpr std::string_view kAssignmentFields = "grantor_name,trustee_name,trust_name";

// The current wording of each template, in the order in which seed_templates inserts it. Marks in
// double braces are upper-case forms of names such as those in the field lists: grantor_name goes
// with {{GRANTOR_NAME}}. Parts in square brackets, such as [Property Address], are ordinary text
// to this code. Ids must stay unique, because a lookup stops at the first match. Only
// governing_law carries the closing true that gives it state variations. When a text changes, rows
// already stored keep the old one unless that old wording is added to kEarlierTexts.
constexpr TemplateSeed kLibrary[] = {
    {"trust_declaration", "Trust Declaration", "Names the trust and identifies it as revocable or irrevocable",
     "core", "all", "trust_name,grantor_name,effective_date",
     R"t(THIS TRUST AGREEMENT is made and entered into as of {{EFFECTIVE_DATE}}, by and between {{GRANTOR_NAME}}, as grantor (whether one person or more, the "Grantor"), and the trustee named in this Agreement (the "Trustee"). The trust created by this Agreement shall be known as {{TRUST_NAME}} (the "Trust"), and the Trustee may hold title to the trust property in that name or in the name of the Trustee as trustee of the Trust.)t"},
    {"grantor_identification", "Grantor Identification", "Identifies the grantor with full details", "core", "all",
     "grantor_name,grantor_address,grantor_city,grantor_state,grantor_zip",
     R"t(The Grantor, being the person or persons named as follows: {{GRANTOR_NAME}}; residing at {{GRANTOR_ADDRESS}}, {{GRANTOR_CITY}}, {{GRANTOR_STATE}} {{GRANTOR_ZIP}}; hereby declares that the Grantor transfers and delivers to the Trustee the property described in Schedule A attached to this Agreement, together with any property later added to the Trust, to be held, administered and distributed by the Trustee in trust upon the terms set forth in this Agreement.)t"},
    {"trust_effective_date", "Effective Date", "Specifies when the trust becomes effective", "core", "all",
     "effective_date,established_date",
     R"t(This Trust shall become effective on {{EFFECTIVE_DATE}}. The Trust was established on {{ESTABLISHED_DATE}}. If no effective date is stated in this Agreement, the Trust shall become effective upon its execution by the Grantor and the Trustee.)t"},
    {"revocability_statement", "Revocability Statement", "States that the trust is revocable", "core",
     "living,revocable", "",
     R"t(This Trust shall be revocable by the Grantor. During the Grantor's lifetime, the Grantor may amend, modify or revoke this Agreement, in whole or in part, by a written instrument signed by the Grantor and delivered to the Trustee. Upon the death of the Grantor, this Trust shall become irrevocable and may not thereafter be amended, modified or revoked by any person.)t"},
    {"irrevocability_statement", "Irrevocability Statement", "States that the trust is irrevocable", "core",
     "irrevocable,testamentary,charitable,special_needs,asset_protection,custom", "",
     R"t(This Trust shall be irrevocable. Neither the Grantor nor any other person shall have the right or power to amend, modify or revoke this Agreement or the Trust created by it, in whole or in part, and the Grantor expressly waives and releases every such right or power, whether reserved by law or otherwise.)t"},
    {"trustee_appointment", "Trustee Appointment", "Names the initial trustee", "trustee", "all",
     "trustee_name,trustee_address,trustee_city,trustee_state,trustee_zip",
     R"t({{TRUSTEE_NAME}}, residing at {{TRUSTEE_ADDRESS}}, {{TRUSTEE_CITY}}, {{TRUSTEE_STATE}} {{TRUSTEE_ZIP}}, is hereby appointed as the initial Trustee of this Trust. By signing this Agreement, the Trustee accepts the appointment and the duties of trustee, and agrees to hold, administer and distribute the trust property in accordance with the terms of this Agreement and applicable law.)t"},
    {"successor_trustee", "Successor Trustee", "Names successor trustee when primary cannot serve", "trustee", "all",
     "successor_trustee_name",
     R"t(If the Trustee is unable or unwilling to serve, or ceases to serve for any reason, {{SUCCESSOR_TRUSTEE_NAME}} shall serve as successor Trustee. If the successor Trustee is also unable or unwilling to serve, a successor Trustee may be appointed by a majority of the adult Beneficiaries then entitled to distributions, in accordance with the laws of the State of {{GOVERNING_STATE}}. Every successor Trustee shall have all of the rights, powers, discretions and duties conferred upon the original Trustee by this Agreement.)t"},
    {"trustee_powers", "Trustee Powers", "Enumerates powers granted to trustee", "trustee", "all", "",
     R"t(The Trustee shall have all powers granted by law to trustees and, in addition, the following powers, each exercisable in the Trustee's discretion without the order of any court: (a) to invest and reinvest the trust property in any kind of property, real or personal, wherever located; (b) to sell, exchange or lease any trust property on such terms as the Trustee considers proper; (c) to borrow money for any trust purpose and to mortgage, pledge or otherwise encumber the trust property; (d) to make distributions in cash or in kind, or partly in each; (e) to compromise, settle, contest or abandon claims in favor of or against the Trust; (f) to employ and reasonably compensate attorneys, accountants, investment advisers and other professionals; and (g) to make tax elections and to prepare, sign and file all tax returns required of the Trust.)t"},
    {"trustee_compensation", "Trustee Compensation", "Specifies trustee compensation", "trustee", "all", "",
     R"t(The Trustee shall be entitled to reasonable compensation for services rendered in the administration of this Trust, consistent with the compensation customarily charged by professional trustees in the State of {{GOVERNING_STATE}}, and shall be reimbursed from the trust property for all reasonable expenses properly incurred in that administration.)t"},
    {"trustee_bond", "Trustee Bond", "Specifies bond requirements", "trustee", "all", "",
     R"t(The Trustee shall not be required to post bond or other security in any jurisdiction for the faithful performance of the Trustee's duties, nor shall any successor Trustee be required to post such bond or security, unless bond is required by applicable law or by a court of competent jurisdiction.)t"},
    {"beneficiary_designation", "Beneficiary Designation", "Names primary beneficiaries", "beneficiary", "all",
     "beneficiary_name,beneficiary_relationship,beneficiary_percentage", "{{BENEFICIARY_DETAILS}}"},
    {"contingent_beneficiary", "Contingent Beneficiary", "Names contingent beneficiaries if primary fails",
     "beneficiary", "all", "beneficiary_list",
     R"t(If any primary beneficiary fails to survive the Grantor by thirty (30) days, or disclaims his or her interest in the Trust, the share that such beneficiary would have received shall instead be distributed to the contingent beneficiaries, being the beneficiaries of this Trust who are not designated as primary beneficiaries. The beneficiaries of this Trust are: {{BENEFICIARY_LIST}}. If no contingent beneficiary survives to receive that share, the share shall be distributed to the estate of the Grantor.)t"},
    {"distribution_standard", "Distribution Standard", "Specifies standard for distributions (HEMS)", "distribution",
     "all", "distribution_standard",
     R"t(The Trustee shall pay to or apply for the benefit of each beneficiary so much of the net income and principal of the Trust as the Trustee, in the Trustee's discretion, considers necessary under the following distribution standard: {{DISTRIBUTION_STANDARD}}. Any net income not so distributed shall be accumulated and added to principal.)t"},
    {"trust_termination", "Trust Termination", "Specifies when and how trust terminates", "distribution", "all",
     "remainder_distribution",
     R"t(This Trust shall terminate upon the earliest of: (a) the death of the last surviving beneficiary; (b) the accomplishment of the purposes for which the Trust was created; or (c) the expiration of the longest period permitted by the applicable rule against perpetuities. Upon termination, the Trustee shall distribute the remaining trust property as follows: {{REMAINDER_DISTRIBUTION}}. Any trust property not effectively disposed of by this Agreement shall be distributed to the estates of the Beneficiaries.)t"},
    {"governing_law", "Governing Law", "Specifies which state law governs", "administrative", "all",
     "governing_state",
     R"t(This Trust shall be governed by and construed in accordance with the laws of the State of {{GOVERNING_STATE}}. The State of {{GOVERNING_STATE}} shall be the place of administration of the Trust, and all questions concerning the validity, construction and interpretation of this Agreement shall be determined under the laws of the State of {{GOVERNING_STATE}}.)t",
     true},
    {"spendthrift_clause", "Spendthrift Clause", "Protects beneficiary interests from creditors", "special",
     "special,asset_protection", "spendthrift_exceptions",
     R"t(No beneficiary shall have the power to anticipate, assign, sell, transfer, pledge, encumber or otherwise dispose of any interest in the income or principal of this Trust, and no such interest shall be liable for the debts of a beneficiary or subject to attachment, garnishment, execution or any other legal or equitable process. {{SPENDTHRIFT_EXCEPTIONS}} Nothing in this provision shall restrict the exercise by the Trustee of any power to make distributions under this Agreement.)t"},
    {"asset_assignment_real_estate", "Asset Assignment - Real Estate",
     "Wording for transferring real property to trust", "administrative", "all", kAssignmentFields,
     R"t({{GRANTOR_NAME}} (whether one person or more, the "Grantor") hereby transfers and conveys to {{TRUSTEE_NAME}}, as Trustee of {{TRUST_NAME}}, all of the Grantor's right, title and interest in and to the real property located at [Property Address], together with all improvements, fixtures and appurtenances, to be held in trust under {{TRUST_NAME}} dated {{EFFECTIVE_DATE}}.)t"},
    {"asset_assignment_bank_account", "Asset Assignment - Bank Account", "Wording for retitling bank accounts",
     "administrative", "all", kAssignmentFields,
     R"t({{GRANTOR_NAME}} (whether one person or more, the "Grantor") hereby retitles the following bank account(s) to {{TRUSTEE_NAME}}, as Trustee of {{TRUST_NAME}}: account number [Account Number] held at [Institution]. The account(s) shall be held in the name of the Trustee as trustee of the Trust, effective {{EFFECTIVE_DATE}}.)t"},
    {"asset_assignment_investment", "Asset Assignment - Investment Account",
     "Wording for retitling investment accounts", "administrative", "all", kAssignmentFields,
     R"t({{GRANTOR_NAME}} (whether one person or more, the "Grantor") hereby transfers and retitles the following investment account(s) to {{TRUSTEE_NAME}}, as Trustee of {{TRUST_NAME}}: account number [Account Number] held with [Broker]. All securities, funds and other assets held in the account(s) shall be held in trust under {{TRUST_NAME}}.)t"},
    {"asset_assignment_vehicle", "Asset Assignment - Vehicle", "Wording for retitling vehicles", "administrative",
     "all", kAssignmentFields,
     R"t({{GRANTOR_NAME}} (whether one person or more, the "Grantor") hereby transfers and assigns to {{TRUSTEE_NAME}}, as Trustee of {{TRUST_NAME}}, all of the Grantor's right, title and interest in and to the following motor vehicle: [Year] [Make] [Model], Vehicle Identification Number [VIN], effective {{EFFECTIVE_DATE}}.)t"},
    {"asset_assignment_personal_property", "Asset Assignment - Personal Property",
     "Wording for retitling personal property", "administrative", "all", kAssignmentFields,
     R"t({{GRANTOR_NAME}} (whether one person or more, the "Grantor") hereby transfers and assigns to {{TRUSTEE_NAME}}, as Trustee of {{TRUST_NAME}}, all of the Grantor's right, title and interest in and to the tangible personal property described in Schedule A attached to this Agreement, effective {{EFFECTIVE_DATE}}.)t"},
    {"asset_assignment_business", "Asset Assignment - Business Interest",
     "Wording for transferring business interests", "administrative", "all", kAssignmentFields,
     R"t({{GRANTOR_NAME}} (whether one person or more, the "Grantor") hereby assigns and transfers to {{TRUSTEE_NAME}}, as Trustee of {{TRUST_NAME}}, all of the Grantor's right, title and interest in [Business Name], being a [Ownership %] ownership interest, together with all rights to distributions, profits and capital attributable to that interest, effective {{EFFECTIVE_DATE}}.)t"},
    {"asset_assignment_insurance", "Asset Assignment - Insurance", "Wording for assigning insurance policies to trust",
     "administrative", "all", kAssignmentFields,
     R"t({{GRANTOR_NAME}} (whether one person or more, the "Grantor") hereby assigns and transfers to {{TRUSTEE_NAME}}, as Trustee of {{TRUST_NAME}}, all of the Grantor's right, title and interest in the following insurance policy: [Policy Number] issued by [Insurance Company]. This assignment is effective as of {{EFFECTIVE_DATE}}.)t"},
    {"asset_assignment_other", "Asset Assignment - Other/Custom", "Wording for transferring other assets",
     "administrative", "all", kAssignmentFields,
     R"t({{GRANTOR_NAME}} (whether one person or more, the "Grantor") hereby transfers and assigns to {{TRUSTEE_NAME}}, as Trustee of {{TRUST_NAME}}, all of the Grantor's right, title and interest in the following asset: [Asset Description]. This transfer is effective as of {{EFFECTIVE_DATE}}.)t"},
    {"age_based_vesting", "Age-Based Vesting", "Distribution triggers at specified age", "distribution", "all",
     "vesting_age",
     R"t(Upon reaching the age of {{VESTING_AGE}} years, each beneficiary shall be entitled to receive the beneficiary's full vested interest in {{TRUST_NAME}}, free of trust. Until a beneficiary reaches the age of {{VESTING_AGE}} years, the Trustee may distribute to or for the benefit of that beneficiary so much of the beneficiary's share as the Trustee, in the Trustee's discretion, considers necessary for the beneficiary's health, education, maintenance and support.)t"},
};

// Pairs a library id with one wording that was stored under it before. The same id may appear more
// than once, since each entry is compared on its own and leads straight to the current text, not
// through the wordings between.
struct EarlierText {
  // Must also be an id in kLibrary, because the replacement text is looked up by it and used
  // without a further check.
  std::string_view id;
  // Compared with the stored text character by character, so it must stay exactly as it was
  // seeded. Even a corrected space or comma here would stop it from matching the rows it is meant
  // to find.
  std::string_view text;
};

// Earlier seeded wordings that read wrongly with some values (several grantors, the
// sole-discretion standard, a spendthrift value that ends its own sentence, the whole
// beneficiary list called contingent, "the The ..."). A stored row still holding one of these
// exactly was never edited and takes the current text; an edited row is left alone.
constexpr EarlierText kEarlierTexts[] = {
    {"trust_declaration",
     R"t(THIS TRUST AGREEMENT is made and entered into as of {{EFFECTIVE_DATE}}, by and between {{GRANTOR_NAME}}, as grantor (the "Grantor"), and the trustee named in this Agreement (the "Trustee"). The trust created by this Agreement shall be known as {{TRUST_NAME}} (the "Trust"), and the Trustee may hold title to the trust property in that name or in the name of the Trustee as trustee of the Trust.)t"},
    {"grantor_identification",
     R"t(The Grantor, {{GRANTOR_NAME}}, residing at {{GRANTOR_ADDRESS}}, {{GRANTOR_CITY}}, {{GRANTOR_STATE}} {{GRANTOR_ZIP}}, hereby declares that the Grantor transfers and delivers to the Trustee the property described in Schedule A attached to this Agreement, together with any property later added to the Trust, to be held, administered and distributed by the Trustee in trust upon the terms set forth in this Agreement.)t"},
    {"contingent_beneficiary",
     R"t(If any primary beneficiary fails to survive the Grantor by thirty (30) days, or disclaims his or her interest in the Trust, the share that such beneficiary would have received shall instead be distributed to the following contingent beneficiaries: {{BENEFICIARY_LIST}}. If no contingent beneficiary survives to receive that share, the share shall be distributed to the estate of the Grantor.)t"},
    {"distribution_standard",
     R"t(The Trustee shall pay to or apply for the benefit of each beneficiary so much of the net income and principal of the Trust as the Trustee, in the Trustee's discretion, considers necessary for the beneficiary's {{DISTRIBUTION_STANDARD}}. Any net income not so distributed shall be accumulated and added to principal.)t"},
    {"spendthrift_clause",
     R"t(No beneficiary shall have the power to anticipate, assign, sell, transfer, pledge, encumber or otherwise dispose of any interest in the income or principal of this Trust, and no such interest shall be liable for the debts of a beneficiary or subject to attachment, garnishment, execution or any other legal or equitable process, except as follows: {{SPENDTHRIFT_EXCEPTIONS}}. Nothing in this provision shall restrict the exercise by the Trustee of any power to make distributions under this Agreement.)t"},
    {"asset_assignment_real_estate",
     R"t({{GRANTOR_NAME}} hereby transfers and conveys to {{TRUSTEE_NAME}}, as Trustee of {{TRUST_NAME}}, all of the Grantor's right, title and interest in and to the real property located at [Property Address], together with all improvements, fixtures and appurtenances, to be held in trust under {{TRUST_NAME}} dated {{EFFECTIVE_DATE}}.)t"},
    {"asset_assignment_bank_account",
     R"t({{GRANTOR_NAME}} hereby retitles the following bank account(s) to {{TRUSTEE_NAME}}, as Trustee of {{TRUST_NAME}}: account number [Account Number] held at [Institution]. The account(s) shall be held in the name of the Trustee as trustee of the Trust, effective {{EFFECTIVE_DATE}}.)t"},
    {"asset_assignment_investment",
     R"t({{GRANTOR_NAME}} hereby transfers and retitles the following investment account(s) to {{TRUSTEE_NAME}}, as Trustee of {{TRUST_NAME}}: account number [Account Number] held with [Broker]. All securities, funds and other assets held in the account(s) shall be held in trust under {{TRUST_NAME}}.)t"},
    {"asset_assignment_vehicle",
     R"t({{GRANTOR_NAME}} hereby transfers and assigns to {{TRUSTEE_NAME}}, as Trustee of {{TRUST_NAME}}, all of the Grantor's right, title and interest in and to the following motor vehicle: [Year] [Make] [Model], Vehicle Identification Number [VIN], effective {{EFFECTIVE_DATE}}.)t"},
    {"asset_assignment_personal_property",
     R"t({{GRANTOR_NAME}} hereby transfers and assigns to {{TRUSTEE_NAME}}, as Trustee of {{TRUST_NAME}}, all of the Grantor's right, title and interest in and to the tangible personal property described in Schedule A attached to this Agreement, effective {{EFFECTIVE_DATE}}.)t"},
    {"asset_assignment_business",
     R"t({{GRANTOR_NAME}} hereby assigns and transfers to {{TRUSTEE_NAME}}, as Trustee of {{TRUST_NAME}}, all of the Grantor's right, title and interest in [Business Name], being a [Ownership %] ownership interest, together with all rights to distributions, profits and capital attributable to that interest, effective {{EFFECTIVE_DATE}}.)t"},
    {"asset_assignment_insurance",
     R"t({{GRANTOR_NAME}} hereby assigns and transfers to {{TRUSTEE_NAME}}, Trustee of the {{TRUST_NAME}}, all right, title, and interest in the following insurance policy: [Policy Number] issued by [Insurance Company]. This assignment is effective as of {{EFFECTIVE_DATE}}.)t"},
    {"asset_assignment_other",
     R"t({{GRANTOR_NAME}} hereby transfers and assigns to {{TRUSTEE_NAME}}, Trustee of the {{TRUST_NAME}}, all right, title, and interest in the following asset: [Asset Description]. This transfer is effective as of {{EFFECTIVE_DATE}}.)t"},
};

// Replacement texts for governing_law, keyed by two-letter state code. Each names its state
// outright and has no {{GOVERNING_STATE}} mark, unlike the default text in kLibrary, which serves
// for any state through that mark. The order here is the order of the keys in the stored JSON.
// Adding a state changes only what later inserts write: reword_seeded_templates updates
// default_terms and leaves state_variations as it is.
constexpr StateVariation kGoverningLaw[] = {
    {"CA",
     R"t(This Trust shall be governed by and construed in accordance with the laws of the State of California, including the California Trust Law (California Probate Code Division 9) and the California Uniform Trust Code. The State of California shall be the place of administration of the Trust, and all questions concerning the validity, construction and interpretation of this Agreement shall be determined under those laws.)t"},
    {"TX",
     R"t(This Trust shall be governed by and construed in accordance with the laws of the State of Texas, including the Texas Trust Code (Chapter 114 of the Texas Property Code). The State of Texas shall be the place of administration of the Trust, and all questions concerning the validity, construction and interpretation of this Agreement shall be determined under those laws.)t"},
    {"FL",
     R"t(This Trust shall be governed by and construed in accordance with the laws of the State of Florida, including the Florida Trust Code (Chapter 736 of the Florida Statutes). The State of Florida shall be the place of administration of the Trust, and all questions concerning the validity, construction and interpretation of this Agreement shall be determined under those laws.)t"},
    {"NY",
     R"t(This Trust shall be governed by and construed in accordance with the laws of the State of New York, including the New York Estates, Powers and Trusts Law. The State of New York shall be the place of administration of the Trust, and all questions concerning the validity, construction and interpretation of this Agreement shall be determined under those laws.)t"},
    {"NV",
     R"t(This Trust shall be governed by and construed in accordance with the laws of the State of Nevada, including the Nevada Trust Code (NRS Chapter 163). The State of Nevada shall be the place of administration of the Trust, and all questions concerning the validity, construction and interpretation of this Agreement shall be determined under those laws.)t"},
    {"AZ",
     R"t(This Trust shall be governed by and construed in accordance with the laws of the State of Arizona, including the Arizona Trust Code (Title 14, Chapter 11). The State of Arizona shall be the place of administration of the Trust, and all questions concerning the validity, construction and interpretation of this Agreement shall be determined under those laws.)t"},
};

}  // namespace

// A view over the constant array, not a copy. The array lives as long as the program, so the span
// and the string views in its entries may be kept.
std::span<const TemplateSeed> template_library() { return kLibrary; }

// Scans the library for an exact, case-sensitive id: "trust" does not find "trust_declaration".
// The answer is a null pointer when nothing matches; otherwise it points into the constant array
// and needs no release.
const TemplateSeed* find_seed_template(std::string_view id) {
  auto found = std::ranges::find(kLibrary, id, &TemplateSeed::id);
  // The end iterator refers to no entry, so it must be turned into a null pointer before anything
  // is dereferenced.
  return found == std::end(kLibrary) ? nullptr : &*found;
}

// Gives the same entries that state_variations_text writes as JSON, in the same order and with the
// same lifetime as the library.
std::span<const StateVariation> governing_law_variations() { return kGoverningLaw; }

// Builds the value for the state_variations column: one JSON object with a member for each state,
// from CA first to AZ last, each holding the full replacement text. The states come from
// kGoverningLaw whichever seed is passed, so the flag on the seed decides only whether there is
// any text. A second template with the flag set would get the governing law wording too.
std::string state_variations_text(const TemplateSeed& seed) {
  // An empty string here means no variations. insert_templates tests the same flag itself and
  // binds NULL for such a seed, so this empty text does not reach the table from there.
  if (!seed.has_state_variations) return {};
  // Written member by member so the states keep their order in the stored text.
  std::string text;
  // The writer puts its output into text as it goes, so text has to be declared before it, and the
  // object is complete only after end().
  json::ObjectWriter object(text);
  for (const auto& variation : kGoverningLaw) json::append_string(object.key(variation.state), variation.text);
  object.end();
  return text;
}

// Writes the named templates with a single INSERT of many rows. All ids are looked up first, so an
// unknown one fails before any SQL runs. With OnExisting::keep a row that clashes with a stored
// one is left out and the stored one stays; otherwise the clash is an error, and by SQLite's
// default handling none of the statement's rows remain. Without state variations the statement
// does not name that column at all, so it also works on a table that lacks it.
Status insert_templates(Connection& conn, std::span<const std::string_view> ids, OnExisting on_existing,
                        bool with_state_variations) {
  // Pointers into the constant library, so they stay valid while the SQL is built and bound. They
  // keep the order of ids, and an id given twice yields two rows.
  std::vector<const TemplateSeed*> rows;
  for (auto id : ids) {
    const TemplateSeed* seed = find_seed_template(id);
    if (!seed) return fail("no seeded template has the id " + std::string(id));
    rows.push_back(seed);
  }
  // With no rows the statement would end at "VALUES ", which is a syntax error. An empty list
  // therefore counts as success and leaves the database untouched.
  if (rows.empty()) return {};

  // OR IGNORE skips more than repeated ids: SQLite also passes over a row that breaks a NOT NULL
  // or CHECK rule, without an error. A caller that asks for keep is not told which rows were left
  // out.
  std::string sql = on_existing == OnExisting::keep ? "INSERT OR IGNORE" : "INSERT";
  // This column order is the one the bind loop follows, and it differs from the field order of the
  // library rows, where the long text comes after the required fields. A new column needs a name
  // here, a mark in both row_marks forms and a value in the loop.
  sql += " INTO templates (id, name, description, type, default_terms, required_fields, trust_type, category";
  sql += with_state_variations ? ", state_variations) VALUES " : ") VALUES ";
  const std::string row_marks = with_state_variations ? "(?, ?, ?, ?, ?, ?, ?, ?, ?)" : "(?, ?, ?, ?, ?, ?, ?, ?)";
  // Adds one group of marks for each row, with a comma before all but the first. The whole library
  // of 25 templates with state variations gives 25 groups of 9, or 225 marks.
  for (size_t i = 0; i < rows.size(); ++i) sql += (i ? ", " : "") + row_marks;

  auto stmt = KEL_TRY(conn.prepare(sql));
  // Counts on across all rows and is not set back for each one, since the marks are numbered
  // through the whole statement. With 9 marks to a row, the second row starts at position 10.
  int position = 1;
  for (const TemplateSeed* seed : rows) {
    // The values stand in the order of the column list above. The type column gets "living" for
    // every template; the kinds of trust a template suits are stored apart from it, in trust_type.
    for (std::string_view value : {seed->id, seed->name, seed->description, std::string_view("living"),
                                   seed->default_terms, seed->required_fields, seed->trust_type, seed->category}) {
      KEL_TRY_STATUS(stmt.bind(position++, value));
    }
    if (with_state_variations) {
      // Both branches must use up one position. If a template without variations skipped its mark,
      // every later value would land one column too early. In a full seeding governing_law is the
      // fifteenth row, so its JSON goes to position 135 and the other rows get NULL in theirs.
      if (seed->has_state_variations) {
        KEL_TRY_STATUS(stmt.bind(position++, state_variations_text(*seed)));  // bound by copy
      } else {
        KEL_TRY_STATUS(stmt.bind(position++, nullptr));
      }
    }
  }
  // An INSERT gives back no rows, so one step runs it to its end. The false that step() answers on
  // success carries no news; only an error matters and is passed on.
  KEL_TRY(stmt.step());
  return {};
}

// Brings untouched rows up to the current wording. For example, a trust named "The Oak Trust" made
// the earlier insurance text read "Trustee of the The Oak Trust"; a row still holding that
// template gets the new text. Running it again changes nothing, because updated rows no longer
// equal the earlier text. The first failing update ends the loop, and outside a transaction the
// updates before it stay.
Status reword_seeded_templates(Connection& conn) {
  for (const auto& earlier : kEarlierTexts) {
    // Not tested for null: this relies on every id in kEarlierTexts being in the library. Removing
    // or renaming a template there means dealing with its earlier texts as well.
    const TemplateSeed* seed = find_seed_template(earlier.id);
    // The old text in the WHERE clause is what protects edited rows: one changed character and the
    // row does not match. No match is no error, since the count of changed rows is not looked at.
    // Only default_terms is set, so a changed name or description survives.
    KEL_TRY(conn.execute("UPDATE templates SET default_terms = ? WHERE id = ? AND default_terms = ?",
                         {seed->default_terms, earlier.id, earlier.text}));
  }
  return {};
}

// Fills the table only when it holds no rows at all. Any single row, whatever its id, stops the
// seeding, so a template deleted by itself does not come back and one added to the library later
// does not reach a filled table this way. A table emptied completely is seeded again in full.
Status seed_templates(Connection& conn) {
  auto count = conn.query_row("SELECT COUNT(*) FROM templates", {}, [](const Row& row) { return row.i32(0); });
  // A failed count does not end the seeding. Control goes on to the insert, and if the table
  // cannot be used, the error from there is the one reported.
  if (count && *count > 0) return {};
  std::vector<std::string_view> ids;
  // Taken from the library itself, so each lookup in insert_templates succeeds and the rows are
  // written in library order.
  for (const auto& seed : kLibrary) ids.push_back(seed.id);
  // With OnExisting::fail a clash is reported, not passed over: after a count of zero no stored
  // row should stand in the way. The table must already have the state_variations column, because
  // this call names it.
  return insert_templates(conn, ids, OnExisting::fail, true);
}

}  // namespace keldravine::db
