#pragma once

// The rows of the eight entity kinds, generic over the catalogue (records/catalogue.hpp): which
// columns a create or an update writes, and how each member of the page's data is bound, come
// from the kind's descriptor. Personal fields are encrypted on the way in and decrypted on the
// way out with the held key.

#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "encryption/pii.hpp"
#include "base/result.hpp"
#include "records/catalogue.hpp"
#include "base/json.hpp"

namespace keldravine::store {

// A new row of the kind from the page's data.
Status insert_entity(db::Connection& conn, const records::EntityKind& kind, std::string_view id,
                     std::string_view trust_id, std::string_view name, const json::Value& data, std::string_view now);

// Rewrites the row's columns from the page's data (see EntityKind for which).
Status update_entity(db::Connection& conn, const records::EntityKind& kind, std::string_view id,
                     const json::Value& data, std::string_view now);

// The row and the rows that name it.
Status delete_entity(db::Connection& conn, const records::EntityKind& kind, std::string_view id);

// Runs one statement whose parameters are known only at run time (?1, ?2, ... in order).
Status execute_with(db::Connection& conn, std::string_view sql, const std::vector<db::Bind>& binds);

// Personal fields come back readable while a key is held. A record that does not survive the
// trip through its value form stays as it was read.
template <class Record>
void decrypt_on_read(std::vector<Record>& records, std::string_view entity_type) {
  for (auto& record : records) {
    auto decrypted = encryption::decrypt_entity_fields(entity_type, records::to_value(record));
    auto rebuilt = records::deserialize<Record>(std::move(decrypted));
    if (rebuilt) record = std::move(*rebuilt);
  }
}

// A trust's entities of one kind, personal fields readable while a key is held.
template <class T>
Result<std::vector<T>> read_entities(db::Connection& conn, std::string_view trust_id) {
  const records::EntityKind& kind = records::kind_of<T>();
  const std::string sql = "SELECT " + records::select_columns<T>() + " FROM " + std::string(kind.table) +
                          " WHERE trust_id = ?1";
  auto list = KEL_TRY(conn.query_all(sql, {trust_id}, [](const db::Row& row) { return records::read_row<T>(row); }));
  if constexpr (records::ValueRecord<T>) {
    if (!kind.personal.empty()) decrypt_on_read(list, kind.entity_type);
  }
  return list;
}


}  // namespace keldravine::store
