#pragma once

// Small pieces the trust, entity, tax id and grantor version commands share.

#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "encryption/pii.hpp"
#include "records/fields.hpp"
#include "records/json.hpp"
#include "store/audit_log.hpp"
#include "store/trusts.hpp"

namespace keldravine::commands::detail {

// An audit write never fails the command that made it, so its result is dropped here once.
inline void audit(db::Connection& conn, std::string_view trust_id, std::string_view action,
                  std::string_view entity_type, std::string_view entity_id, std::string details) {
  (void)store::AuditLog::log(conn, trust_id, action, entity_type, entity_id,
                                    std::optional<std::string>(std::move(details)));
}

// Marks the trust as changed by one of its entities.
inline Status touch_trust(db::Connection& conn, std::string_view trust_id, std::string_view now) {
  return store::touch_trust(conn, trust_id, now);
}

}  // namespace keldravine::commands::detail

namespace keldravine::commands::detail {

// Runs one statement whose parameters are known only at run time (?1, ?2, ... in order).
inline Status execute_with(db::Connection& conn, std::string_view sql, const std::vector<db::Bind>& binds) {
  auto stmt = KEL_TRY(conn.prepare(sql));
  int position = 1;
  for (const auto& bind : binds) KEL_TRY_STATUS(stmt.bind(position++, bind));
  while (KEL_TRY(stmt.step())) {
  }
  return {};
}

}  // namespace keldravine::commands::detail

namespace keldravine::commands::detail {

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

}  // namespace keldravine::commands::detail
