#include "base/uuid.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace keldravine {
namespace {

TEST(Uuid, VersionFourInLowerCaseHyphenatedText) {
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> seen;
  std::set<char> variants;
  for (int i = 0; i < 2000; ++i) {
    const std::string id = new_uuid_v4();
    ASSERT_TRUE(std::regex_match(id, form)) << id;
    variants.insert(id[19]);
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 2000u);
  EXPECT_EQ(variants.size(), 4u);  // every variant digit turns up: the free bits are random
}

}  // namespace
}  // namespace keldravine
