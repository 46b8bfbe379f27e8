// Sprites on Wine's Direct3D 9: texels after creation, after GDI drawing
// through the sprite target and after loading picture files; failures and
// handle leaks.
#include <windows.h>

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "../image/codec_test_support.h"
#include "../run_folder.h"
#include "core/failure.h"
#include "core/heap.h"
#include "drawing/drawing_modes.h"
#include "screen_fixture.h"

namespace {

using codec_test::Png;

using screen_test::AsGdi;
using screen_test::ReadTexels;

// ScreenTest sets up the base, then this opens a 32-bit screen. A failed assertion in SetUp keeps
// the test body from running, so the tests can compare texels as whole 32-bit words without
// checking the depth again.
class SpriteTest : public screen_test::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ASSERT_EQ(Open(), 1);
    ASSERT_EQ(ScreenStateGet()->depth, 32) << "these tests want a 32-bit desktop";
  }
  // Null when the number names no sprite. Creating or loading under the same number replaces the
  // sprite, so fetch the texture again after that rather than keeping the old pointer.
  TextureRecord* Texture(intptr_t number) {
    SpriteRecord* s = SpriteGet(number);
    return s ? s->texture : nullptr;
  }
};

// A file in the test's own folder, deleted again.
struct TempFile {
  std::wstring path;
  // CREATE_ALWAYS truncates a leftover file of the same name. An empty vector skips the write but
  // still leaves a file of zero bytes, which LoadFailures needs. The check is an EXPECT because
  // gtest's ASSERT macros return from the function and cannot be used in a constructor.
  explicit TempFile(const wchar_t* name, const std::vector<uint8_t>& bytes) {
    EXPECT_FALSE(test_files::RunFolder().empty());
    path = (test_files::RunFolder() / name).wstring();
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    if (!bytes.empty()) WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(f);
  }
  ~TempFile() { DeleteFileW(path.c_str()); }
  // Points into path, so the name is valid only while this object lives. The cast relies on
  // wchar_t being 16 bits wide on Windows.
  const wchar16* name() const { return reinterpret_cast<const wchar16*>(path.c_str()); }
};

// A 24-bit bottom-up BMP of 0x00RRGGBB pixels given top row first.
std::vector<uint8_t> Bmp24(int width, int height, const std::vector<uint32_t>& pixels) {
  // BMP rows are padded to a multiple of four bytes: width 3 gives 9 + 3 = 12, which stays 12, and
  // width 2 gives 6 + 3 = 9, cut to 8.
  int row = (width * 3 + 3) & ~3;
  // 54 bytes are the 14-byte file header and the 40-byte info header. The zero fill also supplies
  // the row padding and the header fields not set below, among them the compression field, where 0
  // means uncompressed.
  std::vector<uint8_t> file(54 + row * height, 0);
  auto put16 = [&](int at, uint32_t v) { file[at] = v & 0xFF, file[at + 1] = (v >> 8) & 0xFF; };
  auto put32 = [&](int at, uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
  // Stored low byte first, so the file begins with 0x42 0x4D, the letters BM.
  put16(0, 0x4D42);
  put32(2, static_cast<uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, width);
  // A positive height marks the rows as stored bottom-up, which the row arithmetic in the loop
  // below must match.
  put32(22, height);
  put16(26, 1);
  put16(28, 24);
  put32(34, row * height);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      uint32_t p = pixels[y * width + x];
      // Turns the rows over: with height 2, the input's row 0 lands one row after the header and
      // row 1 directly after it.
      uint8_t* out = &file[54 + (height - 1 - y) * row + x * 3];
      // Stored as blue, green, red. The top byte of p is dropped, so callers may pass pixels with
      // alpha.
      out[0] = p & 0xFF, out[1] = (p >> 8) & 0xFF, out[2] = (p >> 16) & 0xFF;
    }
  return file;
}

