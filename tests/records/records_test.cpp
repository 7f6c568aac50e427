/*
 * Sends records through JSON in both directions and builds a column list from one, so that the
 * record templates are instantiated and their leading fields are checked for name and order.
 */
#include <gtest/gtest.h>

#include "lib/dispatcher.hpp"
#include "records/trust.hpp"

namespace keldravine::records {
namespace {

TEST(Smoke, Compiles) {
  Asset asset{.id = "a", .trust_id = "t", .name = "House", .value = 250000};
  // The 40 characters end just after the name field, so fields behind it can change without
  // failing this.
  EXPECT_EQ(to_json_text(asset).substr(0, 40), R"({"id":"a","trust_id":"t","name":"House",)");
  auto back = deserialize<Asset>(to_value(asset));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, asset);
  EntityResponse response{.trust = Trust{.id = "t"}};
  EXPECT_FALSE(to_json_text(response).empty());
  EXPECT_EQ(select_columns<Asset>().substr(0, 24), "id, trust_id, name, type");
  Result<std::vector<GrantorVersion>> versions = std::vector<GrantorVersion>{{.id = "v", .grantor_id = "g", .version = 3}};
  EXPECT_EQ(dispatch::encode(std::move(versions)).payload.substr(0, 40), R"([{"id":"v","grantor_id":"g","version":3,)");
}

}  // namespace
}  // namespace keldravine::records
