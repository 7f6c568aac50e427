#include "services/certificate_pdf.hpp"

#include <algorithm>
#include <iterator>

#include "base/strings.hpp"
#include "services/pdf_writer.hpp"

namespace keldravine::services::certificate {

namespace {

constexpr float kTopLine = 260;
constexpr float kLeftMargin = 20;
constexpr float kTitleX = 55;
constexpr float kPowersIndent = 23;
constexpr float kPowersStep = 5;
constexpr float kConfirmationStep = 4;
constexpr float kEntryStep = 5;
constexpr float kHangingIndent = 4;
// From one trustee's signature line to the next one's: room to sign below the printed name.
constexpr float kSignatureStep = 18;
// Sections 10 and 11 want room for their whole block; below this they start a new page.
constexpr float kSectionFloor = 80;
// No line is drawn below this: the powers, sections 6 to 9 and the signature lines move to a
// new page instead of running off the bottom edge.
constexpr float kLineFloor = 30;

constexpr std::string_view kConfirmation =
    "The undersigned certifies that the Trust is in full force and has not been revoked, modified, or amended in "
    "any manner that would cause the representations in this Certificate to be incorrect.";

// Text ends where the right margin, as wide as the left one, begins.
constexpr double kRightEdge = 215.9 - 20;

class Pen {
 public:
  Pen(CertificateLayout& layout, const TextWidth& width) : layout_(layout), width_(width) {}

  void draw(bool bold, float size, float x, float y, std::string text) {
    layout_.texts.push_back(PlacedText{layout_.page_count - 1, bold, size, x, y, std::move(text)});
  }
  void bold(float size, float y, std::string text) { draw(true, size, kLeftMargin, y, std::move(text)); }

