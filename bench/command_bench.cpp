// The command benchmarks, each next to the baseline it is compared with. Data is seeded once per
// figure, outside the timed loops.

#include <openssl/evp.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <filesystem>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "commands/trusts_support.hpp"
#include "encryption/crypto.hpp"
#include "encryption/encryption.hpp"
#include "encryption/lock_state.hpp"
#include "encryption/pii.hpp"
#include "records/entities.hpp"
#include "records/fields.hpp"
#include "records/trust.hpp"

namespace keldravine::bench {
namespace {

// Made on first use and shared by every benchmark here, so each database and export needs a file
// name of its own. As a static it is removed at normal exit, and also when a failed call ends the
// program through std::exit.
Scratch& scratch() {
  static Scratch dir;
  return dir;
}

// ---------------------------------------------------------------------------------------------
// get_entities of one trust, against the same rows read with plain statements

struct EntitiesData {
  std::unique_ptr<BenchDatabase> db;
  std::string trust_id;
};

// Seeds one database per entity count on first request and hands the same one back to later
// repetitions. References into a std::map stay valid when another count is added, so a returned
// reference can be kept.
EntitiesData& entities_data(int count) {
  static std::map<int, EntitiesData> by_count;
  auto& data = by_count[count];
  if (!data.db) {
    // The key has to be in place before the entities are created, since their personal fields are
    // encrypted as they are stored.
    hold_bench_key();
    data.db = std::make_unique<BenchDatabase>(scratch().file("entities-" + std::to_string(count) + ".db"));
    data.trust_id = data.db->create_trust("Entities Trust");
    add_entities(*data.db, data.trust_id, count);
  }
  return data;
}

void BM_GetEntities(benchmark::State& state) {
  // range(0) is the count given to Arg at the registration. Fetching the data ahead of the loop
  // keeps the seeding out of the measured time.
  auto& data = entities_data(static_cast<int>(state.range(0)));
  const json::Value args = {{"trustId", data.trust_id}};
  for (auto _ : state) {
    auto reply = data.db->call("get_entities", args);
    benchmark::DoNotOptimize(reply);
  }
}

// Reads every column of every row as text and decrypts the personal columns: the work any
// reader of these rows has to do, without our records and JSON.
template <class Record>
std::size_t read_plain(sqlite3* raw, std::string_view table, std::string_view entity_type, const std::string& trust_id) {
  const std::string sql = "SELECT " + records::select_columns<Record>() + " FROM " + std::string(table) +
                          " WHERE trust_id = ?1";
  const auto personal = encryption::pii_fields_for(entity_type);
  // Column i of the statement is taken to be names[i], so select_columns and field_names must list
  // the fields in the same order; otherwise the wrong columns would be decrypted.
  const auto names = records::field_names<Record>();
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(raw, sql.c_str(), -1, &stmt, nullptr);
  // SQLITE_STATIC makes SQLite use the caller's bytes without a copy; trust_id outlives the
  // statement, which is finalized before the return.
  sqlite3_bind_text(stmt, 1, trust_id.data(), static_cast<int>(trust_id.size()), SQLITE_STATIC);
  std::size_t bytes = 0;
  // One row of strings is reused for all rows, so their buffers are not allocated anew each time.
  std::vector<std::string> row(names.size());
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      // The text is asked for before its length, because sqlite3_column_bytes then reports the
      // size of that same UTF-8 text. NULL comes back as a null pointer and is stored as an empty
      // string.
      row[i].assign(text ? text : "", text ? static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)) : 0);
      for (auto field : personal) {
        if (field == names[i]) row[i] = encryption::decrypt_field_with_stored_key(row[i]);
      }
      // Adding up the lengths gives the caller a result that depends on the values read, so the
      // compiler cannot drop the work.
      bytes += row[i].size();
    }
  }
  sqlite3_finalize(stmt);
  return bytes;
}

