// Button gadgets: one system button whose style the caller chooses (flags
// kButtonToggle give a toggle that stays pressed). State: 1 while checked.
//
// Start-up: as gadget.h (RuntimeHeapCreate, EventQueueInit, WindowInit,
// GadgetInit), and an open window as the current gadget list.
#pragma once

#include <cstdint>

#include "core/platform.h"

// BS_PUSHLIKE | BS_AUTOCHECKBOX: a button that stays pressed until clicked again.
constexpr uint32_t kButtonToggle = 0x1003;

// For a static number the control, for -1 the new gadget's number, 0 on failure.
intptr_t GadgetCreateButton(intptr_t number, int32_t x, int32_t y, int32_t width, int32_t height, const wchar16* text,
                            uint32_t flags);