  // Draws a text from y down, wrapped by measured width, each further line `step` lower and
  // `hang` further in, moved to a new page below the line floor; answers the y of the last line
  // drawn.
  float lines(float size, float x, float y, std::string_view text, float step, float hang = 0) {
    auto fit = [&](std::string_view piece, double room) {
      return pdf::fit_to_width(piece, room, [&](std::string_view part) { return width_(false, size, part); });
    };
    auto pieces = fit(text, kRightEdge - x);
    if (hang > 0 && pieces.size() > 1) {
      // The lines after the first have less room; what follows the first is wrapped again.
      std::vector<std::string> rest(std::make_move_iterator(pieces.begin() + 1), std::make_move_iterator(pieces.end()));
      pieces.resize(1);
      for (auto& piece : fit(join(rest, " "), kRightEdge - x - hang)) pieces.push_back(std::move(piece));
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (i > 0) y = keep_above(kLineFloor, y - step, 0);
      draw(false, size, i > 0 ? x + hang : x, y, std::move(pieces[i]));
    }
    return y;
  }
  // One line per party, each on a line of its own; a party's line that wraps goes on a little
  // further in, so that it cannot be read as the next party.
  float entries(float y, const std::vector<std::string>& entries, std::string_view first_prefix = {}) {
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i > 0) y = keep_above(kLineFloor, y - kEntryStep, 0);
      y = lines(10, kLeftMargin, y, i == 0 ? std::string(first_prefix) + entries[i] : entries[i], kEntryStep,
                kHangingIndent);
    }
    return y;
  }
  float regular(float size, float y, std::string_view text) {
    return lines(size, kLeftMargin, y, text, size == 9 ? 4 : 5);
  }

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
  const TextWidth& width_;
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

CertificateLayout lay_out_certificate(const CertificateValues& v, std::string_view date_issued,
                                      const TextWidth& width) {
  CertificateLayout layout;
  Pen pen(layout, width);

  // A value that wraps pushes everything after it down by its extra lines; a heading keeps its
  // first line on its page.
  pen.draw(true, 16, kTitleX, kTopLine, "CERTIFICATE OF TRUST");
  pen.bold(11, 248, "1. TRUST NAME AND DATE");
  float y = pen.regular(
      10, 242, v.trust_name + " (the \"Trust\") was established on " + v.date + " under the laws of " + v.state + ".");
  y = pen.keep_above(kLineFloor, y - 10, 6);
  pen.bold(11, y, "2. SETTLOR/GRANTOR");
  y = pen.entries(y - 6, v.grantor_lines);
  y = pen.keep_above(kLineFloor, y - 10, 6);
  pen.bold(11, y, "3. CURRENTLY ACTING TRUSTEE(S)");
  y = pen.entries(y - 6, v.trustee_lines);
  y = pen.entries(pen.keep_above(kLineFloor, y - 8, 0), v.successor_lines, "Successor Trustee: ");
  y = pen.keep_above(kLineFloor, y - 10, 6);
  pen.bold(11, y, "4. REVOCABILITY");
  y = pen.regular(10, y - 6, revocability_sentence(v.revocability));
  y = pen.regular(10, pen.keep_above(kLineFloor, y - 6, 0), "Person(s) holding power to revoke: " + v.revoking_persons);
  y = pen.keep_above(kLineFloor, y - 10, 6);
  pen.bold(11, y, "5. TRUSTEE POWERS (relevant to this transaction)");

  y -= 6;  // the powers top, 164 on an unwrapped first page
  for (const auto& line : wrap_words(v.powers_text)) {
    y = pen.keep_above(kLineFloor, y, 0);
    y = pen.lines(10, kPowersIndent, y, line, kPowersStep) - kPowersStep;
  }
  y -= 8;

  y = pen.keep_above(kLineFloor, y, 6);
  pen.bold(11, y, "6. CO-TRUSTEE AUTHORITY");
  y = pen.regular(10, y - 6, v.co_trustee_text);
  y = pen.keep_above(kLineFloor, y - 10, 6);
  pen.bold(11, y, "7. TAX IDENTIFICATION NUMBER");
  y = pen.regular(10, y - 6, v.tax_id);
  y = pen.keep_above(kLineFloor, y - 10, 6);
  pen.bold(11, y, "8. MANNER OF TAKING TITLE");
  y = pen.regular(10, y - 6, v.manner_of_title);

  const auto confirmation = wrap_words(kConfirmation);
  const float confirmation_depth = 6 + kConfirmationStep * static_cast<float>(confirmation.size() - 1);
  y = pen.keep_above(kLineFloor, y - 10, confirmation_depth);
  pen.bold(11, y, "9. CONFIRMATION");
  y -= 6;
  for (const auto& line : confirmation) y = pen.regular(9, y, line) - kConfirmationStep;
  y = y + kConfirmationStep - 8;

  y = pen.keep_above(kSectionFloor, y, 0);
  pen.bold(11, y, "10. TRUST DETAILS");
  float last = pen.regular(9, y - 6, "Trust ID: " + v.trust_id);
  last = pen.regular(9, last - 5, "Date Issued: " + std::string(date_issued));
  y = last - 15;

  y = pen.keep_above(kSectionFloor, y, 0);
  pen.bold(11, y, "11. NOTARY ACKNOWLEDGMENT");
  pen.regular(9, y - 8, "State of _______, County of _______");
  pen.regular(9, y - 13, "Subscribed and sworn to before me this ___ day of __________, 20__");
  pen.regular(9, y - 21, "Notary Public: ________________________");
  pen.regular(9, y - 26, "My Commission Expires: ________________");
  y -= 38;

  // One signature line for each acting trustee, each with its printed name below it.
  y = pen.keep_above(kLineFloor, y, 0);
  for (int i = 0; i < v.signature_lines; ++i) {
    if (i > 0) y = pen.keep_above(kLineFloor, y - kSignatureStep, 0);
    pen.regular(10, y, "Trustee Signature: _____________________  Date: _______");
    pen.regular(10, y - 6, "Printed Name: __________________________");
  }
  return layout;
}

CertificateLayout lay_out_certificate(const CertificateValues& values, std::string_view date_issued) {
  auto scratch = pdf::Document::create("measure");
  if (!scratch) return lay_out_certificate(values, date_issued, [](bool, float, std::string_view) { return 0.0; });
  return lay_out_certificate(values, date_issued, [&](bool bold, float size, std::string_view text) {
    return scratch->text_width_mm(bold ? pdf::Font::bold : pdf::Font::regular, size, text);
  });
}

Result<std::string> generate_certificate_pdf(const CertificateValues& values, int* replaced_characters) {
  auto document = KEL_TRY(pdf::Document::create(values.trust_name + " - Certificate of Trust"));
  const auto layout = lay_out_certificate(values, today_utc(), [&](bool bold, float size, std::string_view text) {
    return document.text_width_mm(bold ? pdf::Font::bold : pdf::Font::regular, size, text);
  });
  for (const auto& placed : layout.texts) {
    while (document.page_count() <= placed.page) KEL_TRY_STATUS(document.new_page());
    KEL_TRY_STATUS(document.text(placed.bold ? pdf::Font::bold : pdf::Font::regular, placed.size_pt, placed.x_mm,
                                 placed.y_mm, placed.text));
  }
  KEL_TRY_STATUS(document.save(values.output_path));
  if (replaced_characters) *replaced_characters = document.replaced_characters();
  return values.output_path;
}

namespace {

constexpr std::string_view kBlankName = "_____________________";

bool is_revocable_type(std::string_view type) { return type == "living" || type == "revocable"; }


std::vector<std::string> or_one(std::vector<std::string> lines, std::string_view none) {
  if (lines.empty()) lines.emplace_back(none);
  return lines;
}

}  // namespace

CertificateValues certificate_pdf_values(const records::Trust& trust, std::vector<TrusteeInfo> trustees,
                                         std::vector<GrantorInfo> grantors,
                                         const std::optional<std::vector<std::string>>& selected_powers, bool reveal,
                                         std::string output_path) {
  std::vector<std::string> grantor_lines, grantor_names, trustee_lines, successor_lines;
  for (auto& grantor : grantors) {
    open_address(grantor, reveal);
    grantor_lines.push_back(grantor_certificate_line(grantor));
    grantor_names.push_back(grantor.name);
  }
  const TrusteeInfo* first_acting = nullptr;
  int acting = 0;
  int co_trustees = 0;
  for (auto& trustee : trustees) {
    open_address(trustee, reveal);
    if (trustee.role == "primary" || trustee.role == "co_trustee") {
      if (!first_acting) first_acting = &trustee;
      ++acting;
      trustee_lines.push_back(trustee_address_line(trustee));
    }
    if (trustee.role == "co_trustee") ++co_trustees;
    if (trustee.role == "successor") successor_lines.push_back(successor_certificate_line(trustee));
  }

  // Without an acting trustee the recorded powers of nobody apply: an empty powers paragraph.
  const auto powers =
      selected_powers ? *selected_powers : split_power_keys(first_acting ? first_acting->powers : std::string());
  std::string powers_text = powers.empty() ? std::string(kDefaultPowerSentence) : std::string();
  for (size_t i = 0; i < powers.size(); ++i) {
    if (i) powers_text += "; ";
    powers_text += power_label(powers[i]);
  }

  const bool revocable = is_revocable_type(trust.type);
  const std::string date = certificate_date(trust.established_date, trust.effective_date);
  const std::string trustee_name = first_acting ? first_acting->name : std::string(kBlankName);

  CertificateValues values;
  values.trust_name = trust.name;
  values.state = trust.state.value_or("N/A");
  values.date = date;
  values.grantor_lines = or_one(std::move(grantor_lines), kBlankName);
  values.trustee_lines = or_one(std::move(trustee_lines), kBlankName);
  values.successor_lines = or_one(std::move(successor_lines), "None designated");
  values.signature_lines = std::max(acting, 1);
  values.revocability = revocable ? "Revocable" : "Irrevocable";
  values.revoking_persons =
      !revocable ? std::string("N/A") : grantor_names.empty() ? std::string(kBlankName) : join(grantor_names, ", ");
  values.powers_text = std::move(powers_text);
  values.co_trustee_text = co_trustees < 1
                               ? std::string("N/A - Single trustee")
                               : "Any one (1) of the " + std::to_string(co_trustees) +
                                     " co-trustee(s) may act independently to exercise the powers of the trustee.";
  values.tax_id = printable_tax_id(trust.trust_settings, reveal);
  values.manner_of_title =
      stored_title_format(trust.trust_settings).value_or(trustee_title(trustee_name, trust.name, date));
  values.trust_id = trust.id;
  values.output_path = std::move(output_path);
  return values;
}

}  // namespace keldravine::services::certificate
