#pragma once

// What a certificate of trust reads of a trust's grantors and trustees: the stored text of each
// column, NULL read as the empty text. Personal values may still be ciphertext here; the
// certificate decides what it prints.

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

}  // namespace keldravine::records
