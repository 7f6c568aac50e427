#include "commands/certificate.hpp"

#include "encryption/encryption.hpp"
#include "store/audit_log.hpp"
#include "services/certificate_pdf.hpp"
#include "services/certificate_text.hpp"
#include "services/export_reveal.hpp"
#include "services/tax_id_mask.hpp"
#include "services/pdf_writer.hpp"
#include "store/certificate_rows.hpp"
#include "store/trusts.hpp"

namespace keldravine::commands {

namespace {

namespace cert = services::certificate;

constexpr std::string_view kBlankName = "_____________________";

// A personal value that is still ciphertext is never printed.
std::string printable(std::string value) {
  return encryption::is_encrypted_data(value) ? std::string(cert::kRedacted) : std::move(value);
}

cert::TrusteeInfo printable_trustee(store::TrusteeRow row) {
  cert::TrusteeInfo info;
  info.name = std::move(row.name);
  info.address = printable(std::move(row.address));
  info.city = printable(std::move(row.city));
  info.state = printable(std::move(row.state));
  info.zip = printable(std::move(row.zip));
  info.powers = std::move(row.powers);
  info.role = std::move(row.role);
  return info;
}

cert::GrantorInfo printable_grantor(store::GrantorRow row) {
  cert::GrantorInfo info;
  info.name = std::move(row.name);
  info.address = printable(std::move(row.address));
  info.city = printable(std::move(row.city));
  info.state = printable(std::move(row.state));
  info.zip = printable(std::move(row.zip));
  return info;
}

// The trust's tax id for printing: "N/A" when there is none, "****" when it stays ciphertext,
// else the plain id, masked unless it is to be shown in full.
std::string printable_tax_id(const std::optional<std::string>& trust_settings, bool in_full) {
  auto stored = cert::stored_tax_id(trust_settings);
  if (!stored) return "N/A";
  auto tax_id = encryption::decrypt_field_with_stored_key(*stored);
  if (encryption::is_encrypted_data(tax_id)) return std::string(cert::kRedacted);
  return in_full ? tax_id : services::mask_tax_id(tax_id);
}

bool is_revocable_type(std::string_view type) { return type == "living" || type == "revocable"; }

}  // namespace

Result<std::string> generate_certificate(db::Database& database, std::string trust_id,
                                         std::optional<std::vector<std::string>> selected_powers) {
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  const auto trust = KEL_TRY(store::read_trust(conn, trust_id));

  cert::CertificateTextInput input;
  for (auto& row : KEL_TRY(store::read_certificate_trustees(conn, trust_id))) {
    input.trustees.push_back(printable_trustee(std::move(row)));
  }
  for (auto& row : KEL_TRY(store::read_certificate_grantors(conn, trust_id))) {
    input.grantors.push_back(printable_grantor(std::move(row)));
  }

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
  (void)store::AuditLog::log(conn, trust_id, "create", "certificate", trust_id,
                                    "Generated enhanced certificate of trust");
  return text;
}

Result<std::string> export_certificate_pdf(db::Database& database, std::string trust_id, std::string output_path,
                                           std::optional<std::vector<std::string>> selected_powers) {
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  const auto trust = KEL_TRY(store::read_trust(conn, trust_id));
  const bool reveal = services::export_reveal();

  // The three acting-trustee reads take the same first row in table order.
  auto parties = store::read_acting_parties(conn, trust_id);
  const std::string trustee_name = parties.trustee_name.value_or(std::string(kBlankName));
  std::string trustee_address = parties.trustee_address.value_or("");
  const std::string trustee_powers = parties.trustee_powers.value_or("");
  const std::string successor = parties.successor_name.value_or("None designated");
  const std::string grantor_name = parties.grantor_name.value_or(std::string(kBlankName));
  std::string grantor_address = parties.grantor_address.value_or("");
  const auto co_trustees = parties.co_trustees;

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
  (void)store::AuditLog::log(
      conn, trust_id, "export", "certificate_pdf", trust_id,
      "Exported certificate PDF: " + output_path + services::pdf::replaced_characters_note(replaced));
  return written;
}

}  // namespace keldravine::commands
