#pragma once

// The catalogue of entity kinds: one descriptor per kind says everything the rest of the program
// needs to know about its columns -- its table, its `entity_type` name, its personal fields, what
// a create and an update write, what the backup carries and which rows go before it on a delete.
// Every column is named through the record's field table (a member pointer, checked when this
// header compiles), so a column is declared once, in the record, and only chosen here.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "records/amendments.hpp"
#include "records/entities.hpp"
#include "records/fields.hpp"

namespace keldravine::records {

// How a member of the page's data becomes a column value when an entity is written. A value of
// any other JSON type than the one accepted is stored as NULL; strings are never parsed. A number
// for a whole-number column that its record cannot read back fails the write.
enum class Conversion {
  text,
  number,       // any JSON number, stored as a double
  flag,         // true or false, stored as 1 or 0
  whole,        // a signed 32-bit integer (the vote counts); another number is refused
  text_or_now,  // text; the time of the call when absent or not a string
};

// One column a create or an update writes.
struct WriteColumn {
  std::string_view column;  // in the table
  std::string_view field;   // the record's field that holds it
  Conversion conversion = Conversion::text;
};

// How the backup reads a column and writes its cell back.
enum class CellKind { text, opt_text, integer, real };

struct BackupColumn {
  std::string_view name;
  CellKind kind = CellKind::opt_text;
  std::string_view key = {};  // the row object's key when it is not the column's name

