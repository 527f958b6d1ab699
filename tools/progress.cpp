/*
 * Draws a one-line progress display on standard error, redrawn in place. Update starts the clock
 * at its first call and lets a draw through only after a quiet second, then at most every 100 ms.
 * End draws the final state and closes the line, but only if something was drawn before.
 */
#include "progress.h"

#include <cstdio>
#include <string>

namespace {

constexpr auto kQuietTime = std::chrono::seconds(1);
constexpr auto kRedrawTime = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;

std::string Amount(double bytes) {
  const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  // Stops at the last unit, so the index stays inside the array; 1536 bytes become 1.5 KiB.
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
  return text;
}

}  // namespace

void TProgressBar::Update(uint64_t bytes, std::optional<uint64_t> total) {
  if (!enabled_) return;
  const TClock::time_point now = TClock::now();
  if (!first_) first_ = now;
  if (now - *first_ < kQuietTime || (drawn_ && now - lastDrawn_ < kRedrawTime)) return;
  Draw(bytes, total, now);
}

void TProgressBar::Draw(uint64_t bytes, std::optional<uint64_t> total, TClock::time_point now) {
  const double seconds = std::chrono::duration<double>(now - *first_).count();
  const std::string rate = Amount(seconds > 0 ? bytes / seconds : 0) + "/s";
  std::string line;
  if (total && *total > 0) {
    // Capped at 1, since a body longer than announced would make the count of dashes negative.
    // With 50 of 200 bytes, 7 of the 30 cells are filled and 25% is shown.
    const double share = std::min(1.0, static_cast<double>(bytes) / static_cast<double>(*total));
    const int filled = static_cast<int>(share * kBarWidth);
    line = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') + "] ";
    char percent[16];
    std::snprintf(percent, sizeof percent, "%3d%% ", static_cast<int>(share * 100));
    line += percent + Amount(bytes) + " of " + Amount(*total);
  } else {
    line = Amount(bytes) + " received";
  }
  std::fprintf(stderr, "\r%s  %s\033[K", line.c_str(), rate.c_str());
  std::fflush(stderr);
  drawn_ = true;
  lastDrawn_ = now;
}

void TProgressBar::End(uint64_t bytes, std::optional<uint64_t> total) {
  if (!drawn_) return;
  Draw(bytes, total, TClock::now());
  std::fputc('\n', stderr);
  drawn_ = false;
}