void BM_GetEntitiesBaseline(benchmark::State& state) {
  auto& data = entities_data(static_cast<int>(state.range(0)));
  // Fetched once, ahead of the loop: the baseline reads straight from the connection and takes no
  // lock per iteration.
  sqlite3* raw = data.db->raw();
  for (auto _ : state) {
    std::size_t bytes = read_plain<records::Trust>(raw, "trusts", "", data.trust_id);
    bytes += read_plain<records::Beneficiary>(raw, "beneficiaries", "beneficiary", data.trust_id);
    bytes += read_plain<records::Trustee>(raw, "trustees", "trustee", data.trust_id);
    bytes += read_plain<records::Grantor>(raw, "grantors", "grantor", data.trust_id);
    bytes += read_plain<records::Representative>(raw, "representatives", "representative", data.trust_id);
    bytes += read_plain<records::TrustProtector>(raw, "trust_protectors", "trust_protector", data.trust_id);
    bytes += read_plain<records::Asset>(raw, "assets", "asset", data.trust_id);
    bytes += read_plain<records::Document>(raw, "documents", "", data.trust_id);
    bytes += read_plain<records::MeetingMinute>(raw, "meeting_minutes", "", data.trust_id);
    benchmark::DoNotOptimize(bytes);
  }
}

// The argument and UseRealTime become part of the name, as in "BM_GetEntities/10/real_time". main
// looks its figures up by these exact names, so a changed argument or a dropped UseRealTime has to
// be changed there too.
BENCHMARK(BM_GetEntities)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_GetEntitiesBaseline)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---------------------------------------------------------------------------------------------
// get_trusts of 1,000 trusts (sizes().trusts), against a plain SELECT of the same rows

BenchDatabase& trusts_db() {
  // The size is read once, at the first call, and the database then serves both benchmarks.
  // scratch() is finished before this static is, so at exit the database is closed before its
  // directory is removed.
  static std::unique_ptr<BenchDatabase> db = [] {
    auto made = std::make_unique<BenchDatabase>(scratch().file("trusts.db"));
    for (int i = 0; i < sizes().trusts; ++i) made->create_trust("Trust " + std::to_string(i));
    return made;
  }();
  return *db;
}

void BM_GetTrusts(benchmark::State& state) {
  auto& db = trusts_db();
  for (auto _ : state) {
    auto reply = db.call("get_trusts");
    benchmark::DoNotOptimize(reply);
  }
}

void BM_GetTrustsBaseline(benchmark::State& state) {
  auto& db = trusts_db();
  sqlite3* raw = db.raw();
  const std::string sql = "SELECT " + records::select_columns<records::Trust>() + " FROM trusts ORDER BY updated_at DESC";
  const int columns = static_cast<int>(records::field_count<records::Trust>);
  for (auto _ : state) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(raw, sql.c_str(), -1, &stmt, nullptr);
    // The rows are kept in memory until the statement is done, so the baseline also pays for
    // holding the whole result, as a reply does.
    std::vector<std::vector<std::string>> rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      // Starts as that many empty strings, so a NULL column needs no assignment.
      auto& row = rows.emplace_back(columns);
      for (int i = 0; i < columns; ++i) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        if (text) row[i].assign(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
      }
    }
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(rows);
  }
}

BENCHMARK(BM_GetTrusts)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_GetTrustsBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---------------------------------------------------------------------------------------------
// create_entity on a trust of 100 entities (sizes()), whose terms are regenerated on every change

struct RegenerationData {
  std::unique_ptr<BenchDatabase> db;
  std::string trust_id;
};

RegenerationData& regeneration_data() {
  static RegenerationData data = [] {
    hold_bench_key();
    RegenerationData made;
    made.db = std::make_unique<BenchDatabase>(scratch().file("regeneration.db"));
    made.trust_id = made.db->create_trust("Regeneration Trust");
    // add_entities ends with auto_regenerate switched on, which is what makes create_entity
    // rebuild the terms in the benchmark below.
    add_entities(*made.db, made.trust_id, sizes().regeneration_entities);
    return made;
  }();
  return data;
}

void BM_CreateEntity(benchmark::State& state) {
  auto& data = regeneration_data();
  // The name is what the cleanup in the loop deletes by. Seeded entities are named by type and
  // number, such as "beneficiary 0", so none of them matches.
  const json::Value args = {{"entityType", "beneficiary"}, {"trustId", data.trust_id}, {"name", "New Child"},
                            {"data", personal_data("beneficiary", 7)}};
  for (auto _ : state) {
    auto id = data.db->call("create_entity", args);
    // The cleanup is not timed. Without it the trust would gain a beneficiary per iteration, and
    // later iterations would regenerate longer terms than earlier ones.
    state.PauseTiming();
    // Back to 100 entities without the delete's own regeneration.
    data.db->sql("DELETE FROM beneficiaries WHERE name = 'New Child'");
    state.ResumeTiming();
  }
}

