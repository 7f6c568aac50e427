#pragma once

// The certificate of trust: as text from every recorded party, and as a PDF file from the
// first party of each kind.

#include <optional>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "base/result.hpp"

namespace keldravine::commands {

// The certificate text. `selected_powers`, when given, is certified instead of the first acting
// trustee's recorded powers. The tax id is always masked.
Result<std::string> generate_certificate(db::Database& database, std::string trust_id,
                                         std::optional<std::vector<std::string>> selected_powers);

// Writes the certificate PDF and answers the output path. The export-reveal switch decides
// whether the tax id is printed in full and the street addresses decrypted.
Result<std::string> export_certificate_pdf(db::Database& database, std::string trust_id, std::string output_path,
                                           std::optional<std::vector<std::string>> selected_powers);

}  // namespace keldravine::commands
