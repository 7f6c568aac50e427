/*
 * Turns a trust agreement's plain values into a DOCX file in three steps: terms_body settles the
 * wording and order as a flat list of Paragraph values, package renders that list through
 * document_xml and zips it with the supporting parts, and generate_terms_docx writes the resulting
 * bytes. Text stays raw until document_xml passes it through xml_text, so the earlier steps must
 * not escape it. The archive is built wholly in memory, so a libzip failure is returned before the
 * output path is touched.
 */
#include "services/docx_service.hpp"

#include <fmt/format.h>
#include <zip.h>

#include <array>
#include <chrono>
#include <memory>

#include "base/clock.hpp"
#include "services/output_file.hpp"
#include "services/terms_lines.hpp"
#include "base/utf8.hpp"

namespace keldravine::services {

namespace docx {

namespace {

// Sizes in half-points: the layout's sizes are points, so each is doubled here.
constexpr int kTrustNameSize = 56;
constexpr int kTitleSize = 40;
constexpr int kTypeLineSize = 32;
constexpr int kEffectiveDateSize = 24;
constexpr int kRuleSize = 20;
constexpr int kHeadingSize = 24;
constexpr int kParagraphSize = 22;
// A spacer has no visible characters, so the size of its paragraph mark is what sets its height:
// 20 half-points, or 10 points.
constexpr int kSpacerMarkSize = 20;
constexpr int kSectionTitleSize = 24;
constexpr int kEntrySize = 20;
constexpr int kClosingSize = 18;
// Indents are in twentieths of a point: 720 is 36 points, half an inch, and the detail indent of
// 1440 is a full inch.
constexpr int kIndent = 720;
constexpr int kDetailIndent = 1440;

constexpr std::string_view kRule =
    "────────────────────────────────────────";

// The character ranges of XML 1.0. They leave out most control characters, the surrogates and
// U+FFFE and U+FFFF; even an escaped reference to one of those would make the document malformed.
bool allowed_in_xml(char32_t cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
         (cp >= 0x10000 && cp <= 0x10FFFF);
}

Paragraph run(std::string text, int size, bool bold = false) {
  // The initialiser is positional, so it depends on the field order of Paragraph. The two flags,
  // and likewise the two trailing optionals, share a type, so swapping them there would still
  // compile.
  return Paragraph{std::move(text), size, bold, false, std::nullopt, std::nullopt};
}
Paragraph centered(std::string text, int size, bool bold = false) {
  Paragraph p = run(std::move(text), size, bold);
  p.centered = true;
  return p;
}
Paragraph indented(std::string text, int indent) {
  Paragraph p = run(std::move(text), kEntrySize);
  p.left_indent = indent;
  return p;
}
// The text is an empty string rather than none, so document_xml still writes a run for it, unlike
// the bare Paragraph{} used for blank lines in the terms.
Paragraph spacer() { return Paragraph{std::string(), std::nullopt, false, false, std::nullopt, kSpacerMarkSize}; }

// Word processors take w:szCs for complex scripts such as Arabic and w:sz for other text, so both
// get the same value to keep mixed text even.
void append_size(std::string& out, int size) {
  out += fmt::format("<w:sz w:val=\"{0}\"/><w:szCs w:val=\"{0}\"/>", size);
}

std::string utc_timestamp() {
  // Rounding down to whole seconds and then to whole days leaves the time of day as the
  // difference, with no fraction to print. The result is in UTC, as the closing Z says.
  auto now = std::chrono::floor<std::chrono::seconds>(clock::now());
  auto day = std::chrono::floor<std::chrono::days>(now);
  std::chrono::year_month_day date{day};
  std::chrono::hh_mm_ss time{now - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count());
}

// The constants below start at their root element, so package puts this in front of them.
// document_xml adds it itself, and a second declaration would make that part malformed.
constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

constexpr std::string_view kContentTypes =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "<Override PartName=\"/word/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
    "<Override PartName=\"/docProps/core.xml\" "
    "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
    "<Override PartName=\"/docProps/app.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
    "</Types>";

constexpr std::string_view kPackageRelationships =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
    "Target=\"docProps/core.xml\"/>"
    "<Relationship Id=\"rId3\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" "
    "Target=\"docProps/app.xml\"/>"
    "</Relationships>";

// Targets are relative to the folder of the part they belong to, so styles.xml means
// word/styles.xml. Ids need to be unique only within one relationships part, which is why rId1 can
// appear here and in the package's own list.
constexpr std::string_view kDocumentRelationships =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
    "</Relationships>";

// These defaults apply wherever a paragraph sets nothing itself: a blank terms line gets its
// height from the size of 22, or 11 points. Zero space after and single line spacing keep
// consecutive lines together, since each line is its own paragraph.
constexpr std::string_view kStyles =
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:docDefaults><w:rPrDefault><w:rPr>"
    "<w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\" w:eastAsia=\"Calibri\" w:cs=\"Calibri\"/>"
    "<w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/><w:lang w:val=\"en-US\"/>"
    "</w:rPr></w:rPrDefault>"
    "<w:pPrDefault><w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>"
    "</w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/><w:qFormat/></w:style>"
    "</w:styles>";

constexpr std::string_view kApp =
    "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
    "<Application>Keldravine</Application></Properties>";

std::string core_properties() {
  // Read once, so that the created and modified times are identical.
  std::string now = utc_timestamp();
  return fmt::format(
      "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
      "<dcterms:created xsi:type=\"dcterms:W3CDTF\">{0}</dcterms:created>"
      "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">{0}</dcterms:modified>"
      "</cp:coreProperties>",
      now);
}

// ----- libzip handles -----

struct SourceFree {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceFree>;

struct ArchiveDiscard {
  // Drops the archive without writing it. This is the path for early returns in package; after a
  // successful close the handle must be released instead.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveDiscard>;

std::string zip_error_text(zip_error_t* error) { return zip_error_strerror(error); }

}  // namespace

// Escaping happens per code point: `A&B` becomes `A&amp;B`, a vertical tab vanishes, and tabs and
// line feeds pass through unchanged.
std::string xml_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    // The call moves pos forward, also past malformed bytes, and the loop relies on that to end.
    // It must stay ahead of the `continue` below.
    char32_t cp = utf8::next(text, pos).value_or(0xFFFD);
    if (!allowed_in_xml(cp)) continue;
    switch (cp) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\r': out += "&#13;"; break;  // a literal one would be read back as a line feed
      default: utf8::append(out, cp);
    }
  }
  return out;
}

std::string document_xml(const std::vector<Paragraph>& body) {
  std::string out(kXmlDeclaration);
  out +=
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>";
  for (const auto& p : body) {
    out += "<w:p>";
    // These tests ask whether a value is present, not whether it is nonzero. The order inside
    // w:pPr (indent, alignment, mark properties) is fixed by the schema, and strict readers may
    // reject another order.
    if (p.centered || p.left_indent || p.mark_size) {
      out += "<w:pPr>";
      if (p.left_indent) out += fmt::format("<w:ind w:left=\"{}\"/>", *p.left_indent);
      if (p.centered) out += "<w:jc w:val=\"center\"/>";
      if (p.mark_size) {
        out += "<w:rPr>";
        append_size(out, *p.mark_size);
        out += "</w:rPr>";
      }
      out += "</w:pPr>";
    }
    if (p.text) {
      out += "<w:r>";
      if (p.bold || p.size) {
        out += "<w:rPr>";
        if (p.bold) out += "<w:b/><w:bCs/>";
        if (p.size) append_size(out, *p.size);
        out += "</w:rPr>";
      }
      // Without xml:space="preserve" a reader may drop leading and trailing spaces, losing any
      // indentation typed into the terms.
      out += "<w:t xml:space=\"preserve\">";
      out += xml_text(*p.text);
      out += "</w:t></w:r>";
    }
    out += "</w:p>";
  }
  // The section properties must be the last child of the body. The page is 12240 by 15840
  // twentieths of a point, which is 8.5 by 11 inches, and margins of 1440 leave 6.5 inches for
  // text.
  out +=
      "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/>"
      "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\" "
      "w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
  return out;
}

Result<std::string> package(const std::vector<Paragraph>& body) {
  // Entry names must agree with the content types and relationship targets above. The strings must
  // also outlive zip_close, because the sources made from them below only point at their bytes.
  const std::array<std::pair<const char*, std::string>, 7> parts{{
      {"[Content_Types].xml", std::string(kXmlDeclaration) + std::string(kContentTypes)},
      {"_rels/.rels", std::string(kXmlDeclaration) + std::string(kPackageRelationships)},
      {"word/document.xml", document_xml(body)},
      {"word/_rels/document.xml.rels", std::string(kXmlDeclaration) + std::string(kDocumentRelationships)},
      {"word/styles.xml", std::string(kXmlDeclaration) + std::string(kStyles)},
      {"docProps/core.xml", std::string(kXmlDeclaration) + core_properties()},
      {"docProps/app.xml", std::string(kXmlDeclaration) + std::string(kApp)},
  }};

  zip_error_t error;
  zip_error_init(&error);
  SourcePtr memory(zip_source_buffer_create(nullptr, 0, 0, &error));
  if (!memory) {
    // The message belongs to the error object, so it is copied into a string before zip_error_fini
    // releases it.
    std::string text = zip_error_text(&error);
    zip_error_fini(&error);
    return fail(text);
  }
  // A successful open gives the archive ownership of the source. The archive is declared after
  // `memory`, so on an early return it is discarded first, while the source is still alive.
  ArchivePtr archive(zip_open_from_source(memory.get(), ZIP_TRUNCATE, &error));
  if (!archive) {
    std::string text = zip_error_text(&error);
    zip_error_fini(&error);
    return fail(text);
  }
  zip_error_fini(&error);
  zip_source_keep(memory.get());  // the archive's close would otherwise free it

  for (const auto& [name, content] : parts) {
    // The final 0 tells libzip not to free the buffer, which stays owned by `parts`. The data is
    // read only when the archive is closed.
    zip_source_t* part = zip_source_buffer(archive.get(), content.data(), content.size(), 0);
    if (!part) return fail(zip_error_text(zip_get_error(archive.get())));
    if (zip_file_add(archive.get(), name, part, ZIP_FL_ENC_UTF_8) < 0) {
      // zip_file_add takes over the source only when it succeeds, so after a failure it has to be
      // freed here.
      zip_source_free(part);
      return fail(zip_error_text(zip_get_error(archive.get())));
    }
  }
  // A failed close leaves the archive open, and the ArchivePtr then discards it. A successful one
  // frees the handle, so keeping it in the pointer would free it twice.
  if (zip_close(archive.get()) < 0) return fail(zip_error_text(zip_get_error(archive.get())));
  archive.release();  // closed

  zip_stat_t stat;
  // The finished archive's size is known only after the close. The string is sized from it, and
  // the single read must fill it exactly, or the package counts as failed.
  if (zip_source_stat(memory.get(), &stat) < 0 || zip_source_open(memory.get()) < 0)
    return fail(zip_error_text(zip_source_error(memory.get())));
  std::string bytes(stat.size, '\0');
  zip_int64_t read = zip_source_read(memory.get(), bytes.data(), bytes.size());
  zip_source_close(memory.get());
  if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size)
    return fail(zip_error_text(zip_source_error(memory.get())));
  return bytes;
}

