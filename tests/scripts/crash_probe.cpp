// A program for the scripts' crash test: prints a line on stdout and one on
// stderr, then writes through a null pointer, an unhandled exception
// (0xc0000005, an access violation) that nothing in the program catches.
//
// usage: crash_probe.exe
#include <cstdio>

namespace {
// Read back through a volatile, so that the compiler cannot see that it is
// null and put a trap (an illegal instruction) in place of the write.
int* volatile g_target = nullptr;
}  // namespace

int main() {
  std::printf("crash_probe: writing through a null pointer\n");
  std::fflush(stdout);
  std::fprintf(stderr, "crash_probe: about to crash\n");
  *g_target = 1;
  std::printf("crash_probe: not reached\n");
  return 0;
}
