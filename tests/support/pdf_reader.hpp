#pragma once

// Reads back what a PDF file draws, for tests that check a layout from the file itself: qpdf
// decodes the file to JSON with its streams inlined, and the page content streams are parsed
// for text objects (font resource, size, position, string). Also runs the poppler and qpdf
// command-line tools without a shell.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace keldravine::testing {

struct CommandOutput {
  int status = -1;  // exit status, -1 when the program could not be started or was killed
  std::string out;  // standard output and standard error together
};

// Runs a program found on PATH with the given arguments and collects its output.
inline CommandOutput run_program(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  CommandOutput result;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) result.out.append(buffer, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  if (spawned != 0) return result;
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// One string drawn by a Tj operator.
struct DrawnText {
  int page = 0;        // from 1
  std::string font;    // base font name, e.g. "Helvetica-Bold"
  double size = 0;     // points
  double x_mm = 0;     // left end
  double y_mm = 0;     // baseline
  std::string text;    // the string's bytes as stored (WinAnsi for the built-in fonts)
};

struct PdfLayout {
  std::vector<DrawnText> texts;  // in drawing order, page by page
  std::vector<std::pair<double, double>> page_sizes;  // media box width and height, points
  std::map<std::string, std::string> info;             // document information, qpdf's text form

  std::vector<DrawnText> on_page(int page) const {
    std::vector<DrawnText> found;
    for (const auto& t : texts)
      if (t.page == page) found.push_back(t);
    return found;
  }
  const DrawnText* find(const std::string& text) const {
    for (const auto& t : texts)
      if (t.text == text) return &t;
    return nullptr;
  }
};

namespace pdf_reader_detail {

inline std::string base64_decode(const std::string& in) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  int bits = 0, accumulator = 0;
  for (char c : in) {
    int v = value(c);
    if (v < 0) continue;
    accumulator = (accumulator << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((accumulator >> bits) & 0xFF));
    }
  }
  return out;
}

struct Token {
  enum Kind { number, name, string, op } kind;
  std::string text;
  double value = 0;
};

inline std::vector<Token> tokenize(const std::string& s) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '(') {
      std::string text;
      int depth = 1;
      ++i;
      while (i < s.size() && depth > 0) {
        char d = s[i++];
        if (d == '\\' && i < s.size()) {
          char e = s[i++];
          if (e >= '0' && e <= '7') {
            int code = e - '0';
            for (int k = 0; k < 2 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++k) code = code * 8 + (s[i++] - '0');
            text.push_back(static_cast<char>(code));
          } else if (e == 'n') {
            text.push_back('\n');
          } else if (e == 'r') {
            text.push_back('\r');
          } else if (e == 't') {
            text.push_back('\t');
          } else {
            text.push_back(e);
          }
        } else if (d == '(') {
          ++depth;
          text.push_back(d);
        } else if (d == ')') {
          if (--depth > 0) text.push_back(d);
        } else {
          text.push_back(d);
        }
      }
      tokens.push_back({Token::string, text});
    } else if (c == '/') {
      size_t start = ++i;
      while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])) && s[i] != '/' && s[i] != '(') ++i;
      tokens.push_back({Token::name, s.substr(start, i - start)});
    } else {
      size_t start = i;
      while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])) && s[i] != '/' && s[i] != '(') ++i;
      std::string word = s.substr(start, i - start);
      char* end = nullptr;
      double v = std::strtod(word.c_str(), &end);
      if (end && *end == '\0' && !word.empty()) {
        tokens.push_back({Token::number, word, v});
      } else {
        tokens.push_back({Token::op, word});
      }
    }
  }
  return tokens;
}

}  // namespace pdf_reader_detail

// One word as pdftotext -bbox finds it: its box in points from the page's top-left corner.
struct PdfWord {
  int page = 0;  // from 1
  double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  std::string text;
};