void BM_CreateEntityRegeneration(benchmark::State& state) {
  auto& data = regeneration_data();
  // Taken once for the whole loop, because the regeneration is called directly on the connection
  // and not through the dispatcher. The time is thus the regeneration alone, without command
  // handling or the insert.
  auto held = data.db->database().lock();
  for (auto _ : state) {
    auto done = commands::detail::regenerate_terms_after_entity_change(**held, data.trust_id);
    if (!done) state.SkipWithError(done.error().c_str());
  }
}

BENCHMARK(BM_CreateEntity)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_CreateEntityRegeneration)->Unit(benchmark::kMicrosecond)->UseRealTime();

// ---------------------------------------------------------------------------------------------
// Terms PDF and DOCX of a trust of 60 clauses and 200 assets (sizes())

struct TermsData {
  std::unique_ptr<BenchDatabase> db;
  std::string trust_id;
};

TermsData& terms_data() {
  static TermsData data = [] {
    hold_bench_key();
    TermsData made;
    made.db = std::make_unique<BenchDatabase>(scratch().file("terms.db"));
    made.trust_id = made.db->create_trust("Terms Trust");
    // Left off for good here. At full size 3 + 200 = 203 entities follow, and regenerating the
    // terms after each would make the seeding far slower.
    made.db->set_auto_regenerate(made.trust_id, false);
    for (const char* type : {"grantor", "trustee", "beneficiary"}) {
      made.db->create_entity(type, made.trust_id, std::string(type) + " One", personal_data(type, 1));
    }
    for (int i = 0; i < sizes().terms_assets; ++i) {
      // Consecutive indexes alternate the asset type: 0 is real_estate, 1 is bank_account, 2 is
      // real_estate again.
      made.db->create_entity("asset", made.trust_id, "Asset " + std::to_string(i), personal_data("asset", i));
    }
    // The clauses: the clause library taken in turn, each included.
    std::vector<std::string> ids;
    {
      // The braces end the lock before save_trust_clause_configs goes through the dispatcher
      // below.
      auto held = made.db->database().lock();
      auto read = (*held)->query_all("SELECT id FROM templates ORDER BY id", {},
                                     [](const db::Row& row) { return row.text(0); });
      // A failed read leaves the list empty and so ends at the same exit as a library without
      // templates. That exit also guards the remainder below against a division by zero.
      if (read) ids = *read;
    }
    if (ids.empty()) {
      std::fprintf(stderr, "no clause templates to build terms from\n");
      std::exit(1);
    }
    json::Value clauses = json::Value::array();
    for (int i = 0; i < sizes().terms_clauses; ++i) {
      // The library starts over when it is shorter than the count: with 25 templates, clause 25 is
      // the first template again, told apart by its order.
      clauses.push_back({{"clause_id", ids[static_cast<size_t>(i) % ids.size()]}, {"is_included", true}, {"order", i}});
    }
    // The clauses travel as JSON text inside the arguments, hence the dump.
    made.db->call("save_trust_clause_configs", {{"trustId", made.trust_id}, {"clauses", json::dump(clauses)}});
    return made;
  }();
  return data;
}

// The pages of a PDF: its page objects ("/Type /Page", with or without the space; not "/Pages").
int pdf_pages(const std::string& bytes) {
  // The lookahead refuses a letter after "Page", so "/Type /Page>>" counts and "/Type /Pages" does
  // not. The pattern is static because compiling it is costly and it does not change.
  static const std::regex page(R"(/Type\s*/Page(?![a-zA-Z]))");
  return static_cast<int>(std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), page), std::sregex_iterator()));
}

void export_terms(benchmark::State& state, const char* command, const std::string& file) {
  // Checked before terms_data, so that the large trust is not built for a command that cannot run.
  if (!registered(command)) {
    state.SkipWithError("not registered");
    return;
  }
  auto& data = terms_data();
  const json::Value args = {{"trustId", data.trust_id}, {"outputPath", file}, {"includeAssets", true}, {"includeDocuments", true}};
  // The same output path is used in every iteration, so one file is left at the end for the page
  // count.
  for (auto _ : state) data.db->call(command, args);
}