TEST_F(SpriteTest, CreateGivesBlackTransparentOrOpaqueTexels) {
  struct Case {
    uint32_t mode;
    uint32_t texel;
    int32_t key;
  };
  // Bit 8 together with 4 makes 12: opaque black and key -1. The modes without bit 8, including 0
  // and 0x104, start fully transparent with key 0.
  const Case cases[] = {{4, 0x00000000, 0}, {12, 0xFF000000, -1}, {0, 0x00000000, 0}, {0x104, 0x00000000, 0}};
  for (const Case& c : cases) {
    intptr_t record = SpriteCreate(1, 100, 100, c.mode);
    ASSERT_NE(record, 0) << c.mode;
    SpriteRecord* s = SpriteGet(1);
    // SpriteCreate returns the address of the record, not just a success flag.
    EXPECT_EQ(reinterpret_cast<intptr_t>(s), record);
    EXPECT_EQ(s->width, 100);
    EXPECT_EQ(s->height, 100);
    EXPECT_EQ(s->depth, 32);
    EXPECT_EQ(s->mode, c.mode);
    EXPECT_EQ(s->texture->type, kTextureType32);
    EXPECT_EQ(s->texture->color_key, c.key);
    std::vector<uint32_t> texels = ReadTexels(s->texture);
    ASSERT_EQ(texels.size(), 10000u);
    EXPECT_EQ(std::count(texels.begin(), texels.end(), c.texel), 10000) << c.mode;
  }
  // 8 without 4 makes nothing, and the number names no sprite.
  EXPECT_EQ(SpriteCreate(1, 100, 100, 8), 0);
  // Sprite 1 still existed from the last round of the loop, so this also shows that a refused
  // creation removes the sprite that held the number.
  EXPECT_EQ(SpriteGet(1), nullptr);
}

TEST_F(SpriteTest, TexturesHaveExactlyTheRequestedSize) {
  // Sizes that are odd or not powers of two would show any rounding up of the texture.
  const int sizes[][2] = {{3, 5}, {100, 100}, {1, 1}, {257, 31}};
  for (const auto& size : sizes) {
    ASSERT_NE(SpriteCreate(2, size[0], size[1], 4), 0);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(Texture(2)->level_surface->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, static_cast<UINT>(size[0]));
    EXPECT_EQ(desc.Height, static_cast<UINT>(size[1]));
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(Texture(2)->texture->GetLevelCount(), 1u);
  }
}

TEST_F(SpriteTest, BadSizesAreRefused) {
  // The last two pairs catch size arithmetic in 32 bits: 65536 * 65536 is 2^32, which wraps to 0,
  // and 0x7FFFFFFF * 2 no longer fits a signed int.
  const int sizes[][2] = {{0, 10}, {10, 0}, {-1, 10}, {10, -5}, {0x7FFFFFFF, 2}, {65536, 65536}};
  for (const auto& size : sizes) {
    EXPECT_EQ(SpriteCreate(4, size[0], size[1], 4), 0) << size[0] << " x " << size[1];
    EXPECT_EQ(SpriteGet(4), nullptr);
  }
}

TEST_F(SpriteTest, DynamicNumbersAndFree) {
  // With -1 the sprite gets a number of its own. The value returned is both that number and the
  // record's address, so it serves for SpriteGet and SpriteFree alike.
  intptr_t n = SpriteCreate(-1, 8, 8, 12);
  ASSERT_NE(n, 0);
  EXPECT_EQ(reinterpret_cast<intptr_t>(SpriteGet(n)), n);
  SpriteFree(n);
  EXPECT_EQ(SpriteGet(n), nullptr);
  // Numbers that name no sprite do nothing.
  for (intptr_t none : {intptr_t{77}, intptr_t{-1}, n, intptr_t{0x12345678}}) SpriteFree(none);
  EXPECT_EQ(SpriteCreate(-1, 8, 8, 8), 0);
}

