// The owning buffer for keys and passphrases: every copy is its own, and nothing is left behind
// in a text it took over, in a moved-from buffer or in a cleared one.

#include "base/secret.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace keldravine {
namespace {

TEST(Secret, TakesOverATextAndLeavesNothingInIt) {
  std::string text(64, 'k');  // beyond the small-string buffer
  const char* bytes = text.data();
  Secret secret(std::move(text));
  EXPECT_EQ(secret, std::string(64, 'k'));
  EXPECT_TRUE(text.empty());  // NOLINT(bugprone-use-after-move): the point of the test
  EXPECT_EQ(std::string(bytes, 64).find('k'), std::string::npos) << "the source's bytes were not wiped";

  std::string short_text = "abc";
  Secret small(std::move(short_text));
  EXPECT_EQ(small, "abc");
  EXPECT_TRUE(short_text.empty());  // NOLINT(bugprone-use-after-move)
}

TEST(Secret, CopiesMovesAndClearsKeepEachBufferItsOwn) {
  Secret first("0123456789abcdef0123456789abcdef");
  Secret copy = first;
  EXPECT_EQ(copy, first);
  copy.clear();
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(first, "0123456789abcdef0123456789abcdef");

  Secret moved = std::move(first);
  EXPECT_EQ(moved, "0123456789abcdef0123456789abcdef");
  EXPECT_TRUE(first.empty());  // NOLINT(bugprone-use-after-move)

  moved = Secret("short");
  EXPECT_EQ(moved.view(), "short");
  EXPECT_EQ(moved.size(), 5u);
  moved = copy;
  EXPECT_TRUE(moved.empty());
  EXPECT_NE(Secret("a"), Secret("b"));
}

TEST(Secret, WipeZeroesTheWholeAllocation) {
  std::string text(100, 'x');
  text.resize(10);  // the rest of the allocation still holds the old bytes
  const char* bytes = text.data();
  const std::size_t capacity = text.capacity();
  wipe(text);
  EXPECT_TRUE(text.empty());
  EXPECT_EQ(text.data(), bytes);
  EXPECT_EQ(std::string(bytes, capacity).find('x'), std::string::npos);
}

}  // namespace
}  // namespace keldravine
