// Writes the page's command interface (app/page_interface.hpp) to a file, or with --check
// compares the file with what the command table gives now and fails when it is stale.
//
//   write_page_interface OUTPUT
//   write_page_interface --check FILE

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "app/page_interface.hpp"

namespace {

constexpr std::string_view kRegenerate = "cmake --build build --target page_interface";

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view usage = "usage: write_page_interface OUTPUT | --check FILE";
  const bool check = argc == 3 && std::string_view(argv[1]) == "--check";
  if (!(argc == 2 || check)) {
    std::cerr << usage << "\n";
    return 2;
  }
  const std::string path = argv[argc - 1];
  auto text = keldravine::app::page_interface_text();
  if (!text) {
    std::cerr << "write_page_interface: " << text.error() << "\n";
    return 1;
  }

  std::string current;
  const bool exists = read_file(path, current);
  if (check) {
    if (exists && current == *text) return 0;
    std::cerr << path << (exists ? " is stale" : " is missing")
              << ": it no longer matches the command table and the records' field tables.\n"
              << "Regenerate it with\n  " << kRegenerate << "\nand commit the result.\n";
    return 1;
  }
  // Left untouched when nothing changed, so the front end is not rebuilt for nothing.
  if (exists && current == *text) return 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << *text;
  out.close();
  if (!out) {
    std::cerr << "write_page_interface: cannot write " << path << "\n";
    return 1;
  }
  return 0;
}
