#include "core/failure.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

struct FailureState {
  char text[kRuntimeFailureLength];  // the last failure, 0-terminated
  char name[kRuntimeFailureLength];  // RuntimeFailureText's buffer
};

thread_local FailureState failure;

// Appends the UTF-8 bytes of code point c, while they fit before end.
char* Put(char* out, const char* end, uint32_t c) {
  int bytes = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  if (end - out < bytes) return nullptr;
  if (bytes == 1) {
    *out++ = static_cast<char>(c);
    return out;
  }
  static constexpr uint8_t kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
  for (int i = bytes - 1; i > 0; i--) {
    out[i] = static_cast<char>(0x80 | (c & 0x3F));
    c >>= 6;
  }
  out[0] = static_cast<char>(kLead[bytes] | c);
  return out + bytes;
}

}  // namespace

const char* RuntimeLastFailure() { return failure.text; }

int32_t RuntimeFail(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(failure.text, sizeof failure.text, format, arguments);
  va_end(arguments);
  return 0;
}

const char* RuntimeFailureText(const wchar16* text) {
  char* out = failure.name;
  const char* end = failure.name + sizeof failure.name - 1;
  for (const wchar16* p = text; p && *p;) {
    uint32_t c = *p++;
    if (c >= 0xD800 && c < 0xDC00 && *p >= 0xDC00 && *p < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
    else if (c >= 0xD800 && c < 0xE000)
      c = '?';
    char* next = Put(out, end, c);
    if (!next) break;
    out = next;
  }
  *out = 0;
  return failure.name;
}

int32_t RuntimeFailIn(const wchar16* file_name) {
  char text[kRuntimeFailureLength];
  std::memcpy(text, failure.text, sizeof text);
  return RuntimeFail("%s: %s", RuntimeFailureText(file_name), text);
}

void RuntimeFailFileOpen(const wchar16* name, const char* mode) {
  const char* reason = std::strerror(errno);
  RuntimeFail("cannot open %s for %s: %s", RuntimeFailureText(name), mode && mode[0] == 'r' ? "reading" : "writing",
              reason);
}
