#pragma once

// What a certificate of trust reads of a trust's trustees and grantors, as stored (personal
// values may still be ciphertext; the caller decides what is printed).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "base/result.hpp"

namespace keldravine::store {

// NULL columns read as the empty text; a row whose values are of another kind is left out.
struct TrusteeRow {
  std::string name, address, city, state, zip, powers, role;
};
struct GrantorRow {
  std::string name, address, city, state, zip;
};

Result<std::vector<TrusteeRow>> read_certificate_trustees(db::Connection& conn, std::string_view trust_id);
Result<std::vector<GrantorRow>> read_certificate_grantors(db::Connection& conn, std::string_view trust_id);

// The first rows in table order of the acting trustee (primary or co-trustee), the successor
// and the grantor. Each value is none when there is no row, it is NULL or not a text, or the
// read fails; the count of co-trustees is 0 when it cannot be read.
struct ActingParties {
  std::optional<std::string> trustee_name, trustee_address, trustee_powers, successor_name, grantor_name,
      grantor_address;
  std::int64_t co_trustees = 0;
};
ActingParties read_acting_parties(db::Connection& conn, std::string_view trust_id);

}  // namespace keldravine::store
