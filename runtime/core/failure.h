// Failure reasons: the calling thread's text for the last operation that
// failed, for a program to show its user.
//
// Every operation that opens, loads, decodes, encodes, creates or
// initialises sets it when it fails, naming the cause (the file and the
// system's message, an empty file, a file no registered decoder reads, a
// truncated picture, a size past a limit with the limit, memory, and for
// Direct3D and DirectInput the call that failed and its HRESULT); results
// themselves are as each operation documents them. A success leaves the
// text alone, so it names the last failure, however long ago.
//
// Limits: a text is cut at kRuntimeFailureLength - 1 bytes.
//
// Start-up: none; each thread has its own text.
#pragma once

#include <cstdint>

#include "core/platform.h"

constexpr int32_t kRuntimeFailureLength = 512;  // bytes a failure text holds, its terminating 0 included

// The calling thread's text for its last failed operation, UTF-8; empty
// before any failed. Valid until the thread's next failure.
const char* RuntimeLastFailure();

// Sets the calling thread's failure text, printf-style; returns 0, for
// "return RuntimeFail(...)" in operations that return 0 on failure.
int32_t RuntimeFail(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Sets the failure text for a file that PlatformFileOpen could not open in
// mode ("rb": reading, else writing), with the C library's reason (errno).
void RuntimeFailFileOpen(const wchar16* name, const char* mode);
// Puts the file's name before the calling thread's failure text ("<name>:
// <text>"), for a loader whose decoding failed; returns 0.
int32_t RuntimeFailIn(const wchar16* file_name);
// The text of a UTF-16 file name (or other text) as UTF-8 for a failure
// text: a buffer of the calling thread's, valid until the next call; "?"
// stands for what is not valid UTF-16.
const char* RuntimeFailureText(const wchar16* text);
