#include "commands/templates.hpp"

namespace keldravine::commands {

namespace {

Result<json::Value> read_template(const db::Row& row) {
  json::Value item = json::Value::object();
  item["id"] = KEL_TRY(row.text(0));
  item["name"] = KEL_TRY(row.text(1));
  item["description"] = KEL_TRY(row.text(2));
  item["type"] = KEL_TRY(row.text(3));
  item["default_terms"] = KEL_TRY(row.text(4));
  item["required_fields"] = KEL_TRY(row.text(5));
  auto category = KEL_TRY(row.opt_text(6));
  item["category"] = category ? json::Value(*category) : json::Value(nullptr);
  return item;
}

}  // namespace

Result<std::vector<json::Value>> get_templates(db::Database& database) {
  auto held = KEL_TRY(database.lock());
  return held->query_all("SELECT id, name, description, type, default_terms, required_fields, category FROM templates",
                         {}, read_template);
}

}  // namespace keldravine::commands
