// Fuzzes the dispatcher: command lookup, argument decoding of every kind, and the commands behind
// it on a small database.
//
// Input: the first byte picks a command of the table (byte < 0x80: index modulo the number of
// commands run here), or else the first line is taken as the command name itself; the rest is
// the arguments' JSON text, carried as the test bridge carries a request body (its depth limit
// included, and a body that does not parse refused); text that does not parse is also decoded as
// raw bytes by every kind, and the window's message reader reads the same text too. "@T", "@B", "@A", "@G" and "@M"
// in the text stand for the ids of the seeded trust, beneficiary, asset, grantor and amendment.
//
// Every input runs against a fresh copy of one seeded database. Commands that read or write files named by their arguments, or that run
// the slow passphrase hash or reach the keyring, are not called: they share the same decoding,
// which runs here for every kind directly as well.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "app/dispatcher.hpp"
#include "app/page_bridge.hpp"
#include "base/json.hpp"

using namespace keldravine;

namespace {

bool excluded(std::string_view name) {
  // File names come from the arguments, or the passphrase hash and the keyring are reached.
  static constexpr std::string_view kExcluded[] = {
      "unlock_app",          "set_passphrase",        "change_passphrase",
      "reset_passphrase_with_recovery", "verify_recovery_code", "get_recovery_codes",
      "export_terms_json_to_file", "export_terms_pdf", "export_terms_docx", "export_certificate_pdf",
      "export_full_backup",  "import_full_backup",    "export_unencrypted_backup",
  };
  for (auto denied : kExcluded) {
    if (name == denied) return true;
  }
  // Whatever arrives later under these prefixes names a path.
  return (name.starts_with("export_") && name != "export_terms_json") || name.starts_with("import_");
}

struct Seeded {
  fuzzing::SeedDatabase database;
  std::vector<const dispatch::Arm*> arms;
  std::vector<std::pair<std::string, std::string>> ids;  // placeholder -> id
};

std::string reply_text(dispatch::State& state, std::string_view name, const json::Value& args) {
  auto reply = dispatch::dispatch(state, dispatch::Call{name, &args});
  if (!reply || !reply->ok) {
    std::fprintf(stderr, "seeding %.*s failed: %s\n", static_cast<int>(name.size()), name.data(),
                 reply ? reply->payload.c_str() : "not found");
    std::abort();
  }
  auto parsed = json::parse(reply->payload);
  if (parsed && parsed->is_string()) return parsed->get<std::string>();
  if (parsed && parsed->is_object() && parsed->contains("id")) return (*parsed)["id"].get<std::string>();
  return reply->payload;
}

std::unique_ptr<Seeded> seed() {
  auto seeded = std::make_unique<Seeded>();
  dispatch::State state{&seeded->database.database()};

  const auto trust = reply_text(state, "create_trust",
                                {{"name", "Fuzz Trust"}, {"trustType", "living"}, {"state", "CA"}, {"effectiveDate", "2026-01-01"}});
  auto entity = [&](const char* type, const char* name, json::Value data) {
    return reply_text(state, "create_entity", {{"entityType", type}, {"trustId", trust}, {"name", name}, {"data", data}});
  };
  const auto beneficiary = entity("beneficiary", "Child", {{"ssn", "123-45-6789"}, {"relationship", "son"}});
  const auto asset = entity("asset", "House", {{"type", "real_estate"}, {"value", 250000.5}});
  const auto grantor = entity("grantor", "Pat", {{"address", "1 Main St"}});
  entity("trustee", "Sam", json::Value::object());
  const auto amendment = reply_text(state, "create_amendment", {{"trustId", trust}, {"name", "First"}});
  seeded->ids = {{"@T", trust}, {"@B", beneficiary}, {"@A", asset}, {"@G", grantor}, {"@M", amendment}};

  for (const auto& arm : dispatch::command_table()) {
    if (!excluded(arm.name)) seeded->arms.push_back(&arm);
  }
  return seeded;
}

const Seeded& seeded() {
  static const std::unique_ptr<Seeded> value = seed();
  return *value;
}

std::string expand(std::string text, const Seeded& seeded) {
  for (const auto& [mark, id] : seeded.ids) {
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + id.size())) {
      text.replace(at, mark.size(), id);
    }
  }
  return text;
}

// Every argument kind over the same arguments: none may crash whatever the JSON holds.
void decode_every_kind(const json::Value* args) {
  using namespace dispatch::kind;
  const dispatch::ArgContext context{"fuzz_command", args};
  (void)dispatch::decode_all(context, Text{"a"}, OptText{"b"}, Flag{"c"}, OptFlag{"d"}, U32{"e"}, OptU32{"f"},
                             Any{"g"}, TextList{"h"}, OptTextList{"i"});
  (void)dispatch::decode_all(context, OptText{"a"}, OptFlag{"a"}, OptU32{"a"}, OptTextList{"a"});
  (void)dispatch::decode_all(context, Text{"a"});
  (void)dispatch::decode_all(context, Flag{"a"});
  (void)dispatch::decode_all(context, U32{"a"});
  (void)dispatch::decode_all(context, TextList{"a"});
  (void)dispatch::decode_all(context, Any{"a"});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quiet_and_keyless();
  (void)seeded();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto& state_seed = seeded();
  std::string_view input(reinterpret_cast<const char*>(data), size);

  std::string name;
  std::string_view rest;
  if (static_cast<unsigned char>(input[0]) < 0x80) {
    name = std::string(state_seed.arms[static_cast<unsigned char>(input[0]) % state_seed.arms.size()]->name);
    rest = input.substr(1);
  } else {
    const auto line_end = input.find('\n');
    name = std::string(input.substr(1, line_end == std::string_view::npos ? std::string_view::npos : line_end - 1));
    rest = line_end == std::string_view::npos ? std::string_view() : input.substr(line_end + 1);
    if (excluded(name)) return 0;
  }

  const auto text = expand(std::string(rest), state_seed);
  // The arguments enter as they do from the page: through its reader and its depth limit.
  auto parsed = app::parse_page_json(text);
  if (parsed && !parsed->too_deep_at) decode_every_kind(&parsed->value);
  if (!parsed) decode_every_kind(nullptr);
  (void)app::parse_page_message(text);

  auto database = state_seed.database.copy();
  dispatch::State state{database.get()};
  (void)app::invoke_body_envelope(state, name, text);
  return 0;
}