TEST_F(SpriteTest, DrawingWhiteAndBlackKeysAlphaByMode) {
  struct Case {
    uint32_t mode;
    uint32_t white, black;
  };
  // Mode 4 has key 0, so black loses its alpha and white becomes opaque. Mode 12 has key -1, whose
  // low 24 bits are white, so the result is the other way round.
  const Case cases[] = {{4, 0xFFFFFFFF, 0x00000000}, {12, 0x00FFFFFF, 0xFF000000}};
  for (const Case& c : cases) {
    ASSERT_NE(SpriteCreate(1, 64, 32, c.mode), 0);
    GdiDrawingContext* context = AsGdi(SpriteDrawTarget(1));
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->target_kind, 7);
    EXPECT_EQ(context->pixel_format, 64);
    EXPECT_EQ(context->grab_as_24_bit, 0);
    EXPECT_EQ(context->common.width, 64);
    EXPECT_EQ(context->common.height, 32);
    EXPECT_EQ(context->common.depth, 32);
    // At least 64 texels of four bytes; the driver may pad rows, so the pitch can be larger.
    EXPECT_GE(context->locked_pitch, 64 * 4);
    ASSERT_NE(DrawingStart(&context->common), 0);
    DrawBox(0, 0, 32, 32, 0xFFFFFF);
    DrawBox(32, 0, 32, 32, 0x000000);
    DrawingStop();
    TextureRecord* t = Texture(1);
    // Stopping must have given the device context back, since that is the step that writes the
    // alpha by key. Until then the texels do not have their final values.
    EXPECT_EQ(t->device_context, nullptr);
    std::vector<uint32_t> texels = ReadTexels(t);
    ASSERT_EQ(texels.size(), 64u * 32u);
    // First and last rows, and both sides of the seam between the boxes at x = 31 and 32, so a box
    // one pixel too small or too large is noticed.
    for (int y : {0, 31})
      for (int x : {0, 31, 32, 63})
        EXPECT_EQ(texels[y * 64 + x], x < 32 ? c.white : c.black) << c.mode << " at " << x << ", " << y;
  }
}

TEST_F(SpriteTest, TargetCallbacksTradeTheDeviceContextForALock) {
  ASSERT_NE(SpriteCreate(1, 16, 16, 4), 0);
  TextureRecord* t = Texture(1);
  GdiDrawingContext* c = AsGdi(SpriteDrawTarget(1));
  ASSERT_NE(c, nullptr);
  ASSERT_NE(c->device_context, nullptr);
  SetPixelV(c->device_context, 0, 0, RGB(1, 2, 3));

  // The lock gives the device context back (keying its pixels in) and locks.
  int32_t pitch = 0;
  uint8_t* texels = c->lock(c, &pitch);
  ASSERT_NE(texels, nullptr);
  EXPECT_EQ(c->device_context, nullptr);
  EXPECT_EQ(t->device_context, nullptr);
  EXPECT_EQ(t->locked, 1);
  // GDI left only colour; the alpha of 0xFF comes from the keying, as 0x010203 is not the key 0.
  EXPECT_EQ(reinterpret_cast<uint32_t*>(texels)[0], 0xFF010203u);
  // Written with alpha 0 on purpose: the later release of the device context has to make it
  // opaque, giving 0xFF405060.
  reinterpret_cast<uint32_t*>(texels)[1] = 0x00405060;

  // The reverse trade: the lock ends first, so the pointer in texels must not be used from here
  // on.
  HDC dc = c->acquire(c);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(t->locked, 0);
  EXPECT_EQ(c->locked_pixels, nullptr);
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0x40, 0x50, 0x60));

  c->common.release(&c->common, kDrawingReleaseStopped);
  EXPECT_EQ(c->device_context, nullptr);
  EXPECT_EQ(t->device_context, nullptr);
  EXPECT_EQ(ReadTexels(t)[1], 0xFF405060u);
  // Without a device context the start fails and frees the context.
  EXPECT_EQ(DrawingStart(&c->common), 0);
  EXPECT_EQ(DrawingCurrent(), nullptr);
}

