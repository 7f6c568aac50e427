// The one table of commands the page can call. Each group keeps its rows together.

#include "commands/clause_configs.hpp"
#include "commands/ping.hpp"
#include "commands/terms.hpp"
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

    // ---- terms and clause configurations ----
    arms.push_back(with_db("generate_terms_command", commands::generate_terms_command, Text{"trustId"}));
    arms.push_back(
        with_db("generate_terms_preview_command", commands::generate_terms_preview_command, Text{"trustId"}));
    arms.push_back(with_db("update_trust_terms", commands::update_trust_terms, Text{"trustId"}, Text{"terms"}));
    arms.push_back(with_db("update_trust_terms_notarized", commands::update_trust_terms_notarized, Text{"trustId"},
                           Flag{"notarized"}));
    arms.push_back(with_db("get_trust_clause_configs", commands::get_trust_clause_configs, Text{"trustId"}));
    arms.push_back(with_db("save_trust_clause_configs", commands::save_trust_clause_configs, Text{"trustId"},
                           Text{"clauses"}));
    arms.push_back(with_db("get_temp_clause_configs", commands::get_temp_clause_configs, Text{"trustId"}));
    arms.push_back(with_db("save_temp_clause_configs", commands::save_temp_clause_configs, Text{"trustId"},
                           Text{"clauses"}));
    arms.push_back(with_db("check_temp_exists", commands::check_temp_exists, Text{"trustId"}));
    arms.push_back(with_db("flush_temp_to_final", commands::flush_temp_to_final, Text{"trustId"}));

    // ---- amendments and stored terms versions ----

    // ---- documents, certificates and transfer wording ----

    // ---- backup and restore ----

    return arms;
  }();
  return table;
}

}  // namespace keldravine::dispatch