  constexpr std::string_view json_key() const { return key.empty() ? name : key; }
};

// Rows of another table that name an entity (by `column`) and so go before it.
struct Dependent {
  std::string_view table;
  std::string_view column;
};

struct EntityKind {
  std::string_view entity_type;  // as the entity commands and the audit log name it
  std::string_view table;        // also its key under a backup's "entities"
  std::span<const std::string_view> personal;  // field names, in processing order
  std::span<const WriteColumn> created;  // the INSERT's columns between `name` and the timestamps
  std::span<const WriteColumn> updated;  // rewritten by every update after `name`, absent members as NULL
  // Written by an update only when the page's data carries the member, so forms that do not show
  // the field keep what is stored.
  std::span<const WriteColumn> updated_when_sent;
  std::span<const Dependent> delete_first;
  std::span<const BackupColumn> backup;  // every column, in the order the backup reads them
  bool backup_mapped = false;            // rows enter the id map that rebuilds asset links
  bool update_keeps_name = false;        // an update without a name keeps the stored one
  bool versioned = false;                // a create or update takes a numbered snapshot first
};

namespace catalogue_detail {

struct FieldRef {
  std::string_view name;
  std::string_view column;
};

// The field of R that `member` is; a member that is no field does not compile.
template <class R, class M>
consteval FieldRef ref(M R::*member) {
  FieldRef found{};
  detail::for_each_field(R::fields(), [&](auto, const auto& f) {
    using F = std::remove_cvref_t<decltype(f)>;
    if constexpr (std::is_same_v<typename F::member_type, M>) {
      if (f.member == member) found = FieldRef{f.name, f.column_sql()};
    }
  });
  if (found.name.empty()) throw "not a field of the record";
  return found;
}

template <class R, class M>
consteval WriteColumn write(M R::*member, Conversion conversion) {
  const FieldRef f = ref(member);
  return WriteColumn{f.column, f.name, conversion};
}

template <class R, class M>
consteval std::string_view name(M R::*member) {
  return ref(member).name;
}

template <class M>
consteval CellKind cell_kind() {
  if constexpr (std::is_same_v<M, std::string>) return CellKind::text;
  else if constexpr (std::is_same_v<M, std::optional<std::string>>) return CellKind::opt_text;
  else if constexpr (std::is_same_v<M, std::optional<double>>) return CellKind::real;
  else return CellKind::integer;  // whole numbers and flags
}

// Overrides the backup's reading of one column.
struct BackupOverride {
  std::string_view field;
  std::optional<CellKind> kind;
  std::string_view key;
};

template <class R, class M>
consteval BackupOverride required_text(M R::*member) {
  return BackupOverride{ref(member).name, CellKind::text, {}};
}

template <class R, class M>
consteval BackupOverride keyed(M R::*member, std::string_view key) {
  return BackupOverride{ref(member).name, std::nullopt, key};
}

// Every field of R as a backup column, its kind from the member's type.
template <class R, std::size_t N = 0>
consteval std::array<BackupColumn, field_count<R>> backup_columns(std::array<BackupOverride, N> overrides = {}) {
  std::array<BackupColumn, field_count<R>> columns{};
  detail::for_each_field(R::fields(), [&](auto index, const auto& f) {
    using F = std::remove_cvref_t<decltype(f)>;
    BackupColumn column{f.column_sql(), cell_kind<typename F::member_type>(), {}};
    for (const auto& o : overrides) {
      if (o.field != f.name) continue;
      if (o.kind) column.kind = *o.kind;
      column.key = o.key;
    }
    columns[index] = column;
  });
  return columns;
}

}  // namespace catalogue_detail

namespace kinds {

using catalogue_detail::name;
constexpr auto text = Conversion::text;
constexpr auto number = Conversion::number;
constexpr auto flag = Conversion::flag;
constexpr auto whole = Conversion::whole;
constexpr auto text_or_now = Conversion::text_or_now;
using catalogue_detail::write;

// ---- beneficiaries ----
using B = Beneficiary;
inline constexpr std::array kBeneficiaryPersonal{name(&B::date_of_birth), name(&B::address), name(&B::city),
                                                 name(&B::state),         name(&B::zip),     name(&B::email),
                                                 name(&B::phone)};
inline constexpr std::array kBeneficiaryCreated{
    write(&B::relationship, text), write(&B::date_of_birth, text), write(&B::address, text),
    write(&B::city, text),         write(&B::state, text),         write(&B::zip, text),
    write(&B::email, text),        write(&B::phone, text),         write(&B::percentage, number),
    write(&B::is_primary, flag),   write(&B::conditions, text)};
inline constexpr std::array kBeneficiaryUpdated{write(&B::email, text),   write(&B::phone, text),
                                                write(&B::address, text), write(&B::city, text),
                                                write(&B::state, text),   write(&B::zip, text),
                                                write(&B::relationship, text), write(&B::percentage, number)};
inline constexpr std::array kBeneficiaryUpdatedWhenSent{write(&B::date_of_birth, text), write(&B::is_primary, flag),
                                                        write(&B::conditions, text)};
// Links to assets would otherwise refuse the delete, and the page has no way to unlink first.
inline constexpr std::array kBeneficiaryDependents{Dependent{"asset_beneficiaries", "beneficiary_id"}};
inline constexpr auto kBeneficiaryBackup = catalogue_detail::backup_columns<B>();

// ---- trustees ----
using T = Trustee;
inline constexpr std::array kTrusteePersonal{name(&T::date_of_birth), name(&T::address), name(&T::city),
                                             name(&T::state),         name(&T::zip),     name(&T::email),
                                             name(&T::phone),         name(&T::compensation)};
inline constexpr std::array kTrusteeCreated{
    write(&T::role, text),  write(&T::date_of_birth, text), write(&T::address, text),      write(&T::city, text),
    write(&T::state, text), write(&T::zip, text),           write(&T::email, text),        write(&T::phone, text),
    write(&T::powers, text), write(&T::compensation, text), write(&T::successor_for, text)};
inline constexpr std::array kTrusteeUpdated{write(&T::email, text), write(&T::phone, text), write(&T::address, text),
                                            write(&T::city, text),  write(&T::state, text), write(&T::zip, text),
                                            write(&T::role, text)};
inline constexpr std::array kTrusteeUpdatedWhenSent{write(&T::date_of_birth, text), write(&T::powers, text),
                                                    write(&T::compensation, text), write(&T::successor_for, text)};
inline constexpr auto kTrusteeBackup = catalogue_detail::backup_columns<T>();

// ---- grantors and their snapshots ----
using G = Grantor;
inline constexpr std::array kGrantorPersonal{name(&G::address), name(&G::city),  name(&G::state),
                                             name(&G::zip),     name(&G::email), name(&G::phone)};
inline constexpr std::array kGrantorCreated{write(&G::address, text), write(&G::city, text),  write(&G::state, text),
                                            write(&G::zip, text),     write(&G::email, text), write(&G::phone, text),
                                            write(&G::conditions, text)};
inline constexpr std::array kGrantorUpdated{write(&G::email, text), write(&G::phone, text), write(&G::address, text),
                                            write(&G::city, text),  write(&G::state, text), write(&G::zip, text)};
inline constexpr std::array kGrantorUpdatedWhenSent{write(&G::conditions, text)};
inline constexpr std::array kGrantorDependents{Dependent{"grantor_versions", "grantor_id"}};
inline constexpr auto kGrantorBackup = catalogue_detail::backup_columns<G>();
// A snapshot copies the grantor's values as stored, so the same fields are personal in it.
using GV = GrantorVersion;
inline constexpr std::array kGrantorVersionPersonal{name(&GV::address), name(&GV::city),  name(&GV::state),
                                                    name(&GV::zip),     name(&GV::email), name(&GV::phone)};

// ---- representatives ----
using R = Representative;
inline constexpr std::array kRepresentativePersonal{name(&R::phone), name(&R::email), name(&R::address),
                                                    name(&R::city),  name(&R::state), name(&R::zip),
                                                    name(&R::authority)};
inline constexpr std::array kRepresentativeCreated{write(&R::role, text),    write(&R::phone, text),
                                                   write(&R::email, text),   write(&R::address, text),
                                                   write(&R::city, text),    write(&R::state, text),
                                                   write(&R::zip, text),     write(&R::authority, text)};
inline constexpr std::array kRepresentativeUpdated{write(&R::email, text), write(&R::phone, text),
                                                   write(&R::address, text), write(&R::city, text),
                                                   write(&R::state, text), write(&R::zip, text),
                                                   write(&R::authority, text)};
inline constexpr std::array kRepresentativeUpdatedWhenSent{write(&R::role, text)};
inline constexpr auto kRepresentativeBackup = catalogue_detail::backup_columns<R>();

// ---- trust protectors ----
using P = TrustProtector;
inline constexpr std::array kTrustProtectorPersonal{name(&P::phone), name(&P::email), name(&P::address),
                                                    name(&P::city),  name(&P::state), name(&P::zip)};
inline constexpr std::array kTrustProtectorCreated{
    write(&P::role, text), write(&P::phone, text),   write(&P::email, text),  write(&P::address, text),
    write(&P::city, text), write(&P::state, text),   write(&P::zip, text),    write(&P::contact, text),
    write(&P::powers, text), write(&P::conditions, text)};
inline constexpr std::array kTrustProtectorUpdated{
    write(&P::email, text), write(&P::phone, text), write(&P::address, text), write(&P::city, text),
    write(&P::state, text), write(&P::zip, text),   write(&P::role, text),    write(&P::contact, text),
    write(&P::powers, text), write(&P::conditions, text)};
inline constexpr auto kTrustProtectorBackup = catalogue_detail::backup_columns<P>();

// ---- assets ----
using A = Asset;
inline constexpr std::array kAssetPersonal{name(&A::account_number), name(&A::address), name(&A::city),
                                           name(&A::state), name(&A::zip)};
inline constexpr std::array kAssetCreated{
    write(&A::asset_type, text), write(&A::description, text), write(&A::value, number),
    write(&A::account_number, text), write(&A::institution, text), write(&A::location, text),
    write(&A::allocated_to, text), write(&A::notes, text), write(&A::address, text),
    write(&A::city, text), write(&A::state, text), write(&A::zip, text)};
inline constexpr std::array kAssetUpdated{
    write(&A::asset_type, text), write(&A::value, number), write(&A::institution, text),
    write(&A::account_number, text), write(&A::description, text), write(&A::address, text),
    write(&A::city, text), write(&A::state, text), write(&A::zip, text), write(&A::allocated_to, text)};
inline constexpr std::array kAssetDependents{Dependent{"asset_beneficiaries", "asset_id"}};
inline constexpr auto kAssetBackup =
    catalogue_detail::backup_columns<A>(std::array{catalogue_detail::required_text(&A::asset_type)});

// ---- documents ----
using D = Document;
inline constexpr std::array kDocumentCreated{write(&D::doc_type, text), write(&D::file_path, text),
                                             write(&D::is_notarized, flag)};
inline constexpr std::array kDocumentUpdated{write(&D::doc_type, text), write(&D::file_path, text),
                                             write(&D::is_notarized, flag)};
// The path the backup records is the original's; the import makes its own copy.
inline constexpr auto kDocumentBackup = catalogue_detail::backup_columns<D>(
    std::array{catalogue_detail::required_text(&D::doc_type),
               catalogue_detail::keyed(&D::file_path, "original_file_path")});

// ---- meeting minutes ----
using MM = MeetingMinute;
inline constexpr std::array kMeetingMinuteCreated{
    write(&MM::meeting_date, text_or_now), write(&MM::meeting_time, text), write(&MM::meeting_type, text),
    write(&MM::location, text), write(&MM::attendees, text), write(&MM::agenda, text),
    write(&MM::discussion, text), write(&MM::decisions, text), write(&MM::votes_for, whole),
    write(&MM::votes_against, whole), write(&MM::votes_abstain, whole), write(&MM::action_items, text),
    write(&MM::next_meeting_date, text), write(&MM::conducted_by, text), write(&MM::notes, text)};
inline constexpr std::array kMeetingMinuteUpdated{
    write(&MM::meeting_date, text), write(&MM::meeting_time, text), write(&MM::meeting_type, text),
    write(&MM::location, text), write(&MM::attendees, text), write(&MM::agenda, text),
    write(&MM::discussion, text), write(&MM::decisions, text), write(&MM::votes_for, whole),
    write(&MM::votes_against, whole), write(&MM::votes_abstain, whole), write(&MM::action_items, text),
    write(&MM::next_meeting_date, text), write(&MM::conducted_by, text), write(&MM::notes, text)};
inline constexpr auto kMeetingMinuteBackup = catalogue_detail::backup_columns<MM>();

}  // namespace kinds

// In the order a trust's entities are listed, exported, imported and deleted.
inline constexpr std::array<EntityKind, 8> kEntityKinds{{
    {.entity_type = "beneficiary",
     .table = "beneficiaries",
     .personal = kinds::kBeneficiaryPersonal,
     .created = kinds::kBeneficiaryCreated,
     .updated = kinds::kBeneficiaryUpdated,
     .updated_when_sent = kinds::kBeneficiaryUpdatedWhenSent,
     .delete_first = kinds::kBeneficiaryDependents,
     .backup = kinds::kBeneficiaryBackup,
     .backup_mapped = true},
    {.entity_type = "trustee",
     .table = "trustees",
     .personal = kinds::kTrusteePersonal,
     .created = kinds::kTrusteeCreated,
     .updated = kinds::kTrusteeUpdated,
     .updated_when_sent = kinds::kTrusteeUpdatedWhenSent,
     .backup = kinds::kTrusteeBackup,
     .backup_mapped = true},
    {.entity_type = "grantor",
     .table = "grantors",
     .personal = kinds::kGrantorPersonal,
     .created = kinds::kGrantorCreated,
     .updated = kinds::kGrantorUpdated,
     .updated_when_sent = kinds::kGrantorUpdatedWhenSent,
     .delete_first = kinds::kGrantorDependents,
     .backup = kinds::kGrantorBackup,
     .backup_mapped = true,
     .versioned = true},
    {.entity_type = "representative",
     .table = "representatives",
     .personal = kinds::kRepresentativePersonal,
     .created = kinds::kRepresentativeCreated,
     .updated = kinds::kRepresentativeUpdated,
     .updated_when_sent = kinds::kRepresentativeUpdatedWhenSent,
     .backup = kinds::kRepresentativeBackup,
     .backup_mapped = true},
    {.entity_type = "trust_protector",
     .table = "trust_protectors",
     .personal = kinds::kTrustProtectorPersonal,
     .created = kinds::kTrustProtectorCreated,
     .updated = kinds::kTrustProtectorUpdated,
     .backup = kinds::kTrustProtectorBackup,
     .backup_mapped = true},
    {.entity_type = "asset",
     .table = "assets",
     .personal = kinds::kAssetPersonal,
     .created = kinds::kAssetCreated,
     .updated = kinds::kAssetUpdated,
     .delete_first = kinds::kAssetDependents,
     .backup = kinds::kAssetBackup,
     .backup_mapped = true},
    {.entity_type = "document",
     .table = "documents",
     .created = kinds::kDocumentCreated,
     .updated = kinds::kDocumentUpdated,
     .backup = kinds::kDocumentBackup},
    {.entity_type = "meeting_minute",
     .table = "meeting_minutes",
     .created = kinds::kMeetingMinuteCreated,
     .updated = kinds::kMeetingMinuteUpdated,
     .backup = kinds::kMeetingMinuteBackup,
     .update_keeps_name = true},
}};

// The personal columns of grantor_versions, which is no entity kind of its own.
inline constexpr std::string_view kGrantorVersionsTable = "grantor_versions";
inline constexpr std::span<const std::string_view> kGrantorVersionPersonal{kinds::kGrantorVersionPersonal};

// ---- the history a full backup carries beside a trust's entities ----

// How the backup's import fills a column of a history row.
enum class HistoryFill {
  new_id,         // a new id
  trust,          // the new trust's id
  amendment,      // the new id of an amendment of the same trust; required
  grantor,        // the new id of a grantor of the same trust; required
  opt_amendment,  // as amendment, but may be absent
  text,           // a text; the row is left out without it
  opt_text,       // a text or NULL
  number,         // a whole number in the 32-bit range; the row is left out without it
  flag,           // true/false or a whole number, stored as 1 or 0; 0 when absent
  time,           // the row's own time; the import's time when absent
};

// The export reads every column the import fills with new ids as text that must be there, the
// numbers and flags as integers, and everything else as text that may be NULL.
constexpr CellKind exported_kind(HistoryFill fill) {
  switch (fill) {
    case HistoryFill::new_id:
    case HistoryFill::trust:
    case HistoryFill::amendment:
    case HistoryFill::grantor: return CellKind::text;
    case HistoryFill::number:
    case HistoryFill::flag: return CellKind::integer;
    default: return CellKind::opt_text;
  }
}

// One table of a trust's history: its rows travel in the trust's element under the table's name.
struct HistoryKind {
  std::string_view table;
  std::span<const BackupColumn> backup;  // every column, in the order the backup reads them
  std::span<const HistoryFill> fill;     // how the import fills each of them
  // A row's trust: its own trust_id, or, when set, the trust of the row of `parent_table` that
  // its `parent_column` names.
  std::string_view parent_table = {};
  std::string_view parent_column = {};
};

namespace catalogue_detail {

struct FillOverride {
  std::string_view field;
  HistoryFill fill;
};

template <class R, class M>
consteval FillOverride filled(M R::*member, HistoryFill fill) {
  return FillOverride{ref(member).name, fill};
}

// Every field of R: its id a new id, its trust_id the new trust, its created_at a time, required
// and optional texts, flags and numbers by the member's type; references to other rows by override.
template <class R, std::size_t N = 0>
consteval std::array<HistoryFill, field_count<R>> history_fills(std::array<FillOverride, N> overrides = {}) {
  std::array<HistoryFill, field_count<R>> fills{};
  detail::for_each_field(R::fields(), [&](auto index, const auto& f) {
    using M = typename std::remove_cvref_t<decltype(f)>::member_type;
    HistoryFill fill = HistoryFill::number;
    if (f.name == "id") fill = HistoryFill::new_id;
    else if (f.name == "trust_id") fill = HistoryFill::trust;
    else if (f.name == "created_at") fill = HistoryFill::time;
    else if constexpr (std::is_same_v<M, std::string>) fill = HistoryFill::text;
    else if constexpr (std::is_same_v<M, std::optional<std::string>>) fill = HistoryFill::opt_text;
    else if constexpr (std::is_same_v<M, bool>) fill = HistoryFill::flag;
    for (const auto& o : overrides) {
      if (o.field == f.name) fill = o.fill;
    }
    fills[index] = fill;
  });
  return fills;
}

template <class R>
consteval std::array<BackupColumn, field_count<R>> history_columns(const std::array<HistoryFill, field_count<R>>& fills) {
  std::array<BackupColumn, field_count<R>> columns{};
  detail::for_each_field(R::fields(), [&](auto index, const auto& f) {
    columns[index] = BackupColumn{f.column_sql(), exported_kind(fills[index]), {}};
  });
  return columns;
}

}  // namespace catalogue_detail

namespace kinds {

using catalogue_detail::filled;
using HF = HistoryFill;

using AM = Amendment;
inline constexpr auto kAmendmentFill = catalogue_detail::history_fills<AM>();
inline constexpr auto kAmendmentBackup = catalogue_detail::history_columns<AM>(kAmendmentFill);

using AC = AmendmentClause;
// A clause without its clause id has nothing to amend.
inline constexpr auto kAmendmentClauseFill = catalogue_detail::history_fills<AC>(
    std::array{filled(&AC::amendment_id, HF::amendment), filled(&AC::clause_id, HF::text)});
inline constexpr auto kAmendmentClauseBackup = catalogue_detail::history_columns<AC>(kAmendmentClauseFill);

using AS = AmendmentSignature;
inline constexpr auto kAmendmentSignatureFill =
    catalogue_detail::history_fills<AS>(std::array{filled(&AS::amendment_id, HF::amendment)});
inline constexpr auto kAmendmentSignatureBackup = catalogue_detail::history_columns<AS>(kAmendmentSignatureFill);

using TV = TermsVersion;
inline constexpr auto kTermsVersionFill =
    catalogue_detail::history_fills<TV>(std::array{filled(&TV::generated_from_amendment_id, HF::opt_amendment)});
inline constexpr auto kTermsVersionBackup = catalogue_detail::history_columns<TV>(kTermsVersionFill);

inline constexpr auto kGrantorVersionFill =
    catalogue_detail::history_fills<GV>(std::array{filled(&GV::grantor_id, HF::grantor)});
inline constexpr auto kGrantorVersionBackup = catalogue_detail::history_columns<GV>(kGrantorVersionFill);

}  // namespace kinds

inline constexpr std::string_view kAmendmentsTable = "amendments";

// In the order the import writes them: an amendment before what refers to it.
inline constexpr std::array<HistoryKind, 5> kHistoryKinds{{
    {kAmendmentsTable, kinds::kAmendmentBackup, kinds::kAmendmentFill},
    {"amendment_clauses", kinds::kAmendmentClauseBackup, kinds::kAmendmentClauseFill, kAmendmentsTable,
     kinds::name(&AmendmentClause::amendment_id)},
    {"amendment_signatures", kinds::kAmendmentSignatureBackup, kinds::kAmendmentSignatureFill, kAmendmentsTable,
     kinds::name(&AmendmentSignature::amendment_id)},
    {"terms_versions", kinds::kTermsVersionBackup, kinds::kTermsVersionFill},
    {kGrantorVersionsTable, kinds::kGrantorVersionBackup, kinds::kGrantorVersionFill, "grantors",
     kinds::name(&GrantorVersion::grantor_id)},
}};

// The record type of each kind, in catalogue order.
using EntityRecords = std::tuple<Beneficiary, Trustee, Grantor, Representative, TrustProtector, Asset, Document,
                                 MeetingMinute>;

template <class R>
constexpr const EntityKind& kind_of() {
  constexpr std::size_t index = [] {
    std::size_t found = 0;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((std::is_same_v<R, std::tuple_element_t<I, EntityRecords>> ? (found = I, 0) : 0), ...);
    }(std::make_index_sequence<std::tuple_size_v<EntityRecords>>{});
    return found;
  }();
  static_assert(std::is_same_v<R, std::tuple_element_t<index, EntityRecords>>, "not an entity record");
  return kEntityKinds[index];
}

