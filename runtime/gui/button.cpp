#include "gui/button.h"

#include "core/failure.h"
#include "gui/gadget.h"
#include "gui/vocabulary.h"

static int32_t ButtonGetState(GadgetRecord* r) {
  // BM_GETCHECK can return 0, 1 or 2; the mask makes the indeterminate state 2 read as 0.
  return static_cast<int32_t>(SendMessageW(r->control, BM_GETCHECK, 0, 0) & 1);
}

static void ButtonSetState(GadgetRecord* r, int32_t value) {
  SendMessageW(r->control, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
}

static constexpr GadgetKind kButtonKind = {
    .kind_number = 1,
    .table_size = sizeof(GadgetKind),
    .get_state = ButtonGetState,
    .set_state = ButtonSetState,
};

intptr_t GadgetCreateButton(intptr_t number, int32_t x, int32_t y, int32_t width, int32_t height, const wchar16* text,
                            uint32_t flags) {
  GadgetThreadMemory* t = GadgetThreadMemoryGet();
  if (!t) return RuntimeFail("GadgetCreateButton: the gadget module is not started, or memory ran out");
  if (!text) text = u"";
  DWORD style = flags | WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP;
  HWND control =
      CreateWindowExW(0, L"Button", reinterpret_cast<const wchar_t*>(text), style, x, y, width, height,
                      t->current_parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(-1)), WindowInstance(), nullptr);
  if (!control) return RuntimeFail("GadgetCreateButton: CreateWindowExW failed (error %lu)", GetLastError());
  // A gadget already under the number is freed now, after the new control exists.
  auto* r = static_cast<GadgetRecord*>(ObjectRegistryAllocate(GadgetRegistry(), number));
  if (!r) {
    DestroyWindow(control);
    return 0;
  }
  return GadgetRegister(number, r, control, &kButtonKind);
}
