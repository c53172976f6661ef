// Test helper: holds a file open without sharing, the way another Windows
// program would, until a release file appears (or two minutes pass).
//   hold_open.exe <file> <release file>
// Prints "held" on standard output once the file is held; exit code 2 when the
// file cannot be opened.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: hold_open <file> <release file>\n");
    return 2;
  }
  HANDLE file = ::CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold_open: cannot open %s: error %lu\n", argv[1], ::GetLastError());
    return 2;
  }
  std::printf("held\n");
  std::fflush(stdout);
  for (int waited = 0; waited < 120000; waited += 50) {
    if (::GetFileAttributesA(argv[2]) != INVALID_FILE_ATTRIBUTES) break;
    ::Sleep(50);
  }
  ::CloseHandle(file);
  return 0;
}
