// Process, console, clock and random numbers.
#ifndef VESTRAK_PLATFORM_SYSTEM_H_
#define VESTRAK_PLATFORM_SYSTEM_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace vestrak::platform {

// The console's line end: "\n" on POSIX, "\r\n" on Windows.
extern const char* const kConsoleLineEnd;

// Writes text unchanged to standard output / standard error and flushes.
void WriteStdout(std::string_view text);
void WriteStderr(std::string_view text);

// Raises the soft limit on open files to the hard limit (POSIX); no-op elsewhere.
void RaiseOpenFileLimit();

// Start-up of the process: raises the open-file limit and, on POSIX, ignores
// SIGXFSZ, so a write past the file-size limit fails with an error the run can
// report instead of killing the process in the middle of a write.
void PrepareProcess();

// Seconds from an arbitrary fixed point, millisecond resolution or better.
double MonotonicSeconds();
// The local date and time as "dd/mm/yyyy hh:nn".
std::string LocalDateTimeText();

// The run's pseudo-random generator. SeedRandomFromClock reseeds it from the clock.
void SeedRandomFromClock();
uint32_t Random32();                 // the whole 32-bit range
int32_t RandomBelow(int32_t limit);  // 0 .. limit-1 (limit > 0)

// 64 random bits from the operating system (getrandom or /dev/urandom;
// RtlGenRandom on Windows), independent of the run's generator and of every
// other process: for names that two runs must never both pick. Raises
// vestrak::Error when the system has no random source.
uint64_t SystemRandom64();

}  // namespace vestrak::platform

#endif  // VESTRAK_PLATFORM_SYSTEM_H_
