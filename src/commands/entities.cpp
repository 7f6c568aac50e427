#include "commands/entities.hpp"

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "commands/grantor_versions.hpp"
#include "commands/regeneration.hpp"
#include "commands/trusts.hpp"
#include "commands/trusts_support.hpp"
#include "encryption/pii.hpp"
#include "lib/clock.hpp"
#include "lib/uuid.hpp"

namespace keldravine::commands {

namespace {

// How a member of `data` becomes a column value. A value of any other JSON type than the one
// accepted is stored as NULL; strings are never parsed into numbers or flags.
enum class Conversion {
  text,
  number,       // any JSON number, stored as a double
  flag,         // true or false, stored as 1 or 0
  whole,        // an integer within the signed 32-bit range of the vote counts
  text_or_now,  // text; the time of the call when absent or not a string
};

struct Field {
  std::string_view column;
  std::string_view key;  // the member of `data` that feeds the column
  Conversion conversion = Conversion::text;
};

constexpr Field text(std::string_view column) { return {column, column, Conversion::text}; }
constexpr Field number(std::string_view column) { return {column, column, Conversion::number}; }
constexpr Field flag(std::string_view column) { return {column, column, Conversion::flag}; }
constexpr Field whole(std::string_view column) { return {column, column, Conversion::whole}; }

// Everything a command may write for one kind. Table and column names come from here only.
struct EntityKind {
  std::string_view type;
  std::string_view table;
  std::vector<Field> created;  // the INSERT's columns between `name` and the timestamps
  std::vector<Field> updated;  // rewritten by every update after `name`, absent members as NULL
  // Written by an update only when `data` carries the member, so forms that do not show the
  // field keep what is stored.
  std::vector<Field> updated_when_sent;
  std::vector<std::string_view> delete_first;  // rows that name the entity, removed before it
};

const std::vector<EntityKind>& entity_kinds() {
  static const std::vector<EntityKind> kinds = {
      {"asset",
       "assets",
       {text("type"), text("description"), number("value"), text("account_number"), text("institution"),
        text("location"), text("allocated_to"), text("notes"), text("address"), text("city"), text("state"),
        text("zip")},
       {{"type", "asset_type", Conversion::text}, number("value"), text("institution"), text("account_number"),
        text("description"), text("address"), text("city"), text("state"), text("zip"), text("allocated_to")},
       {},
       {"DELETE FROM asset_beneficiaries WHERE asset_id = ?1"}},
      {"beneficiary",
       "beneficiaries",
       {text("relationship"), text("date_of_birth"), text("address"), text("city"), text("state"), text("zip"),
        text("email"), text("phone"), number("percentage"), flag("is_primary"), text("conditions")},
       {text("email"), text("phone"), text("address"), text("city"), text("state"), text("zip"),
        text("relationship"), number("percentage")},
       {text("date_of_birth"), flag("is_primary"), text("conditions")},
       // Links to assets would otherwise refuse the delete, and the page has no way to unlink first.
       {"DELETE FROM asset_beneficiaries WHERE beneficiary_id = ?1"}},
      {"trustee",
       "trustees",
       {text("role"), text("date_of_birth"), text("address"), text("city"), text("state"), text("zip"),
        text("email"), text("phone"), text("powers"), text("compensation"), text("successor_for")},
       {text("email"), text("phone"), text("address"), text("city"), text("state"), text("zip"), text("role")},
       {text("date_of_birth"), text("powers"), text("compensation"), text("successor_for")},
       {}},
      {"grantor",
       "grantors",
       {text("address"), text("city"), text("state"), text("zip"), text("email"), text("phone"), text("conditions")},
       {text("email"), text("phone"), text("address"), text("city"), text("state"), text("zip")},
       {text("conditions")},
       {"DELETE FROM grantor_versions WHERE grantor_id = ?1"}},
      {"representative",
       "representatives",
       {text("role"), text("phone"), text("email"), text("address"), text("city"), text("state"), text("zip"),
        text("authority")},
       {text("email"), text("phone"), text("address"), text("city"), text("state"), text("zip"), text("authority")},
       {text("role")},
       {}},
      {"trust_protector",
       "trust_protectors",
       {text("role"), text("phone"), text("email"), text("address"), text("city"), text("state"), text("zip"),
        text("contact"), text("powers"), text("conditions")},
       {text("email"), text("phone"), text("address"), text("city"), text("state"), text("zip"), text("role"),
        text("contact"), text("powers"), text("conditions")},
       {},
       {}},
      {"document",
       "documents",
       {text("type"), text("file_path"), flag("is_notarized")},
       {{"type", "doc_type", Conversion::text}, text("file_path"), flag("is_notarized")},
       {},
       {}},
      {"meeting_minute",
       "meeting_minutes",
       {{"meeting_date", "meeting_date", Conversion::text_or_now}, text("meeting_time"), text("meeting_type"),
        text("location"), text("attendees"), text("agenda"), text("discussion"), text("decisions"),
        whole("votes_for"), whole("votes_against"), whole("votes_abstain"), text("action_items"),
        text("next_meeting_date"), text("conducted_by"), text("notes")},
       {text("meeting_date"), text("meeting_time"), text("meeting_type"), text("location"), text("attendees"),
        text("agenda"), text("discussion"), text("decisions"), whole("votes_for"), whole("votes_against"),
        whole("votes_abstain"), text("action_items"), text("next_meeting_date"), text("conducted_by"),
        text("notes")},
       {},
       {}},
  };
  return kinds;
}

Result<const EntityKind*> find_kind(std::string_view type) {
  for (const auto& kind : entity_kinds()) {
    if (kind.type == type) return &kind;
  }
  return fail("Unknown entity type: " + std::string(type));
}

// The bound value of one field. Text binds point into `data`, which outlives the statement.
db::Bind convert(const json::Value& data, const Field& field, std::string_view now) {
  const auto it = data.find(field.key);
  const bool present = it != data.end();
  switch (field.conversion) {
    case Conversion::text:
      if (present && it->is_string()) return db::Bind(it->get_ref<const std::string&>());
      return db::Bind(nullptr);
    case Conversion::text_or_now:
      if (present && it->is_string()) return db::Bind(it->get_ref<const std::string&>());
      return db::Bind(now);
    case Conversion::number:
      if (present && it->is_number()) return db::Bind(it->get<double>());
      return db::Bind(nullptr);
    case Conversion::flag:
      if (present && it->is_boolean()) return db::Bind(it->get<bool>());
      return db::Bind(nullptr);
    case Conversion::whole:
      // Only counts the records can read back: a larger number would be stored and then make
      // the trust's whole entity listing unreadable.
      if (present && it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
          return db::Bind(static_cast<long long>(value));
        }
        return db::Bind(nullptr);
      }
      if (present && it->is_number_integer()) {
        const auto value = it->get<std::int64_t>();
        if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max()) {
          return db::Bind(static_cast<long long>(value));
        }
      }
      return db::Bind(nullptr);
  }
  return db::Bind(nullptr);
}