void BM_TermsPdf(benchmark::State& state) {
  const auto file = scratch().file("terms.pdf");
  export_terms(state, "export_terms_pdf", file);
  // Counted after the loop, outside the measured time. If the export was skipped before writing a
  // file, read_file gives an empty string and the count is 0.
  state.counters["pages"] = pdf_pages(read_file(file));
}

// DOCX has no pages of its own; they are counted once in the word processor's PDF of it.
int docx_pages(const std::string& file) {
  // The conversion runs on the first call and later calls return the same number, whatever file
  // they pass. A failed conversion is kept as 0 too, which main prints as "pages not counted".
  static int pages = [&] {
    const auto out_dir = scratch().file("docx-pdf");
    if (run_quietly({"soffice", "--headless", "--convert-to", "pdf", "--outdir", out_dir, file}) != 0) return 0;
    // The converter keeps the base name, so terms.docx becomes terms.pdf; renaming the DOCX in
    // BM_TermsDocx means renaming this as well.
    return pdf_pages(read_file(out_dir + "/terms.pdf"));
  }();
  return pages;
}

void BM_TermsDocx(benchmark::State& state) {
  const auto file = scratch().file("terms.docx");
  export_terms(state, "export_terms_docx", file);
  // The file is missing when the export was skipped. Without the counter main takes the pages as
  // 0.
  if (sizes().count_docx_pages && std::filesystem::exists(file)) state.counters["pages"] = docx_pages(file);
}

BENCHMARK(BM_TermsPdf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TermsDocx)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------------------------
// Full backup of 1,000 trusts x 20 entities (sizes()): the export against VACUUM INTO of the same
// database, the import against VACUUM INTO and against the rows it writes inserted bare

BenchDatabase& backup_db() {
  // At full size this makes 1,000 x 20 = 20,000 entities, so it is built once and shared by the
  // export, import and VACUUM benchmarks.
  static std::unique_ptr<BenchDatabase> db = [] {
    hold_bench_key();
    auto made = std::make_unique<BenchDatabase>(scratch().file("backup.db"));
    for (int t = 0; t < sizes().backup_trusts; ++t) {
      const auto trust = made->create_trust("Backup Trust " + std::to_string(t));
      add_entities(*made, trust, sizes().backup_entities);
    }
    return made;
  }();
  return *db;
}

void BM_BackupExport(benchmark::State& state) {
  if (!registered("export_full_backup")) {
    state.SkipWithError("not registered");
    return;
  }
  auto& db = backup_db();
  const json::Value args = {{"outputPath", scratch().file("backup.json")}};
  for (auto _ : state) db.call("export_full_backup", args);
  // The size of the last export in units of 1,000,000 bytes. A skipped run has returned above,
  // where there may be no file to measure.
  state.counters["MB"] = static_cast<double>(std::filesystem::file_size(scratch().file("backup.json"))) / 1e6;
}

int count_commits(void* counter) {
  ++*static_cast<int*>(counter);
  // Zero lets the commit go on; any other value would make SQLite turn it into a rollback.
  return 0;
}

void BM_BackupImport(benchmark::State& state) {
  if (!registered("import_full_backup") || !registered("export_full_backup")) {
    state.SkipWithError("not registered");
    return;
  }
  auto& source = backup_db();
  const auto backup = scratch().file("backup-import.json");
  // Written here, untimed, under its own name, so the import does not depend on the export
  // benchmark having run.
  source.call("export_full_backup", {{"outputPath", backup}});
  int round = 0;
  int most_commits = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // A new file per iteration: each import starts from an empty database, and creating it stays
    // outside the timing.
    const auto file = scratch().file("imported-" + std::to_string(round++) + ".db");
    auto target = std::make_unique<BenchDatabase>(file);
    int commits = 0;
    // Set after the database is opened, so that commits made while creating the schema are not
    // counted.
    sqlite3_commit_hook(target->raw(), count_commits, &commits);
    state.ResumeTiming();
    target->call("import_full_backup", {{"backupPath", backup}});
    state.PauseTiming();
    // The hook holds the address of commits, which ends with this iteration, so it is taken off
    // before the database is closed.
    sqlite3_commit_hook(target->raw(), nullptr, nullptr);
    // The largest count over the iterations is kept, so a single import that commits more than
    // once shows in the figure.
    most_commits = std::max(most_commits, commits);
    // The connection is closed before its file is removed. Removing it keeps the directory from
    // growing by a full database per iteration.
    target.reset();
    std::filesystem::remove(file);
    state.ResumeTiming();
  }
  // An import is one transaction: one commit, whatever the backup holds.
  state.counters["commits"] = most_commits;
}

