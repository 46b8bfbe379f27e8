/*
 * Turns window controls into numbered gadgets, routes their messages and tracks which window new
 * gadgets go into. GadgetInit has to run first, because it makes the registry and the thread
 * memory that the lookups use. GadgetRegister ties a control to its record and puts
 * GadgetProcedure in front of it; destroying the control, through GadgetFree or together with its
 * parent, then ends in that procedure's WM_NCDESTROY branch, where the record is released.
 * Operations and parent notifications reach a gadget through its kind table. Brushes are shared
 * between threads under a lock, while the list state belongs to one thread and moves between its
 * memory and the window records.
 */
#include "gui/gadget.h"

#include <commctrl.h>

#include "core/heap.h"
#include "core/string_stack.h"
#include "core/thread_memory.h"
#include "gui/event.h"
#include "gui/event_queue.h"
#include "gui/vocabulary.h"

namespace {

// An entry stays in the list while references is at least 1, and it is read and changed only under
// brush_lock.
struct SharedBrush {
  uint32_t color;
  HBRUSH brush;
  int32_t references;
};

// GadgetInit fills this once; afterwards only the brush list changes. The initial values double as
// marks: a null registry lets GadgetInit run, and a negative thread_offset makes
// GadgetThreadMemoryGet return null.
struct GadgetModule {
  ObjectRegistry* registry = nullptr;
  int32_t thread_offset = -1;
  HFONT default_font = nullptr;
  // ListOf finds a window's list record by this name, so it must stay the same once a record is
  // attached.
  wchar16 list_property[40];
  PlatformLock brush_lock;
  SimpleListNode* brushes = nullptr;  // of SharedBrush
};

GadgetModule gadgets;

// Counted in entries, not bytes: with 8-byte handles a stack takes 10 * 8 = 80 bytes.
constexpr int32_t kContainerCapacity = 10;

}  // namespace

static void GadgetThreadInit(void* record) {
  auto* t = static_cast<GadgetThreadMemory*>(record);
  t->font = gadgets.default_font;
  t->container_stack = static_cast<HWND*>(MemoryAlloc(kContainerCapacity * sizeof(HWND)));
  t->container_depth = 0;
  t->container_capacity = t->container_stack ? kContainerCapacity : 0;
}

// Frees just the stack the thread holds now. Stacks kept in list records belong to those records
// and go in GadgetListProcedure.
static void GadgetThreadEnd(void* record) {
  auto* t = static_cast<GadgetThreadMemory*>(record);
  MemoryFree(t->container_stack);
  t->container_stack = nullptr;
}

void GadgetInit() {
  if (gadgets.registry) return;
  PlatformLockInit(&gadgets.brush_lock);
  // Must be set before ThreadMemoryRegister, since GadgetThreadInit copies it into a thread's
  // record. It is a stock object, so nothing here deletes it.
  gadgets.default_font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  gadgets.registry = ObjectRegistryCreate(sizeof(GadgetRecord), 50, GadgetFree);
  FormatWide(gadgets.list_property, kPropertyGadgetListFormat,
             static_cast<int>(reinterpret_cast<intptr_t>(WindowInstance())));
  gadgets.thread_offset = ThreadMemoryRegister(sizeof(GadgetThreadMemory), GadgetThreadInit, GadgetThreadEnd);
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_TAB_CLASSES | ICC_HOTKEY_CLASS | ICC_DATE_CLASSES |
                                                         ICC_USEREX_CLASSES | ICC_INTERNET_CLASSES};
  InitCommonControlsEx(&controls);
  WindowEventSetControlHandler(GadgetDispatchMessage);
}

ObjectRegistry* GadgetRegistry() { return gadgets.registry; }
const wchar16* GadgetListPropertyName() { return gadgets.list_property; }

GadgetThreadMemory* GadgetThreadMemoryGet() {
  if (gadgets.thread_offset < 0) return nullptr;
  return static_cast<GadgetThreadMemory*>(ThreadMemoryGet(gadgets.thread_offset));
}

GadgetRecord* GadgetRecordOf(intptr_t number) {
  return static_cast<GadgetRecord*>(ObjectRegistryGet(gadgets.registry, number));
}

static intptr_t IdOf(HWND control) { return static_cast<intptr_t>(GetWindowLongPtrW(control, GWLP_ID)); }