// Calls fn(std::type_identity<R>{}, kind) for every kind in catalogue order.
template <class Fn>
constexpr void for_each_entity_kind(Fn&& fn) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (fn(std::type_identity<std::tuple_element_t<I, EntityRecords>>{}, kEntityKinds[I]), ...);
  }(std::make_index_sequence<std::tuple_size_v<EntityRecords>>{});
}

// The kind of an `entity_type` name (matched exactly); none for any other text.
constexpr const EntityKind* find_entity_kind(std::string_view entity_type) {
  for (const auto& kind : kEntityKinds) {
    if (kind.entity_type == entity_type) return &kind;
  }
  return nullptr;
}

// Every kind's record agrees with its table: the create and update columns are distinct fields.
namespace catalogue_detail {
consteval bool distinct(std::span<const WriteColumn> columns) {
  for (std::size_t i = 0; i < columns.size(); ++i)
    for (std::size_t j = i + 1; j < columns.size(); ++j)
      if (columns[i].column == columns[j].column) return false;
  return true;
}
consteval bool catalogue_is_sound() {
  for (const auto& kind : kEntityKinds) {
    if (!distinct(kind.created) || !distinct(kind.updated) || !distinct(kind.updated_when_sent)) return false;
  }
  return true;
}
static_assert(catalogue_is_sound(), "a kind writes one column twice");
}  // namespace catalogue_detail

}  // namespace keldravine::records
