/*
 * Holds the start-up helpers of the application: logging, the packaged configuration, the last
 * message before a fatal exit and the window icon. The configuration is built on a separate thread
 * with a fixed stack size, and the caller waits for it, so the call behaves like an ordinary
 * function. The icon is computed from geometry instead of being loaded, then kept for the rest of
 * the run.
 */
#include "lib/app.hpp"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "lib/logging.hpp"

namespace keldravine::app {

namespace {

// The failure text in build_packaged_config spells this size out as 8MiB, so the two change
// together.
constexpr std::size_t kConfigStackBytes = 8 * 1024 * 1024;

// Lives on the caller's stack while the thread writes to it; `built` stays empty unless the thread
// produced a configuration.
struct ConfigJob {
  std::span<const EmbeddedFile> files;
  std::optional<PackagedConfig> built;
};

void* build_config(void* raw) {
  auto* job = static_cast<ConfigJob*>(raw);
  PackagedConfig config;
  config.files = job->files;
  job->built = config;
  return nullptr;
}

double segment_distance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  // The clamp keeps the nearest point on the segment, which rounds the stroke ends. For (12.5, 25)
  // against the stem, t is 16 * 14 / 196 = 1.14, clamped to 1, and the distance is 2. The two ends
  // must differ, since the squared length is the divisor.
  const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// A shield (flat top, straight sides, rounded point) with a "K" cut in white, sampled 4 by 4
// per pixel so the edges are smooth at 32 pixels.
std::array<unsigned char, kIconSize * kIconSize * 4> draw_icon() {
  std::array<unsigned char, kIconSize * kIconSize * 4> pixels{};
  constexpr int kSamples = 4;
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      int shield = 0, mark = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double px = x + (sx + 0.5) / kSamples, py = y + (sy + 0.5) / kSamples;
          // Half the shield's width at this height: -1 above y = 3 rejects every sample, 12.5
          // holds down to y = 16, then an ellipse narrows it to 0 at y = 29.5. The max keeps the
          // root's argument from going negative.
          const double half = py < 3 ? -1 : py <= 16 ? 12.5 : 12.5 * std::sqrt(std::max(0.0, 1 - std::pow((py - 16) / 13.5, 2)));
          if (std::abs(px - 16) > half) continue;
          ++shield;
          const bool stem = segment_distance(px, py, 12.5, 9, 12.5, 23) < 1.6;
          const bool upper = segment_distance(px, py, 13.5, 16.5, 20.5, 9) < 1.5;
          const bool lower = segment_distance(px, py, 15, 15, 21, 23) < 1.5;
          if (stem || upper || lower) ++mark;
        }
      }
      unsigned char* pixel = &pixels[(y * kIconSize + x) * 4];
      // Leaves the pixel fully transparent and keeps the division below away from zero.
      if (shield == 0) continue;
      // Premultiplied mixing of white over the shield colour, then un-premultiplied by coverage.
      const double white = static_cast<double>(mark) / shield;
      pixel[0] = static_cast<unsigned char>(std::lround(31 + (255 - 31) * white));
      pixel[1] = static_cast<unsigned char>(std::lround(41 + (255 - 41) * white));
      pixel[2] = static_cast<unsigned char>(std::lround(55 + (255 - 55) * white));
      // Alpha is the covered share of the 16 samples: 8 of them give 127.5, stored as 128.
      pixel[3] = static_cast<unsigned char>(std::lround(255.0 * shield / (kSamples * kSamples)));
    }
  }
  return pixels;
}

}  // namespace

void start_logging() {
  logging::install_from_environment();
  logging::info(logging::kLib, "Keldravine starting...");
}

Result<PackagedConfig> build_packaged_config(std::span<const EmbeddedFile> files) {
  ConfigJob job{files, std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kConfigStackBytes);
  pthread_t thread;
  const int created = pthread_create(&thread, &attributes, build_config, &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    // pthread_create returns its error number directly, so the text is made from `created` and not
    // from errno.
    return fail("unable to create thread with 8MiB stack: " + std::string(std::strerror(created)) +
                " (os error " + std::to_string(created) + ")");
  }
  // Linux allows 15 characters plus the terminator for a thread name, and this one uses all 15.
  pthread_setname_np(thread, "keldravine-conf");
  // Must come before `job` is read or goes out of scope, as the thread writes into it.
  pthread_join(thread, nullptr);
  if (!job.built) return fail("creating the packaged configuration failed");
  return *job.built;
}

void fatal_report(std::string_view message) {
  // The precision argument bounds the print because a string_view need not end in a null
  // character.
  std::fprintf(stderr, "keldravine: fatal: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
}

std::span<const unsigned char, kIconSize * kIconSize * 4> window_icon_rgba() {
  // Drawn on the first call only; the static storage keeps the returned span valid afterwards.
  static const auto icon = draw_icon();
  return icon;
}

}  // namespace keldravine::app