// The copy of `data` that every field is read from: personal fields encrypted while a key is
// held, and anything that is not an object read as an object without members.
json::Value prepared_data(std::string_view entity_type, const json::Value& data) {
  json::Value encrypted = encryption::encrypt_entity_fields(entity_type, data);
  if (!encrypted.is_object()) return json::Value::object();
  return encrypted;
}

std::string placeholders(size_t count) {
  std::string text;
  for (size_t i = 1; i <= count; ++i) {
    if (i > 1) text += ", ";
    text += "?" + std::to_string(i);
  }
  return text;
}

Status insert_entity(db::Connection& conn, const EntityKind& kind, std::string_view id, std::string_view trust_id,
                     std::string_view name, const json::Value& data, std::string_view now) {
  std::string columns = "id, trust_id, name";
  std::vector<db::Bind> binds = {db::Bind(id), db::Bind(trust_id), db::Bind(name)};
  for (const auto& field : kind.created) {
    columns += ", ";
    columns += field.column;
    binds.push_back(convert(data, field, now));
  }
  columns += ", created_at, updated_at";
  binds.push_back(db::Bind(now));
  binds.push_back(db::Bind(now));
  const std::string sql = "INSERT INTO " + std::string(kind.table) + " (" + columns + ") VALUES (" +
                          placeholders(binds.size()) + ")";
  return detail::execute_with(conn, sql, binds);
}

// A meeting minute keeps its stored name when the form sends none.
Result<std::optional<std::string>> meeting_minute_name(db::Connection& conn, const json::Value& data,
                                                       std::string_view id) {
  const auto it = data.find("name");
  if (it != data.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
    return std::optional<std::string>(it->get<std::string>());
  }
  auto stmt = KEL_TRY(conn.prepare("SELECT name FROM meeting_minutes WHERE id = ?1"));
  if (!stmt.bind(1, db::Bind(id))) return std::optional<std::string>{};
  auto has_row = stmt.step();
  if (!has_row || !*has_row) return std::optional<std::string>{};
  auto stored = stmt.row().opt_text(0);
  if (!stored) return std::optional<std::string>{};
  return *stored;
}

Status update_row(db::Connection& conn, const EntityKind& kind, std::string_view id, const json::Value& data,
                  std::string_view now) {
  std::optional<std::string> kept_name;
  std::vector<db::Bind> binds;
  if (kind.type == "meeting_minute") {
    kept_name = KEL_TRY(meeting_minute_name(conn, data, id));
    binds.push_back(db::Bind(kept_name));
  } else {
    binds.push_back(convert(data, text("name"), now));
  }
  std::string assignments = "name=?1";
  auto assign = [&](const Field& field) {
    binds.push_back(convert(data, field, now));
    assignments += "," + std::string(field.column) + "=?" + std::to_string(binds.size());
  };
  for (const auto& field : kind.updated) assign(field);
  for (const auto& field : kind.updated_when_sent) {
    if (data.contains(field.key)) assign(field);
  }
  binds.push_back(db::Bind(now));
  assignments += ",updated_at=?" + std::to_string(binds.size());
  binds.push_back(db::Bind(id));
  const std::string sql = "UPDATE " + std::string(kind.table) + " SET " + assignments +
                          " WHERE id=?" + std::to_string(binds.size());
  return detail::execute_with(conn, sql, binds);
}