intptr_t GadgetRegister(intptr_t number, GadgetRecord* record, HWND control, const GadgetKind* kind) {
  if (number == -1) number = reinterpret_cast<intptr_t>(record);
  record->control = control;
  record->kind = kind;
  // The identifier and the property must be in place before WM_SETFONT is sent: GadgetProcedure
  // finds the record by the identifier, and without it the font would go to DefWindowProcW instead
  // of the control's own procedure.
  record->previous_procedure =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GadgetProcedure)));
  SetWindowLongPtrW(control, GWLP_ID, static_cast<LONG_PTR>(number));
  SetPropW(control, kPropertyGadgetNumber, reinterpret_cast<HANDLE>(number));
  GadgetThreadMemory* t = GadgetThreadMemoryGet();
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(t ? t->font : gadgets.default_font), 1);
  // Equal values mean the number is the record's address, which the caller needs to reach the
  // gadget again. With a static number the caller already knows it, so the handle is returned.
  return number == reinterpret_cast<intptr_t>(record) ? number : reinterpret_cast<intptr_t>(control);
}

// DestroyWindow sends WM_NCDESTROY before it returns, so the record is already released by then
// and r must not be used afterwards. Windows lets only the thread that created a control destroy
// it.
void GadgetFree(intptr_t number) {
  if (GadgetRecord* r = GadgetRecordOf(number)) DestroyWindow(r->control);
}

LRESULT CALLBACK GadgetProcedure(HWND control, UINT message, WPARAM wparam, LPARAM lparam) {
  intptr_t number = IdOf(control);
  // The value -1 marks a control without a gadget. The handle comparison below also turns away a
  // control whose identifier happens to equal another gadget's number.
  GadgetRecord* r = number != -1 ? GadgetRecordOf(number) : nullptr;
  if (!r || r->control != control) return DefWindowProcW(control, message, wparam, lparam);
  // The control's own procedure runs first, even for WM_NCDESTROY, so it finishes its cleanup
  // while the record still exists.
  LRESULT result = CallWindowProcW(r->previous_procedure, control, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    // The kind's cleanup needs the record's fields, so it comes before ObjectRegistryRelease.
    if (r->kind && r->kind->free) r->kind->free(r);
    RemovePropW(control, kPropertyGadgetNumber);
    // RemovePropW returns the old value, so drop handling is revoked only for a control that
    // carried the mark.
    if (RemovePropW(control, kPropertyDropAccept)) RevokeDragDrop(control);
    SetWindowLongPtrW(control, GWLP_ID, -1);
    // Purged before the number is released: a later gadget may get the same number or address and
    // would otherwise receive the old one's events.
    EventQueuePurge(kEventGadget, number, -1, -1);
    ObjectRegistryRelease(gadgets.registry, number);
  }
  return result;
}

LRESULT GadgetDispatchMessage(HWND control, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (!control || !IsWindow(control)) return kNotHandled;
  intptr_t number = IdOf(control);
  // An ordinary child control can have an identifier equal to some gadget's number; comparing it
  // with the property tells the two apart.
  if (reinterpret_cast<intptr_t>(GetPropW(control, kPropertyGadgetNumber)) != number) return kNotHandled;
  GadgetRecord* r = GadgetRecordOf(number);
  if (!r || !r->kind || !r->kind->message) return kNotHandled;
  return r->kind->message(r, window, message, wparam, lparam);
}

HWND GadgetRootWindow(HWND control) {
  HWND w = control;
  while (w && !GetPropW(w, kPropertyWindowNumber)) {
    HWND parent = GetParent(w);
    if (!parent) break;
    w = parent;
  }
  return w;
}

void GadgetPostEvent(HWND control, int32_t type) {
  // The property holds the window number plus one, so that window 0 differs from a missing
  // property. A stored 6 gives window 5; no property reads as 0 and gives -1.
  auto id = reinterpret_cast<intptr_t>(GetPropW(GadgetRootWindow(control), kPropertyWindowNumber));
  EventQueuePush(kEventGadget, IdOf(control), id - 1, type);
}

void GadgetFlushMessages() {
  MSG msg;
  // A null window takes messages for any window of the calling thread. Their handlers run inside
  // this loop and may destroy gadgets, so callers should not rely on a record afterwards.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  WindowEventClearCode();
}

// --- generic operations through the kind table ---------------------------
// The record of a gadget whose kind has the given operation, or 0.
template <typename Slot>
static GadgetRecord* WithOperation(intptr_t number, Slot GadgetKind::*slot) {
  // The slot is a pointer to member, so one template serves operations of any signature:
  // GadgetGetState passes &GadgetKind::get_state and can call it without further checks when a
  // record comes back.
  GadgetRecord* r = GadgetRecordOf(number);
  return r && r->kind && r->kind->*slot ? r : nullptr;
}

