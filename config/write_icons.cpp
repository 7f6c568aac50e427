// Writes the desktop's icons of the application, drawn by the same code as the window icon, into
// <folder>/<N>x<N>/apps/keldravine.png: the layout of an icon theme, so that the build embeds them
// from there and the install copies the folder as it stands.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/app.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  for (const int size : keldravine::app::kPackagingIconSizes) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const auto folder = std::filesystem::path(argv[1]) / name / "apps";
    std::filesystem::create_directories(folder);
    const auto png = keldravine::app::encode_png(size, keldravine::app::draw_icon_rgba(size));
    std::ofstream out(folder / "keldravine.png", std::ios::binary | std::ios::trunc);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    if (!out.flush()) {
      std::fprintf(stderr, "writing %s failed\n", (folder / "keldravine.png").c_str());
      return 1;
    }
  }
  return 0;
}
