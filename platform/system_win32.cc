#include <cstdio>
#include <vector>

#include "platform/support_win32.h"
// After windows.h: RtlGenRandom (advapi32's SystemFunction036).
#include <ntsecapi.h>

#include "platform/system.h"

// MinGW's start-up code expands wildcards in the arguments when its run-time was
// built to; "-compress *.fsh" must reach the program as typed, whatever the toolchain.
extern "C" {
int _dowildcard = 0;
}

namespace vestrak::platform {

const char* const kConsoleLineEnd = "\r\n";

namespace {

void WriteAll(HANDLE handle, std::string_view text) {
  while (!text.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size(), 1u << 20));
    DWORD put = 0;
    if (!::WriteFile(handle, text.data(), chunk, &put, nullptr) || put == 0) return;
    text.remove_prefix(put);
  }
}

// A console shows text through its own code page, which need not be the
// program's; the text is handed over as UTF-16 from the active code page, in
// which all of the program's texts are. Redirected output gets the bytes as they are.
void WriteToConsole(HANDLE handle, std::string_view text) {
  int length =
      ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return;
  std::vector<wchar_t> wide(static_cast<size_t>(length));
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  const wchar_t* next = wide.data();
  DWORD left = static_cast<DWORD>(length);
  while (left > 0) {
    DWORD put = 0;
    if (!::WriteConsoleW(handle, next, std::min<DWORD>(left, 8192), &put, nullptr) || put == 0) {
      return;
    }
    next += put;
    left -= put;
  }
}

void WriteTo(DWORD which, std::string_view text) {
  // Console output has no one to report a failure to (a closed pipe, a full
  // disk, a program started without a console).
  HANDLE handle = ::GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty()) return;
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) {
    WriteToConsole(handle, text);
  } else {
    WriteAll(handle, text);
  }
}

}  // namespace

void WriteStdout(std::string_view text) { WriteTo(STD_OUTPUT_HANDLE, text); }
void WriteStderr(std::string_view text) { WriteTo(STD_ERROR_HANDLE, text); }

// Win32 handles have no per-process limit worth raising (the C run-time's
// _setmaxstdio concerns FILE streams, which the program does not use).
void RaiseOpenFileLimit() {}

void PrepareProcess() { RaiseOpenFileLimit(); }

double MonotonicSeconds() {
  static const double frequency = [] {
    LARGE_INTEGER value;
    ::QueryPerformanceFrequency(&value);
    return static_cast<double>(value.QuadPart);
  }();
  LARGE_INTEGER counter;
  ::QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / frequency;
}

std::string LocalDateTimeText() {
  SYSTEMTIME local;
  ::GetLocalTime(&local);
  char text[64];
  std::snprintf(text, sizeof text, "%02u/%02u/%04u %02u:%02u", local.wDay, local.wMonth,
                local.wYear, local.wHour, local.wMinute);
  return text;
}

uint64_t SystemRandom64() {
  uint64_t value = 0;
  if (!::RtlGenRandom(&value, sizeof value)) {
    ThrowWindowsError("random", "RtlGenRandom", ::GetLastError());
  }
  return value;
}

}  // namespace vestrak::platform
