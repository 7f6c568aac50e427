// The one table of commands the page can call. Each group keeps its rows together.

#include "commands/export_reveal.hpp"
#include "commands/ping.hpp"
#include "commands/security.hpp"
#include "encryption/lock_state.hpp"
#include "lib/dispatcher.hpp"

namespace keldravine::dispatch {

using namespace kind;

std::span<const Arm> command_table() {
  static const std::vector<Arm> table = [] {
    std::vector<Arm> arms;

    // ---- liveness ----
    arms.push_back(without_db("ping", [] { return commands::ping(); }));

    // ---- lock, security and settings ----
    arms.push_back(with_db("unlock_app", commands::unlock_app, Text{"passphrase"}));
    arms.push_back(with_db("get_lock_state", commands::get_lock_state));
    arms.push_back(with_db("init_lock_state", commands::init_lock_state));
    arms.push_back(with_db("lock_app", commands::lock_app));
    arms.push_back(with_db("set_passphrase", commands::set_passphrase, Text{"passphrase"}));
    arms.push_back(with_db("get_app_lock_enabled", commands::get_app_lock_enabled));
    arms.push_back(with_db("set_app_lock_enabled", commands::set_app_lock_enabled, Flag{"enabled"}));
    arms.push_back(with_db("get_inactivity_timeout", commands::get_inactivity_timeout));
    arms.push_back(with_db("set_inactivity_timeout", commands::set_inactivity_timeout, U32{"minutes"}));
    arms.push_back(with_db("change_passphrase", commands::change_passphrase, Text{"currentPassphrase"},
                           Text{"newPassphrase"}));
    arms.push_back(with_db("reset_passphrase_with_recovery", commands::reset_passphrase_with_recovery,
                           Text{"recoveryCode"}, Text{"newPassphrase"}));
    arms.push_back(with_db("get_recovery_codes", commands::get_recovery_codes));
    arms.push_back(with_db("verify_recovery_code", commands::verify_recovery_code, Text{"code"}));
    arms.push_back(with_db("get_audit_logs", commands::get_audit_logs, OptText{"trustId"}, OptU32{"limit"}));
    // These answer from memory and take no database.
    arms.push_back(without_db("check_lock_status", [] { return encryption::is_app_locked(); }));
    arms.push_back(without_db("has_passphrase", [] { return encryption::is_passphrase_set(); }));
    arms.push_back(without_db(
        "set_export_reveal", [](bool reveal) { commands::set_export_reveal(reveal); return Status{}; }, Flag{"reveal"}));

    // ---- trusts, parties and grantor versions ----

    // ---- terms and clause configurations ----

    // ---- amendments and stored terms versions ----

    // ---- documents, certificates and transfer wording ----

    // ---- backup and restore ----

    return arms;
  }();
  return table;
}

}  // namespace keldravine::dispatch
