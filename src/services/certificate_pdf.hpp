#pragma once

// The certificate of trust as a PDF file: the sections of the text certificate with every
// grantor, acting trustee and successor, the powers and the confirmation wrapped at 55 bytes,
// every line wrapped by measured width, and a new page wherever a line would run off the page.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "records/trust.hpp"
#include "services/certificate_text.hpp"

namespace keldravine::services::certificate {

// The values the command gathers, in print form. The party lists are never empty: without a
// grantor or an acting trustee they hold the blank to fill in by hand, without a successor
// "None designated".
struct CertificateValues {
  std::string trust_name;
  std::string state;
  std::string date;
  std::vector<std::string> grantor_lines;    // every grantor, in table order
  std::vector<std::string> trustee_lines;    // every acting trustee (primary or co-trustee)
  std::vector<std::string> successor_lines;  // every successor trustee
  int signature_lines = 1;                   // one per acting trustee, at least one
  std::string revocability;
  std::string revoking_persons;
  std::string powers_text;
  std::string co_trustee_text;
  std::string tax_id;
  std::string manner_of_title;
  std::string trust_id;
  std::string output_path;
};

// The slots from the trust and its stored grantors and trustees, in the text certificate's line
// forms. Personal address fields print in full only when `reveal` is on, masked otherwise; one
// left blank, or one that opens to the empty text, is empty either way.
CertificateValues certificate_pdf_values(const records::Trust& trust, std::vector<TrusteeInfo> trustees,
                                         std::vector<GrantorInfo> grantors,
                                         const std::optional<std::vector<std::string>>& selected_powers, bool reveal,
                                         std::string output_path);

// One line of text as the layout places it: page index from 0, millimetres from the
// bottom-left corner, x the left end and y the baseline.
struct PlacedText {
  int page = 0;
  bool bold = false;
  float size_pt = 10;
  float x_mm = 20;
  float y_mm = 0;
  std::string text;
};

struct CertificateLayout {
  int page_count = 1;
  std::vector<PlacedText> texts;
};

// Greedy wrapping at white space: a line is closed when adding the next word and a blank
// would pass `width` bytes. A word longer than the width closes the line before it, even an
// empty one, and stands alone.
std::vector<std::string> wrap_words(std::string_view text, size_t width = 55);

// The measured width of a text in millimetres: bold or regular, size in points.
using TextWidth = std::function<double(bool bold, float size_pt, std::string_view text)>;

// Every line is wrapped by measured width so that it ends within the page; the lines after a
// wrapped one move down by its extra lines.
CertificateLayout lay_out_certificate(const CertificateValues& values, std::string_view date_issued,
                                      const TextWidth& width);
// The same, measured with the built-in fonts of a scratch document.
CertificateLayout lay_out_certificate(const CertificateValues& values, std::string_view date_issued);

// Lays out the certificate, dated today in UTC, and writes it to the output path; answers
// the path. `replaced_characters`, when given, receives how many characters no installed font
// has (drawn as a replacement mark).
Result<std::string> generate_certificate_pdf(const CertificateValues& values, int* replaced_characters = nullptr);

}  // namespace keldravine::services::certificate
