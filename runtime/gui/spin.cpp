#include "gui/spin.h"

#include <commctrl.h>

#include "core/failure.h"
#include "gui/gadget.h"
#include "gui/vocabulary.h"

namespace {

struct SpinModule {
  // The edit field's procedure under SpinEditProcedure: GadgetProcedure for every spin.
  WNDPROC edit_previous = nullptr;
};

SpinModule spins;

}  // namespace

// A plain COLORREF has a zero top byte, so only the low 24 bits are kept.
static COLORREF Colorref(uint32_t color) { return color & 0xFFFFFF; }

// Text and background of the edit field in the gadget's colours.
static LRESULT ColorEdit(GadgetRecord* r, HDC dc) {
  // With both colours at their default this stays kNotHandled and the system paints the field.
  // With only a text colour, the background has to be supplied as well, because a brush must be
  // returned for the text colour to take effect.
  LRESULT result = kNotHandled;
  if (r->front_color != kGadgetDefaultColor) {
    SetTextColor(dc, Colorref(r->front_color));
    if (r->back_color == kGadgetDefaultColor) {
      SetBkColor(dc, GetSysColor(COLOR_WINDOW));
      result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    }
  }
  if (r->back_color != kGadgetDefaultColor) {
    SetBkColor(dc, Colorref(r->back_color));
    // The brush stays owned by the gadget; the edit control only paints with it.
    result = reinterpret_cast<LRESULT>(r->back_brush);
  }
  return result;
}

static LRESULT SpinMessage(GadgetRecord* r, HWND, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lparam);
      if (header->code != static_cast<UINT>(UDN_DELTAPOS) || header->hwndFrom != r->second_control) return kNotHandled;
      // The up-down sends this before its position changes, so the event is queued first and read
      // later. A positive step gives type 1, otherwise -1.
      GadgetPostEvent(r->control, reinterpret_cast<NMUPDOWN*>(lparam)->iDelta > 0 ? 1 : -1);
      return 0;  // the change is allowed
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
      return 0;
    case WM_CTLCOLOREDIT:
      return ColorEdit(r, reinterpret_cast<HDC>(wparam));
    case WM_CTLCOLORSTATIC: {
      // Edit fields send this message when read-only or disabled. The up-down's enabled state
      // follows the field's through SpinEditProcedure, so this test leaves a disabled spin to the
      // default look, and the code below colours a read-only one.
      if (!IsWindowEnabled(r->second_control)) return kNotHandled;
      if (r->front_color != kGadgetDefaultColor || r->back_color != kGadgetDefaultColor)
        return ColorEdit(r, reinterpret_cast<HDC>(wparam));
      auto dc = reinterpret_cast<HDC>(wparam);
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    }
  }
  return kNotHandled;
}

// Called by GadgetProcedure while the edit field is being destroyed. If only the field goes, the
// up-down is still there and must be destroyed here; if the parent goes, it may already be gone,
// hence the IsWindow test.
static void SpinFree(GadgetRecord* r) {
  if (r->back_brush) SharedBrushRelease(r->back_brush);
  r->back_brush = nullptr;
  if (r->second_control && IsWindow(r->second_control)) {
    RemovePropW(r->second_control, kPropertyGadgetNumber);
    DestroyWindow(r->second_control);
  }
  r->second_control = nullptr;
}

static int32_t SpinGetState(GadgetRecord* r) {
  return static_cast<int32_t>(SendMessageW(r->second_control, UDM_GETPOS32, 0, 0));
}

static void SpinSetState(GadgetRecord* r, int32_t value) { SendMessageW(r->second_control, UDM_SETPOS32, 0, value); }

static void SpinSetText(GadgetRecord* r, const wchar16* text) {
  SetWindowTextW(r->control, reinterpret_cast<const wchar_t*>(text));
  // Handlers run in this call and may free the gadget, so r must not be used after it.
  GadgetFlushMessages();
}

static void SpinResize(GadgetRecord* r, int32_t x, int32_t y, int32_t width, int32_t height) {
  RECT edit;
  GetWindowRect(r->control, &edit);
  POINT corner = {edit.left, edit.top};
  // GetWindowRect gives screen coordinates, but MoveWindow expects those of the parent's client
  // area.
  ScreenToClient(GetParent(r->control), &corner);
  if (x == kGadgetKeep) x = corner.x;
  if (y == kGadgetKeep) y = corner.y;
  if (height == kGadgetKeep) height = edit.bottom - edit.top;
  // Height is settled first because this line uses it. An edit field 90 wide with a new height of
  // 30 gives 90 + 15 = 105, and taking off the half again leaves the field at 90.
  if (width == kGadgetKeep) width = (edit.right - edit.left) + height / 2;
  // The up-down is half as wide as it is high: width 100 and height 20 give an edit field of 90
  // and an up-down of 10 starting at x + 90.
  int32_t half = height / 2;
  MoveWindow(r->control, x, y, width - half, height, TRUE);
  MoveWindow(r->second_control, x + width - half, y, half, height, TRUE);
  RedrawWindow(r->control, nullptr, nullptr, RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE);
  RedrawWindow(r->second_control, nullptr, nullptr, RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE);
}

static int32_t SpinWidth(GadgetRecord* r) {
  RECT edit;
  GetWindowRect(r->control, &edit);
  // Mirrors the split in SpinResize: a field of 90 by 20 gives 90 + 10 = 100, the width that was
  // set.
  return (edit.right - edit.left) + (edit.bottom - edit.top) / 2;
}

