// Gadget framework: numbered controls inside runtime windows.
//
// Every gadget has a record in the gadget registry and a kind table of
// operations shared by its kind. The control's identifier and its "QZ_ID"
// property are the gadget number, so notifications lead back to the gadget.
// The control's procedure is replaced by GadgetProcedure, which frees the
// gadget when the control is destroyed (alone or with its window) and drops
// its queued events. Per thread, the current gadget list is the window new
// gadgets are created in (the last one given to GadgetListUse).
//
// Start-up: RuntimeHeapCreate, EventQueueInit and WindowInit, then GadgetInit
// (after WindowSetInstance, if the program sets an instance); gadgets are made
// in an open window.
#pragma once

#include <windows.h>

#include <cstdint>

#include "core/object_registry.h"
#include "core/platform.h"
#include "gui/vocabulary.h"

struct GadgetKind;

// A gadget's record in the gadget registry.
struct GadgetRecord {
  HWND control;                // 0 once freed
  const GadgetKind* kind;      // the operations of the gadget's kind
  WNDPROC previous_procedure;  // the control's own procedure, called by GadgetProcedure
  uint32_t back_color;         // kGadgetDefaultColor = system default
  uint32_t front_color;        // likewise
  HBRUSH back_brush;           // shared brush of the back colour, or 0
  HWND second_control;         // a companion control, or 0
};

constexpr uint32_t kGadgetDefaultColor = 0xFFFFFFFFu;  // colour value: the system's default
constexpr int32_t kGadgetKeep = -65535;                // resize: keep the current value
constexpr int32_t kColorFront = 1;                     // colour type: text
constexpr int32_t kColorBack = 2;                      // colour type: background

// One static table per kind, 38 slots; empty slots are 0.
struct GadgetKind {
  intptr_t kind_number;                                                                          // 1 button, 26 spin
  intptr_t table_size;                                                                           // bytes
  LRESULT (*message)(GadgetRecord* r, HWND window, UINT message, WPARAM wparam, LPARAM lparam);  // or kNotHandled
  void (*free)(GadgetRecord* r);                           // releases the kind's own objects while the control goes
  int32_t (*get_state)(GadgetRecord* r);                   // GadgetGetState
  void (*set_state)(GadgetRecord* r, int32_t value);       // GadgetSetState
  void* slot6;                                             // unused
  void (*set_text)(GadgetRecord* r, const wchar16* text);  // GadgetSetText; the text is never null
  void* slots8_11[4];                                      // unused
  void (*resize)(GadgetRecord* r, int32_t x, int32_t y, int32_t width, int32_t height);  // GadgetResize
  void* slots13_20[8];                                                                   // unused
  int32_t (*width)(GadgetRecord* r);                                                     // GadgetWidth
  void* slot22;                                                                          // unused
  void (*hide)(GadgetRecord* r, int32_t hide);                                           // GadgetHide
  void* slots24_25[2];                                                                   // unused
  int32_t (*get_attribute)(GadgetRecord* r, int32_t attribute);                          // GadgetGetAttribute
  void (*set_attribute)(GadgetRecord* r, int32_t attribute, int32_t value);              // GadgetSetAttribute
  void* slots28_29[2];                                                                   // unused
  void (*set_color)(GadgetRecord* r, int32_t type, uint32_t color);                      // GadgetChangeColor
  uint32_t (*get_color)(GadgetRecord* r, int32_t type);                                  // GadgetGetColor
  void* slots32_37[6];                                                                   // unused
};
static_assert(sizeof(GadgetKind) == 38 * sizeof(void*), "a kind table has 38 slots");

// A thread's gadget state: the current gadget list and the font of new gadgets.
struct GadgetThreadMemory {
  HWND current_parent;         // the window new gadgets are created in, or 0
  HFONT font;                  // given to every new gadget; the default GUI font
  HWND* container_stack;       // entry 0 stands for the current list while depth > 0
  int32_t container_depth;     // entries of container_stack in use
  int32_t container_capacity;  // entries allocated; 0 when the allocation failed
};

// Attached to a window as the property named by GadgetListPropertyName() the
// first time GadgetListUse makes it current; freed when the window is
// destroyed. While another list is current it keeps this list's thread state.
struct GadgetListRecord {
  HWND window;                 // the window the record is attached to
  HWND saved_parent;           // the kept current_parent
  HWND* saved_stack;           // the kept container stack (owned while kept), or 0
  int32_t saved_depth;         // the kept container_depth
  int32_t saved_capacity;      // the kept container_capacity
  WNDPROC previous_procedure;  // the window's procedure before GadgetListProcedure
};

