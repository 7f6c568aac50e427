// The one table of commands the page can call. Each group keeps its rows together.

#include "commands/amendments.hpp"
#include "commands/backup.hpp"
#include "commands/clause_configs.hpp"
#include "commands/ping.hpp"
#include "commands/terms.hpp"
#include "commands/transfer_wording.hpp"
#include "lib/dispatcher.hpp"

namespace keldravine::dispatch {

using namespace kind;

// Builds the rows once, on the first call, and returns a view of the static vector, so the span
// stays valid as long as the vector is left alone. Each row ties the command name to its handler
// and, where it takes arguments, to the keys they arrive under. Names and keys are the contract
// with the page: renaming one here needs the same change there. The keys are camelCase, while the
// record fields in records/amendments.hpp are snake_case.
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
    // `clauses` is declared as Text, the same kind as the id, so the row describes one string and
    // not a structured list.
    arms.push_back(with_db("save_trust_clause_configs", commands::save_trust_clause_configs, Text{"trustId"},
                           Text{"clauses"}));
    arms.push_back(with_db("get_temp_clause_configs", commands::get_temp_clause_configs, Text{"trustId"}));
    arms.push_back(with_db("save_temp_clause_configs", commands::save_temp_clause_configs, Text{"trustId"},
                           Text{"clauses"}));
    arms.push_back(with_db("check_temp_exists", commands::check_temp_exists, Text{"trustId"}));
    // Only the trust is passed, not the clauses: the content to move has to be stored already, by
    // save_temp_clause_configs for instance.
    arms.push_back(with_db("flush_temp_to_final", commands::flush_temp_to_final, Text{"trustId"}));

    // ---- amendments and stored terms versions ----
    arms.push_back(with_db("get_amendments", commands::get_amendments, Text{"trustId"}));
    arms.push_back(with_db("get_amendment_count", commands::get_amendment_count, Text{"trustId"}));
    arms.push_back(with_db("get_amendment_detail", commands::get_amendment_detail, Text{"amendmentId"}));
    // The two OptText arguments match the optional members of records::Amendment. No status is
    // taken from the page, so a new amendment's status has to be settled behind this call.
    arms.push_back(with_db("create_amendment", commands::create_amendment, Text{"trustId"}, Text{"name"},
                           OptText{"description"}, OptText{"effectiveDate"}));
    arms.push_back(with_db("delete_amendment", commands::delete_amendment, Text{"amendmentId"}));
    // The status is declared as plain Text; the table itself sets no list of accepted words.
    arms.push_back(with_db("update_amendment_status", commands::update_amendment_status, Text{"amendmentId"},
                           Text{"status"}));
    // clauseId and originalText may be absent, as in records::AmendmentClause, where both are
    // optional. isIncludedInTerms may be absent too although the record holds a plain bool, so a
    // value has to be chosen for it before a record is filled.
    arms.push_back(with_db("add_amendment_clause", commands::add_amendment_clause, Text{"amendmentId"},
                           OptText{"clauseId"}, Text{"action"}, OptText{"originalText"}, Text{"newText"},
                           OptFlag{"isIncludedInTerms"}));
    // Only `notes` is optional, in line with records::AmendmentSignature.
    arms.push_back(with_db("add_amendment_signature", commands::add_amendment_signature, Text{"amendmentId"},
                           Text{"signerName"}, Text{"signerType"}, Text{"signedDate"}, OptText{"notes"}));
    arms.push_back(with_db("get_amendment_clauses_for_terms", commands::get_amendment_clauses_for_terms,
                           Text{"trustId"}));
    // Despite the command's name the page sends the wanted state, and the flag is required here,
    // unlike the optional one in add_amendment_clause.
    arms.push_back(with_db("toggle_amendment_clause_in_terms", commands::toggle_amendment_clause_in_terms,
                           Text{"clauseId"}, Flag{"isIncluded"}));
    arms.push_back(with_db("promote_amendment_clause_to_global", commands::promote_amendment_clause_to_global,
                           Text{"clauseId"}));
    arms.push_back(with_db("get_terms_versions", commands::get_terms_versions, Text{"trustId"}));
    arms.push_back(with_db("get_version_detail", commands::get_version_detail, Text{"versionId"}));
    // Takes the trust as well as the version, while get_version_detail finds its version by
    // versionId alone.
    arms.push_back(with_db("revert_to_version", commands::revert_to_version, Text{"trustId"}, Text{"versionId"}));

    // ---- documents, certificates and transfer wording ----

    // certificate of trust and transfer wording
    arms.push_back(with_db("generate_transfer_wording", commands::generate_transfer_wording, Text{"trustId"},
                           Text{"assetType"}));

    // ---- backup and restore ----
    arms.push_back(with_db("export_full_backup", commands::export_full_backup, Text{"outputPath"}));
    // The import reads its path from backupPath, whereas both exports use outputPath.
    arms.push_back(with_db("import_full_backup", commands::import_full_backup, Text{"backupPath"}));
    arms.push_back(with_db("export_unencrypted_backup", commands::export_unencrypted_backup, Text{"outputPath"}));

    return arms;
  }();
  return table;
}

}  // namespace keldravine::dispatch