static void SpinHide(GadgetRecord* r, int32_t hide) {
  ShowWindow(r->control, hide ? SW_HIDE : SW_SHOW);
  ShowWindow(r->second_control, hide ? SW_HIDE : SW_SHOW);
}

static void Range(GadgetRecord* r, int32_t* minimum, int32_t* maximum) {
  // The zeros remain as the result if the message does not fill them in.
  INT low = 0, high = 0;
  SendMessageW(r->second_control, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low), reinterpret_cast<LPARAM>(&high));
  *minimum = low;
  *maximum = high;
}

static int32_t SpinGetAttribute(GadgetRecord* r, int32_t attribute) {
  int32_t minimum, maximum;
  Range(r, &minimum, &maximum);
  return attribute == 1 ? minimum : attribute == 2 ? maximum : 0;
}

static void SpinSetAttribute(GadgetRecord* r, int32_t attribute, int32_t value) {
  int32_t minimum, maximum;
  // UDM_SETRANGE32 sets both ends at once, so the other one is read first and sent back. With a
  // range of 0 to 100, attribute 2 and value 50 send 0 and 50.
  Range(r, &minimum, &maximum);
  if (attribute == 1)
    SendMessageW(r->second_control, UDM_SETRANGE32, static_cast<WPARAM>(value), maximum);
  else if (attribute == 2)
    SendMessageW(r->second_control, UDM_SETRANGE32, static_cast<WPARAM>(minimum), value);
}

static uint32_t SpinGetColor(GadgetRecord* r, int32_t type) {
  return type == kColorFront ? r->front_color : type == kColorBack ? r->back_color : kGadgetDefaultColor;
}

// Slots not named here are null, which WithOperation takes as a missing operation. Records keep a
// pointer to this table, so it needs static storage.
static constexpr GadgetKind kSpinKind = {
    .kind_number = 26,
    .table_size = sizeof(GadgetKind),
    .message = SpinMessage,
    .free = SpinFree,
    .get_state = SpinGetState,
    .set_state = SpinSetState,
    .set_text = SpinSetText,
    .resize = SpinResize,
    .width = SpinWidth,
    .hide = SpinHide,
    .get_attribute = SpinGetAttribute,
    .set_attribute = SpinSetAttribute,
    .set_color = GadgetSetColor,
    .get_color = SpinGetColor,
};

intptr_t GadgetCreateSpin(intptr_t number, int32_t x, int32_t y, int32_t width, int32_t height, int32_t minimum,
                          int32_t maximum, uint32_t flags) {
  GadgetThreadMemory* t = GadgetThreadMemoryGet();
  if (!t) return RuntimeFail("GadgetCreateSpin: the gadget module is not started, or memory ran out");
  HWND parent = t->current_parent;
  DWORD edit_style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_RIGHT | ((flags & 1) ? ES_READONLY : 0);
  HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", edit_style, 0, 0, 0, 0, parent,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(-1)), WindowInstance(), nullptr);
  if (!edit) return RuntimeFail("GadgetCreateSpin: CreateWindowExW failed (error %lu)", GetLastError());
  auto* r = static_cast<GadgetRecord*>(ObjectRegistryAllocate(GadgetRegistry(), number));
  if (!r) {
    DestroyWindow(edit);
    return 0;
  }
  if (number == -1) number = reinterpret_cast<intptr_t>(r);

  // The up-down carries the gadget number too, so its notifications reach the kind.
  DWORD updown_style = WS_CHILD | WS_VISIBLE | UDS_ARROWKEYS | UDS_NOTHOUSANDS | ((flags & 2) ? UDS_SETBUDDYINT : 0);
  r->second_control = CreateWindowExW(0, UPDOWN_CLASSW, L"", updown_style, 0, 0, 0, 0, parent,
                                      reinterpret_cast<HMENU>(number), WindowInstance(), nullptr);
  if (r->second_control) {
    SetPropW(r->second_control, kPropertyGadgetNumber, reinterpret_cast<HANDLE>(number));
    SendMessageW(r->second_control, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
    SendMessageW(r->second_control, UDM_SETRANGE32, static_cast<WPARAM>(minimum), maximum);
  }
  r->front_color = r->back_color = kGadgetDefaultColor;
  intptr_t result = GadgetRegister(number, r, edit, &kSpinKind);
  SpinResize(r, x, y, width, height);
  spins.edit_previous =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SpinEditProcedure)));
  return result;
}

LRESULT CALLBACK SpinEditProcedure(HWND edit, UINT message, WPARAM wparam, LPARAM lparam) {
  // Enabling or disabling the edit field is carried over to the up-down, so callers need to switch
  // only the gadget's control. The message then continues down the chain.
  if (message == WM_ENABLE) {
    auto number = static_cast<intptr_t>(GetWindowLongPtrW(edit, GWLP_ID));
    GadgetRecord* r = number != -1 ? GadgetRecordOf(number) : nullptr;
    if (r && r->control == edit && r->second_control) EnableWindow(r->second_control, static_cast<BOOL>(wparam));
  }
  if (!spins.edit_previous) return DefWindowProcW(edit, message, wparam, lparam);
  return CallWindowProcW(spins.edit_previous, edit, message, wparam, lparam);
}