std::vector<Paragraph> terms_body(std::string_view trust_name, std::string_view state, std::string_view trust_type,
                                  std::string_view effective_date, std::string_view terms,
                                  const std::vector<pdf_service::Asset>& assets,
                                  const std::vector<pdf_service::Document>& documents, bool include_assets,
                                  bool include_documents) {
  std::vector<Paragraph> body;
  body.push_back(centered(std::string(trust_name), kTrustNameSize, true));
  body.push_back(centered("TRUST AGREEMENT", kTitleSize, true));
  body.push_back(centered(fmt::format("A {} Trust governed by the laws of {}", trust_type, state), kTypeLineSize));
  // An empty date leaves the line out altogether, rather than printing the label with nothing
  // after it.
  if (!effective_date.empty())
    body.push_back(centered(fmt::format("Effective Date: {}", effective_date), kEffectiveDateSize));
  body.push_back(centered(std::string(kRule), kRuleSize));

  for (std::string_view line : terms_lines::split_lines(terms)) {
    // Blank lines are kept as empty paragraphs to preserve the spacing of the terms. They are
    // tested first, so is_heading_line never sees one.
    if (terms_lines::is_blank(line)) {
      body.push_back(Paragraph{});
    } else if (terms_lines::is_heading_line(line)) {
      body.push_back(run(std::string(line), kHeadingSize, true));
    } else {
      body.push_back(run(std::string(line), kParagraphSize));
    }
  }
  body.push_back(centered(std::string(kRule), kRuleSize));

  if (schedules::writes_schedules(include_assets, assets)) {
    body.push_back(spacer());
    for (const auto& group : schedules::group_assets(assets)) {
      body.push_back(run(std::string(group.title), kSectionTitleSize, true));
      for (const auto* asset : group.assets) {
        auto lines = schedules::asset_lines(*asset);
        body.push_back(indented(lines.main, kIndent));
        if (lines.institution) body.push_back(indented(*lines.institution, kDetailIndent));
        if (lines.account) body.push_back(indented(*lines.account, kDetailIndent));
      }
      // One spacer precedes the first group and one follows each group, so two groups give three.
      // An exhibit adds its own in front, which makes two in a row after the schedules.
      body.push_back(spacer());
    }
  }
  if (schedules::writes_exhibit(include_documents, documents)) {
    body.push_back(spacer());
    body.push_back(run(std::string(schedules::kExhibitTitle), kSectionTitleSize, true));
    for (const auto& document : documents) body.push_back(indented(schedules::exhibit_line(document), kIndent));
  }
  body.push_back(run(terms_lines::closing_line(), kClosingSize));
  return body;
}

}  // namespace docx

Status DocxService::generate_terms_docx(std::string_view trust_name, std::string_view state,
                                        std::string_view trust_type, std::string_view effective_date,
                                        std::string_view terms, const std::vector<pdf_service::Asset>& assets,
                                        const std::vector<pdf_service::Document>& documents, bool include_assets,
                                        bool include_documents, const std::string& output_path) {
  auto body = docx::terms_body(trust_name, state, trust_type, effective_date, terms, assets, documents,
                               include_assets, include_documents);
  // write_file_buffered writes to a temporary file and renames it over the target, so a failed
  // write leaves an existing export as it was.
  std::string bytes = KEL_TRY(docx::package(body));
  return write_file_buffered(output_path, bytes);
}

}  // namespace keldravine::services
