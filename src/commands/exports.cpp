/*
 * Builds a trust's terms and hands them out as a PDF, a DOCX or a JSON document. The PDF and DOCX
 * exports share export_terms_file and differ in the renderer, the audit type and the audit text
 * they pass in; both JSON exports share terms_json_document. The three that write a file first
 * require an unlocked app, then take the database, read the reveal switch, generate the terms,
 * write the file and last add the audit entry.
 */
#include "commands/exports.hpp"

#include <fmt/format.h>

#include <functional>
#include <vector>

#include "commands/lock_support.hpp"
#include "commands/trusts_support.hpp"
#include "base/clock.hpp"
#include "base/json.hpp"
#include "services/docx_service.hpp"
#include "services/output_file.hpp"
#include "services/pdf_service.hpp"
#include "services/personal_value.hpp"
#include "services/export_reveal.hpp"
#include "services/pdf_writer.hpp"
#include "store/audit_log.hpp"
#include "store/export_rows.hpp"
#include "store/trusts.hpp"

namespace keldravine::commands {

namespace {

using services::pdf_service::Asset;
using services::pdf_service::Document;

// Answers how many characters were printed as a replacement mark (none for the DOCX, which
// keeps every character).
using TermsRenderer =
    std::function<Result<int>(std::string_view, std::string_view, std::string_view, std::string_view, std::string_view,
                              const std::vector<Asset>&, const std::vector<Document>&, bool, bool, const std::string&)>;

Result<std::string> export_terms_file(db::Database& database, const std::string& trust_id,
                                      const std::string& output_path, bool include_assets, bool include_documents,
                                      const TermsRenderer& render, std::string_view entity_type,
                                      std::string_view details_format) {
  KEL_TRY_STATUS(check_unlocked_for_export());
  // `conn` refers to what `held` points at, so `held` has to stay in scope until the audit entry
  // is written.
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  // Read once, so the terms and the account numbers below follow the same setting even if the
  // switch changes during the export.
  const bool reveal = services::export_reveal();

  std::string terms = KEL_TRY(detail::generate_filled_terms(conn, trust_id, reveal));
  auto trust = KEL_TRY(store::read_trust(conn, trust_id));
  const std::string state = trust.state.value_or("Unknown");
  const std::string effective_date = trust.effective_date.value_or("");

  std::vector<Asset> assets;
  if (include_assets) {
    assets = KEL_TRY(store::read_export_assets(conn, trust_id));
    for (auto& asset : assets) {
      // The stored number is opened before the reveal flag is applied. The renderer gets the
      // finished text and is not told the switch.
      asset.account_number = services::printed(services::open_personal(asset.account_number), reveal);
    }
  }
  std::vector<Document> documents;
  if (include_documents) {
    documents = KEL_TRY(store::read_export_documents(conn, trust_id));
  }

  // The two flags go along with the lists because an empty list alone could mean either that the
  // trust has no rows or that they were not asked for.
  const int replaced = KEL_TRY(render(trust.name, state, trust.type, effective_date, terms, assets, documents,
                                      include_assets, include_documents, output_path));
  // Comes after the render, so a failed one leaves no entry. The format is a run-time parameter
  // that fmt cannot check at compile time: it must hold a single {}, since a second would throw.
  // "Exported terms PDF: {}" with /tmp/a.pdf gives "Exported terms PDF: /tmp/a.pdf", then the note
  // on replaced characters.
  store::audit(
      conn, trust_id, "export", entity_type, trust_id,
      fmt::format(fmt::runtime(details_format), output_path) + services::pdf::replaced_characters_note(replaced));
  return output_path;
}

std::string terms_json_document(const std::string& trust_id, const records::Trust& trust, std::string terms) {
  json::Value document = json::Value::object();
  document["generated_at"] = clock::now_rfc3339();
  // A missing state stays null here, whereas the PDF and DOCX renderers are given "Unknown".
  document["state"] = trust.state ? json::Value(*trust.state) : json::Value(nullptr);
  document["terms"] = std::move(terms);
  document["trust_id"] = trust_id;
  document["trust_name"] = trust.name;
  document["trust_type"] = trust.type;
  return json::dump_pretty(document, json::file_style);
}

}  // namespace

Result<std::string> export_terms_pdf(db::Database& database, std::string trust_id, std::string output_path,
                                     std::optional<bool> include_assets, std::optional<bool> include_documents) {
  // An option left unset counts as false, so its rows are not even read.
  return export_terms_file(database, trust_id, output_path, include_assets.value_or(false),
                           include_documents.value_or(false), services::PdfService::generate_terms_pdf, "terms_pdf",
                           "Exported terms PDF: {}");
}

Result<std::string> export_terms_docx(db::Database& database, std::string trust_id, std::string output_path,
                                      std::optional<bool> include_assets, std::optional<bool> include_documents) {
  return export_terms_file(
      database, trust_id, output_path, include_assets.value_or(false), include_documents.value_or(false),
      [](auto&&... args) -> Result<int> {
        // The DOCX service reports success or failure without a count; the lambda passes a failure
        // on and answers 0 otherwise, to fit TermsRenderer.
        KEL_TRY_STATUS(services::DocxService::generate_terms_docx(args...));
        return 0;
      },
      "terms_docx", "Exported terms DOCX: {}");
}

Result<std::string> export_terms_json_to_file(db::Database& database, std::string trust_id, std::string output_path) {
  KEL_TRY_STATUS(check_unlocked_for_export());
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  const bool reveal = services::export_reveal();
  std::string terms = KEL_TRY(detail::generate_filled_terms(conn, trust_id, reveal));
  auto trust = KEL_TRY(store::read_trust(conn, trust_id));
  std::string document = terms_json_document(trust_id, trust, std::move(terms));
  KEL_TRY_STATUS(services::write_file_once(output_path, document));
  store::audit(conn, trust_id, "export", "terms_json", trust_id, fmt::format("Exported terms JSON: {}", output_path));
  return output_path;
}

Result<std::string> export_terms_json(db::Database& database, std::string trust_id) {
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  std::string terms = KEL_TRY(detail::generate_terms(conn, trust_id));
  auto trust = KEL_TRY(store::read_trust(conn, trust_id));
  return terms_json_document(trust_id, trust, std::move(terms));
}

}  // namespace keldravine::commands