namespace pdf_reader_detail {

inline std::string attribute(const std::string& tag, const std::string& name) {
  const size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return {};
  const size_t start = at + name.size() + 3;
  return tag.substr(start, tag.find('"', start) - start);
}

// One pass from left to right, so that what an entity decodes to is never decoded again.
inline std::string unescape(const std::string& text) {
  static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
      {"&quot;", "\""}, {"&apos;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
  std::string plain;
  for (size_t at = 0; at < text.size();) {
    bool decoded = false;
    for (const auto& [entity, character] : kEntities) {
      if (text.compare(at, entity.size(), entity) == 0) {
        plain += character;
        at += entity.size();
        decoded = true;
        break;
      }
    }
    if (!decoded) plain += text[at++];
  }
  return plain;
}

}  // namespace pdf_reader_detail

// The words pdftotext finds in the file, in reading order, with their boxes.
inline std::vector<PdfWord> read_pdf_words(const std::string& path) {
  namespace d = pdf_reader_detail;
  const std::string html = run_program({"pdftotext", "-bbox", path, "-"}).out;
  std::vector<PdfWord> found;
  int page = 0;
  for (size_t at = 0; (at = html.find('<', at)) != std::string::npos; ++at) {
    const size_t end = html.find('>', at);
    const std::string tag = html.substr(at, end - at);
    if (tag.starts_with("<page ")) ++page;
    if (!tag.starts_with("<word ")) continue;
    const size_t close = html.find("</word>", end);
    found.push_back(PdfWord{page, std::stod(d::attribute(tag, "xMin")), std::stod(d::attribute(tag, "yMin")),
                            std::stod(d::attribute(tag, "xMax")), std::stod(d::attribute(tag, "yMax")),
                            d::unescape(html.substr(end + 1, close - end - 1))});
  }
  return found;
}

// Decodes the file with qpdf; throws when qpdf cannot read it.
inline PdfLayout read_pdf_layout(const std::string& path) {
  using nlohmann::json;
  namespace d = pdf_reader_detail;
  auto output = run_program({"qpdf", "--json", "--json-key=pages", "--json-key=qpdf", "--json-stream-data=inline",
                             "--decode-level=generalized", path});
  if (output.status != 0 && output.status != 3) throw std::runtime_error("qpdf failed: " + output.out);
  json doc = json::parse(output.out);
  const json& objects = doc["qpdf"][1];
  auto object = [&](const std::string& ref) -> const json& { return objects.at("obj:" + ref); };
  auto resolve = [&](const json& value) -> const json& {
    if (value.is_string() && value.get<std::string>().ends_with(" R")) return object(value.get<std::string>())["value"];
    return value;
  };

  PdfLayout layout;
  for (const auto& [key, value] : objects.items()) {
    if (!value.contains("value") || !value["value"].is_object()) continue;
    const json& dict = value["value"];
    if (dict.contains("/Producer") || dict.contains("/Title")) {
      for (const auto& [info_key, info_value] : dict.items())
        if (info_value.is_string()) layout.info[info_key.substr(1)] = info_value.get<std::string>().substr(2);
    }
  }
  int page_number = 0;
  for (const auto& page : doc["pages"]) {
    ++page_number;
    const json& page_dict = object(page["object"].get<std::string>())["value"];
    const json& box = page_dict["/MediaBox"];
    layout.page_sizes.emplace_back(box[2].get<double>(), box[3].get<double>());
    std::map<std::string, std::string> fonts;
    const json& resources = resolve(page_dict["/Resources"]);
    if (resources.contains("/Font")) {
      for (const auto& [name, ref] : resolve(resources["/Font"]).items())
        fonts[name.substr(1)] = resolve(ref)["/BaseFont"].get<std::string>().substr(1);
    }
    std::string content;
    for (const auto& ref : page["contents"])
      content += d::base64_decode(object(ref.get<std::string>())["stream"]["data"].get<std::string>()) + "\n";

    std::vector<d::Token> operands;
    std::string font;
    double size = 0, line_x = 0, line_y = 0;
    for (auto& token : d::tokenize(content)) {
      if (token.kind != d::Token::op) {
        operands.push_back(token);
        continue;
      }
      if (token.text == "BT") {
        line_x = line_y = 0;
      } else if (token.text == "Tf" && operands.size() >= 2) {
        font = fonts[operands[operands.size() - 2].text];
        size = operands.back().value;
      } else if (token.text == "Td" && operands.size() >= 2) {
        line_x += operands[operands.size() - 2].value;
        line_y += operands.back().value;
      } else if (token.text == "Tj" && !operands.empty()) {
        layout.texts.push_back({page_number, font, size, line_x / 2.834646, line_y / 2.834646, operands.back().text});
      }
      operands.clear();
    }
  }
  return layout;
}

}  // namespace keldravine::testing
