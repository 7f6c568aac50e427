/*
 * Models stored rows as plain structs, each listing its members in a static fields() tuple that
 * pairs a name with a member pointer. The catalogue walks that tuple at compile time to find the
 * columns it writes and to pick how the backup reads each cell from the member's type. A plain
 * string or number stands for a value the row has, an optional one for a column that may be NULL.
 * A new column therefore needs a member and an entry in fields(); the backup then picks it up by
 * itself, but a create or update writes it only once the catalogue's lists name it.
 */
#pragma once

// The eight kinds of entity of a trust, and the numbered snapshots of a grantor. Each is one
// row of its table, its fields in the order of the columns of the statement that reads it;
// the persons and the assets also pass through the value form and back, so that their
// personal fields can be decrypted after a read.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "records/fields.hpp"

namespace keldravine::records {

using OptText = std::optional<std::string>;

// Rows of asset_beneficiaries that name a beneficiary are deleted before it, because those links
// would otherwise refuse the delete.
struct Beneficiary {
  std::string id;
  std::string trust_id;
  std::string name;
  OptText relationship;
  // Written by an update only when the page sends it, unlike the address and contact fields below,
  // which an update without them sets to NULL.
  OptText date_of_birth;
  OptText address;
  OptText city;
  OptText state;
  OptText zip;
  OptText email;
  OptText phone;
  // Rewritten by every update, so leaving it out clears it. The backup reads it as a real because
  // the member is an optional double.
  std::optional<double> percentage;
  // Three states: true is stored as 1, false as 0, and no value as NULL. An update that does not
  // send it keeps the stored state.
  std::optional<bool> is_primary;
  OptText conditions;
  // Neither timestamp is in the catalogue's create or update lists, which hold only columns that
  // come from the page's data.
  OptText created_at;
  OptText updated_at;

  // Compares every member, timestamps included, so two rows with equal details but different
  // updated_at are unequal. An absent text also differs from an empty one.
  bool operator==(const Beneficiary&) const = default;

  static constexpr std::string_view record_name = "Beneficiary";
  static constexpr Forms forms{.value = true, .read = true};
  // Entry order is part of the agreement with the reading statement. The compiler rejects a
  // pointer to a missing member, but not two OptText entries that have changed places or a name
  // string paired with the wrong member.
  static constexpr auto fields() {
    using R = Beneficiary;
    return std::tuple{field("id", &R::id), field("trust_id", &R::trust_id), field("name", &R::name),
                      field("relationship", &R::relationship), field("date_of_birth", &R::date_of_birth),
                      field("address", &R::address), field("city", &R::city), field("state", &R::state),
                      field("zip", &R::zip), field("email", &R::email), field("phone", &R::phone),
                      field("percentage", &R::percentage), field("is_primary", &R::is_primary),
                      field("conditions", &R::conditions), field("created_at", &R::created_at),
                      field("updated_at", &R::updated_at)};
  }
};

struct Trustee {
  std::string id;
  std::string trust_id;
  std::string name;
  OptText role;  // "primary", "co_trustee" or "successor", compared exactly by the terms and certificate
  OptText date_of_birth;
  OptText address;
  OptText city;
  OptText state;
  OptText zip;
  OptText email;
  OptText phone;
  OptText powers;  // power keys separated by commas
  // Counted among the personal fields, unlike role, powers and successor_for. An update keeps the
  // stored value unless the page sends a new one.
  OptText compensation;
  OptText successor_for;  // id of the primary trustee succeeded; not checked against the table
  OptText created_at;
  OptText updated_at;

  bool operator==(const Trustee&) const = default;

  static constexpr std::string_view record_name = "Trustee";
  static constexpr Forms forms{.value = true, .read = true};
  static constexpr auto fields() {
    using R = Trustee;
    return std::tuple{field("id", &R::id), field("trust_id", &R::trust_id), field("name", &R::name),
                      field("role", &R::role), field("date_of_birth", &R::date_of_birth),
                      field("address", &R::address), field("city", &R::city), field("state", &R::state),
                      field("zip", &R::zip), field("email", &R::email), field("phone", &R::phone),
                      field("powers", &R::powers), field("compensation", &R::compensation),
                      field("successor_for", &R::successor_for), field("created_at", &R::created_at),
                      field("updated_at", &R::updated_at)};
  }
};

// The catalogue marks this kind as versioned, so a create or update takes a snapshot first, and a
// grantor's snapshots are deleted before the grantor. Every member from name to conditions has a
// namesake in GrantorVersion; a detail added only here would be missing from the history.
struct Grantor {
  std::string id;
  std::string trust_id;
  std::string name;
  OptText address;
  OptText city;
  OptText state;
  OptText zip;
  OptText email;
  OptText phone;
  // An update touches this only when the page's data carries it, so a form without the field does
  // not erase it.
  OptText conditions;
  OptText created_at;
  OptText updated_at;

