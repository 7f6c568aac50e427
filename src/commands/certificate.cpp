#include "commands/certificate.hpp"

#include "commands/export_reveal.hpp"
#include "commands/tax_id.hpp"
#include "commands/trusts.hpp"
#include "encryption/encryption.hpp"
#include "services/audit_service.hpp"
#include "services/certificate_pdf.hpp"
#include "services/certificate_text.hpp"
#include "services/pdf_writer.hpp"

namespace keldravine::commands {

namespace {

namespace cert = services::certificate;

constexpr std::string_view kBlankName = "_____________________";

// A personal value that is still ciphertext is never printed.
std::string printable(std::string value) {
  return encryption::is_encrypted_data(value) ? std::string(cert::kRedacted) : std::move(value);
}

// A column that must be text or NULL, NULL read as the empty text.
Result<std::string> text_or_empty(const db::Row& row, int index) {
  auto value = KEL_TRY(row.opt_text(index));
  return value.value_or(std::string());
}

Result<cert::TrusteeInfo> read_trustee(const db::Row& row) {
  cert::TrusteeInfo info;
  info.name = KEL_TRY(row.text(0));
  info.address = printable(KEL_TRY(text_or_empty(row, 1)));
  info.city = printable(KEL_TRY(text_or_empty(row, 2)));
  info.state = printable(KEL_TRY(text_or_empty(row, 3)));
  info.zip = printable(KEL_TRY(text_or_empty(row, 4)));
  info.powers = KEL_TRY(text_or_empty(row, 5));
  info.role = KEL_TRY(text_or_empty(row, 6));
  return info;
}

Result<cert::GrantorInfo> read_grantor(const db::Row& row) {
  cert::GrantorInfo info;
  info.name = KEL_TRY(row.text(0));
  info.address = printable(KEL_TRY(text_or_empty(row, 1)));
  info.city = printable(KEL_TRY(text_or_empty(row, 2)));
  info.state = printable(KEL_TRY(text_or_empty(row, 3)));
  info.zip = printable(KEL_TRY(text_or_empty(row, 4)));
  return info;
}

// The trust's tax id for printing: "N/A" when there is none, "****" when it stays ciphertext,
// else the plain id, masked unless it is to be shown in full.
std::string printable_tax_id(const std::optional<std::string>& trust_settings, bool in_full) {
  auto stored = cert::stored_tax_id(trust_settings);
  if (!stored) return "N/A";
  auto tax_id = encryption::decrypt_field_with_stored_key(*stored);
  if (encryption::is_encrypted_data(tax_id)) return std::string(cert::kRedacted);
  return in_full ? tax_id : mask_tax_id(tax_id);
}

bool is_revocable_type(std::string_view type) { return type == "living" || type == "revocable"; }

// One text of the first matching row; the fallback when there is none, it is NULL or not a
// text, or the query fails.
std::string first_text_or(db::Connection& conn, std::string_view sql, std::string_view trust_id,
                          std::string_view fallback) {
  auto value = conn.query_row(sql, {trust_id}, [](const db::Row& row) { return row.opt_text(0); });
  if (!value || !*value) return std::string(fallback);
  return std::move(**value);
}

}  // namespace

Result<std::string> generate_certificate(db::Database& database, std::string trust_id,
                                         std::optional<std::vector<std::string>> selected_powers) {
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  const auto trust = KEL_TRY(get_trust_internal(conn, trust_id));

  cert::CertificateTextInput input;
  input.trustees = KEL_TRY(conn.query_readable(
      "SELECT name, address, city, state, zip, powers, role FROM trustees WHERE trust_id = ?", {trust_id},
      read_trustee));
  input.grantors = KEL_TRY(conn.query_readable(
      "SELECT name, address, city, state, zip FROM grantors WHERE trust_id = ?", {trust_id}, read_grantor));

  input.tax_id = printable_tax_id(trust.trust_settings, false);
  input.trust_id = trust_id;
  input.trust_name = trust.name;
  input.trust_type = trust.type;
  input.state = trust.state;
  input.established_date = trust.established_date;
  input.effective_date = trust.effective_date;
  input.title_format = cert::stored_title_format(trust.trust_settings);
  input.selected_powers = std::move(selected_powers);
  input.date_issued = cert::today_utc();

  std::string text = cert::certificate_text(input);
  (void)services::AuditService::log(conn, trust_id, "create", "certificate", trust_id,
                                    "Generated enhanced certificate of trust");
  return text;
}

Result<std::string> export_certificate_pdf(db::Database& database, std::string trust_id, std::string output_path,
                                           std::optional<std::vector<std::string>> selected_powers) {
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  const auto trust = KEL_TRY(get_trust_internal(conn, trust_id));
  const bool reveal = export_reveal();

  // The three acting-trustee reads take the same first row in table order.
  const std::string trustee_name = first_text_or(
      conn, "SELECT name FROM trustees WHERE trust_id = ? AND (role = 'primary' OR role = 'co_trustee') LIMIT 1",
      trust_id, kBlankName);
  std::string trustee_address = first_text_or(
      conn, "SELECT address FROM trustees WHERE trust_id = ? AND (role = 'primary' OR role = 'co_trustee') LIMIT 1",
      trust_id, "");
  const std::string trustee_powers = first_text_or(
      conn, "SELECT powers FROM trustees WHERE trust_id = ? AND (role = 'primary' OR role = 'co_trustee') LIMIT 1",
      trust_id, "");
  const std::string successor = first_text_or(
      conn, "SELECT name FROM trustees WHERE trust_id = ? AND role = 'successor' LIMIT 1", trust_id, "None designated");
  const std::string grantor_name =
      first_text_or(conn, "SELECT name FROM grantors WHERE trust_id = ? LIMIT 1", trust_id, kBlankName);
  std::string grantor_address =
      first_text_or(conn, "SELECT address FROM grantors WHERE trust_id = ? LIMIT 1", trust_id, "");
  const auto co_trustees = conn.query_row("SELECT COUNT(*) FROM trustees WHERE trust_id = ? AND role = 'co_trustee'",
                                          {trust_id}, [](const db::Row& row) { return row.i64(0); })
                               .value_or(0);

  // Street addresses open only under the reveal switch; whatever is still ciphertext then is
  // redacted rather than printed.
  for (std::string* address : {&trustee_address, &grantor_address}) {
    if (!encryption::is_encrypted_data(*address)) continue;
    if (reveal) *address = encryption::decrypt_field_with_stored_key(*address);
    *address = printable(std::move(*address));
  }

  const auto powers = selected_powers ? *selected_powers : cert::split_power_keys(trustee_powers);
  std::string powers_text = powers.empty() ? std::string(cert::kDefaultPowerSentence) : std::string();
  for (size_t i = 0; i < powers.size(); ++i) {
    if (i) powers_text += "; ";
    powers_text += cert::power_label(powers[i]);
  }

  const bool revocable = is_revocable_type(trust.type);
  const std::string date = cert::certificate_date(trust.established_date, trust.effective_date);

  cert::CertificateValues values;
  values.trust_name = trust.name;
  values.state = trust.state.value_or("N/A");
  values.date = date;
  values.trustee_name = trustee_name;
  values.trustee_address = std::move(trustee_address);
  values.successor = successor;
  values.grantor_name = grantor_name;
  values.grantor_address = std::move(grantor_address);
  values.revocability = revocable ? "Revocable" : "Irrevocable";
  values.revoking_persons = revocable ? grantor_name : "N/A";
  values.powers_text = std::move(powers_text);
  values.co_trustee_text = co_trustees < 1 ? std::string("N/A - Single trustee")
                                           : "Any one (1) of the " + std::to_string(co_trustees) +
                                                 " co-trustee(s) may act independently to exercise the powers of "
                                                 "the trustee.";
  values.tax_id = printable_tax_id(trust.trust_settings, reveal);
  values.manner_of_title =
      cert::stored_title_format(trust.trust_settings).value_or(cert::trustee_title(trustee_name, trust.name, date));
  values.trust_id = trust_id;
  values.output_path = output_path;

  int replaced = 0;
  auto written = KEL_TRY(cert::generate_certificate_pdf(values, &replaced));
  (void)services::AuditService::log(
      conn, trust_id, "export", "certificate_pdf", trust_id,
      "Exported certificate PDF: " + output_path + services::pdf::replaced_characters_note(replaced));
  return written;
}

}  // namespace keldravine::commands
