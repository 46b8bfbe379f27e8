// String stack: per-thread UTF-16 scratch buffer for string arguments.
//
// A caller saves the position, writes the pieces of a string one after the
// other (each overwrites the previous piece's terminator, so they join),
// advances past the terminator, forms the address from StringStackBase() +
// start, makes its call and restores the saved position. Any write may move
// the buffer, so strings are held by position until they are complete.
// Positions and capacities are in bytes, lengths in characters.
// StringStackPosition, SetPosition, Base, Shrink and Advance need the calling
// thread's stack and do not check for it.
//
// Start-up: StringStackInit once, on the main thread, before any string is
// built (the stack has a heap of its own, so it needs no other init); every
// other thread calls StringStackThreadInit first.
#pragma once

#include <cstdint>

#include "core/platform.h"

// A thread's stack, held in the thread-local slot.
struct StringStack {
  wchar16* buffer;   // the text; moves when a write grows it, 0 when it could not be allocated
  int32_t capacity;  // usable bytes; a grown buffer is 10 bytes larger
  int32_t position;  // byte offset of the next piece
};

// Creates the string heap, the thread-local slot and the calling thread's stack.
void StringStackInit();
// Creates the calling thread's stack; other threads call it before any string.
// A thread that has its stack keeps it.
void StringStackThreadInit();
// Frees the calling thread's stack, if it has one.
void StringStackThreadFree();

// The current position, in bytes.
int32_t StringStackPosition();
// Sets the current position, in bytes (normally one StringStackPosition gave).
void StringStackSetPosition(int32_t position);
// The buffer's start, valid until the next write that grows it.
wchar16* StringStackBase();
// Room for length characters and a terminator at position (-1: the current
// one); the position moves onto the terminator. 0 when memory runs out.
wchar16* StringStackReserve(int32_t length, int32_t position);
// Moves the position back by count characters.
void StringStackShrink(int32_t count);
// Writes text (null writes only a terminator) at the current position.
void StringStackAppend(const wchar16* text);
// Moves past the terminator of the piece just written.
void StringStackAdvance();

// Decimal text of a value at position (-1: the current one); the position
// ends on its terminator. Nothing is written when memory runs out.
void NumberToText(int64_t value, int32_t position);
// NumberToText for a 32-bit value.
void Int32ToText(int32_t value, int32_t position);
// The temporary directory, ending in a path separator, in its long form.
void TempDirectory(int32_t position);

// printf-style formatting of wide text into a buffer the caller sized.
int FormatWide(wchar16* destination, const wchar16* format, ...);
