#include "store/certificate_rows.hpp"

namespace keldravine::store {

namespace {

Result<std::string> text_or_empty(const db::Row& row, int index) {
  auto value = KEL_TRY(row.opt_text(index));
  return value.value_or(std::string());
}

Result<records::CertificateTrustee> read_trustee(const db::Row& row) {
  records::CertificateTrustee info;
  info.name = KEL_TRY(row.text(0));
  info.address = KEL_TRY(text_or_empty(row, 1));
  info.city = KEL_TRY(text_or_empty(row, 2));
  info.state = KEL_TRY(text_or_empty(row, 3));
  info.zip = KEL_TRY(text_or_empty(row, 4));
  info.powers = KEL_TRY(text_or_empty(row, 5));
  info.role = KEL_TRY(text_or_empty(row, 6));
  return info;
}

Result<records::CertificateGrantor> read_grantor(const db::Row& row) {
  records::CertificateGrantor info;
  info.name = KEL_TRY(row.text(0));
  info.address = KEL_TRY(text_or_empty(row, 1));
  info.city = KEL_TRY(text_or_empty(row, 2));
  info.state = KEL_TRY(text_or_empty(row, 3));
  info.zip = KEL_TRY(text_or_empty(row, 4));
  return info;
}

std::optional<std::string> first_text(db::Connection& conn, std::string_view sql, std::string_view trust_id) {
  auto value = conn.query_row(sql, {trust_id}, [](const db::Row& row) { return row.opt_text(0); });
  if (!value || !*value) return std::nullopt;
  return std::move(**value);
}

}  // namespace

Result<std::vector<records::CertificateTrustee>> read_certificate_trustees(db::Connection& conn, std::string_view trust_id) {
  return conn.query_readable("SELECT name, address, city, state, zip, powers, role FROM trustees WHERE trust_id = ?",
                             {trust_id}, read_trustee);
}

Result<std::vector<records::CertificateGrantor>> read_certificate_grantors(db::Connection& conn, std::string_view trust_id) {
  return conn.query_readable("SELECT name, address, city, state, zip FROM grantors WHERE trust_id = ?", {trust_id},
                             read_grantor);
}

records::ActingParties read_acting_parties(db::Connection& conn, std::string_view trust_id) {
  records::ActingParties parties;
  parties.trustee_name = first_text(
      conn, "SELECT name FROM trustees WHERE trust_id = ? AND (role = 'primary' OR role = 'co_trustee') LIMIT 1",
      trust_id);
  parties.trustee_address = first_text(
      conn, "SELECT address FROM trustees WHERE trust_id = ? AND (role = 'primary' OR role = 'co_trustee') LIMIT 1",
      trust_id);
  parties.trustee_powers = first_text(
      conn, "SELECT powers FROM trustees WHERE trust_id = ? AND (role = 'primary' OR role = 'co_trustee') LIMIT 1",
      trust_id);
  parties.successor_name =
      first_text(conn, "SELECT name FROM trustees WHERE trust_id = ? AND role = 'successor' LIMIT 1", trust_id);
  parties.grantor_name = first_text(conn, "SELECT name FROM grantors WHERE trust_id = ? LIMIT 1", trust_id);
  parties.grantor_address = first_text(conn, "SELECT address FROM grantors WHERE trust_id = ? LIMIT 1", trust_id);
  parties.co_trustees = conn.query_row("SELECT COUNT(*) FROM trustees WHERE trust_id = ? AND role = 'co_trustee'",
                                       {trust_id}, [](const db::Row& row) { return row.i64(0); })
                            .value_or(0);
  return parties;
}

}  // namespace keldravine::store