  bool operator==(const Grantor&) const = default;

  static constexpr std::string_view record_name = "Grantor";
  static constexpr Forms forms{.value = true, .read = true};
  static constexpr auto fields() {
    using R = Grantor;
    return std::tuple{field("id", &R::id), field("trust_id", &R::trust_id), field("name", &R::name),
                      field("address", &R::address), field("city", &R::city), field("state", &R::state),
                      field("zip", &R::zip), field("email", &R::email), field("phone", &R::phone),
                      field("conditions", &R::conditions), field("created_at", &R::created_at),
                      field("updated_at", &R::updated_at)};
  }
};

// A snapshot of a grantor's details as stored (personal fields encrypted where the grantor's
// were). It belongs to the grantor, not to the trust, and is never edited: no trust_id, no
// updated_at, and its time is always there.
struct GrantorVersion {
  std::string id;
  // The only way from a snapshot to its trust: the catalogue names this column as the link to the
  // grantors table. On import it must resolve to the new id of a grantor of the same trust.
  std::string grantor_id;
  // Being a plain integer, it is filled on import as a required number: a row without a whole
  // number in the 32-bit range is left out, so 2147483647 passes and 2147483648 does not.
  std::int32_t version = 0;
  // Optional here although a grantor's own name is not, so the import keeps a snapshot that has no
  // name and stores NULL.
  OptText name;
  OptText address;
  OptText city;
  OptText state;
  OptText zip;
  OptText email;
  OptText phone;
  OptText conditions;
  // The import picks its rule by the name created_at before it looks at the type. A row without a
  // time thus gets the import's time, where another plain string would cause the row to be left
  // out.
  std::string created_at;

  bool operator==(const GrantorVersion&) const = default;

  static constexpr std::string_view record_name = "GrantorVersion";
  static constexpr Forms forms{.value = true, .read = true};
  // The names "id" and "created_at" are matched literally when the import rules are built.
  // Renaming "id", for instance, would turn it from a newly made id into an ordinary required
  // text.
  static constexpr auto fields() {
    using R = GrantorVersion;
    return std::tuple{field("id", &R::id), field("grantor_id", &R::grantor_id), field("version", &R::version),
                      field("name", &R::name), field("address", &R::address), field("city", &R::city),
                      field("state", &R::state), field("zip", &R::zip), field("email", &R::email),
                      field("phone", &R::phone), field("conditions", &R::conditions),
                      field("created_at", &R::created_at)};
  }
};

struct Representative {
  std::string id;
  std::string trust_id;
  std::string name;
  // Written by an update only when sent; the other details of a representative are rewritten each
  // time.
  OptText role;
  OptText phone;
  OptText email;
  OptText address;
  OptText city;
  OptText state;
  OptText zip;
  // Treated as personal, like the contact details, whereas the powers of trustees and protectors
  // are not.
  OptText authority;
  OptText created_at;
  OptText updated_at;

  bool operator==(const Representative&) const = default;

  static constexpr std::string_view record_name = "Representative";
  static constexpr Forms forms{.value = true, .read = true};
  static constexpr auto fields() {
    using R = Representative;
    return std::tuple{field("id", &R::id), field("trust_id", &R::trust_id), field("name", &R::name),
                      field("role", &R::role), field("phone", &R::phone), field("email", &R::email),
                      field("address", &R::address), field("city", &R::city), field("state", &R::state),
                      field("zip", &R::zip), field("authority", &R::authority),
                      field("created_at", &R::created_at), field("updated_at", &R::updated_at)};
  }
};

// Unlike every other person, a protector may have no name (the column allows NULL).
struct TrustProtector {
  std::string id;
  std::string trust_id;
  OptText name;
  OptText role;
  OptText phone;
  OptText email;
  OptText address;
  OptText city;
  OptText state;
  OptText zip;
  OptText contact;
  OptText powers;
  // Rewritten by every update, unlike the conditions of beneficiaries and grantors: this kind has
  // no columns that wait to be sent, so a form that omits the field sets it to NULL.
  OptText conditions;
  OptText created_at;
  OptText updated_at;

  bool operator==(const TrustProtector&) const = default;

  static constexpr std::string_view record_name = "TrustProtector";
  static constexpr Forms forms{.value = true, .read = true};
  static constexpr auto fields() {
    using R = TrustProtector;
    return std::tuple{field("id", &R::id), field("trust_id", &R::trust_id), field("name", &R::name),
                      field("role", &R::role), field("phone", &R::phone), field("email", &R::email),
                      field("address", &R::address), field("city", &R::city), field("state", &R::state),
                      field("zip", &R::zip), field("contact", &R::contact), field("powers", &R::powers),
                      field("conditions", &R::conditions), field("created_at", &R::created_at),
                      field("updated_at", &R::updated_at)};
  }
};

struct Asset {
  std::string id;
  std::string trust_id;
  std::string name;
  // Always set in the table (type is NOT NULL), yet not demanded of the record.
  OptText asset_type;
  OptText description;
  // An amount of 1,250.50 is held as 125050. A double represents whole cents exactly up to 2^53.
  std::optional<double> value;  // an amount in cents
  OptText account_number;
  OptText institution;
  // Location and notes are written by a create but are in neither update list, so an update leaves
  // them as stored.
  OptText location;
  OptText allocated_to;
  OptText notes;
  OptText address;
  OptText city;
  OptText state;
  OptText zip;
  OptText created_at;
  OptText updated_at;

