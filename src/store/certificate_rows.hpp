#pragma once

// What a certificate of trust reads of a trust's trustees and grantors, as stored.

#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "base/result.hpp"
#include "records/certificate_parties.hpp"

namespace keldravine::store {

// A row whose values are of another kind than text or NULL is left out.
Result<std::vector<records::CertificateTrustee>> read_certificate_trustees(db::Connection& conn, std::string_view trust_id);
Result<std::vector<records::CertificateGrantor>> read_certificate_grantors(db::Connection& conn, std::string_view trust_id);

}  // namespace keldravine::store
