/*
 * Reads the templates table in two ways: whole rows as JSON objects for a list, or the default
 * terms of one template.
 */
#include "store/templates.hpp"

namespace keldravine::store {

namespace {

// Reads by position, so the indexes must follow the column order of the SELECT in read_templates.
// Text columns go in as stored; required_fields is not parsed.
Result<json::Value> read_template(const db::Row& row) {
  json::Value item = json::Value::object();
  item["id"] = KEL_TRY(row.text(0));
  item["name"] = KEL_TRY(row.text(1));
  item["description"] = KEL_TRY(row.text(2));
  item["type"] = KEL_TRY(row.text(3));
  item["default_terms"] = KEL_TRY(row.text(4));
  item["required_fields"] = KEL_TRY(row.text(5));
  auto category = KEL_TRY(row.opt_text(6));
  // A NULL category keeps its key, with a JSON null.
  item["category"] = category ? json::Value(*category) : json::Value(nullptr);
  return item;
}

}  // namespace

Result<std::vector<json::Value>> read_templates(db::Connection& conn) {
  return conn.query_all("SELECT id, name, description, type, default_terms, required_fields, category FROM templates",
                        {}, read_template);
}

Result<std::optional<std::string>> read_template_terms(db::Connection& conn, std::string_view template_id) {
  return conn.query_row("SELECT default_terms FROM templates WHERE id = ?", {template_id},
                        [](const db::Row& row) { return row.opt_text(0); });
}

}  // namespace keldravine::store
