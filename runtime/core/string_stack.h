// String stack: per-thread UTF-16 scratch buffer for string arguments.
//
// A caller saves the position, writes the pieces of a string one after the
// other (each overwrites the previous piece's terminator, so they join),
// advances past the terminator, forms the address from StringStackBase() +
// start, makes its call and restores the saved position. Any write may move
// the buffer, so strings are held by position until they are complete.
// Positions and capacities are in bytes, lengths in characters.
#pragma once

#include <cstdint>

#include "core/platform.h"

struct StringStack {
  wchar16* buffer;
  int32_t capacity;  // usable bytes; the buffer is 10 bytes larger
  int32_t position;  // byte offset of the next piece
};

// Creates the string heap, the thread-local slot and the calling thread's stack.
void StringStackInit();
// Creates the calling thread's stack; other threads call it before any string.
void StringStackThreadInit();
void StringStackThreadFree();

int32_t StringStackPosition();
void StringStackSetPosition(int32_t position);
wchar16* StringStackBase();
// Room for length characters and a terminator at position (-1: the current
// one); the position moves past them. 0 when memory runs out.
wchar16* StringStackReserve(int32_t length, int32_t position);
void StringStackShrink(int32_t count);
// Writes text (null writes only a terminator) at the current position.
void StringStackAppend(const wchar16* text);
// Moves past the terminator of the piece just written.
void StringStackAdvance();

// Decimal text of a value at position; the position ends on its terminator.
void NumberToText(int64_t value, int32_t position);
void Int32ToText(int32_t value, int32_t position);
// The temporary directory, ending in a path separator, in its long form.
void TempDirectory(int32_t position);

// Colour values: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31. The
// components are added, not masked.
uint32_t ColorRGB(int32_t red, int32_t green, int32_t blue);
uint32_t ColorRGBA(int32_t red, int32_t green, int32_t blue, int32_t alpha);

// printf-style formatting of wide text into a buffer the caller sized.
int FormatWide(wchar16* destination, const wchar16* format, ...);