TEST_F(SpriteTest, FreeingTheSpriteWhileItsTargetIsInUse) {
  ASSERT_NE(SpriteCreate(1, 8, 8, 4), 0);
  GdiDrawingContext* c = AsGdi(SpriteDrawTarget(1));
  ASSERT_NE(c, nullptr);
  ASSERT_NE(DrawingStart(&c->common), 0);
  // The drawing context outlives the sprite here, so its callbacks must find the texture anew
  // instead of trusting a stored pointer.
  SpriteFree(1);
  DrawingStop();  // the callbacks find no texture and do nothing
  EXPECT_EQ(DrawingCurrent(), nullptr);
  ASSERT_NE(SpriteCreate(1, 8, 8, 12), 0);
  EXPECT_EQ(ReadTexels(Texture(1))[0], 0xFF000000u);
}

TEST_F(SpriteTest, DeviceContextRoundTripKeepsTheSurfaceAndKeysBack) {
  ASSERT_NE(SpriteCreate(1, 8, 8, 12), 0);
  TextureRecord* t = Texture(1);
  int32_t pitch = 0;
  uint8_t* texels = TextureLock(t, 0, &pitch);
  ASSERT_NE(texels, nullptr);
  reinterpret_cast<uint32_t*>(texels)[0] = 0x80123456;
  // The pitch is in bytes, so it is added before the cast. This is the first texel of the second
  // row, index 8 in the packed result of ReadTexels.
  reinterpret_cast<uint32_t*>(texels + pitch)[0] = 0x00FFFFFF;
  TextureUnlock(t);

  HDC dc = TextureGetDC(t);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(TextureGetDC(t), dc);  // held: the same one
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0x12, 0x34, 0x56));
  SetPixelV(dc, 2, 0, RGB(0xFF, 0xFF, 0xFF));
  IDirect3DSurface9* surface = t->dc_surface;
  TextureReleaseDC(t);
  TextureReleaseDC(t);  // not held: nothing
  std::vector<uint32_t> after = ReadTexels(t);
  EXPECT_EQ(after[0], 0xFF123456u);  // per-pixel alpha is not kept
  EXPECT_EQ(after[8], 0x00FFFFFFu);  // white is the key -1
  EXPECT_EQ(after[2], 0x00FFFFFFu);
  // Never drawn on: opaque black stays opaque because the key is white.
  EXPECT_EQ(after[1], 0xFF000000u);
  ASSERT_NE(TextureGetDC(t), nullptr);
  EXPECT_EQ(t->dc_surface, surface);  // made once and kept
  TextureReleaseDC(t);
}

TEST_F(SpriteTest, ApplyingTheKeyAlreadyAppliedChangesNothing) {
  ASSERT_NE(SpriteCreate(1, 4, 4, 4), 0);
  TextureRecord* t = Texture(1);
  int32_t pitch = 0;
  uint8_t* texels = TextureLock(t, 0, &pitch);
  ASSERT_NE(texels, nullptr);
  reinterpret_cast<uint32_t*>(texels)[0] = 0xFF000000;  // black made opaque by hand
  TextureUnlock(t);
  // The texture already has key 0, so the texels are not scanned again. A scan would have turned
  // the opaque black back to 0x00000000.
  TextureApplyColourKey(t, 0);
  EXPECT_EQ(ReadTexels(t)[0], 0xFF000000u);
  TextureApplyColourKey(t, 0xFFFFFF);  // a new key: black opaque, white none here
  EXPECT_EQ(t->color_key, 0xFFFFFF);
  EXPECT_EQ(ReadTexels(t)[0], 0xFF000000u);
  // The key differs from the stored 0xFFFFFF, so this time the texels are scanned and black
  // becomes transparent.
  TextureApplyColourKey(t, 0);
  EXPECT_EQ(ReadTexels(t)[0], 0x00000000u);
}

