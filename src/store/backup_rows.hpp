#pragma once

// The rows a backup carries, read and written table by table. Which tables and columns those are
// comes from the catalogue's entity and history kinds; this file only holds the statements.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "db/sqlite.hpp"
#include "records/backup_rows.hpp"

namespace keldravine::store {

using Cell = records::Cell;

// One row into `table`, the cells bound in the order of `columns`.
Status insert_row(db::Connection& conn, std::string_view table, const std::vector<std::string_view>& columns,
                  const std::vector<Cell>& cells);
Status insert_row(db::Connection& conn, const records::RowWrite& row);

// The same inserts for many rows, as an import writes them: each statement is prepared once and
// used again for every row of its table and columns (preparing one per row was most of an
// import's time). The table and column names are kept, so they must outlive the writer, as the
// catalogue's names do.
class RowWriter {
 public:
  explicit RowWriter(db::Connection& conn) : conn_(conn) {}
  Status insert(const records::RowWrite& row);

 private:
  struct Prepared {
    std::string_view table;
    std::vector<std::string_view> columns;
    db::Statement statement;
  };
  db::Connection& conn_;
  std::vector<Prepared> prepared_;  // a few per import: one per table and column list
};

// Every trust in table order with its entity rows (in table order), its history rows (in rowid
// order; a row whose amendment or grantor is gone is not read), its clause configuration and its
// asset links.
// Each table is read once, whatever the number of trusts.
Result<std::vector<records::TrustBackupRows>> read_backup_rows(db::Connection& conn);

// The ids of every trust; a failing step ends the list.
Result<std::vector<std::string>> read_trust_ids(db::Connection& conn);

// Every trust with every column of its rows of each kind that holds personal fields, as text,
// personal values decrypted with the held key. A table that cannot be read at all is left out;
// a failing step ends a list.
Result<std::vector<records::DecryptedTrust>> read_decrypted_trusts(db::Connection& conn);

}  // namespace keldravine::store
