/*
 * Builds a certificate of trust from the stored trust, its trustees and its grantors, either as
 * text handed back to the caller or as a PDF file. Both commands read the same rows under the
 * database lock, shape them into an input value, render that, and write the audit entry last. An
 * error in reading the rows or writing the PDF therefore leaves no audit entry.
 */
#include "commands/certificate.hpp"

#include "commands/lock_support.hpp"
#include "store/audit_log.hpp"
#include "services/certificate_pdf.hpp"
#include "services/certificate_text.hpp"
#include "services/export_reveal.hpp"
#include "services/pdf_writer.hpp"
#include "store/certificate_rows.hpp"
#include "store/trusts.hpp"

namespace keldravine::commands {

namespace cert = services::certificate;

Result<std::string> generate_certificate(db::Database& database, std::string trust_id,
                                         std::optional<std::vector<std::string>> selected_powers) {
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  const auto trust = KEL_TRY(store::read_trust(conn, trust_id));

  auto trustees = KEL_TRY(store::read_certificate_trustees(conn, trust_id));
  auto grantors = KEL_TRY(store::read_certificate_grantors(conn, trust_id));
  // The party lists and the chosen powers are moved into the input and must not be used after this
  // line.
  const auto input =
      cert::certificate_text_input(trust, std::move(trustees), std::move(grantors), std::move(selected_powers));
  std::string text = cert::certificate_text(input);
  store::audit(conn, trust_id, "create", "certificate", trust_id, "Generated enhanced certificate of trust");
  return text;
}

Result<std::string> export_certificate_pdf(db::Database& database, std::string trust_id, std::string output_path,
                                           std::optional<std::vector<std::string>> selected_powers) {
  // Only the PDF export asks for this: it may print personal values in full, while the text always
  // masks the tax id.
  KEL_TRY_STATUS(check_unlocked_for_export());
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  const auto trust = KEL_TRY(store::read_trust(conn, trust_id));

  // The same rows as the text certificate, so that both name the same parties in the same order.
  auto trustees = KEL_TRY(store::read_certificate_trustees(conn, trust_id));
  auto grantors = KEL_TRY(store::read_certificate_grantors(conn, trust_id));
  // The reveal flag is read once here and travels with the values, as does the output path, so the
  // generator needs no further arguments to know what to show and where to write.
  const auto values = cert::certificate_pdf_values(trust, std::move(trustees), std::move(grantors), selected_powers,
                                                   services::export_reveal(), output_path);

  int replaced = 0;
  // The generator reports through `replaced` how many characters it printed as a replacement mark;
  // the audit text below carries the note made from that count.
  auto written = KEL_TRY(cert::generate_certificate_pdf(values, &replaced));
  store::audit(
      conn, trust_id, "export", "certificate_pdf", trust_id,
      "Exported certificate PDF: " + output_path + services::pdf::replaced_characters_note(replaced));
  return written;
}

}  // namespace keldravine::commands
