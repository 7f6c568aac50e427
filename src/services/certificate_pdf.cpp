#include "services/certificate_pdf.hpp"

#include "services/certificate_text.hpp"
#include "services/pdf_writer.hpp"

namespace keldravine::services::certificate {

namespace {

constexpr float kTopLine = 260;
constexpr float kLeftMargin = 20;
constexpr float kTitleX = 55;
constexpr float kPowersIndent = 23;
constexpr float kPowersTop = 164;
constexpr float kPowersStep = 5;
constexpr float kConfirmationStep = 4;
// Sections 10 and 11 want room for their whole block; below this they start a new page.
constexpr float kSectionFloor = 80;
// No line is drawn below this: the powers, sections 6 to 9 and the signature lines move to a
// new page instead of running off the bottom edge.
constexpr float kLineFloor = 30;

constexpr std::string_view kConfirmation =
    "The undersigned certifies that the Trust is in full force and has not been revoked, modified, or amended in "
    "any manner that would cause the representations in this Certificate to be incorrect.";

class Pen {
 public:
  explicit Pen(CertificateLayout& layout) : layout_(layout) {}

  void draw(bool bold, float size, float x, float y, std::string text) {
    layout_.texts.push_back(PlacedText{layout_.page_count - 1, bold, size, x, y, std::move(text)});
  }
  void bold(float size, float y, std::string text) { draw(true, size, kLeftMargin, y, std::move(text)); }
  void regular(float size, float y, std::string text) { draw(false, size, kLeftMargin, y, std::move(text)); }

  // Starts a new page when a block whose lowest line sits `depth` below y would fall under
  // `floor`; answers the y to draw the block at.
  float keep_above(float floor, float y, float depth) {
    if (y - depth < floor) {
      ++layout_.page_count;
      return kTopLine;
    }
    return y;
  }

 private:
  CertificateLayout& layout_;
};

}  // namespace

std::vector<std::string> wrap_words(std::string_view text, size_t width) {
  std::vector<std::string> lines;
  std::string current;
  for (const auto& word : split_whitespace(text)) {
    if (current.size() + word.size() + 1 > width) {
      lines.push_back(std::move(current));
      current = word;
    } else {
      if (!current.empty()) current += ' ';
      current += word;
    }
  }
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

CertificateLayout lay_out_certificate(const CertificateValues& v, std::string_view date_issued) {
  CertificateLayout layout;
  Pen pen(layout);

  pen.draw(true, 16, kTitleX, kTopLine, "CERTIFICATE OF TRUST");
  pen.bold(11, 248, "1. TRUST NAME AND DATE");
  pen.regular(10, 242,
              v.trust_name + " (the \"Trust\") was established on " + v.date + " under the laws of " + v.state + ".");
  pen.bold(11, 232, "2. SETTLOR/GRANTOR");
  pen.regular(10, 226, v.grantor_address.empty() ? v.grantor_name : v.grantor_name + ", " + v.grantor_address);
  pen.bold(11, 216, "3. CURRENTLY ACTING TRUSTEE(S)");
  pen.regular(10, 210, v.trustee_address.empty() ? v.trustee_name : v.trustee_name + " - " + v.trustee_address);
  pen.regular(10, 202, "Successor Trustee: " + v.successor);
  pen.bold(11, 192, "4. REVOCABILITY");
  pen.regular(10, 186, "This is a " + v.revocability + " trust.");
  pen.regular(10, 180, "Person(s) holding power to revoke: " + v.revoking_persons);
  pen.bold(11, 170, "5. TRUSTEE POWERS (relevant to this transaction)");

  float y = kPowersTop;
  for (auto& line : wrap_words(v.powers_text)) {
    y = pen.keep_above(kLineFloor, y, 0);
    pen.draw(false, 10, kPowersIndent, y, std::move(line));
    y -= kPowersStep;
  }
  y -= 8;

  y = pen.keep_above(kLineFloor, y, 6);
  pen.bold(11, y, "6. CO-TRUSTEE AUTHORITY");
  pen.regular(10, y - 6, v.co_trustee_text);
  y = pen.keep_above(kLineFloor, y - 16, 6);
  pen.bold(11, y, "7. TAX IDENTIFICATION NUMBER");
  pen.regular(10, y - 6, v.tax_id);
  y = pen.keep_above(kLineFloor, y - 16, 6);
  pen.bold(11, y, "8. MANNER OF TAKING TITLE");
  pen.regular(10, y - 6, v.manner_of_title);

  const auto confirmation = wrap_words(kConfirmation);
  const float confirmation_depth = 6 + kConfirmationStep * static_cast<float>(confirmation.size() - 1);
  y = pen.keep_above(kLineFloor, y - 16, confirmation_depth);
  pen.bold(11, y, "9. CONFIRMATION");
  y -= 6;
  for (const auto& line : confirmation) {
    pen.regular(9, y, line);
    y -= kConfirmationStep;
  }
  y = y + kConfirmationStep - 8;

  y = pen.keep_above(kSectionFloor, y, 0);
  pen.bold(11, y, "10. TRUST DETAILS");
  pen.regular(9, y - 6, "Trust ID: " + v.trust_id);
  pen.regular(9, y - 11, "Date Issued: " + std::string(date_issued));
  y -= 26;

  y = pen.keep_above(kSectionFloor, y, 0);
  pen.bold(11, y, "11. NOTARY ACKNOWLEDGMENT");
  pen.regular(9, y - 8, "State of _______, County of _______");
  pen.regular(9, y - 13, "Subscribed and sworn to before me this ___ day of __________, 20__");
  pen.regular(9, y - 21, "Notary Public: ________________________");
  pen.regular(9, y - 26, "My Commission Expires: ________________");
  y -= 38;

  y = pen.keep_above(kLineFloor, y, 0);
  pen.regular(10, y, "Trustee Signature: _____________________  Date: _______");
  pen.regular(10, y - 6, "Printed Name: __________________________");
  return layout;
}

Result<std::string> generate_certificate_pdf(const CertificateValues& values) {
  const auto layout = lay_out_certificate(values, today_utc());
  auto document = KEL_TRY(pdf::Document::create(values.trust_name + " - Certificate of Trust"));
  for (const auto& placed : layout.texts) {
    while (document.page_count() <= placed.page) KEL_TRY_STATUS(document.new_page());
    KEL_TRY_STATUS(document.text(placed.bold ? pdf::Font::bold : pdf::Font::regular, placed.size_pt, placed.x_mm,
                                 placed.y_mm, placed.text));
  }
  KEL_TRY_STATUS(document.save(values.output_path));
  return values.output_path;
}

}  // namespace keldravine::services::certificate
