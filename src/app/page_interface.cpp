#include "app/page_interface.hpp"

#include <map>
#include <set>
#include <vector>

#include "records/amendments.hpp"

namespace keldravine::app {

using records::Shape;

namespace {

constexpr ReplyOverride kOverrides[] = {
    // Values built as plain JSON: the value form of a record, or the template rows.
    {"create_amendment", "Amendment", ""},
    {"add_amendment_clause", "AmendmentClause", ""},
    {"add_amendment_signature", "AmendmentSignature", ""},
    {"get_templates", "ClauseTemplate[]", ""},
    // JSON text inside a string.
    {"get_amendments", "Amendment[]", "parseJsonText"},
    {"get_amendment_detail", "AmendmentDetailReply", "parseJsonText"},
    {"get_amendment_clauses_for_terms", "AmendmentClauseForTerms[]", "parseJsonText"},
    {"get_terms_versions", "TermsVersion[]", "parseJsonText"},
    {"get_version_detail", "TermsVersion", "parseJsonText"},
    {"get_trust_clause_configs", "StoredClauseConfigs", "parseStoredClauseConfigs"},
    {"get_temp_clause_configs", "StoredClauseConfigs", "parseStoredClauseConfigs"},
    {"import_full_backup", "ImportReport", "parseJsonText"},
    {"export_terms_json", "TermsJson", "parseJsonText"},
};

const Shape* const kRecordsInText[] = {
    &records::shape_of<records::Amendment>(),
    &records::shape_of<records::AmendmentClause>(),
    &records::shape_of<records::AmendmentSignature>(),
    &records::shape_of<records::TermsVersion>(),
};

std::string camel_case(std::string_view snake) {
  std::string out;
  bool upper = false;
  for (char c : snake) {
    if (c == '_') {
      upper = true;
      continue;
    }
    out.push_back(upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    upper = false;
  }
  return out;
}

struct Writer {
  std::map<std::string_view, const Shape*> records;  // by name, so the file is in a stable order
  std::optional<std::string> error;

  void collect(const Shape& shape) {
    switch (shape.kind) {
      case Shape::Kind::optional:
      case Shape::Kind::list:
        collect(*shape.element);
        return;
      case Shape::Kind::record: {
        auto [at, added] = records.emplace(shape.record_name, &shape);
        if (!added) {
          if (at->second != &shape && !error) {
            error = "two different records are named " + std::string(shape.record_name);
          }
          return;
        }
        for (const auto& field : shape.fields) collect(*field.shape);
        return;
      }
      default:
        return;
    }
  }

  static std::string type_of(const Shape& shape) {
    switch (shape.kind) {
      case Shape::Kind::text: return "string";
      case Shape::Kind::number: return "number";
      case Shape::Kind::flag: return "boolean";
      case Shape::Kind::any: return "unknown";
      case Shape::Kind::none: return "null";
      case Shape::Kind::optional: return type_of(*shape.element) + " | null";
      case Shape::Kind::list: {
        auto element = type_of(*shape.element);
        return element.find(' ') == std::string::npos ? element + "[]" : "(" + element + ")[]";
      }
      case Shape::Kind::record: return std::string(shape.record_name);
    }
    return "unknown";
  }
};

void write_record(std::string& out, const Shape& record) {
  out += "export interface " + std::string(record.record_name) + " {\n";
  for (const auto& field : record.fields) {
    out += "  " + std::string(field.name) + ": " + Writer::type_of(*field.shape) + ";\n";
  }
  out += "}\n\n";
}

void write_command(std::string& out, const dispatch::Arm& arm, const ReplyOverride* override) {
  const std::string reply = override ? std::string(override->type) : Writer::type_of(*arm.reply);
  const bool parses = override && !override->parse.empty();
  out += "export ";
  if (parses) out += "async ";
  out += "function " + camel_case(arm.name) + "(";
  std::string sent;
  if (!arm.args.empty()) {
    bool all_optional = true;
    out += "args: { ";
    for (size_t i = 0; i < arm.args.size(); ++i) {
      const auto& arg = arm.args[i];
      const bool optional = arg.shape->kind == Shape::Kind::optional;
      all_optional = all_optional && optional;
      if (i) {
        out += "; ";
        sent += ", ";
      }
      out += std::string(arg.key) + (optional ? "?: " : ": ") + Writer::type_of(*arg.shape);
      sent += std::string(arg.key) + ": args." + std::string(arg.key);
    }
    out += " }";
    if (all_optional) out += " = {}";
  }
  out += "): Promise<" + reply + "> {\n";
  const std::string call = "\"" + std::string(arm.name) + "\"" + (sent.empty() ? "" : ", { " + sent + " }");
  if (parses) {
    out += "  return " + std::string(override->parse) + "(await invoke<string>(" + call + "));\n";
  } else {
    out += "  return invoke<" + reply + ">(" + call + ");\n";
  }
  out += "}\n\n";
}

}  // namespace

std::span<const ReplyOverride> reply_overrides() { return kOverrides; }

std::span<const records::Shape* const> records_in_text() { return kRecordsInText; }

Result<std::string> page_interface_text(std::span<const dispatch::Arm> arms, std::span<const ReplyOverride> overrides,
                                        std::span<const records::Shape* const> extra_records) {
  std::map<std::string_view, const ReplyOverride*> override_of;
  for (const auto& override : overrides) override_of.emplace(override.command, &override);
  std::set<std::string_view> parsers;

  Writer writer;
  for (const auto& arm : arms) {
    auto found = override_of.find(arm.name);
    if (found != override_of.end()) {
      const auto& override = *found->second;
      if (!override.parse.empty()) {
        if (arm.reply->kind != Shape::Kind::text) {
          return fail("command " + std::string(arm.name) + " does not answer text, yet its reply is parsed as " +
                      std::string(override.type));
        }
        parsers.insert(override.parse);
      }
      override_of.erase(found);
    } else {
      writer.collect(*arm.reply);
    }
    for (const auto& arg : arm.args) writer.collect(*arg.shape);
  }
  if (!override_of.empty()) {
    return fail("the reply of " + std::string(override_of.begin()->first) + " is declared, but no such command exists");
  }
  for (const auto* record : extra_records) writer.collect(*record);
  if (writer.error) return fail(*writer.error);
  // A declared type that is no generated record is one of replies.ts.
  std::set<std::string_view> replies_types;
  for (const auto& override : overrides) {
    std::string_view type = override.type;
    while (type.ends_with("[]")) type.remove_suffix(2);
    if (!writer.records.contains(type)) replies_types.insert(type);
  }

  std::string out;
  out +=
      "// Generated from the command table (src/app/command_table.cpp) and the records' field tables\n"
      "// (src/records) by tools/write_page_interface.cpp; do not edit. Regenerate with\n"
      "//   cmake --build build --target page_interface\n"
      "// Replies that the tables cannot type are declared in src/app/page_interface.cpp; their types and\n"
      "// the parsing of the JSON text some of them carry are in ./replies.ts.\n\n";
  out += "import { invoke } from \"./invoke\";\n";
  out += "import {\n";
  for (auto parser : parsers) out += "  " + std::string(parser) + ",\n";
  for (auto type : replies_types) out += "  type " + std::string(type) + ",\n";
  out += "} from \"./replies\";\n\n";
  out += "// ---- records, as their JSON text form carries them ----\n\n";
  for (const auto& [name, record] : writer.records) write_record(out, *record);
  out += "// ---- commands: the page's only way to call the application ----\n\n";
  for (const auto& arm : arms) {
    const ReplyOverride* override = nullptr;
    for (const auto& candidate : overrides) {
      if (candidate.command == arm.name) override = &candidate;
    }
    write_command(out, arm, override);
  }
  out.pop_back();  // one newline at the end
  return out;
}

Result<std::string> page_interface_text() {
  return page_interface_text(dispatch::command_table(), reply_overrides(), records_in_text());
}

}  // namespace keldravine::app
