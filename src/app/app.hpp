#pragma once

// The application's packaged identity and window, and the start-up steps that need no GUI:
// the logger, the packaged configuration and the fatal report. The window shell and the test
// bridge both start through here.

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/assets.hpp"
#include "base/result.hpp"
#include "base/version.hpp"

namespace keldravine::app {

inline constexpr std::string_view kIdentifier = "com.keldravine.desktop";
inline constexpr std::string_view kProductName = "Keldravine";
inline constexpr std::string_view kVersion = kAppVersion;
inline constexpr std::string_view kDescription = "Legal Trust Management Application";

// Every failure on the way up ends the process with this status.
inline constexpr int kFatalStatus = 101;

struct WindowConfig {
  std::string_view label = "main";
  std::string_view page = "index.html";
  std::string_view title = "Keldravine";
  int width = 1200;
  int height = 800;
  int min_width = 800;
  int min_height = 600;
};

struct PackagedConfig {
  std::string_view identifier = kIdentifier;
  std::string_view product_name = kProductName;
  std::string_view version = kVersion;
  std::string_view description = kDescription;
  WindowConfig window;
  std::span<const EmbeddedFile> files;
  std::span<const EmbeddedFile> icons;
};

// Installs the logger from the environment and writes the start record.
void start_logging();

// The packaged configuration over the embedded page's files and the desktop's icons. It only
// points at them, so it is cheap to make and cannot fail.
PackagedConfig packaged_config(std::span<const EmbeddedFile> files, std::span<const EmbeddedFile> icons = {});

// Writes the fatal report of a start-up failure to standard error; the caller exits with
// kFatalStatus.
void fatal_report(std::string_view message);

// The shield of the window and of the desktop's icons, drawn size by size pixels, 4 bytes each in
// RGBA order.
std::vector<unsigned char> draw_icon_rgba(int size);

// A PNG file (8-bit RGBA) of a square image in that layout.
std::string encode_png(int size, std::span<const unsigned char> rgba);

// The icons the desktop shows for the installed application, carried in the executable as PNG
// files under these sizes' names ("32x32/apps/keldravine.png").
inline constexpr std::array<int, 3> kPackagingIconSizes{32, 128, 256};

// The window icon: 32 by 32 pixels, 4 bytes each in RGBA order.
inline constexpr int kIconSize = 32;
std::span<const unsigned char, kIconSize * kIconSize * 4> window_icon_rgba();

}  // namespace keldravine::app
