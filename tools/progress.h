// The progress bar on standard error: drawn only when that is a terminal and the body has taken
// longer than a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

class TProgressBar {
 public:
  using TClock = std::chrono::steady_clock;
  explicit TProgressBar(bool enabled) : enabled_(enabled) {}
  bool Enabled() const { return enabled_; }
  // total: the body's announced length, when known.
  void Update(uint64_t bytes, std::optional<uint64_t> total);
  // Draws the final state and ends the bar's line, if a bar was drawn.
  void End(uint64_t bytes, std::optional<uint64_t> total);

 private:
  void Draw(uint64_t bytes, std::optional<uint64_t> total, TClock::time_point now);

  const bool enabled_;
  std::optional<TClock::time_point> first_;
  TClock::time_point lastDrawn_;
  bool drawn_ = false;
};
