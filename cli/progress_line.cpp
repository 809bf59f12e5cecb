/*
 * Draws the progress line in place: Start records the byte count and time that later updates
 * measure from, Update redraws at most once per interval by writing Render's text after a carriage
 * return, and Clear erases a drawn line so a message can follow.
 */
#include "cli/progress_line.h"

#include <algorithm>
#include <array>

namespace sorvane::cli {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr int kBarCells = 30;
// Back to the line's start, and erase to its end.
constexpr const char* kReturn = "\r";
constexpr const char* kEraseLine = "\033[K";

// Divides by 1024 until the value is under 1024 or the unit is TiB; plain bytes print without
// decimals, so 1536 gives "1.5 KiB" and 900 gives "900 B".
std::string HumanBytes(double bytes, const char* suffix) {
  static constexpr std::array<const char*, 5> kUnits = {"B", "KiB", "MiB", "GiB", "TiB"};
  std::size_t unit = 0;
  while (bytes >= 1024.0 && unit + 1 < kUnits.size()) {
    bytes /= 1024.0;
    ++unit;
  }
  char text[48];
  if (unit == 0) {
    std::snprintf(text, sizeof text, "%.0f %s%s", bytes, kUnits[unit], suffix);
  } else {
    std::snprintf(text, sizeof text, "%.1f %s%s", bytes, kUnits[unit], suffix);
  }
  return text;
}

}  // namespace

std::string ProgressLine::Render(std::uint32_t percent, std::uint64_t bytes, double seconds) {
  percent = std::min<std::uint32_t>(percent, 100);
  // Integer division rounds down: 50% fills 15 of the 30 cells, and 99% fills 29.
  const int filled = static_cast<int>(percent) * kBarCells / 100;
  std::string line = "[";
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(kBarCells - filled), '-');
  char head[16];
  std::snprintf(head, sizeof head, "] %3u%%  ", static_cast<unsigned>(percent));
  line += head;
  line += HumanBytes(static_cast<double>(bytes), "");
  // The speed is left out until some time has passed, which also keeps it from dividing by zero.
  if (seconds > 0.0) {
    line += "  ";
    line += HumanBytes(static_cast<double>(bytes) / seconds, "/s");
  }
  return line;
}

void ProgressLine::Start() {
  bytesAtStart_ = bytesDone_();
  started_ = Clock::now();
  everDrawn_ = false;
}

void ProgressLine::Update(std::uint32_t position) {
  const Clock::time_point now = Clock::now();
  // The first Update after Start always draws, since Start resets everDrawn_.
  if (everDrawn_ && now - lastDrawn_ < kRedrawInterval) return;
  const double seconds = std::chrono::duration<double>(now - started_).count();
  const std::string line = Render(position, bytesDone_() - bytesAtStart_, seconds);
  std::fprintf(out_, "%s%s%s", kReturn, line.c_str(), kEraseLine);
  std::fflush(out_);
  lastDrawn_ = now;
  drawn_ = true;
  everDrawn_ = true;
}

void ProgressLine::Clear() {
  if (!drawn_) return;
  std::fprintf(out_, "%s%s", kReturn, kEraseLine);
  std::fflush(out_);
  drawn_ = false;
}

}  // namespace sorvane::cli
