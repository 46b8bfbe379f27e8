// Multimedia base: the hidden window and the shared DirectInput interface.
#include "screen/multimedia.h"

#include "screen/screen.h"
#include "screen/screen_state.h"

namespace {

// Holds two independent services in one static record. The hidden window's procedure passes
// activation on to the screen state, while the DirectInput half counts its users, so that the
// interface and its library live from the first successful open to the last close. Each open needs
// its own close, whatever the open returned.
struct MultimediaState {
  int32_t base_ready;
  HWND hidden_window;
  HMODULE input_library;
  IDirectInput7A* input;
  int32_t input_users;
};

MultimediaState state;

typedef HRESULT(WINAPI* DirectInputCreateExFunction)(HINSTANCE instance, DWORD version, REFIID iid, void** out,
                                                     IUnknown* outer);

}  // namespace

LRESULT CALLBACK MultimediaBaseProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_ACTIVATE: {
      // A windowed screen keeps its own active flag.
      ScreenState* screen = ScreenStateGet();
      // The low word is the activation kind (0 inactive, 1 active, 2 by a click); the high word
      // tells whether the window is minimized, so the whole wparam would not do.
      if (!screen->windowed) screen->active = LOWORD(wparam) != 0;
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // The empty paint validates the window; without it Windows would keep sending WM_PAINT.
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 1;
    }
    case WM_ERASEBKGND:
      return 1;
    // Swallowed because the default procedure would destroy the window on WM_CLOSE.
    case WM_CLOSE:
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

int32_t MultimediaBaseInit() {
  // ScreenClose leaves parent_window set, so the base is not made after a screen has closed
  // either.
  if (state.base_ready || ScreenStateGet()->parent_window) return state.base_ready;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof(window_class);
  window_class.style = CS_DBLCLKS;
  window_class.lpfnWndProc = MultimediaBaseProcedure;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  window_class.lpszClassName = L"MultimediaBase Class";
  if (!RegisterClassExW(&window_class)) return 0;
  state.hidden_window =
      CreateWindowExW(0, L"MultimediaBase Class", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, instance, nullptr);
  if (state.hidden_window) state.base_ready = 1;
  return state.base_ready;
}

HWND MultimediaBaseWindow() { return state.hidden_window; }

IDirectInput7A* MultimediaInputOpen() {
  if (!state.input) {
    // A library left loaded by an attempt that gave no interface is used again.
    if (!state.input_library) state.input_library = LoadLibraryW(L"DINPUT.DLL");
    if (state.input_library) {
      auto create = reinterpret_cast<DirectInputCreateExFunction>(
          reinterpret_cast<void*>(GetProcAddress(state.input_library, "DirectInputCreateEx")));
      void* input = nullptr;
      if (create && create(GetModuleHandleW(nullptr), 0x0700, IID_IDirectInput7A, &input, nullptr) == DI_OK)
        state.input = static_cast<IDirectInput7A*>(input);
    }
  }
  state.input_users++;
  return state.input;
}

void MultimediaInputClose() {
  state.input_users--;
  if (state.input && state.input_users <= 0) {
    // The interface's code lives in the library, so it must go before FreeLibrary. With two users,
    // the first close leaves the count at 1 and skips this.
    state.input->Release();
    state.input = nullptr;
    FreeLibrary(state.input_library);
    state.input_library = nullptr;
  }
}

int32_t MultimediaInputUsers() { return state.input_users; }