void BM_BackupVacuumInto(benchmark::State& state) {
  auto& db = backup_db();
  const auto file = scratch().file("vacuum.db");
  for (auto _ : state) {
    // VACUUM INTO refuses a target that already holds data, so the previous copy has to go first.
    // Removing a file that is not there is no error, which covers the first iteration.
    std::filesystem::remove(file);
    auto held = db.database().lock();
    if (auto done = (*held)->execute("VACUUM INTO ?1", {file}); !done) state.SkipWithError(done.error().c_str());
  }
}

// The rows an import writes, as one import of the backup left them: every table that a new
// database holds no row of, in the order the schema made the tables (parents before children).
struct TableRows {
  std::string insert;  // INSERT INTO t (columns) VALUES (?1, ...)
  int columns = 0;
  // These own the text and blob bytes that the insert baseline binds without copying, so they have
  // to outlive its statements.
  std::vector<std::vector<db::Column>> rows;
};

const std::vector<TableRows>& imported_rows() {
  static const std::vector<TableRows> tables = [] {
    const auto backup = scratch().file("backup-rows.json");
    backup_db().call("export_full_backup", {{"outputPath", backup}});
    // Two new databases, one left as created and one given the import. Comparing them shows which
    // rows the import brought in.
    BenchDatabase fresh(scratch().file("rows-fresh.db"));
    BenchDatabase imported(scratch().file("rows-imported.db"));
    imported.call("import_full_backup", {{"backupPath", backup}});

    auto read = [](sqlite3* raw, const std::string& sql) {
      std::vector<std::vector<db::Column>> rows;
      sqlite3_stmt* stmt = nullptr;
      sqlite3_prepare_v2(raw, sql.c_str(), -1, &stmt, nullptr);
      // A statement that failed to prepare is null and gives no rows.
      while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        const db::Row row(stmt);
        auto& out = rows.emplace_back();
        for (int i = 0; i < row.column_count(); ++i) out.push_back(row.column(i));
      }
      sqlite3_finalize(stmt);
      return rows;
    };
    std::vector<TableRows> out;
    for (const auto& name : read(imported.raw(), "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT "
                                                 "LIKE 'sqlite_%' ORDER BY rowid")) {
      const std::string table = name[0].text;
      // A table already filled in a new database is passed over: the baseline's target would hold
      // those rows too, and inserting them again could collide.
      if (!read(fresh.raw(), "SELECT 1 FROM " + table + " LIMIT 1").empty()) continue;
      TableRows rows;
      rows.rows = read(imported.raw(), "SELECT * FROM " + table);
      if (rows.rows.empty()) continue;
      std::string columns, values;
      for (const auto& column : read(imported.raw(), "SELECT name FROM pragma_table_info('" + table + "')")) {
        columns += (rows.columns ? ", " : "") + column[0].text;
        values += (rows.columns ? ", ?" : "?") + std::to_string(rows.columns + 1);
        ++rows.columns;
      }
      rows.insert = "INSERT INTO " + table + " (" + columns + ") VALUES (" + values + ")";
      out.push_back(std::move(rows));
    }
    return out;
  }();
  return tables;
}

