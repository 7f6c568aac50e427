/*
 * Runs the commands that set and list an asset's beneficiaries and checks that a set replaces the
 * whole list or changes nothing. The fixture makes one trust, one asset and three beneficiaries
 * anew for every test. Tests write with set_asset_beneficiaries, then read back through links() or
 * straight from the asset_beneficiaries table.
 */
#include <algorithm>

#include "support/command_fixture.hpp"

namespace keldravine::testing {
namespace {

class AssetLinks : public CommandFixture {
 public:
  void SetUp() override {
    CommandFixture::SetUp();
    trust = create_trust();
    asset = create_entity("asset", trust, "House", {{"type", "real_estate"}});
    for (const char* name : {"A", "B", "C"}) ids.push_back(create_entity("beneficiary", trust, name, json::Value::object()));
  }

  // The ids are generated, so their order is unknown here; both this list and the expected one are
  // sorted before they are compared.
  std::vector<std::string> links() {
    auto listed = ok("get_asset_beneficiaries", {{"assetId", asset}});
    std::vector<std::string> out;
    for (const auto& id : listed) out.push_back(id.get<std::string>());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<std::string> sorted(std::vector<std::string> list) {
    std::sort(list.begin(), list.end());
    return list;
  }

  std::string trust;
  std::string asset;
  std::vector<std::string> ids;
};

TEST_F(AssetLinks, SetReplacesTheWholeList) {
  EXPECT_EQ(ok("get_asset_beneficiaries", {{"assetId", asset}}), json::Value::array());
  EXPECT_TRUE(ok("set_asset_beneficiaries", {{"assetId", asset}, {"beneficiaryIds", {ids[0], ids[1]}}}).is_null());
  EXPECT_EQ(links(), sorted({ids[0], ids[1]}));
  // ids[2] is given twice on purpose: the row count of 2 below shows that a duplicate gives one
  // link and no error.
  ok("set_asset_beneficiaries", {{"assetId", asset}, {"beneficiaryIds", {ids[1], ids[2], ids[2]}}});
  EXPECT_EQ(links(), sorted({ids[1], ids[2]}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM asset_beneficiaries WHERE trust_id = ?1", trust), 2);
  ok("set_asset_beneficiaries", {{"assetId", asset}, {"beneficiaryIds", json::Value::array()}});
  EXPECT_TRUE(links().empty());
  EXPECT_EQ(ok("get_asset_beneficiaries", {{"assetId", "no-such-asset"}}), json::Value::array());
}

TEST_F(AssetLinks, AFailedSetLeavesTheOldLinks) {
  ok("set_asset_beneficiaries", {{"assetId", asset}, {"beneficiaryIds", {ids[0], ids[1]}}});
  // The unknown id stands between two good ones, so a set that kept its partial work would show
  // ids[2] or lose ids[1].
  EXPECT_EQ(error("set_asset_beneficiaries", {{"assetId", asset}, {"beneficiaryIds", {ids[2], "no-such-beneficiary", ids[0]}}}),
            "FOREIGN KEY constraint failed");
  EXPECT_EQ(links(), sorted({ids[0], ids[1]}));
  EXPECT_EQ(error("set_asset_beneficiaries", {{"assetId", "no-such-asset"}, {"beneficiaryIds", {ids[2]}}}),
            "Query returned no rows");
  EXPECT_EQ(links(), sorted({ids[0], ids[1]}));
  // A transaction left open by the failed sets would catch the next writer on this connection.
  auto held = database_->lock();
  ASSERT_TRUE(held);
  EXPECT_FALSE((*held)->in_transaction());
}

TEST_F(AssetLinks, ABeneficiaryOfAnotherTrustIsLinkedUnderTheAssetsTrust) {
  const auto other_trust = create_trust("Other");
  const auto stranger = create_entity("beneficiary", other_trust, "Stranger", json::Value::object());
  ok("set_asset_beneficiaries", {{"assetId", asset}, {"beneficiaryIds", {stranger}}});
  EXPECT_EQ(row("SELECT trust_id FROM asset_beneficiaries WHERE beneficiary_id = ?1", stranger)["trust_id"], trust);
}

}  // namespace
}  // namespace keldravine::testing
