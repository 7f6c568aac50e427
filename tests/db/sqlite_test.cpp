/*
 * Checks the SQLite wrapper against in-memory databases: how typed readers take values from a row,
 * which texts and kinds its errors carry, and how values are bound to statements. The reader tests
 * are tables of a literal and an expected string, with successes and errors turned into text so
 * that one comparison serves both. The exact error wording is part of what is tested, so a change
 * of wording in the wrapper has to be made here as well.
 */
#include "db/sqlite.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace keldravine::db {
namespace {

// Each call gives a separate, empty database that lasts only as long as its connection, so tests
// share no tables.
Connection memory() { return open_connection(":memory:").value(); }

// Turns the result of a reader into one string: the error text after "error: ", "none" for an
// empty optional, or the value itself. NULL thus shows as "none" while an empty text shows as an
// empty string. Flags print as 1 or 0, and reals with six decimals.
template <class T>
std::string shown(const Result<T>& value) {
  if (!value) return "error: " + value.error();
  if constexpr (std::is_same_v<T, std::string>) {
    return *value;
  } else if constexpr (std::is_arithmetic_v<T>) {
    return std::to_string(*value);
  } else {
    // Whatever is neither a string nor a number is taken to be an optional, so the value sits
    // behind two dereferences: the result and then the optional.
    if (!value->has_value()) return "none";
    if constexpr (std::is_same_v<typename T::value_type, std::string>) {
      return **value;
    } else {
      return std::to_string(**value);
    }
  }
}

// The readers never convert silently: a value of another kind, or NULL for a required value,
// is refused with the column's kind, index and name.
TEST(RowReader, ReadsOnlyTheKindItAsksFor) {
  using Reader = std::function<std::string(const Row&)>;
  const Reader text = [](const Row& row) { return shown(row.text(0)); };
  const Reader opt_text = [](const Row& row) { return shown(row.opt_text(0)); };
  const Reader flag = [](const Row& row) { return shown(row.flag(0)); };
  const Reader opt_flag = [](const Row& row) { return shown(row.opt_flag(0)); };
  const Reader i32 = [](const Row& row) { return shown(row.i32(0)); };
  const Reader opt_i32 = [](const Row& row) { return shown(row.opt_i32(0)); };
  const Reader real = [](const Row& row) { return shown(row.real(0)); };
  const Reader opt_real = [](const Row& row) { return shown(row.opt_real(0)); };
  // The reader is held by pointer, so the reader objects above have to outlive the table.
  struct Case {
    const char* select;
    const Reader* reader;
    std::string expected;
  };
  // Most pairs of kinds are refused, but two wider readings are allowed: a flag takes an integer
  // other than 0 as true, so 2 prints 1, and the real reader takes the integer 25000000. The
  // reverse is refused, as 12.0 is for i32. The range cases sit on the limits of 32 bits:
  // 2147483647 passes and 2147483648, one more, is an error and does not wrap.
  const Case cases[] = {
      {"'Ada' AS x", &text, "Ada"},
      {"NULL AS x", &text, "error: Invalid column type Null at index: 0, name: x"},
      {"7 AS n", &text, "error: Invalid column type Integer at index: 0, name: n"},
      {"1.5 AS r", &text, "error: Invalid column type Real at index: 0, name: r"},
      {"x'4164' AS b", &text, "error: Invalid column type Blob at index: 0, name: b"},
      {"'Jos\xC3\xA9 \xF0\x9F\x8F\xA0' AS t", &text, "Jos\xC3\xA9 \xF0\x9F\x8F\xA0"},
      {"NULL AS x", &opt_text, "none"},
      {"'' AS x", &opt_text, ""},
      {"3 AS x", &opt_text, "error: Invalid column type Integer at index: 0, name: x"},
      {"0 AS f", &flag, "0"},
      {"1 AS f", &flag, "1"},
      {"2 AS f", &flag, "1"},
      {"'true' AS f", &flag, "error: Invalid column type Text at index: 0, name: f"},
      {"NULL AS f", &flag, "error: Invalid column type Null at index: 0, name: f"},
      {"NULL AS f", &opt_flag, "none"},
      {"1.0 AS f", &opt_flag, "error: Invalid column type Real at index: 0, name: f"},
      {"-2147483648 AS n", &i32, "-2147483648"},
      {"2147483647 AS n", &i32, "2147483647"},
      {"2147483648 AS n", &i32, "error: Integer 2147483648 out of range at index 0"},
      {"'12' AS n", &i32, "error: Invalid column type Text at index: 0, name: n"},
      {"12.0 AS n", &i32, "error: Invalid column type Real at index: 0, name: n"},
      {"NULL AS n", &opt_i32, "none"},
      {"5 AS n", &opt_i32, "5"},
      {"25000000 AS v", &real, "25000000.000000"},
      {"0.25 AS v", &real, "0.250000"},
      {"'1.5' AS v", &real, "error: Invalid column type Text at index: 0, name: v"},
      {"NULL AS v", &opt_real, "none"},
      {"x'00' AS v", &opt_real, "error: Invalid column type Blob at index: 0, name: v"},
  };
  Connection conn = memory();
  for (const auto& c : cases) {
    // The callback returns the shown text as a success even when the reader failed, so a failure
    // of the query itself, such as a mistyped literal, stays apart and stops at the ASSERT.
    auto got = conn.query_row(std::string("SELECT ") + c.select, {},
                              [&](const Row& row) -> Result<std::string> { return (*c.reader)(row); });
    ASSERT_TRUE(got) << c.select << ": " << got.error();
    EXPECT_EQ(*got, c.expected) << c.select;
  }
}

TEST(RowReader, NamesTheColumnAndIndexThatFailed) {
  Connection conn = memory();
  // The first column reads well and the second is NULL, so the message must name index 1 and not
  // the start of the row.
  auto read = conn.query_row("SELECT 'a' AS first, NULL AS second", {}, [](const Row& row) -> Result<std::string> {
    return KEL_TRY(row.text(0)) + KEL_TRY(row.text(1));
  });
  EXPECT_EQ(read.error(), "Invalid column type Null at index: 1, name: second");
  // An index past the last column has no name to report, so this message carries the index alone.
  auto beyond = conn.query_row("SELECT 1 AS only", {}, [](const Row& row) { return row.i64(3); });
  EXPECT_EQ(beyond.error(), "Invalid column index: 3");
}

// Text that is not UTF-8 (written by another program, or cast from bytes) is an error with the
// position of the first bad sequence, never a crash and never a mangled string.
TEST(RowReader, RefusesTextThatIsNotUtf8) {
  struct Case {
    const char* hex;
    std::string expected;
  };
  // "Incomplete" means the text ends inside a sequence that was correct so far: 6162c3 stops after
  // a lead byte at index 2. "Invalid" gives the length of the part that was still acceptable: in
  // e28261 the bytes e2 82 fit and 61 does not, so 2 bytes. In eda080 the second byte is already
  // out of range after ed, so only 1 byte counts.
  const Case cases[] = {
      {"61ff", "invalid utf-8 sequence of 1 bytes from index 1"},
      {"6162c3", "incomplete utf-8 byte sequence from index 2"},
      {"e282", "incomplete utf-8 byte sequence from index 0"},
      {"e28261", "invalid utf-8 sequence of 2 bytes from index 0"},
      {"c0af", "invalid utf-8 sequence of 1 bytes from index 0"},      // overlong
      {"eda080", "invalid utf-8 sequence of 1 bytes from index 0"},    // surrogate
      {"f4908080", "invalid utf-8 sequence of 1 bytes from index 0"},  // above U+10FFFF
      {"80", "invalid utf-8 sequence of 1 bytes from index 0"},
  };
  Connection conn = memory();
  ASSERT_TRUE(conn.exec_batch("CREATE TABLE t (v TEXT)"));
  for (const auto& c : cases) {
    // Emptied each time, so the SELECT below finds just the row of this case.
    ASSERT_TRUE(conn.execute("DELETE FROM t"));
    // The cast relabels the bytes as text without checking them, which is how malformed text gets
    // into the column.
    ASSERT_TRUE(conn.execute(std::string("INSERT INTO t VALUES (CAST(x'") + c.hex + "' AS TEXT))"));
    auto required = conn.query_row("SELECT v FROM t", {}, [](const Row& row) { return row.text(0); });
    EXPECT_EQ(required.error(), "Conversion error from type Text at index: 0, " + c.expected) << c.hex;
    // The optional reader must fail too; giving "none" here would pass damaged text off as NULL.
    auto optional = conn.query_row("SELECT v FROM t", {}, [](const Row& row) { return row.opt_text(0); });
    EXPECT_FALSE(optional) << c.hex;
  }
}

TEST(Connection, SingleRowQueriesAndStatementsReportTheLibrarysTexts) {
  Connection conn = memory();
  ASSERT_TRUE(conn.exec_batch("CREATE TABLE t (id TEXT PRIMARY KEY, v TEXT NOT NULL)"));
  auto none = conn.query_row("SELECT v FROM t WHERE id = ?", {"x"}, [](const Row& row) { return row.text(0); });
  EXPECT_EQ(none.error(), kNoRows);
  EXPECT_EQ(none.error(), "Query returned no rows");
  // Callers tell "no row" from a failure by its kind, never by its text.
  EXPECT_TRUE(none.error().is_not_found());
  // The misspelt statement fails before there is a row to look for, so its kind is failed and not
  // the one for a missing row.
  EXPECT_EQ(conn.query_row("SELEC 1", {}, [](const Row& row) { return row.text(0); }).error().kind(),
            ErrorKind::failed);
  // A row exists here but cannot be read as text, which must also not look like a missing row.
  auto wrong_kind = conn.query_row("SELECT 1", {}, [](const Row& row) { return row.text(0); });
  ASSERT_FALSE(wrong_kind);
  EXPECT_FALSE(wrong_kind.error().is_not_found());

  // A bound nullptr becomes SQL NULL and so meets the NOT NULL constraint.
  EXPECT_EQ(conn.execute("INSERT INTO t VALUES (?, ?)", {"a", nullptr}).error(), "NOT NULL constraint failed: t.v");
  ASSERT_TRUE(conn.execute("INSERT INTO t VALUES (?, ?)", {"a", "one"}));
  // Needs the row inserted just before: the same id again breaks the primary key.
  EXPECT_EQ(conn.execute("INSERT INTO t VALUES (?, ?)", {"a", "two"}).error(), "UNIQUE constraint failed: t.id");
  // SQLite rejects this statement itself because the table has two columns. The next one is valid
  // SQL with two markers and a single value, so there it is the parameter count that is refused.
  EXPECT_EQ(conn.execute("INSERT INTO t VALUES (?)", {"a"}).error(), "table t has 2 columns but 1 values were supplied");
  EXPECT_EQ(conn.execute("INSERT INTO t VALUES (?, ?)", {"b"}).error(),
            "Wrong number of parameters passed to query. Got 1, needed 2");
  EXPECT_EQ(conn.execute("SELEC 1").error(), "near \"SELEC\": syntax error");

  // Bound text is taken as given, quotes and all: values never become SQL.
  const std::string hostile = "x'); DROP TABLE t; --";
  ASSERT_TRUE(conn.execute("INSERT INTO t VALUES (?, ?)", {"c", hostile}));
  auto back = conn.query_row("SELECT v FROM t WHERE id = 'c'", {}, [](const Row& row) { return row.text(0); });
  EXPECT_EQ(back.value(), hostile);
  // An empty optional binds as NULL, just like nullptr, and gives the same constraint error.
  auto std_optional = conn.execute("INSERT INTO t VALUES (?, ?)", {"d", std::optional<std::string>{}});
  EXPECT_EQ(std_optional.error(), "NOT NULL constraint failed: t.v");
}

}  // namespace
}  // namespace keldravine::db
