/*
 * Builds and runs the INSERT, UPDATE and DELETE statements of any entity kind from its descriptor.
 * The data first passes through prepared_data, then each described column is turned into a bound
 * value by convert, and the finished SQL goes with its binds to execute_with. The binds and the
 * numbered parameters must stay in step, since a value's place in the list is its parameter
 * number. Table and column names are joined into the SQL because SQLite cannot bind them; they
 * come from the descriptor, never from the data.
 */
#include "store/entities.hpp"

#include <cstdint>
#include <optional>
#include <utility>

#include "records/fields.hpp"

namespace keldravine::store {

namespace {

using records::Conversion;
using records::EntityKind;
using records::WriteColumn;

// A create reads the page's data by column name (`type` for an asset's type), an update by the
// record's field name (`asset_type`); the page sends each form so.
enum class Keys { by_column, by_field };

// The bound value of one field. Text binds point into `data`, which outlives the statement.
Result<db::Bind> convert(const json::Value& data, const WriteColumn& field, Keys keys, std::string_view now) {
  // With an asset's type, by_column looks for "type" and by_field for "asset_type". A member under
  // the other name counts as absent.
  const auto it = data.find(keys == Keys::by_column ? field.column : field.field);
  const bool present = it != data.end();
  switch (field.conversion) {
    case Conversion::text:
      if (present && it->is_string()) return db::Bind(it->get_ref<const std::string&>());
      return db::Bind(nullptr);
    // Unlike plain text, a missing or non-string member becomes `now` here, so the column is not
    // left NULL.
    case Conversion::text_or_now:
      if (present && it->is_string()) return db::Bind(it->get_ref<const std::string&>());
      return db::Bind(now);
    // Values are not converted between JSON kinds: the string "12.5" is no number and is stored as
    // NULL, while 12 is bound as 12.0.
    case Conversion::number:
      if (present && it->is_number()) return db::Bind(it->get<double>());
      return db::Bind(nullptr);
    case Conversion::flag:
      if (present && it->is_boolean()) return db::Bind(it->get<bool>());
      return db::Bind(nullptr);
    case Conversion::whole: {
      // Only a missing or non-numeric member becomes NULL. 3 is bound as 3, but 2.5 ends the whole
      // write with an error before any statement runs.
      if (!present || !it->is_number()) return db::Bind(nullptr);
      // A count the record cannot read back (too large, or a fraction) is refused with the
      // reader's own text: stored as NULL it would quietly become "no votes".
      const std::int32_t number = KEL_TRY(records::read_whole_number(*it));
      return db::Bind(static_cast<long long>(number));
    }
  }
  return db::Bind(nullptr);
}

// The copy of `data` that every field is read from: personal fields encrypted while a key is
// held, and anything that is not an object read as an object without members.
json::Value prepared_data(std::string_view entity_type, const json::Value& data) {
  // The result is a new value, and the callers pass it straight into insert_row or update_row. It
  // lives until that call returns, which the text binds pointing into it need.
  json::Value encrypted = encryption::encrypt_entity_fields(entity_type, data);
  if (!encrypted.is_object()) return json::Value::object();
  return encrypted;
}

// A count of 3 gives "?1, ?2, ?3", and 0 gives an empty string.
std::string placeholders(size_t count) {
  std::string text;
  for (size_t i = 1; i <= count; ++i) {
    if (i > 1) text += ", ";
    text += "?" + std::to_string(i);
  }
  return text;
}

// The column list and the binds grow together, in the same order. With two created fields there
// are 3 + 2 + 2 = 7 binds, so the values are ?1 to ?7. The three leading values are bound as
// passed in; only `data` has been through prepared_data.
Status insert_row(db::Connection& conn, const EntityKind& kind, std::string_view id, std::string_view trust_id,
                     std::string_view name, const json::Value& data, std::string_view now) {
  std::string columns = "id, trust_id, name";
  std::vector<db::Bind> binds = {db::Bind(id), db::Bind(trust_id), db::Bind(name)};
  for (const auto& field : kind.created) {
    columns += ", ";
    columns += field.column;
    binds.push_back(KEL_TRY(convert(data, field, Keys::by_column, now)));
  }
  columns += ", created_at, updated_at";
  binds.push_back(db::Bind(now));
  binds.push_back(db::Bind(now));
  const std::string sql = "INSERT INTO " + std::string(kind.table) + " (" + columns + ") VALUES (" +
                          placeholders(binds.size()) + ")";
  return execute_with(conn, sql, binds);
}

// A meeting minute keeps its stored name when the form sends none.
Result<std::optional<std::string>> meeting_minute_name(db::Connection& conn, const json::Value& data,
                                                       std::string_view id) {
  const auto it = data.find("name");
  // An empty or non-string name counts as not sent, so it cannot overwrite the stored one.
  if (it != data.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
    return std::optional<std::string>(it->get<std::string>());
  }
  auto stmt = KEL_TRY(conn.prepare("SELECT name FROM meeting_minutes WHERE id = ?1"));
  if (!stmt.bind(1, db::Bind(id))) return std::optional<std::string>{};
  auto has_row = stmt.step();
  // Without a row there is no name to keep, and the update that follows matches no row either.
  if (!has_row || !*has_row) return std::optional<std::string>{};
  auto stored = stmt.row().opt_text(0);
  if (!stored) return std::optional<std::string>{};
  return *stored;
}

// The name is always ?1 and the id always the last parameter. With two updated fields and no
// optional ones the statement reads name=?1, the fields as ?2 and ?3, updated_at=?4 and WHERE
// id=?5. An id that matches no row changes nothing and still answers success.
Status update_row(db::Connection& conn, const EntityKind& kind, std::string_view id, const json::Value& data,
                  std::string_view now) {
  // Declared out here, not in the branch below, so that the name is still alive when execute_with
  // runs with a bind made from it.
  std::optional<std::string> kept_name;
  std::vector<db::Bind> binds;
  if (kind.update_keeps_name) {
    kept_name = KEL_TRY(meeting_minute_name(conn, data, id));
    binds.push_back(db::Bind(kept_name));
  } else {
    binds.push_back(KEL_TRY(convert(data, WriteColumn{"name", "name", Conversion::text}, Keys::by_field, now)));
  }
  std::string assignments = "name=?1";
  auto assign = [&](const WriteColumn& field) -> Status {
    binds.push_back(KEL_TRY(convert(data, field, Keys::by_field, now)));
    // The value is pushed first, so the size of the list is already this field's parameter number.
    assignments += "," + std::string(field.column) + "=?" + std::to_string(binds.size());
    return {};
  };
  for (const auto& field : kind.updated) KEL_TRY_STATUS(assign(field));
  // A field of `updated` that was not sent is still written, as NULL or as its conversion's
  // default. A field of this list is left alone when absent, but one sent as null does overwrite
  // the column.
  for (const auto& field : kind.updated_when_sent) {
    if (data.contains(field.field)) KEL_TRY_STATUS(assign(field));
  }
  binds.push_back(db::Bind(now));
  assignments += ",updated_at=?" + std::to_string(binds.size());
  binds.push_back(db::Bind(id));
  const std::string sql = "UPDATE " + std::string(kind.table) + " SET " + assignments +
                          " WHERE id=?" + std::to_string(binds.size());
  return execute_with(conn, sql, binds);
}

}  // namespace

Status execute_with(db::Connection& conn, std::string_view sql, const std::vector<db::Bind>& binds) {
  auto stmt = KEL_TRY(conn.prepare(sql));
  int position = 1;
  // SQLite numbers parameters from 1. The statement is then stepped until it is done, and any rows
  // it yields are dropped.
  for (const auto& bind : binds) KEL_TRY_STATUS(stmt.bind(position++, bind));
  while (KEL_TRY(stmt.step())) {
  }
  return {};
}

Status insert_entity(db::Connection& conn, const EntityKind& kind, std::string_view id, std::string_view trust_id,
                     std::string_view name, const json::Value& data, std::string_view now) {
  return insert_row(conn, kind, id, trust_id, name, prepared_data(kind.entity_type, data), now);
}

Status update_entity(db::Connection& conn, const EntityKind& kind, std::string_view id, const json::Value& data,
                     std::string_view now) {
  return update_row(conn, kind, id, prepared_data(kind.entity_type, data), now);
}

Status delete_entity(db::Connection& conn, const EntityKind& kind, std::string_view id) {
  // Dependent rows go before the row they name, and the first failure stops the rest. No
  // transaction is opened here, so what was already deleted is undone only if the caller holds
  // one.
  for (const auto& dependent : kind.delete_first) {
    KEL_TRY(conn.execute("DELETE FROM " + std::string(dependent.table) + " WHERE " + std::string(dependent.column) +
                             " = ?1",
                         {id}));
  }
  KEL_TRY(conn.execute("DELETE FROM " + std::string(kind.table) + " WHERE id = ?1", {id}));
  return {};
}

}  // namespace keldravine::store
