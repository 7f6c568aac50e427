#pragma once

#include <span>
#include <string>
#include <string_view>

#include "db/sqlite.hpp"
#include "base/result.hpp"

namespace keldravine::db {

// One row of the clause-template library that a new file starts with. Placeholders are
// {{KEY}}; square-bracketed words are blanks left for the person who signs.
struct TemplateSeed {
  std::string_view id;
  std::string_view name;
  std::string_view description;
  std::string_view category;
  std::string_view trust_type;
  std::string_view required_fields;
  std::string_view default_terms;
  bool has_state_variations = false;
};

// A complete replacement clause text for trusts governed by one state's law.
struct StateVariation {
  std::string_view state;  // two-letter code
  std::string_view text;
};

// The 25 templates in seed order (every one of type "living").
std::span<const TemplateSeed> template_library();
const TemplateSeed* find_seed_template(std::string_view id);

// The governing-law variations, in the order they are stored.
std::span<const StateVariation> governing_law_variations();

// The `state_variations` text of a seeded row: a JSON object keyed by state code, or empty
// when the template has none.
std::string state_variations_text(const TemplateSeed& seed);

// How insert_templates treats a row whose id is present already.
enum class OnExisting { fail, keep };

// Inserts the named library rows with one statement. With_state_variations names that column
// too; otherwise it keeps its default (NULL).
Status insert_templates(Connection& conn, std::span<const std::string_view> ids, OnExisting on_existing,
                        bool with_state_variations);

// Gives every seeded row that still holds an earlier wording of its text the current one;
// rows edited since are kept as they are.
Status reword_seeded_templates(Connection& conn);

// Fills an empty templates table with the whole library. A table that holds any row is left
// alone; the migrations restore the rows that later versions added.
Status seed_templates(Connection& conn);

}  // namespace keldravine::db
