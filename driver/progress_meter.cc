/*
 * Draws a one-line progress display. ProgressLine formats the bytes, percentage, rate and time
 * left. ProgressMeter calls it from Advance under a mutex, throttled by kRedrawInterval, and
 * overwrites the previous drawing with a carriage return. Begin resets the counters and the start
 * time; End and Clear wipe the line, and End also stops drawing until the next Begin.
 */
#include "driver/progress_meter.h"

#include <cstdio>

#include "driver/byte_units.h"

namespace vestrak {

namespace {

std::string Duration(double seconds) {
  // Rounds to whole seconds: 3725.4 s gives 1:02:05, and 65 s gives 1:05.
  const auto total = static_cast<uint64_t>(seconds + 0.5);
  char text[32];
  if (total >= 3600) {
    std::snprintf(text, sizeof text, "%u:%02u:%02u", static_cast<unsigned>(total / 3600),
                  static_cast<unsigned>(total / 60 % 60), static_cast<unsigned>(total % 60));
  } else {
    std::snprintf(text, sizeof text, "%u:%02u", static_cast<unsigned>(total / 60),
                  static_cast<unsigned>(total % 60));
  }
  return text;
}

}  // namespace

std::string ProgressLine(uint64_t done, uint64_t total, double elapsed_seconds) {
  const double rate = elapsed_seconds > 0 ? static_cast<double>(done) / elapsed_seconds : 0;
  std::string line = "  " + HumanBytes(done);
  // A done count past the total would give over 100% and an underflowing time left, so then only
  // the bytes and the rate are shown.
  const bool bounded = total > 0 && done <= total;
  if (bounded) {
    line += " / " + HumanBytes(total) + "  " + std::to_string(done * 100 / total) + "%";
  }
  line += "  " + HumanBytes(static_cast<uint64_t>(rate)) + "/s";
  if (bounded && rate > 0) {
    line += "  " + Duration(static_cast<double>(total - done) / rate) + " left";
  }
  return line;
}

ProgressMeter::ProgressMeter(Clock clock, Writer writer)
    : clock_(std::move(clock)), writer_(std::move(writer)) {}

void ProgressMeter::Begin(uint64_t total_bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  running_ = true;
  total_ = total_bytes;
  done_ = 0;
  start_ = clock_();
  last_drawn_ = start_;
}

void ProgressMeter::Advance(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An Advance outside a Begin and End pair only takes the lock and draws nothing.
  if (!running_) return;
  done_ += bytes;
  const double now = clock_();
  if (now - last_drawn_ < kRedrawInterval) return;
  last_drawn_ = now;
  const std::string line = ProgressLine(done_, total_, now - start_);
  // Blanks over what a longer line before left on the screen.
  std::string text = "\r" + line;
  // A 40-character line drawn after a 45-character one gets 5 trailing blanks, so no old
  // characters remain on screen.
  if (line.size() < shown_width_) text.append(shown_width_ - line.size(), ' ');
  writer_(text);
  shown_width_ = line.size();
}

void ProgressMeter::End() {
  std::lock_guard<std::mutex> lock(mutex_);
  ClearLocked();
  running_ = false;
}

void ProgressMeter::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  ClearLocked();
}

void ProgressMeter::ClearLocked() {
  if (shown_width_ == 0) return;
  std::string blank = "\r";
  blank.append(shown_width_, ' ');
  blank += '\r';
  writer_(blank);
  shown_width_ = 0;
}

}  // namespace vestrak