TEST_F(SpriteTest, LoadA32BitPngKeepingOrKeyingAlpha) {
  const std::vector<uint32_t> pixels = {0x80FF0000, 0xFF00FF00, 0x00000000, 0x400000FF,
                                        0xFF000000, 0x10101010, 0xFFFFFFFF, 0x7F123456};
  TempFile file(L"screen_sprite_rgba.png", Png(4, 2, pixels, true));
  // Mode 12 takes the file's alpha unchanged, even for 0x10101010 and the fully transparent pixel.
  ASSERT_NE(SpriteLoad(5, file.name(), 12), 0);
  SpriteRecord* s = SpriteGet(5);
  EXPECT_EQ(s->width, 4);
  EXPECT_EQ(s->height, 2);
  EXPECT_EQ(s->mode, 12u);
  EXPECT_EQ(ReadTexels(s->texture), pixels);
  EXPECT_EQ(s->texture->color_key, -1);  // no key applied

  ASSERT_NE(SpriteLoad(5, file.name(), 4), 0);
  std::vector<uint32_t> keyed = ReadTexels(Texture(5));
  // Mode 4 compares colour without alpha: 0x00000000 and 0xFF000000 both match the key and become
  // 0. Every other pixel gets alpha 0xFF whatever the file held, so 0x10101010 turns into
  // 0xFF101010.
  const std::vector<uint32_t> expected = {0xFFFF0000, 0xFF00FF00, 0x00000000, 0xFF0000FF,
                                          0x00000000, 0xFF101010, 0xFFFFFFFF, 0xFF123456};
  EXPECT_EQ(keyed, expected);
}

TEST_F(SpriteTest, Load24BitPicturesKeysOutBlackWhateverTheMode) {
  // Three pixels wide: 24-bit source rows of 12 bytes, 3 of them padding.
  const std::vector<uint32_t> pixels = {0xFF0000, 0x000000, 0x0000FF, 0x00FF00, 0xFFFFFF, 0x000000};
  const std::vector<uint32_t> expected = {0xFFFF0000, 0x00000000, 0xFF0000FF, 0xFF00FF00, 0xFFFFFFFF, 0x00000000};
  TempFile bmp(L"screen_sprite_rgb.bmp", Bmp24(3, 2, pixels));
  TempFile png(L"screen_sprite_rgb.png", Png(3, 2, pixels, false));
  // Both files hold the same pixels, one stored bottom-up and one top-down, so a single expected
  // list also checks the row order.
  for (const TempFile* file : {&bmp, &png}) {
    for (uint32_t mode : {12u, 4u}) {
      ASSERT_NE(SpriteLoad(6, file->name(), mode), 0) << mode;
      EXPECT_EQ(SpriteGet(6)->mode, mode);  // the record keeps 12
      EXPECT_EQ(ReadTexels(Texture(6)), expected) << mode;
    }
  }
}

TEST_F(SpriteTest, FromMemoryDynamic) {
  std::vector<uint8_t> data = Bmp24(2, 2, {0x010203, 0, 0, 0x040506});
  intptr_t n = SpriteFromMemory(-1, data.data(), static_cast<int32_t>(data.size()), 4);
  ASSERT_NE(n, 0);
  EXPECT_EQ(ReadTexels(SpriteGet(n)->texture), (std::vector<uint32_t>{0xFF010203, 0x00000000, 0x00000000, 0xFF040506}));
  SpriteFree(n);
}

