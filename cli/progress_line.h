#pragma once
// The progress line a command draws on a terminal: a bar, the percent, the bytes processed
// and the speed, redrawn in place at most about ten times a second.
//
// It does not decide whether a terminal is there (the caller does), and prints nothing else.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

namespace sorvane::cli {

class ProgressLine {
 public:
  // `out` is the terminal's stream; `bytesDone` tells the bytes processed so far.
  ProgressLine(std::FILE* out, std::function<std::uint64_t()> bytesDone)
      : out_(out), bytesDone_(std::move(bytesDone)) {}
  ~ProgressLine() { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // A command's work begins: bytes and speed count from here.
  void Start();
  // The bar's position, clamped to 0..100; drawn unless the last drawing is too recent.
  void Update(std::uint32_t position);
  // Erases the line if it is drawn, so that a message can take its place.
  void Clear();

  // The line for these values, without the terminal's control characters.
  [[nodiscard]] static std::string Render(std::uint32_t percent, std::uint64_t bytes,
                                          double seconds);

 private:
  using Clock = std::chrono::steady_clock;

  std::FILE* out_;
  std::function<std::uint64_t()> bytesDone_;
  std::uint64_t bytesAtStart_ = 0;
  Clock::time_point started_{};
  Clock::time_point lastDrawn_{};
  bool drawn_ = false;
  bool everDrawn_ = false;
};

}  // namespace sorvane::cli
