// Gadget framework: numbered controls inside runtime windows.
//
// Every gadget has a record in the gadget registry and a kind table of
// operations shared by its kind. The control's identifier and its "QZ_ID"
// property are the gadget number, so notifications lead back to the gadget.
// The control's procedure is replaced by GadgetProcedure, which frees the
// gadget when the control is destroyed (alone or with its window) and drops
// its queued events. Per thread, the current gadget list is the window new
// gadgets are created in (the last one given to GadgetListUse).
#pragma once

#include <windows.h>

#include <cstdint>

#include "core/object_registry.h"
#include "core/platform.h"
#include "gui/vocabulary.h"

struct GadgetKind;

struct GadgetRecord {
  HWND control;  // 0 once freed
  const GadgetKind* kind;
  WNDPROC previous_procedure;
  uint32_t back_color;   // kGadgetDefaultColor = system default
  uint32_t front_color;  // likewise
  HBRUSH back_brush;     // shared brush of the back colour, or 0
  HWND second_control;   // a companion control, or 0
};

constexpr uint32_t kGadgetDefaultColor = 0xFFFFFFFFu;
constexpr int32_t kGadgetKeep = -65535;  // resize: keep the current value
constexpr int32_t kColorFront = 1;
constexpr int32_t kColorBack = 2;

// One static table per kind, 38 slots; empty slots are 0.
struct GadgetKind {
  intptr_t kind_number;  // 1 button, 26 spin
  intptr_t table_size;   // bytes
  LRESULT (*message)(GadgetRecord* r, HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  void (*free)(GadgetRecord* r);
  int32_t (*get_state)(GadgetRecord* r);
  void (*set_state)(GadgetRecord* r, int32_t value);
  void* slot6;
  void (*set_text)(GadgetRecord* r, const wchar16* text);
  void* slots8_11[4];
  void (*resize)(GadgetRecord* r, int32_t x, int32_t y, int32_t width, int32_t height);
  void* slots13_20[8];
  int32_t (*width)(GadgetRecord* r);
  void* slot22;
  void (*hide)(GadgetRecord* r, int32_t hide);
  void* slots24_25[2];
  int32_t (*get_attribute)(GadgetRecord* r, int32_t attribute);
  void (*set_attribute)(GadgetRecord* r, int32_t attribute, int32_t value);
  void* slots28_29[2];
  void (*set_color)(GadgetRecord* r, int32_t type, uint32_t color);
  uint32_t (*get_color)(GadgetRecord* r, int32_t type);
  void* slots32_37[6];
};
static_assert(sizeof(GadgetKind) == 38 * sizeof(void*), "a kind table has 38 slots");

struct GadgetThreadMemory {
  HWND current_parent;
  HFONT font;
  HWND* container_stack;  // entry 0 stands for the current list while depth > 0
  int32_t container_depth;
  int32_t container_capacity;
};

// Attached to a window as the property named by GadgetListPropertyName().
struct GadgetListRecord {
  HWND window;
  HWND saved_parent;
  HWND* saved_stack;
  int32_t saved_depth;
  int32_t saved_capacity;
  WNDPROC previous_procedure;
};

// Brush lock, default font, registry, thread memory, common controls.
void GadgetInit();
ObjectRegistry* GadgetRegistry();
GadgetThreadMemory* GadgetThreadMemoryGet();
GadgetRecord* GadgetRecordOf(intptr_t number);
const wchar16* GadgetListPropertyName();

// For a static number the control, for -1 the record's address (the number).
intptr_t GadgetRegister(intptr_t number, GadgetRecord* record, HWND control, const GadgetKind* kind);
void GadgetFree(intptr_t number);
int32_t GadgetGetState(intptr_t number);
void GadgetSetState(intptr_t number, int32_t value);
// The other operations dispatched through the kind table; each does nothing
// (or returns 0, -1 for a colour) without a gadget or an operation.
void GadgetSetText(intptr_t number, const wchar16* text);
void GadgetResize(intptr_t number, int32_t x, int32_t y, int32_t width, int32_t height);
int32_t GadgetWidth(intptr_t number);
void GadgetHide(intptr_t number, int32_t hide);
int32_t GadgetGetAttribute(intptr_t number, int32_t attribute);
void GadgetSetAttribute(intptr_t number, int32_t attribute, int32_t value);
void GadgetChangeColor(intptr_t number, int32_t type, uint32_t color);
uint32_t GadgetGetColor(intptr_t number, int32_t type);

LRESULT CALLBACK GadgetProcedure(HWND control, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT GadgetDispatchMessage(HWND control, HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// Queues a 13100 event of the control's gadget with the given type.
void GadgetPostEvent(HWND control, int32_t type);
// The first window up from the control that has no parent or is a runtime window.
HWND GadgetRootWindow(HWND control);
// Delivers every pending message and clears the working event code.
void GadgetFlushMessages();
// The shared set-colour operation: type 1 front, 2 back.
void GadgetSetColor(GadgetRecord* record, int32_t type, uint32_t color);

// Reference-counted solid brushes, one per colour.
HBRUSH SharedBrushAcquire(uint32_t color);
void SharedBrushRelease(HBRUSH brush);
int32_t SharedBrushCount();

// Makes window the current gadget list (0 only asks); returns the previous one.
HWND GadgetListUse(HWND window);
LRESULT CALLBACK GadgetListProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