int32_t GadgetGetState(intptr_t number) {
  GadgetRecord* r = WithOperation(number, &GadgetKind::get_state);
  return r ? r->kind->get_state(r) : 0;
}

void GadgetSetState(intptr_t number, int32_t value) {
  if (GadgetRecord* r = WithOperation(number, &GadgetKind::set_state)) r->kind->set_state(r, value);
}

void GadgetSetText(intptr_t number, const wchar16* text) {
  if (GadgetRecord* r = WithOperation(number, &GadgetKind::set_text)) r->kind->set_text(r, text ? text : u"");
}

void GadgetResize(intptr_t number, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (GadgetRecord* r = WithOperation(number, &GadgetKind::resize)) r->kind->resize(r, x, y, width, height);
}

int32_t GadgetWidth(intptr_t number) {
  GadgetRecord* r = WithOperation(number, &GadgetKind::width);
  return r ? r->kind->width(r) : 0;
}

void GadgetHide(intptr_t number, int32_t hide) {
  if (GadgetRecord* r = WithOperation(number, &GadgetKind::hide)) r->kind->hide(r, hide);
}

int32_t GadgetGetAttribute(intptr_t number, int32_t attribute) {
  GadgetRecord* r = WithOperation(number, &GadgetKind::get_attribute);
  return r ? r->kind->get_attribute(r, attribute) : 0;
}

void GadgetSetAttribute(intptr_t number, int32_t attribute, int32_t value) {
  if (GadgetRecord* r = WithOperation(number, &GadgetKind::set_attribute)) r->kind->set_attribute(r, attribute, value);
}

void GadgetChangeColor(intptr_t number, int32_t type, uint32_t color) {
  if (GadgetRecord* r = WithOperation(number, &GadgetKind::set_color)) r->kind->set_color(r, type, color);
}

uint32_t GadgetGetColor(intptr_t number, int32_t type) {
  GadgetRecord* r = WithOperation(number, &GadgetKind::get_color);
  return r ? r->kind->get_color(r, type) : kGadgetDefaultColor;
}

void GadgetSetColor(GadgetRecord* r, int32_t type, uint32_t color) {
  if (type == kColorFront) {
    r->front_color = color;
  } else if (type == kColorBack) {
    // A gadget holds one reference for its back brush. The old one is given up before the new one
    // is taken, and the default colour holds none.
    if (r->back_brush) SharedBrushRelease(r->back_brush);
    r->back_brush = color == kGadgetDefaultColor ? nullptr : SharedBrushAcquire(color);
    r->back_color = color;
  }
  // Repainting makes the control ask its parent for colours again, which is when the new values
  // show. A type other than front or back changes no field but still redraws.
  RedrawWindow(r->control, nullptr, nullptr, RDW_INVALIDATE | RDW_INTERNALPAINT | RDW_ERASE | RDW_FRAME);
}

// --- shared brushes ------------------------------------------------------
HBRUSH SharedBrushAcquire(uint32_t color) {
  PlatformLockEnter(&gadgets.brush_lock);
  HBRUSH brush = nullptr;
  for (SimpleListNode* n = gadgets.brushes; n; n = n->next) {
    auto* e = static_cast<SharedBrush*>(SimpleListPayload(n));
    if (e->color == color) {
      e->references++;
      brush = e->brush;
      break;
    }
  }
  // Search and insertion happen under the same lock, so two threads asking for a new colour at
  // once cannot both add it. An entry whose brush could not be made is removed again, and the
  // caller gets null.
  if (!brush) {
    auto* e = static_cast<SharedBrush*>(SimpleListAdd(&gadgets.brushes, sizeof(SharedBrush)));
    if (e) {
      *e = {color, CreateSolidBrush(color & 0xFFFFFF), 1};
      brush = e->brush;
      if (!brush) SimpleListRemove(&gadgets.brushes, e);
    }
  }
  PlatformLockLeave(&gadgets.brush_lock);
  return brush;
}

