// Renders texts as the demo's labels are drawn (the system font through
// TextOutW at the current position, transparent background) and writes their
// ink as text, so that screenshots can be checked against it.
//
// usage: label_text.exe <output file> <text>...
// The output holds, per text: a line "<width> <height> <text>", then one line
// per pixel row of white text on black, then one per row of black text on
// white; each pixel is six hex digits, red, green, blue.
#include <windows.h>

#include <cstdio>

namespace {
constexpr int kWidth = 128, kHeight = 32;

bool Render(FILE* out, const wchar_t* text, COLORREF ink, COLORREF paper) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = kWidth;
  info.bmiHeader.biHeight = -kHeight;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = dc ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  if (!bitmap) {
    if (dc) DeleteDC(dc);
    return false;
  }
  HGDIOBJ previous = SelectObject(dc, bitmap);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  SetTextAlign(dc, TA_UPDATECP);
  SetBkMode(dc, TRANSPARENT);
  auto* pixels = static_cast<DWORD*>(bits);
  // DIB pixels hold blue in the lowest byte
  for (int i = 0; i < kWidth * kHeight; i++)
    pixels[i] = GetRValue(paper) << 16 | GetGValue(paper) << 8 | GetBValue(paper);
  SetTextColor(dc, ink);
  MoveToEx(dc, 0, 0, nullptr);
  TextOutW(dc, 0, 0, text, lstrlenW(text));
  GdiFlush();
  for (int y = 0; y < kHeight; y++) {
    for (int x = 0; x < kWidth; x++) {
      DWORD p = pixels[y * kWidth + x];
      std::fprintf(out, "%02X%02X%02X", static_cast<unsigned>(GetBValue(p)), static_cast<unsigned>(GetGValue(p)),
                   static_cast<unsigned>(GetRValue(p)));
    }
    std::fputc('\n', out);
  }
  SelectObject(dc, previous);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return true;
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  FILE* out = _wfopen(argv[1], L"w");
  if (!out) return 1;
  bool ok = true;
  for (int i = 2; i < argc && ok; i++) {
    std::fprintf(out, "%d %d %ls\n", kWidth, kHeight, argv[i]);
    ok = Render(out, argv[i], RGB(255, 255, 255), RGB(0, 0, 0)) &&
         Render(out, argv[i], RGB(0, 0, 0), RGB(255, 255, 255));
  }
  return std::fclose(out) == 0 && ok ? 0 : 1;
}
