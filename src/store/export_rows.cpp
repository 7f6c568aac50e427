/*
 * Reads one trust's assets and documents for an export. Each query hands its rows to a reader that
 * picks cells by position and answers nullopt for a row it cannot read in full, so one bad row
 * does not fail the list.
 */
#include "store/export_rows.hpp"

namespace keldravine::store {

namespace {

using records::ExportAsset;
using records::ExportDocument;
using Asset = records::ExportAsset;
using Document = records::ExportDocument;

std::optional<Asset> read_export_asset(const db::Row& row) {
  auto stored_account = row.opt_text(4);
  // Two layers are told apart here: a failed read drops the row, while a NULL account number
  // becomes the empty text.
  if (!stored_account) return std::nullopt;
  std::string account = stored_account->value_or("");

  auto name = row.text(0);
  auto type = row.text(1);
  auto description = row.opt_text(2);
  auto value = row.opt_real(3);
  auto institution = row.opt_text(5);
  // This tests whether the reads succeeded, not what they hold, so a NULL description, value or
  // institution is kept as none.
  if (!name || !type || !description || !value || !institution) return std::nullopt;
  return Asset{std::move(*name), std::move(*type), std::move(*description), *value, std::move(account),
               std::move(*institution)};
}

std::optional<Document> read_export_document(const db::Row& row) {
  auto name = row.text(0);
  auto type = row.text(1);
  if (!name || !type) return std::nullopt;
  return Document{std::move(*name), std::move(*type)};
}

}  // namespace

Result<std::vector<Asset>> read_export_assets(db::Connection& conn, std::string_view trust_id) {
  // The column order must match the positions 0 to 5 in read_export_asset.
  return conn.query_readable(
      "SELECT name, type, description, value, account_number, institution FROM assets WHERE trust_id = ?1", {trust_id},
      read_export_asset);
}

Result<std::vector<Document>> read_export_documents(db::Connection& conn, std::string_view trust_id) {
  return conn.query_readable("SELECT name, type FROM documents WHERE trust_id = ?1", {trust_id}, read_export_document);
}

}  // namespace keldravine::store
