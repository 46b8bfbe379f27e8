// Keyboard: the whole keyboard read once per poll through DirectInput.
#include "screen/keyboard.h"

#include "core/failure.h"
#include "core/heap.h"
#include "screen/multimedia.h"
#include "screen/screen.h"
#include "screen/screen_state.h"

namespace {

// Keeps a snapshot of the keyboard that queries read without touching the device. KeyboardInit
// takes one use of the shared DirectInput interface and makes the device; KeyboardPoll acquires it
// when needed and fills the snapshot; KeyboardKeyDown looks only at the snapshot. The state field
// ties them together: a failed read drops it from 2 to 1, which hides the old snapshot and makes
// the next poll acquire again.
constexpr int32_t kKeyCount = 256;
// Both records hold a pointer, so these sizes (20 + 4 and 4 + 12 bytes) hold only in a 32-bit
// build; a 64-bit one stops here.
static_assert(sizeof(DIDATAFORMAT) == 24 && sizeof(DIOBJECTDATAFORMAT) == 16, "DirectInput's 32-bit records");

struct KeyboardModule {
  int32_t started;        // holds one use of DirectInput until KeyboardEnd
  IDirectInput7A* input;  // what that use gave, or 0
  int32_t state;          // 0 no device, 1 made (not acquired), 2 acquired and read
  IDirectInputDevice7A* device;
  DIOBJECTDATAFORMAT* objects;  // built once, never freed
  uint8_t keys[kKeyCount];
};

KeyboardModule keyboard;

// One optional button object per scan code, one byte each.
DIOBJECTDATAFORMAT* KeyObjects() {
  if (keyboard.objects) return keyboard.objects;
  auto* objects = static_cast<DIOBJECTDATAFORMAT*>(MemoryAlloc(sizeof(DIOBJECTDATAFORMAT) * kKeyCount));
  if (!objects) return nullptr;
  for (int32_t n = 0; n < kKeyCount; n++) {
    objects[n].pguid = &GUID_Key;
    objects[n].dwOfs = n;
    // The scan code goes into the type's instance number, and as dwOfs it is also the byte's
    // index: key 0x1E has instance bits 0x1E00 and lands in keys[30].
    objects[n].dwType = DIDFT_OPTIONAL | DIDFT_BUTTON | static_cast<DWORD>(n) << 8;
    objects[n].dwFlags = 0;
  }
  keyboard.objects = objects;
  return objects;
}

}  // namespace

int32_t KeyboardInit() {
  if (!keyboard.started) {
    // Marked started even when this gives 0, because the use is counted anyway; later calls then
    // fail without trying again until KeyboardEnd.
    keyboard.input = MultimediaInputOpen();
    keyboard.started = 1;
  }
  IDirectInput7A* input = keyboard.input;
  if (!input) return RuntimeFail("KeyboardInit: DirectInput 7 could not be loaded (DINPUT.DLL, DirectInputCreateEx)");
  if (keyboard.state != 0) return 2;
  DIOBJECTDATAFORMAT* objects = KeyObjects();
  if (!objects) return RuntimeFail("KeyboardInit: out of memory");
  void* device = nullptr;
  HRESULT result = input->CreateDeviceEx(GUID_SysKeyboard, IID_IDirectInputDevice7A, &device, nullptr);
  if (result != DI_OK || !device)
    return RuntimeFail("DirectInput: CreateDeviceEx of the keyboard failed (HRESULT 0x%08lX)",
                       static_cast<unsigned long>(result));
  keyboard.device = static_cast<IDirectInputDevice7A*>(device);
  DIDATAFORMAT format = {};
  format.dwSize = sizeof(DIDATAFORMAT);
  format.dwObjSize = sizeof(DIOBJECTDATAFORMAT);
  format.dwFlags = DIDF_RELAXIS;
  // Must equal the size KeyboardPoll passes to GetDeviceState.
  format.dwDataSize = kKeyCount;
  format.dwNumObjs = kKeyCount;
  format.rgodf = objects;
  result = keyboard.device->SetDataFormat(&format);
  if (result != DI_OK) {
    keyboard.device->Release();
    keyboard.device = nullptr;
    return RuntimeFail("DirectInput: SetDataFormat of the keyboard failed (HRESULT 0x%08lX)",
                       static_cast<unsigned long>(result));
  }
  keyboard.state = 1;
  return 1;
}

int32_t KeyboardPoll() {
  if (!keyboard.device) return 0;
  // The parent window is looked up here, not in KeyboardInit, so the device can be made before a
  // screen opens. A failed Acquire is not checked, as the read below then fails too.
  if (keyboard.state == 1) {
    keyboard.device->SetCooperativeLevel(ScreenStateGet()->parent_window,
                                         DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_NOWINKEY);
    keyboard.device->Acquire();
    keyboard.state = 2;
  }
  if (keyboard.device->GetDeviceState(kKeyCount, keyboard.keys) != DI_OK) {
    keyboard.state = 1;
    return 0;
  }
  return 1;
}

int32_t KeyboardKeyDown(int32_t key) {
  if (keyboard.state != 2) return 0;
  if (key == -1) {
    for (int32_t n = 0; n < kKeyCount - 1; n++)
      if (keyboard.keys[n] & 0x80) return 1;
    return 0;
  }
  if (key < 0 || key >= kKeyCount) return 0;
  return keyboard.keys[key] & 0x80;
}

void KeyboardEnd() {
  if (!keyboard.started) return;
  if (keyboard.device) {
    keyboard.device->Unacquire();
    keyboard.device->Release();
    keyboard.device = nullptr;
  }
  keyboard.state = 0;
  keyboard.started = 0;
  keyboard.input = nullptr;
  // Comes after the device's release, since the last close also unloads the library; it matches
  // the one open even if that gave no interface.
  MultimediaInputClose();
}
