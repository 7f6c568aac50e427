// The one table of commands the page can call. Each group keeps its rows together.

#include "commands/amendments.hpp"
#include "commands/asset_links.hpp"
#include "commands/backup.hpp"
#include "commands/certificate.hpp"
#include "commands/clause_configs.hpp"
#include "commands/entities.hpp"
#include "commands/export_reveal.hpp"
#include "commands/exports.hpp"
#include "commands/grantor_versions.hpp"
#include "commands/ping.hpp"
#include "commands/security.hpp"
#include "commands/tax_id.hpp"
#include "commands/templates.hpp"
#include "commands/terms.hpp"
#include "commands/transfer_wording.hpp"
#include "commands/trusts.hpp"
#include "encryption/lock_state.hpp"
#include "app/dispatcher.hpp"

namespace keldravine::dispatch {

using namespace kind;

// The static local is filled by the lambda on the first call and never changes afterwards, so the
// returned span, and the Arm pointers the dispatcher's index takes from it, stay valid while the
// program runs. C++ makes concurrent first calls wait for a single initialisation. Rows are found
// by name, so their order carries no meaning.
std::span<const Arm> command_table() {
  static const std::vector<Arm> table = [] {
    std::vector<Arm> arms;

    // ---- liveness ----
    arms.push_back(without_db("ping", [] { return commands::ping(); }));

    // ---- lock, security and settings ----
    arms.push_back(with_db("unlock_app", commands::unlock_app, SecretText{"passphrase"}));
    // A row without kinds decodes an empty set of arguments, which succeeds whatever the call
    // carried, even raw bytes.
    arms.push_back(with_db("get_lock_state", commands::get_lock_state));
    arms.push_back(with_db("init_lock_state", commands::init_lock_state));
    arms.push_back(with_db("lock_app", commands::lock_app));
    // SecretText takes the same JSON string as Text, but it also sets the arm's carries_secrets
    // flag. With Text here the flag would be false, and a transport asking carries_secrets would
    // be told there is nothing to wipe.
    arms.push_back(with_db("set_passphrase", commands::set_passphrase, SecretText{"passphrase"}));
    arms.push_back(with_db("get_app_lock_enabled", commands::get_app_lock_enabled));
    arms.push_back(with_db("set_app_lock_enabled", commands::set_app_lock_enabled, Flag{"enabled"}));
    arms.push_back(with_db("get_inactivity_timeout", commands::get_inactivity_timeout));
    // The kind enforces only the u32 range: 0 and 4294967295 are passed on, while -1, 1.5 and "15"
    // are refused before the command runs.
    arms.push_back(with_db("set_inactivity_timeout", commands::set_inactivity_timeout, U32{"minutes"}));
    // Kinds are matched to the function's parameters by position, not by key. Both values here are
    // a Secret, so swapping the two kinds would still compile and would hand the new passphrase
    // over as the first one.
    arms.push_back(with_db("change_passphrase", commands::change_passphrase, SecretText{"currentPassphrase"},
                           SecretText{"newPassphrase"}));
    arms.push_back(with_db("reset_passphrase_with_recovery", commands::reset_passphrase_with_recovery,
                           SecretText{"recoveryCode"}, SecretText{"newPassphrase"}));
    arms.push_back(with_db("get_recovery_codes", commands::get_recovery_codes));
    arms.push_back(with_db("verify_recovery_code", commands::verify_recovery_code, SecretText{"code"}));
    // A missing key and an explicit null both decode to an empty optional, so a call with {}
    // reaches the function with two empty optionals.
    arms.push_back(with_db("get_audit_logs", commands::get_audit_logs, OptText{"trustId"}, OptU32{"limit"}));
    // These answer from memory and take no database.
    arms.push_back(without_db("check_lock_status", [] { return encryption::is_app_locked(); }));
    // takes_db is false for these rows, so they answer even while no database has been registered,
    // when with_db rows fail.
    arms.push_back(without_db("has_passphrase", [] { return encryption::is_passphrase_set(); }));
    // The lambda returns a Status because encode needs a value to turn into a reply; a lambda
    // returning void would not compile in without_db.
    arms.push_back(without_db(
        "set_export_reveal", [](bool reveal) { commands::set_export_reveal(reveal); return Status{}; }, Flag{"reveal"}));

    // ---- trusts, parties and grantor versions ----
    arms.push_back(with_db("create_trust", commands::create_trust, Text{"name"}, Text{"trustType"},
                           OptText{"state"}, OptText{"effectiveDate"}));
    arms.push_back(with_db("get_trusts", commands::get_trusts));
    arms.push_back(with_db("get_trust", commands::get_trust, Text{"id"}));
    // For example, {"id":"t1","isDraft":false} passes "t1", four empty optionals and false. Since
    // null decodes like an absent key, the function cannot tell the two apart.
    arms.push_back(with_db("update_trust", commands::update_trust, Text{"id"}, OptText{"name"},
                           OptText{"trustType"}, OptText{"state"}, OptText{"effectiveDate"}, OptFlag{"isDraft"}));
    arms.push_back(with_db("delete_trust", commands::delete_trust, Text{"id"}));
    arms.push_back(with_db("get_entities", commands::get_entities, Text{"trustId"}));
    // Any hands over the JSON value of "data" without checking its type, so even null gets
    // through; only a missing key is refused here. Checking the contents is left to the command.
    arms.push_back(with_db("create_entity", commands::create_entity, Text{"entityType"}, Text{"trustId"},
                           Text{"name"}, Any{"data"}));
    // The order differs from create_entity: the record's id comes before the trust's id. Both are
    // plain strings, so the compiler would not notice an exchange.
    arms.push_back(with_db("update_entity", commands::update_entity, Text{"entityType"}, Text{"id"},
                           Text{"trustId"}, Any{"data"}));
    arms.push_back(with_db("delete_entity", commands::delete_entity, Text{"entityType"}, Text{"id"},
                           Text{"trustId"}));
    arms.push_back(with_db("get_asset_beneficiaries", commands::get_asset_beneficiaries, Text{"assetId"}));
    // An empty array is accepted and gives an empty list, but null or a missing key is an error.
    // One element that is not a string refuses the whole call.
    arms.push_back(with_db("set_asset_beneficiaries", commands::set_asset_beneficiaries, Text{"assetId"},
                           TextList{"beneficiaryIds"}));
    arms.push_back(with_db("get_trust_tax_id", commands::get_trust_tax_id, Text{"trustId"}));
    // taxId is required, so null is refused here instead of standing for removal, which has its
    // own command in the next row.
    arms.push_back(with_db("set_trust_tax_id", commands::set_trust_tax_id, Text{"trustId"}, Text{"taxId"}));
    arms.push_back(with_db("clear_trust_tax_id", commands::clear_trust_tax_id, Text{"trustId"}));
    arms.push_back(with_db("get_templates", commands::get_templates));
    arms.push_back(with_db("create_grantor_version", commands::create_grantor_version, Text{"grantorId"}));
    arms.push_back(with_db("get_grantor_versions", commands::get_grantor_versions, Text{"grantorId"},
                           Text{"entityType"}));
    arms.push_back(with_db("restore_grantor_version", commands::restore_grantor_version, Text{"versionId"}));

    // ---- terms and clause configurations ----
    arms.push_back(with_db("generate_terms_command", commands::generate_terms_command, Text{"trustId"}));
    arms.push_back(
        with_db("generate_terms_preview_command", commands::generate_terms_preview_command, Text{"trustId"}));
    arms.push_back(with_db("update_trust_terms", commands::update_trust_terms, Text{"trustId"}, Text{"terms"}));
    arms.push_back(with_db("update_trust_terms_notarized", commands::update_trust_terms_notarized, Text{"trustId"},
                           Flag{"notarized"}));
    arms.push_back(with_db("get_trust_clause_configs", commands::get_trust_clause_configs, Text{"trustId"}));
    // "clauses" must arrive as one JSON string. A page that sends the array or object itself gets
    // an invalid type error.
    arms.push_back(with_db("save_trust_clause_configs", commands::save_trust_clause_configs, Text{"trustId"},
                           Text{"clauses"}));
    arms.push_back(with_db("get_temp_clause_configs", commands::get_temp_clause_configs, Text{"trustId"}));
    arms.push_back(with_db("save_temp_clause_configs", commands::save_temp_clause_configs, Text{"trustId"},
                           Text{"clauses"}));
    arms.push_back(with_db("check_temp_exists", commands::check_temp_exists, Text{"trustId"}));
    arms.push_back(with_db("flush_temp_to_final", commands::flush_temp_to_final, Text{"trustId"}));

    // ---- amendments and stored terms versions ----
    arms.push_back(with_db("get_amendments", commands::get_amendments, Text{"trustId"}));
    arms.push_back(with_db("get_amendment_count", commands::get_amendment_count, Text{"trustId"}));
    arms.push_back(with_db("get_amendment_detail", commands::get_amendment_detail, Text{"amendmentId"}));
    arms.push_back(with_db("create_amendment", commands::create_amendment, Text{"trustId"}, Text{"name"},
                           OptText{"description"}, OptText{"effectiveDate"}));
    arms.push_back(with_db("delete_amendment", commands::delete_amendment, Text{"amendmentId"}));
    arms.push_back(with_db("update_amendment_status", commands::update_amendment_status, Text{"amendmentId"},
                           Text{"status"}));
    // newText may be the empty string but not null or absent, while clauseId and originalText may
    // be left out. Keys not named in a row are ignored, so a misspelt optional key silently counts
    // as absent.
    arms.push_back(with_db("add_amendment_clause", commands::add_amendment_clause, Text{"amendmentId"},
                           OptText{"clauseId"}, Text{"action"}, OptText{"originalText"}, Text{"newText"},
                           OptFlag{"isIncludedInTerms"}));
    arms.push_back(with_db("add_amendment_signature", commands::add_amendment_signature, Text{"amendmentId"},
                           Text{"signerName"}, Text{"signerType"}, Text{"signedDate"}, OptText{"notes"}));
    arms.push_back(with_db("get_amendment_clauses_for_terms", commands::get_amendment_clauses_for_terms,
                           Text{"trustId"}));
    // The key is "isIncluded" here but "isIncludedInTerms" in add_amendment_clause. Keys are
    // matched exactly, so sending the longer one to this command fails as a missing required key.
    arms.push_back(with_db("toggle_amendment_clause_in_terms", commands::toggle_amendment_clause_in_terms,
                           Text{"clauseId"}, Flag{"isIncluded"}));
    // At 34 characters this is the longest name in the table, and "ping" with 4 is the shortest.
    // The dispatcher computes both bounds from the rows, so adding a longer or shorter name needs
    // no other edit.
    arms.push_back(with_db("promote_amendment_clause_to_global", commands::promote_amendment_clause_to_global,
                           Text{"clauseId"}));
    arms.push_back(with_db("get_terms_versions", commands::get_terms_versions, Text{"trustId"}));
    arms.push_back(with_db("get_version_detail", commands::get_version_detail, Text{"versionId"}));
    arms.push_back(with_db("revert_to_version", commands::revert_to_version, Text{"trustId"}, Text{"versionId"}));

    // ---- documents, certificates and transfer wording ----

    // terms exports
    arms.push_back(with_db("export_terms_pdf", commands::export_terms_pdf, Text{"trustId"}, Text{"outputPath"},
                           OptFlag{"includeAssets"}, OptFlag{"includeDocuments"}));
    arms.push_back(with_db("export_terms_docx", commands::export_terms_docx, Text{"trustId"}, Text{"outputPath"},
                           OptFlag{"includeAssets"}, OptFlag{"includeDocuments"}));
    arms.push_back(with_db("export_terms_json", commands::export_terms_json, Text{"trustId"}));
    arms.push_back(with_db("export_terms_json_to_file", commands::export_terms_json_to_file, Text{"trustId"},
                           Text{"outputPath"}));

    // certificate of trust and transfer wording
    arms.push_back(with_db("generate_certificate", commands::generate_certificate, Text{"trustId"},
                           OptTextList{"selectedPowers"}));
    // Absent or null powers give an empty optional, whereas [] gives a present but empty list, so
    // the function can distinguish the two.
    arms.push_back(with_db("export_certificate_pdf", commands::export_certificate_pdf, Text{"trustId"},
                           Text{"outputPath"}, OptTextList{"selectedPowers"}));
    arms.push_back(with_db("generate_transfer_wording", commands::generate_transfer_wording, Text{"trustId"},
                           Text{"assetType"}));

    // ---- backup and restore ----
    arms.push_back(with_db("export_full_backup", commands::export_full_backup, Text{"outputPath"}));
    // The flag for secrets comes from the kinds, not from the call, so this command counts as
    // carrying secrets even when backupPassphrase is left out.
    arms.push_back(with_db("import_full_backup", commands::import_full_backup, Text{"backupPath"},
                           OptSecretText{"backupPassphrase"}));
    arms.push_back(with_db("export_unencrypted_backup", commands::export_unencrypted_backup, Text{"outputPath"}));

    // A name used twice throws here, before the static is initialised, so no table is published
    // and the next call builds it again. The exception reaches whoever asked for the table first.
    return checked_table(std::move(arms));
  }();
  return table;
}

}  // namespace keldravine::dispatch
