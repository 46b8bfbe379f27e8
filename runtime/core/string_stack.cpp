#include "core/string_stack.h"

#include <cstdarg>
#include <cstring>

static void* g_string_heap = nullptr;
static int32_t g_string_slot = -1;

static StringStack* Current() { return static_cast<StringStack*>(PlatformTlsGet(g_string_slot)); }

void StringStackInit() {
  if (!g_string_heap) g_string_heap = PlatformHeapCreate();
  if (g_string_slot < 0) g_string_slot = PlatformTlsAlloc();
  if (!Current()) StringStackThreadInit();
}

void StringStackThreadInit() {
  if (!g_string_heap || g_string_slot < 0 || Current()) return;
  auto* s = static_cast<StringStack*>(PlatformHeapAlloc(g_string_heap, sizeof(StringStack), 0));
  if (!s) return;
  s->buffer = static_cast<wchar16*>(PlatformHeapAlloc(g_string_heap, 16, 0));
  s->capacity = s->buffer ? 16 : 0;
  s->position = 0;
  PlatformTlsSet(g_string_slot, s);
}

void StringStackThreadFree() {
  StringStack* s = Current();
  if (!s) return;
  PlatformHeapFree(g_string_heap, s->buffer);
  PlatformHeapFree(g_string_heap, s);
  PlatformTlsSet(g_string_slot, nullptr);
}

int32_t StringStackPosition() { return Current()->position; }
void StringStackSetPosition(int32_t position) { Current()->position = position; }
wchar16* StringStackBase() { return Current()->buffer; }

// Largest buffer the stack grows to: writes beyond it fail instead.
static constexpr int64_t kStringStackLimit = int64_t(1) << 30;

// Grows the buffer so that need bytes fit below its end; false when the heap
// refuses or the limit is reached.
static bool Grow(StringStack* s, int64_t need) {
  int64_t capacity = need + 16384;
  if (capacity > kStringStackLimit) return false;
  void* grown = PlatformHeapRealloc(g_string_heap, s->buffer, static_cast<size_t>(capacity + 10), 0);
  if (!grown) return false;
  s->buffer = static_cast<wchar16*>(grown);
  s->capacity = static_cast<int32_t>(capacity);
  return true;
}

// Reserve on a stack already looked up.
static inline wchar16* ReserveOn(StringStack* s, int32_t length, int32_t position) {
  if (!s || !s->buffer) return nullptr;
  if (position < 0) position = s->position;
  if (length < 0) length = 0;
  // Growth is measured from the higher of the two positions, so a piece
  // written past the current position still fits.
  int64_t base = position > s->position ? position : s->position;
  int64_t need = base + 2 * int64_t(length);
  if (need >= s->capacity - 4) [[unlikely]] {
    if (!Grow(s, need)) return nullptr;
  }
  s->position = position + 2 * length;
  return reinterpret_cast<wchar16*>(reinterpret_cast<char*>(s->buffer) + position);
}

wchar16* StringStackReserve(int32_t length, int32_t position) { return ReserveOn(Current(), length, position); }

void StringStackShrink(int32_t count) { Current()->position -= 2 * count; }

void StringStackAppend(const wchar16* text) {
  int32_t n = 0;
  if (text)
    while (text[n]) n++;
  wchar16* out = ReserveOn(Current(), n, -1);
  if (!out) return;
  for (int32_t i = 0; i < n; i++) out[i] = text[i];
  out[n] = 0;
}

void StringStackAdvance() { Current()->position += 2; }

// "00" to "99", for writing digits two at a time.
static constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of magnitude at out, most significant first, and
// returns their count.
static int32_t WriteDigits(wchar16* out, uint64_t magnitude) {
  int32_t n = 1;
  for (uint64_t rest = magnitude; rest >= 10; rest /= 10) n++;
  wchar16* at = out + n;
  while (magnitude >= 100) {
    const char* pair = kDigitPairs + 2 * (magnitude % 100);
    magnitude /= 100;
    *--at = static_cast<wchar16>(pair[1]);
    *--at = static_cast<wchar16>(pair[0]);
  }
  if (magnitude >= 10) {
    const char* pair = kDigitPairs + 2 * magnitude;
    *--at = static_cast<wchar16>(pair[1]);
    *--at = static_cast<wchar16>(pair[0]);
  } else {
    *--at = static_cast<wchar16>(u'0' + magnitude);
  }
  return n;
}

void NumberToText(int64_t value, int32_t position) {
  if (value >= INT32_MIN && value <= INT32_MAX) {
    Int32ToText(static_cast<int32_t>(value), position);
    return;
  }
  wchar16* out = StringStackReserve(64, position);
  if (!out) return;
  int32_t k = 0;
  uint64_t magnitude = static_cast<uint64_t>(value);
  if (value < 0) {
    out[k++] = u'-';
    magnitude = ~magnitude + 1;
  }
  k += WriteDigits(out + k, magnitude);
  out[k] = 0;
  StringStackShrink(64 - k);
}

void Int32ToText(int32_t value, int32_t position) {
  StringStack* s = Current();
  wchar16* out = ReserveOn(s, 32, position);
  if (!out) return;
  int32_t k = 0;
  if (value < 0) out[k++] = u'-';
  // The magnitude as unsigned: -2147483648 has no 32-bit negation.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  k += WriteDigits(out + k, magnitude);
  s->position -= 2 * (32 - k);
  out[k] = 0;
}

void TempDirectory(int32_t position) {
  uint32_t capacity = 260;
  wchar16* out = StringStackReserve(static_cast<int32_t>(capacity), position);
  if (!out) return;
  uint32_t n = PlatformTempPath(capacity, out);
  if (n >= capacity) {
    // The path is longer than 260 characters: n is the room it needs.
    capacity = n + 1;
    out = StringStackReserve(static_cast<int32_t>(capacity), position);
    n = out ? PlatformTempPath(capacity, out) : 0;
    if (n >= capacity) n = 0;
  }
  if (!out) return;
  if (n > 0) {
    // The long form is written after the short one and moved into place, so
    // that a failed conversion keeps the short form.
    uint32_t long_capacity = 2 * capacity + 1;
    for (int attempt = 0; attempt < 2; attempt++) {
      out = StringStackReserve(static_cast<int32_t>(n + 1 + long_capacity), position);
      if (!out) return;
      out[n] = 0;
      int32_t m = PlatformLongPath(out, out + n + 1, long_capacity);
      if (m > 0 && static_cast<uint32_t>(m) < long_capacity) {
        std::memmove(out, out + n + 1, 2 * static_cast<size_t>(m));
        n = static_cast<uint32_t>(m);
        break;
      }
      if (m <= 0) break;
      long_capacity = static_cast<uint32_t>(m) + 1;
    }
  }
  StringStackSetPosition(position + 2 * static_cast<int32_t>(n));
  out[n] = 0;
}

int FormatWide(wchar16* destination, const wchar16* format, ...) {
  va_list values;
  va_start(values, format);
  int n = PlatformFormatWide(destination, 0x1FFFFFFF, format, values);
  va_end(values);
  return n;
}