// Touches the trust and, when that worked, has its terms regenerated; a failed regeneration is
// not the entity change's failure.
Status after_entity_change(db::Connection& conn, std::string_view trust_id, std::string_view now) {
  KEL_TRY_STATUS(detail::touch_trust(conn, trust_id, now));
  (void)regenerate_terms_after_entity_change(conn, trust_id);
  return {};
}

template <class T>
Result<std::vector<T>> read_list(db::Connection& conn, std::string_view table, std::string_view trust_id) {
  const std::string sql = "SELECT " + records::select_columns<T>() + " FROM " + std::string(table) +
                          " WHERE trust_id = ?1";
  return conn.query_all(sql, {trust_id}, [](const db::Row& row) { return records::read_row<T>(row); });
}

}  // namespace

Result<records::EntityResponse> get_entities(db::Database& database, std::string trust_id) {
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  records::EntityResponse response;
  response.trust = KEL_TRY(get_trust_internal(conn, trust_id));
  response.beneficiaries = KEL_TRY(read_list<records::Beneficiary>(conn, "beneficiaries", trust_id));
  response.trustees = KEL_TRY(read_list<records::Trustee>(conn, "trustees", trust_id));
  response.grantors = KEL_TRY(read_list<records::Grantor>(conn, "grantors", trust_id));
  response.representatives = KEL_TRY(read_list<records::Representative>(conn, "representatives", trust_id));
  response.trust_protectors = KEL_TRY(read_list<records::TrustProtector>(conn, "trust_protectors", trust_id));
  response.assets = KEL_TRY(read_list<records::Asset>(conn, "assets", trust_id));
  response.documents = KEL_TRY(read_list<records::Document>(conn, "documents", trust_id));
  response.meeting_minutes = KEL_TRY(read_list<records::MeetingMinute>(conn, "meeting_minutes", trust_id));

  detail::decrypt_on_read(response.beneficiaries, "beneficiary");
  detail::decrypt_on_read(response.trustees, "trustee");
  detail::decrypt_on_read(response.grantors, "grantor");
  detail::decrypt_on_read(response.representatives, "representative");
  detail::decrypt_on_read(response.trust_protectors, "trust_protector");
  detail::decrypt_on_read(response.assets, "asset");
  return response;
}

Result<std::string> create_entity(db::Database& database, std::string entity_type, std::string trust_id,
                                  std::string name, json::Value data) {
  const std::string now = clock::now_rfc3339();
  const std::string id = new_uuid_v4();
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  const json::Value fields = prepared_data(entity_type, data);
  const EntityKind& kind = *KEL_TRY(find_kind(entity_type));

  KEL_TRY_STATUS(insert_entity(conn, kind, id, trust_id, name, fields, now));
  if (kind.type == "grantor") (void)snapshot_grantor_internal(conn, id, trust_id);
  detail::audit(conn, trust_id, "create", entity_type, id, "Created " + entity_type + ": " + name);
  KEL_TRY_STATUS(after_entity_change(conn, trust_id, now));
  return id;
}

Result<std::string> update_entity(db::Database& database, std::string entity_type, std::string id,
                                  std::string trust_id, json::Value data) {
  const std::string now = clock::now_rfc3339();
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  const json::Value fields = prepared_data(entity_type, data);
  const EntityKind& kind = *KEL_TRY(find_kind(entity_type));

  // The version keeps the details as they were before this edit, even when the edit fails.
  if (kind.type == "grantor") (void)snapshot_grantor_internal(conn, id, trust_id);
  KEL_TRY_STATUS(update_row(conn, kind, id, fields, now));
  detail::audit(conn, trust_id, "update", entity_type, id, "Updated " + entity_type + ": " + id);
  KEL_TRY_STATUS(after_entity_change(conn, trust_id, now));
  return id;
}

Status delete_entity(db::Database& database, std::string entity_type, std::string id, std::string trust_id) {
  auto held = KEL_TRY(database.lock());
  db::Connection& conn = *held;
  const EntityKind& kind = *KEL_TRY(find_kind(entity_type));

  for (const auto sql : kind.delete_first) KEL_TRY(conn.execute(sql, {id}));
  KEL_TRY(conn.execute("DELETE FROM " + std::string(kind.table) + " WHERE id = ?1", {id}));
  detail::audit(conn, trust_id, "delete", entity_type, id, "Deleted " + entity_type + ": " + id);
  return after_entity_change(conn, trust_id, clock::now_rfc3339());
}

}  // namespace keldravine::commands
