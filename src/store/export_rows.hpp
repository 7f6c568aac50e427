#pragma once

// The rows a terms export lists: a trust's assets and documents, in table order.

#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "base/result.hpp"
#include "records/export_rows.hpp"

namespace keldravine::store {

// Rows that do not read are left out. The account number is read as stored (NULL as the empty
// text); the export decides what of it prints.
Result<std::vector<records::ExportAsset>> read_export_assets(db::Connection& conn, std::string_view trust_id);
Result<std::vector<records::ExportDocument>> read_export_documents(db::Connection& conn,
                                                                          std::string_view trust_id);

}  // namespace keldravine::store