TEST_F(SpriteTest, LoadFailures) {
  const std::vector<uint32_t> four = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
  std::vector<uint8_t> png = Png(2, 2, four, true);
  std::vector<uint8_t> truncated(png.begin(), png.begin() + png.size() / 2);
  std::vector<uint8_t> huge = Bmp24(2, 2, four);
  // Bytes 18 to 21 are the width field, low byte first. Only the header claims the huge width; the
  // file stays small, so the load has to stop on the claimed size.
  huge[18] = 0xFF, huge[19] = 0xFF, huge[20] = 0xFF, huge[21] = 0x3F;  // width 0x3FFFFFFF
  std::vector<uint8_t> text = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'};

  // Each failure says why (core/failure.h).
  struct Case {
    const wchar_t* name;
    std::vector<uint8_t> bytes;
    uint32_t mode;
    // A part of the failure message, searched for as a substring.
    const char* cause;
  };
  const Case cases[] = {
      {L"screen_bad_text.bin", text, 4, "not a picture any registered decoder reads"},
      {L"screen_bad_empty.bin", {}, 4, "empty"},
      {L"screen_bad_cut.png", truncated, 12, "PNG data truncated"},
      {L"screen_bad_huge.bmp", huge, 4, "pixels is larger than the limit"},
      {L"screen_bad_mode2.png", png, 2, "mode 2 is refused"},
      {L"screen_bad_mode8.png", png, 8, "mode 8 (alpha blending) needs mode 4"},
  };
  for (const Case& c : cases) {
    // Made afresh each round; without it the check for null below would hold even if the load left
    // the old sprite alone.
    ASSERT_NE(SpriteCreate(7, 4, 4, 4), 0);
    TempFile file(c.name, c.bytes);
    // Once the file is open the old sprite is gone, and a failure leaves nothing.
    EXPECT_EQ(SpriteLoad(7, file.name(), c.mode), 0) << static_cast<const void*>(c.name);
    EXPECT_NE(std::string(RuntimeLastFailure()).find(c.cause), std::string::npos) << RuntimeLastFailure();
    EXPECT_EQ(SpriteGet(7), nullptr);
  }

  // A file that cannot be opened keeps the sprite.
  ASSERT_NE(SpriteCreate(7, 4, 4, 4), 0);
  EXPECT_EQ(SpriteLoad(7, u"Z:\\no\\such\\picture.png", 4), 0);
  EXPECT_NE(std::string(RuntimeLastFailure()).find("cannot open Z:\\no\\such\\picture.png for reading"),
            std::string::npos)
      << RuntimeLastFailure();
  EXPECT_NE(SpriteGet(7), nullptr);
  // Unlike a file that cannot be opened, empty data in memory does remove the sprite.
  EXPECT_EQ(SpriteFromMemory(7, nullptr, 0, 4), 0);
  EXPECT_EQ(SpriteGet(7), nullptr);
}

// Bytes allocated from the runtime heap.
size_t RuntimeHeapBytesInUse() {
  HANDLE heap = RuntimeHeap();
  size_t bytes = 0;
  // HeapWalk starts at the first block only when lpData is null, hence the zeroed entry.
  PROCESS_HEAP_ENTRY entry = {};
  // Held for the whole walk, so that no other thread changes the heap between two steps.
  HeapLock(heap);
  while (HeapWalk(heap, &entry))
    if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) bytes += entry.cbData;
  HeapUnlock(heap);
  return bytes;
}

// Pens filling the process's GDI handle table but for `headroom` entries; the
// rest are deleted with it. `full` tells that a creation failed before the
// cap, that is, the table has a limit and this filled it.
struct GdiTableFill {
  // Ends the filling on a system without a handle limit; full then stays false and the test
  // reports that instead of passing without having tested anything.
  static constexpr size_t kMostPens = 200000;
  std::vector<HGDIOBJ> pens;
  bool full = false;
  explicit GdiTableFill(size_t headroom) {
    pens.reserve(kMostPens);
    while (pens.size() < kMostPens) {
      HPEN pen = CreatePen(PS_SOLID, 1, 0);
      if (!pen) {
        full = true;
        break;
      }
      pens.push_back(pen);
    }
    for (size_t i = 0; i < headroom && !pens.empty(); i++) DeleteObject(pens.back()), pens.pop_back();
  }
  ~GdiTableFill() {
    for (HGDIOBJ pen : pens) DeleteObject(pen);
  }
};