  bool operator==(const Asset&) const = default;

  static constexpr std::string_view record_name = "Asset";
  static constexpr Forms forms{.value = true, .read = true};
  // The third argument gives the column's name where it differs from the field's. The page's data
  // carries "asset_type" and the table has type; the backup also uses "type" as its key, since no
  // other key is set for it.
  static constexpr auto fields() {
    using R = Asset;
    return std::tuple{field("id", &R::id), field("trust_id", &R::trust_id), field("name", &R::name),
                      field("asset_type", &R::asset_type, "type"), field("description", &R::description),
                      field("value", &R::value), field("account_number", &R::account_number),
                      field("institution", &R::institution), field("location", &R::location),
                      field("allocated_to", &R::allocated_to), field("notes", &R::notes),
                      field("address", &R::address), field("city", &R::city), field("state", &R::state),
                      field("zip", &R::zip), field("created_at", &R::created_at),
                      field("updated_at", &R::updated_at)};
  }
};

// Documents and minutes hold no personal fields and only ever travel as text.
struct Document {
  std::string id;
  std::string trust_id;
  std::string name;
  OptText doc_type;
  // The backup stores this under "original_file_path" instead of the column's name, so changing
  // that key would stop older backups from supplying it.
  OptText file_path;
  // The hash and the two notarization columns below are in neither the create nor the update list,
  // yet the backup carries them because it takes every field.
  OptText file_hash;
  // Rewritten by every update, so leaving it out stores NULL, which is distinct from false.
  std::optional<bool> is_notarized;
  OptText notarization_date;
  OptText notarization_doc;
  OptText created_at;
  OptText updated_at;

  bool operator==(const Document&) const = default;

  static constexpr std::string_view record_name = "Document";
  static constexpr auto fields() {
    using R = Document;
    return std::tuple{field("id", &R::id), field("trust_id", &R::trust_id), field("name", &R::name),
                      field("doc_type", &R::doc_type, "type"), field("file_path", &R::file_path),
                      field("file_hash", &R::file_hash), field("is_notarized", &R::is_notarized),
                      field("notarization_date", &R::notarization_date),
                      field("notarization_doc", &R::notarization_doc), field("created_at", &R::created_at),
                      field("updated_at", &R::updated_at)};
  }
};

// An update that omits the agenda or the notes stores NULL there, since no column of this kind
// waits to be sent. The name is the exception: without a new one the stored name stays.
struct MeetingMinute {
  std::string id;
  std::string trust_id;
  OptText name;  // absent in rows made before the column existed
  // A create without a text here stores the time of the call, so the member need not be optional
  // for new rows.
  std::string meeting_date;
  OptText meeting_time;
  OptText meeting_type;
  OptText location;
  OptText attendees;
  OptText agenda;
  OptText discussion;
  OptText decisions;
  // The three counts accept only whole numbers that fit 32 bits. Sending 3 stores 3, sending the
  // string "3" stores NULL, and sending 2.5 or 3000000000 fails the whole write, because this
  // member could not read it back.
  std::optional<std::int32_t> votes_for;
  std::optional<std::int32_t> votes_against;
  std::optional<std::int32_t> votes_abstain;
  OptText action_items;
  OptText next_meeting_date;
  OptText conducted_by;
  OptText notes;
  OptText created_at;
  OptText updated_at;

  bool operator==(const MeetingMinute&) const = default;

  static constexpr std::string_view record_name = "MeetingMinute";
  static constexpr auto fields() {
    using R = MeetingMinute;
    return std::tuple{field("id", &R::id), field("trust_id", &R::trust_id), field("name", &R::name),
                      field("meeting_date", &R::meeting_date), field("meeting_time", &R::meeting_time),
                      field("meeting_type", &R::meeting_type), field("location", &R::location),
                      field("attendees", &R::attendees), field("agenda", &R::agenda),
                      field("discussion", &R::discussion), field("decisions", &R::decisions),
                      field("votes_for", &R::votes_for), field("votes_against", &R::votes_against),
                      field("votes_abstain", &R::votes_abstain), field("action_items", &R::action_items),
                      field("next_meeting_date", &R::next_meeting_date), field("conducted_by", &R::conducted_by),
                      field("notes", &R::notes), field("created_at", &R::created_at),
                      field("updated_at", &R::updated_at)};
  }
};

}  // namespace keldravine::records
