// A program for the scripts' tests: prints the Wine prefix it runs in, waits,
// and ends with the exit code it is given.
//
// usage: run_probe.exe <milliseconds> <exit code> [<file>]
// With a file it waits until the file exists, at most that long; without one
// it waits that long.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {
constexpr DWORD kPollMs = 50;
constexpr DWORD kPrefixChars = 1024;
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: run_probe.exe <milliseconds> <exit code> [<file>]\n");
    return 2;
  }
  const DWORD wait_ms = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
  const int code = std::atoi(argv[2]);
  const char* file = argc > 3 ? argv[3] : nullptr;
  char prefix[kPrefixChars] = "";
  GetEnvironmentVariableA("WINEPREFIX", prefix, kPrefixChars);
  std::printf("prefix=%s\n", prefix);
  std::fflush(stdout);
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < wait_ms) {
    if (file && GetFileAttributesA(file) != INVALID_FILE_ATTRIBUTES) break;
    Sleep(kPollMs);
  }
  std::printf("done\n");
  std::fflush(stdout);
  return code;
}
