/*
 * Reads the trustees and grantors of one trust, each with a single query whose rows go to a row
 * reader. The first column that fails ends the reader with an error, and that row is then missing
 * from the list rather than the whole list failing.
 */
#include "store/certificate_rows.hpp"

namespace keldravine::store {

namespace {

// NULL becomes an empty string, while a failed read is still passed on as an error.
Result<std::string> text_or_empty(const db::Row& row, int index) {
  auto value = KEL_TRY(row.opt_text(index));
  return value.value_or(std::string());
}

// The indexes follow the SELECT in read_certificate_trustees, from name at 0 to role at 6, so a
// column put in the middle there shifts those after it.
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

}  // namespace

Result<std::vector<records::CertificateTrustee>> read_certificate_trustees(db::Connection& conn, std::string_view trust_id) {
  return conn.query_readable("SELECT name, address, city, state, zip, powers, role FROM trustees WHERE trust_id = ?",
                             {trust_id}, read_trustee);
}

Result<std::vector<records::CertificateGrantor>> read_certificate_grantors(db::Connection& conn, std::string_view trust_id) {
  return conn.query_readable("SELECT name, address, city, state, zip FROM grantors WHERE trust_id = ?", {trust_id},
                             read_grantor);
}

}  // namespace keldravine::store
