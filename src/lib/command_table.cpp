// The one table of commands the page can call. Each group keeps its rows together.

#include "commands/asset_links.hpp"
#include "commands/entities.hpp"
#include "commands/grantor_versions.hpp"
#include "commands/ping.hpp"
#include "commands/tax_id.hpp"
#include "commands/templates.hpp"
#include "commands/trusts.hpp"
#include "lib/dispatcher.hpp"

namespace keldravine::dispatch {

using namespace kind;

std::span<const Arm> command_table() {
  static const std::vector<Arm> table = [] {
    std::vector<Arm> arms;

    // ---- liveness ----
    arms.push_back(without_db("ping", [] { return commands::ping(); }));

    // ---- lock, security and settings ----

    // ---- trusts, parties and grantor versions ----
    arms.push_back(with_db("create_trust", commands::create_trust, Text{"name"}, Text{"trustType"},
                           OptText{"state"}, OptText{"effectiveDate"}));
    arms.push_back(with_db("get_trusts", commands::get_trusts));
    arms.push_back(with_db("get_trust", commands::get_trust, Text{"id"}));
    arms.push_back(with_db("update_trust", commands::update_trust, Text{"id"}, OptText{"name"},
                           OptText{"trustType"}, OptText{"state"}, OptText{"effectiveDate"}, OptFlag{"isDraft"}));
    arms.push_back(with_db("delete_trust", commands::delete_trust, Text{"id"}));
    arms.push_back(with_db("get_entities", commands::get_entities, Text{"trustId"}));
    arms.push_back(with_db("create_entity", commands::create_entity, Text{"entityType"}, Text{"trustId"},
                           Text{"name"}, Any{"data"}));
    arms.push_back(with_db("update_entity", commands::update_entity, Text{"entityType"}, Text{"id"},
                           Text{"trustId"}, Any{"data"}));
    arms.push_back(with_db("delete_entity", commands::delete_entity, Text{"entityType"}, Text{"id"},
                           Text{"trustId"}));
    arms.push_back(with_db("get_asset_beneficiaries", commands::get_asset_beneficiaries, Text{"assetId"}));
    arms.push_back(with_db("set_asset_beneficiaries", commands::set_asset_beneficiaries, Text{"assetId"},
                           TextList{"beneficiaryIds"}));
    arms.push_back(with_db("get_trust_tax_id", commands::get_trust_tax_id, Text{"trustId"}));
    arms.push_back(with_db("set_trust_tax_id", commands::set_trust_tax_id, Text{"trustId"}, Text{"taxId"}));
    arms.push_back(with_db("clear_trust_tax_id", commands::clear_trust_tax_id, Text{"trustId"}));
    arms.push_back(with_db("get_templates", commands::get_templates));
    arms.push_back(with_db("create_grantor_version", commands::create_grantor_version, Text{"grantorId"}));
    arms.push_back(with_db("get_grantor_versions", commands::get_grantor_versions, Text{"grantorId"},
                           Text{"entityType"}));
    arms.push_back(with_db("restore_grantor_version", commands::restore_grantor_version, Text{"versionId"}));

    // ---- terms and clause configurations ----

    // ---- amendments and stored terms versions ----

    // ---- documents, certificates and transfer wording ----

    // ---- backup and restore ----

    return arms;
  }();
  return table;
}

}  // namespace keldravine::dispatch