// Any import must at least write its rows. This writes the same rows into a new database with
// one prepared INSERT per table, in one transaction, and nothing else: no file read, no JSON, no
// new ids, no check of the personal values.
void BM_BackupInsertBaseline(benchmark::State& state) {
  if (!registered("import_full_backup") || !registered("export_full_backup")) {
    state.SkipWithError("not registered");
    return;
  }
  // Built on the first call, ahead of the loop, so the export and import behind it are not timed.
  const auto& tables = imported_rows();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const auto file = scratch().file("inserted-" + std::to_string(round++) + ".db");
    auto target = std::make_unique<BenchDatabase>(file);
    sqlite3* raw = target->raw();
    state.ResumeTiming();
    // One transaction around everything, as in the import. Once ok turns false, no further
    // statement is prepared or stepped, and the COMMIT is not reached.
    bool ok = sqlite3_exec(raw, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const auto& table : tables) {
      sqlite3_stmt* stmt = nullptr;
      ok = ok && sqlite3_prepare_v2(raw, table.insert.c_str(), -1, &stmt, nullptr) == SQLITE_OK;
      for (const auto& row : table.rows) {
        if (!ok) break;
        // Columns count from 0 and SQLite parameters from 1, hence i + 1. Every parameter is bound
        // again for each row, so nothing of the previous row is left over.
        for (int i = 0; i < table.columns; ++i) {
          const auto& cell = row[static_cast<size_t>(i)];
          switch (cell.kind) {
            case db::Column::Kind::null: sqlite3_bind_null(stmt, i + 1); break;
            case db::Column::Kind::integer: sqlite3_bind_int64(stmt, i + 1, cell.integer); break;
            case db::Column::Kind::real: sqlite3_bind_double(stmt, i + 1, cell.real); break;
            case db::Column::Kind::text:
              // No copy is made: the bytes belong to the static tables, which outlive the
              // statement.
              sqlite3_bind_text(stmt, i + 1, cell.text.data(), static_cast<int>(cell.text.size()), SQLITE_STATIC);
              break;
            case db::Column::Kind::blob:
              sqlite3_bind_blob(stmt, i + 1, cell.text.data(), static_cast<int>(cell.text.size()), SQLITE_STATIC);
              break;
          }
        }
        // The reset lets the same prepared statement run again for the next row, so the SQL is
        // parsed once per table.
        ok = sqlite3_step(stmt) == SQLITE_DONE && sqlite3_reset(stmt) == SQLITE_OK;
      }
      sqlite3_finalize(stmt);
    }
    ok = ok && sqlite3_exec(raw, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
      state.SkipWithError(sqlite3_errmsg(raw));
      // Leaving the loop destroys target, and closing the connection drops the unfinished
      // transaction.
      break;
    }
    state.PauseTiming();
    target.reset();
    std::filesystem::remove(file);
    state.ResumeTiming();
  }
  // Counted from the shared tables after the loop, so the number is that of one iteration and does
  // not grow with the iterations.
  std::size_t rows = 0;
  for (const auto& table : tables) rows += table.rows.size();
  state.counters["rows"] = static_cast<double>(rows);
}

BENCHMARK(BM_BackupExport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BackupImport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BackupInsertBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BackupVacuumInto)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------------------------
// unlock_app, against a bare PBKDF2 of the same parameters

constexpr const char* kUnlockPassphrase = "Correct Horse 42!";

void BM_UnlockApp(benchmark::State& state) {
  if (!registered("unlock_app") || !registered("set_passphrase")) {
    state.SkipWithError("not registered");
    return;
  }
  // Static, so the passphrase is set once and later repetitions go on with the same database.
  static std::unique_ptr<BenchDatabase> db = [] {
    // A first run: no key held yet, so the passphrase may be set.
    encryption::reset_lock_state_for_tests();
    auto made = std::make_unique<BenchDatabase>(scratch().file("unlock.db"));
    made->call("init_lock_state");
    made->call("set_passphrase", {{"passphrase", kUnlockPassphrase}});
    return made;
  }();
  // The same constant that was set above and that the baseline hashes, so both sides work on a
  // passphrase of equal length.
  const json::Value args = {{"passphrase", kUnlockPassphrase}};
  for (auto _ : state) {
    auto reply = db->call("unlock_app", args);
    benchmark::DoNotOptimize(reply);
  }
}

void BM_UnlockAppBaseline(benchmark::State& state) {
  const std::string salt = encryption::random_bytes(32);
  unsigned char out[32];
  for (auto _ : state) {
    PKCS5_PBKDF2_HMAC(kUnlockPassphrase, static_cast<int>(std::strlen(kUnlockPassphrase)),
                      reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                      static_cast<int>(encryption::kHashIterations), EVP_sha256(), sizeof out, out);
    benchmark::DoNotOptimize(out);
  }
}

BENCHMARK(BM_UnlockApp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UnlockAppBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace keldravine::bench
