#pragma once

// What a certificate of trust reads of a trust's grantors and trustees: the stored text of each
// column, NULL read as the empty text. Personal values may still be ciphertext here; the
// certificate decides what it prints.

#include <cstdint>
#include <optional>
#include <string>

namespace keldravine::records {

struct CertificateGrantor {
  std::string name;
  std::string address;
  std::string city;
  std::string state;
  std::string zip;
};

struct CertificateTrustee {
  std::string name;
  std::string address;
  std::string city;
  std::string state;
  std::string zip;
  std::string powers;  // power keys separated by commas
  std::string role;    // "primary", "co_trustee", "successor" or any other text
};

// The first rows in table order of the acting trustee (primary or co-trustee), the successor
// and the grantor. Each value is none when there is no row, it is NULL or not a text, or the
// read fails; the count of co-trustees is 0 when it cannot be read.
struct ActingParties {
  std::optional<std::string> trustee_name, trustee_address, trustee_powers, successor_name, grantor_name,
      grantor_address;
  std::int64_t co_trustees = 0;
};

}  // namespace keldravine::records