void SharedBrushRelease(HBRUSH brush) {
  if (!brush) return;
  PlatformLockEnter(&gadgets.brush_lock);
  for (SimpleListNode* n = gadgets.brushes; n; n = n->next) {
    auto* e = static_cast<SharedBrush*>(SimpleListPayload(n));
    if (e->brush != brush) continue;
    // With two gadgets on one colour the count is 2: the first release leaves 1 and keeps the
    // brush, the second reaches 0 and deletes it. The break matters after a removal, because the
    // loop would otherwise read next from the removed node.
    if (--e->references <= 0) {
      DeleteObject(e->brush);
      SimpleListRemove(&gadgets.brushes, e);
    }
    break;
  }
  PlatformLockLeave(&gadgets.brush_lock);
}

int32_t SharedBrushCount() {
  PlatformLockEnter(&gadgets.brush_lock);
  int32_t count = 0;
  for (SimpleListNode* n = gadgets.brushes; n; n = n->next) count++;
  PlatformLockLeave(&gadgets.brush_lock);
  return count;
}

// --- gadget lists --------------------------------------------------------
static GadgetListRecord* ListOf(HWND window) {
  return window
             ? static_cast<GadgetListRecord*>(GetPropW(window, reinterpret_cast<const wchar_t*>(gadgets.list_property)))
             : nullptr;
}

// While depth is above 0, entry 0 names the list and current_parent is not consulted.
static HWND CurrentList(const GadgetThreadMemory* t) {
  return t->container_depth > 0 && t->container_stack ? t->container_stack[0] : t->current_parent;
}

HWND GadgetListUse(HWND window) {
  GadgetThreadMemory* t = GadgetThreadMemoryGet();
  if (!t) return nullptr;
  HWND previous = CurrentList(t);
  // Asking with null returns before any state is moved.
  if (!window) return previous;
  // The current list keeps the thread's state while another one is current.
  if (GadgetListRecord* p = ListOf(previous)) {
    p->saved_parent = t->current_parent;
    p->saved_stack = t->container_stack;
    p->saved_depth = t->container_depth;
    p->saved_capacity = t->container_capacity;
    // The record owns the stack now. Clearing the pointer keeps the code below from freeing or
    // reusing it for the new list.
    t->container_stack = nullptr;
  }
  // A window seen before gets its state back. For example, after A, B, A the third call parks B's
  // stack in B's record and takes A's from A's record. A stack still held here had no record to go
  // to, so it is freed.
  if (GadgetListRecord* r = ListOf(window)) {
    MemoryFree(t->container_stack);
    t->current_parent = r->saved_parent;
    t->container_stack = r->saved_stack;
    t->container_depth = r->saved_depth;
    t->container_capacity = r->saved_capacity;
    // Ownership is back with the thread; a pointer left here would be freed a second time when the
    // window is destroyed.
    r->saved_stack = nullptr;
    return previous;
  }
  if (!t->container_stack) {
    t->container_stack = static_cast<HWND*>(MemoryAlloc(kContainerCapacity * sizeof(HWND)));
    t->container_capacity = t->container_stack ? kContainerCapacity : 0;
  }
  // First use of this window. It becomes current before the record is made, so a failure below
  // still leaves it current, only without a record to keep its state.
  t->container_depth = 0;
  t->current_parent = window;
  auto* r = static_cast<GadgetListRecord*>(MemoryAlloc(sizeof(GadgetListRecord)));
  if (!r) return previous;
  r->window = window;
  if (!SetPropW(window, reinterpret_cast<const wchar_t*>(gadgets.list_property), r)) {
    MemoryFree(r);
    return previous;
  }
  // Reached once per window, since later calls find the record and return earlier. Replacing the
  // procedure twice would make GadgetListProcedure its own predecessor and recurse without end.
  r->previous_procedure = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GadgetListProcedure)));
  return previous;
}

LRESULT CALLBACK GadgetListProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  GadgetListRecord* r = ListOf(window);
  if (!r) return DefWindowProcW(window, message, wparam, lparam);
  // Copied out because the record may be freed below, while the message still has to be passed on.
  WNDPROC previous = r->previous_procedure;
  if (message == WM_NCDESTROY) {
    GadgetThreadMemory* t = GadgetThreadMemoryGet();
    if (t && CurrentList(t) == window) {
      // The thread keeps its container stack, and the next GadgetListUse reuses it.
      t->current_parent = nullptr;
      t->container_depth = 0;
    }
    MemoryFree(r->saved_stack);
    MemoryFree(r);
    RemovePropW(window, reinterpret_cast<const wchar_t*>(gadgets.list_property));
  }
  if (!previous) return DefWindowProcW(window, message, wparam, lparam);
  return CallWindowProcW(previous, window, message, wparam, lparam);
}
