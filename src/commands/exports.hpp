#pragma once

// The terms exports: the trust agreement as PDF and DOCX files, and the terms as a JSON
// document, as text or as a file. The terms are generated anew from the clause configuration
// and the records; the export-reveal switch decides whether personal values are decrypted.

#include <optional>
#include <string>
#include <string_view>

#include "db/database.hpp"
#include "base/result.hpp"
#include "services/schedules.hpp"

namespace keldravine::commands {

// Each file export answers `output_path` exactly as given and writes an "export" audit entry.
Result<std::string> export_terms_pdf(db::Database& database, std::string trust_id, std::string output_path,
                                     std::optional<bool> include_assets, std::optional<bool> include_documents);
Result<std::string> export_terms_docx(db::Database& database, std::string trust_id, std::string output_path,
                                      std::optional<bool> include_assets, std::optional<bool> include_documents);
Result<std::string> export_terms_json_to_file(db::Database& database, std::string trust_id, std::string output_path);

// The JSON document with the raw terms (placeholders kept); no file, no audit entry.
Result<std::string> export_terms_json(db::Database& database, std::string trust_id);


}  // namespace keldravine::commands
