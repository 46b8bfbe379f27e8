// Your own program: a picture named on the command line, drawn on the screen
// with an ellipse, a rounded box and turned text; S saves the screen as a PNG
// file, Escape or the close box ends it.
//
//   own_program.exe PICTURE OUTPUT           S saves the screen to OUTPUT
//   own_program.exe --once PICTURE OUTPUT    saves the first frame, then ends
//   own_program.exe --failures FILE...       tries to load each FILE and
//                                            prints why it failed, one line each
//
// Exit code 0, or 1 when the picture does not load, the screen does not open
// or saving fails (the reason on stdout), 2 for a wrong command line. The
// "// [name]" lines mark the parts the reference's getting-started page
// quotes.
#include <windows.h>

#include <shellapi.h>  // after windows.h, which it needs

#include <cstdio>
#include <string_view>

#include "core/failure.h"
#include "core/heap.h"
#include "drawing/drawing.h"
#include "gui/event.h"
#include "gui/event_queue.h"
#include "gui/window.h"
#include "image/image.h"
#include "image/image_decoder.h"
#include "image/image_encoder.h"
#include "image/png_decoder.h"
#include "image/png_encoder.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/sprite.h"

namespace {
constexpr intptr_t kWindow = 1;
constexpr intptr_t kPicture = 1;  // the image loaded from the command line
constexpr intptr_t kGrab = 2;     // the screen grabbed for saving
constexpr int32_t kScreenWidth = 640;
constexpr int32_t kScreenHeight = 480;
const uint32_t kBackground = ColorRGB(24, 32, 64);
constexpr int32_t kPictureX = 32;  // the picture's top-left pixel on the screen
constexpr int32_t kPictureY = 24;
constexpr int32_t kEllipseX = 460;  // centre
constexpr int32_t kEllipseY = 120;
constexpr int32_t kEllipseRadiusX = 120;
constexpr int32_t kEllipseRadiusY = 70;
const uint32_t kEllipseColor = ColorRGB(40, 200, 80);
constexpr int32_t kBoxX = 48;
constexpr int32_t kBoxY = 280;
constexpr int32_t kBoxWidth = 240;
constexpr int32_t kBoxHeight = 150;
constexpr int32_t kBoxRadius = 32;
const uint32_t kBoxColor = ColorRGB(230, 180, 30);
constexpr int32_t kTextX = 380;  // the text's top-left corner, which it turns about
constexpr int32_t kTextY = 440;
constexpr float kTextAngle = 30;  // degrees, anticlockwise
constexpr wchar16 kText[] = u"Your own program";
const uint32_t kTextColor = ColorRGB(120, 200, 255);

// Draws the frame; when save is set, also writes the screen to output.
bool DrawFrame(bool save, const wchar16* output) {
  ScreenClear(kBackground);
  DrawingStart(ScreenDrawTarget());
  DrawImageOpaque(reinterpret_cast<intptr_t>(ImageHandle(kPicture)), kPictureX, kPictureY);
  DrawEllipse(kEllipseX, kEllipseY, kEllipseRadiusX, kEllipseRadiusY, kEllipseColor);
  DrawRoundedBox(kBoxX, kBoxY, kBoxWidth, kBoxHeight, kBoxRadius, kBoxRadius, kBoxColor);
  DrawRotatedText(kTextX, kTextY, kText, kTextAngle, kTextColor);
  // [save-screen]
  // The grab copies the back buffer as drawn so far, before ScreenFlip shows it.
  bool saved = !save || DrawGrabImage(kGrab, 0, 0, kScreenWidth, kScreenHeight) != 0;
  DrawingStop();
  if (save && saved) saved = ImageSave(kGrab, output, kImageFormatPng) != 0;
  // [save-screen]
  ScreenFlip();
  return saved;
}

// Tries to load each file and prints the reason it failed, or "loaded".
int ReportFailures(int count, const wchar16* const* files) {
  for (int i = 0; i < count; i++) {
    // [report-failure]
    if (ImageLoad(kPicture, files[i]))
      std::printf("loaded\n");
    else
      std::printf("%s\n", RuntimeLastFailure());  // UTF-8: the file and the cause
    // [report-failure]
  }
  std::fflush(stdout);
  return 0;
}

int Run(int argc, const wchar16* const* argv) {
  std::u16string_view mode = argc >= 2 ? argv[1] : u"";
  if (mode == u"--failures") return ReportFailures(argc - 2, argv + 2);
  bool once = argc == 4 && mode == u"--once";
  if (argc != 3 && !once) return 2;
  const wchar16* picture = argv[argc - 2];
  const wchar16* output = argv[argc - 1];

  // [load-picture]
  if (!ImageLoad(kPicture, picture)) {
    std::printf("%s\n", RuntimeLastFailure());
    return 1;
  }
  // [load-picture]
  WindowOpen(kWindow, 0, 0, kScreenWidth, kScreenHeight, u"own program", WS_CAPTION | WS_SYSMENU | kWindowCentre);
  if (!ScreenOpenInWindow(WindowHandle(kWindow), 0, 0, kScreenWidth, kScreenHeight, 0, 0, 0, kScreenFlipOnRetrace)) {
    std::printf("%s\n", RuntimeLastFailure());
    return 1;
  }

  // [frame-loop]
  // A turn that handles a message draws no frame, so the key's edge is
  // looked for on every turn and the save waits for the next frame.
  bool save = once, s_was_down = false, saved = true;
  int32_t event = kEventNone;
  while (event != kEventClose) {
    event = WindowPollEvent();
    KeyboardPoll();
    bool s_down = KeyboardKeyDown(kKeyS) != 0;
    if (s_down && !s_was_down) save = true;
    s_was_down = s_down;
    if (KeyboardKeyDown(kKeyEscape)) event = kEventClose;
    if (event == kEventNone) {
      saved = DrawFrame(save, output);
      if (!saved) std::printf("%s\n", RuntimeLastFailure());
      if (once || !saved) event = kEventClose;
      save = false;
    }
  }
  // [frame-loop]
  ScreenClose();
  WindowClose(kWindow);
  return saved ? 0 : 1;
}
}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  // [start-up]
  RuntimeHeapCreate();
  ImageDecoderInit();    // loading pictures: the decoders register after it
  PngDecoderRegister();  // ImageLoad reads PNG files
  PngEncoderRegister();  // ImageSave writes them
  ImageInit();
  DrawingInit();
  EventQueueInit();
  WindowInit();
  KeyboardInit();
  SpriteInit();  // loads Direct3D 9: before the screen is opened
  // [start-up]

  // [command-line]
  // The command line as UTF-16 words; Windows' wchar_t is 16 bits, as wchar16 is.
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  int code = Run(argc, reinterpret_cast<const wchar16* const*>(argv));
  LocalFree(argv);
  // [command-line]

  KeyboardEnd();
  SpriteFreeAll();
  ImageFreeAll();
  WindowFreeAll();
  RuntimeHeapDestroy();
  ExitProcess(code);
}