TEST_F(SpriteTest, NoLeaksOverManyCreateDrawFreeCycles) {
  // With the GDI handle table full but for kHeadroom entries, one handle kept
  // per cycle makes a creation fail before the last cycle. The runtime heap
  // holds as much at the end as after the warm-up.
  const std::vector<uint32_t> pixels(16 * 16, 0xFF336699);
  TempFile file(L"screen_cycle.png", Png(16, 16, pixels, true));
  // The cycles must outnumber the headroom: one handle lost per cycle uses up 2500 entries before
  // 3000 cycles are done. The warm-up lets allocations that are made once and kept happen before
  // the heap is measured.
  constexpr int kWarmUp = 500, kHeadroom = 2500, kCycles = 3000;
  // Returns false at the first creation, start or load that fails, which ends the calling loop
  // early and leaves done short of its target.
  auto cycle = [&](int i) {
    GdiDrawingContext* c = SpriteCreate(8, 16, 16, i % 2 ? 4 : 12) ? AsGdi(SpriteDrawTarget(8)) : nullptr;
    if (!c || !DrawingStart(&c->common) || !SpriteLoad(9, file.name(), 12)) return false;
    // The colour changes with each cycle, so a GDI object kept for every colour would also use up
    // the headroom.
    DrawBox(0, 0, 8, 8, 0xFFFFFF - i);
    DrawTextAt(0, 0, u"x", 0x00FF00);
    DrawingStop();
    // Otherwise the next creation frees them.
    if (i % 5 == 0) SpriteFree(8), SpriteFree(9);
    return true;
  };
  int done = 0;
  while (done < kWarmUp && cycle(done)) done++;
  ASSERT_EQ(done, kWarmUp);
  SpriteFree(8);
  SpriteFree(9);
  // Measured with sprites 8 and 9 freed, the same state as at the end, so the two figures can be
  // compared for equality.
  const size_t warm = RuntimeHeapBytesInUse();
  {
    // The block destroys the pens before the final checks, and also when the assertion below
    // leaves the test early.
    GdiTableFill fill(kHeadroom);
    ASSERT_TRUE(fill.full) << "no GDI handle limit within " << GdiTableFill::kMostPens << " pens";
    while (done < kWarmUp + kCycles && cycle(done)) done++;
  }
  EXPECT_EQ(done, kWarmUp + kCycles);
  SpriteFree(8);
  SpriteFree(9);
  EXPECT_EQ(RuntimeHeapBytesInUse(), warm);
}

// The entry operations on a sprite's texture: shapes through its device
// context, the buffer through its lock, and back.
TEST_F(SpriteTest, EntriesDrawOnTheTextureAndTradeItsLock) {
  ASSERT_NE(SpriteCreate(1, 32, 32, 4), 0);
  GdiDrawingContext* c = AsGdi(SpriteDrawTarget(1));
  ASSERT_NE(c, nullptr);
  ASSERT_NE(DrawingStart(&c->common), 0);
  DrawCircle(10, 10, 4, 0xFFFFFF);
  EXPECT_EQ(DrawPoint(10, 6), 0xFFFFFFu);
  // Centre 10 and radius 4 reach from 6 to 14, so (10, 6) is on the edge and (10, 15) is just
  // outside.
  EXPECT_EQ(DrawPoint(10, 15), 0u);
  uint8_t* texels = DrawingBufferAddress();
  ASSERT_NE(texels, nullptr);
  EXPECT_EQ(c->device_context, nullptr);
  const int32_t pitch = DrawingBufferPitch();
  EXPECT_GE(pitch, 32 * 4);
  EXPECT_EQ(DrawingBufferFormat(), kPixelFormat32);
  reinterpret_cast<uint32_t*>(texels + 20 * pitch)[20] = 0xFF00FF00;
  // Plotting needs the device context, so it ends the lock and makes texels stale. Drawing colours
  // have red in the low byte: 0x0000FF is red and reads back as texel 0xFFFF0000.
  DrawPlot(21, 20, 0x0000FF);
  EXPECT_NE(c->device_context, nullptr);
  EXPECT_EQ(DrawPoint(20, 20), 0x00FF00u);
  // x = 32 is one past the right edge; a point outside reads as 0.
  EXPECT_EQ(DrawPoint(32, 0), 0u);
  DrawingStop();
  std::vector<uint32_t> all = ReadTexels(Texture(1));
  ASSERT_EQ(all.size(), 32u * 32u);
  EXPECT_EQ(all[6 * 32 + 10], 0xFFFFFFFFu);
  EXPECT_EQ(all[10 * 32 + 10], 0xFFFFFFFFu);
  EXPECT_EQ(all[15 * 32 + 10], 0x00000000u);  // black is the key
  EXPECT_EQ(all[20 * 32 + 20], 0xFF00FF00u);
  EXPECT_EQ(all[20 * 32 + 21], 0xFFFF0000u);
}

}  // namespace