// Brush lock, default font, registry, thread memory, common controls, and
// GadgetDispatchMessage as the windows' control handler; later calls do nothing.
void GadgetInit();
// The gadget registry, or 0 before GadgetInit.
ObjectRegistry* GadgetRegistry();
// The calling thread's gadget state, or 0 before GadgetInit or when the
// thread's memory cannot be made.
GadgetThreadMemory* GadgetThreadMemoryGet();
// The record of an existing gadget, or 0.
GadgetRecord* GadgetRecordOf(intptr_t number);
// "QZ_GadgetStack_" and the module instance's value; empty before GadgetInit.
const wchar16* GadgetListPropertyName();

// Makes a created control the gadget of a record allocated under the number:
// fills the record, puts GadgetProcedure in front of the control's procedure,
// sets its identifier and "QZ_ID" to the gadget number and gives it the
// thread's font. For a static number the control, for -1 the record's address
// (the number).
intptr_t GadgetRegister(intptr_t number, GadgetRecord* record, HWND control, const GadgetKind* kind);
// Destroys the gadget's control, which frees the gadget (see GadgetProcedure);
// nothing when the number names no gadget.
void GadgetFree(intptr_t number);
// The kind's state (a button 1 while checked, a spin its value); 0 without a
// gadget or an operation.
int32_t GadgetGetState(intptr_t number);
// Does nothing without a gadget or an operation.
void GadgetSetState(intptr_t number, int32_t value);
// The other operations dispatched through the kind table; each does nothing
// (or returns 0, -1 for a colour) without a gadget or an operation. A null
// text is passed on as an empty one.
void GadgetSetText(intptr_t number, const wchar16* text);
// In the parent's client coordinates; kGadgetKeep for a value keeps it.
void GadgetResize(intptr_t number, int32_t x, int32_t y, int32_t width, int32_t height);
// The outer width in pixels, all of the gadget's controls together.
int32_t GadgetWidth(intptr_t number);
// Non-zero hides the gadget's controls, 0 shows them.
void GadgetHide(intptr_t number, int32_t hide);
// Attribute numbers are the kind's own (spin: 1 minimum, 2 maximum, 0 for
// any other).
int32_t GadgetGetAttribute(intptr_t number, int32_t attribute);
// Attribute numbers as for GadgetGetAttribute (a spin ignores any other).
void GadgetSetAttribute(intptr_t number, int32_t attribute, int32_t value);
// Type kColorFront or kColorBack; the colour value has red in bits 0-7, and
// kGadgetDefaultColor goes back to the system's colour.
void GadgetChangeColor(intptr_t number, int32_t type, uint32_t color);
// kGadgetDefaultColor while the colour is the system's.
uint32_t GadgetGetColor(intptr_t number, int32_t type);

// Every gadget control's procedure: calls the control's own one and, at
// WM_NCDESTROY, frees the gadget (the kind's free operation, its properties,
// its queued 13100 events, its record). A control that is no live gadget gets
// the default processing.
LRESULT CALLBACK GadgetProcedure(HWND control, UINT message, WPARAM wparam, LPARAM lparam);
// The control handler: hands a message about a control to its gadget kind's
// message operation; kNotHandled when the control is no live gadget (its
// identifier and "QZ_ID" must agree) or its kind has no such operation.
LRESULT GadgetDispatchMessage(HWND control, HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Queues a 13100 event of the control's gadget with the given type.
void GadgetPostEvent(HWND control, int32_t type);
// The first window up from the control that has no parent or is a runtime window.
HWND GadgetRootWindow(HWND control);
// Delivers every pending message and clears the working event code.
void GadgetFlushMessages();
// The shared set-colour operation: type 1 front, 2 back (which also swaps the
// shared back brush); then redraws the control.
void GadgetSetColor(GadgetRecord* record, int32_t type, uint32_t color);

// Reference-counted solid brushes, one per colour, shared by all threads
// (after GadgetInit). A brush of the colour value (red in bits 0-7) with one
// more reference, or 0 when it cannot be made.
HBRUSH SharedBrushAcquire(uint32_t color);
// Drops one reference; the last one deletes the brush. Nothing for 0 or a
// brush that SharedBrushAcquire did not give.
void SharedBrushRelease(HBRUSH brush);
// The shared brushes that exist now.
int32_t SharedBrushCount();

// Makes window the current gadget list (0 only asks); returns the previous one.
HWND GadgetListUse(HWND window);
// The procedure put in front of a gadget list's window: at WM_NCDESTROY frees
// the list record and, when the list is current, leaves no current list.
LRESULT CALLBACK GadgetListProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
