#pragma once

// The trust agreement as a US-Letter PDF: title block, terms, optional asset schedules and
// document exhibit, and a footer on the last page. Takes plain values; touches no database.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "services/schedules.hpp"

namespace keldravine::services {

struct PdfService {
  // Lays out and writes the file. `state` is "Unknown" when the trust has none;
  // `effective_date` is empty when it has none. Answers how many characters no installed font
  // has, drawn as a replacement mark.
  static Result<int> generate_terms_pdf(std::string_view trust_name, std::string_view state,
                                        std::string_view trust_type, std::string_view effective_date,
                                        std::string_view terms, const std::vector<pdf_service::Asset>& assets,
                                        const std::vector<pdf_service::Document>& documents, bool include_assets,
                                        bool include_documents, const std::string& output_path);
};

namespace pdf_layout {

// Greedy word wrap by UTF-8 byte length: a word joins the current line while the two lengths
// add up to less than 80 bytes; a word of 80 bytes or more stands on a line of its own.
std::vector<std::string> wrap_words(std::string_view line);

}  // namespace pdf_layout

}  // namespace keldravine::services
