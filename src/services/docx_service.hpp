#pragma once

// The trust agreement as a DOCX file: a WordprocessingML package built in memory, one
// paragraph per line with at most one run. Wrapping and pagination are left to the word
// processor. Takes plain values; touches no database.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "services/schedules.hpp"

namespace keldravine::services {

struct DocxService {
  // Lays out and writes the file; the arguments are those of PdfService::generate_terms_pdf.
  static Status generate_terms_docx(std::string_view trust_name, std::string_view state, std::string_view trust_type,
                                    std::string_view effective_date, std::string_view terms,
                                    const std::vector<pdf_service::Asset>& assets,
                                    const std::vector<pdf_service::Document>& documents, bool include_assets,
                                    bool include_documents, const std::string& output_path);
};

namespace docx {

// One body paragraph. Sizes are in half-points, indents in twentieths of a point.
struct Paragraph {
  std::optional<std::string> text;  // none: a paragraph without any run
  std::optional<int> size;
  bool bold = false;
  bool centered = false;
  std::optional<int> left_indent;
  std::optional<int> mark_size;  // size of the paragraph mark
};

// The text as XML character data: markup characters escaped, characters XML does not allow
// dropped, malformed UTF-8 replaced by U+FFFD.
std::string xml_text(std::string_view utf8);

// word/document.xml for the given body.
std::string document_xml(const std::vector<Paragraph>& body);

// The package's bytes: content types, relationships, document, styles and core properties.
Result<std::string> package(const std::vector<Paragraph>& body);

// The body paragraphs of a terms export.
std::vector<Paragraph> terms_body(std::string_view trust_name, std::string_view state, std::string_view trust_type,
                                  std::string_view effective_date, std::string_view terms,
                                  const std::vector<pdf_service::Asset>& assets,
                                  const std::vector<pdf_service::Document>& documents, bool include_assets,
                                  bool include_documents);

}  // namespace docx
}  // namespace keldravine::services
