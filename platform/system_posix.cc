#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "base/error.h"
#include "platform/posix_support.h"
#include "platform/system.h"

namespace vestrak::platform {

const char* const kConsoleLineEnd = "\n";

namespace {

void WriteAndFlush(std::FILE* stream, std::string_view text) {
  // Console output has no one to report a failure to (a closed pipe, a full disk).
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

void WriteStdout(std::string_view text) { WriteAndFlush(stdout, text); }
void WriteStderr(std::string_view text) { WriteAndFlush(stderr, text); }

void PrepareProcess() {
  RaiseOpenFileLimit();
  ::signal(SIGXFSZ, SIG_IGN);
}

void RaiseOpenFileLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  rlim_t current = limit.rlim_cur;
  limit.rlim_cur = limit.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &limit) == 0) return;
  // Some systems (macOS) refuse an unlimited soft limit but take their own
  // per-process ceiling; failing that, the run keeps the limit it has.
  constexpr rlim_t kFallbackLimit = 10240;
  if (current < kFallbackLimit && limit.rlim_max > kFallbackLimit) {
    limit.rlim_cur = kFallbackLimit;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

double MonotonicSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string LocalDateTimeText() {
  time_t now = ::time(nullptr);
  tm local{};
  ::localtime_r(&now, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d", local.tm_mday, local.tm_mon + 1,
                local.tm_year + 1900, local.tm_hour, local.tm_min);
  return text;
}

uint64_t SystemRandom64() {
  uint64_t value = 0;
  if (RetryOnInterrupt([&] { return ::getrandom(&value, sizeof value, 0); }) ==
      static_cast<ssize_t>(sizeof value)) {
    return value;
  }
  // Kernels before 3.17 have no getrandom.
  ScopedFd source(RetryOnInterrupt([] { return ::open("/dev/urandom", O_RDONLY | O_CLOEXEC); }));
  if (source.valid() && RetryOnInterrupt([&] {
                          return ::read(source.get(), &value, sizeof value);
                        }) == static_cast<ssize_t>(sizeof value)) {
    return value;
  }
  ThrowPosixError("random", "/dev/urandom", errno);
}

}  // namespace vestrak::platform
