// Region copies of the back buffer and the drawings that wait.
#include "screen/screen_regions.h"

#include "screen/screen_state.h"

namespace {

ScreenRegionsState regions;

// --- region targets -------------------------------------------------------------

int32_t RoundedSide(int32_t side, int32_t most) {
  int32_t rounded = 32;
  while (rounded < side) rounded *= 2;
  return rounded < most ? rounded : most;
}

// A region target of at least width x height: one of that size class kept
// from before, else a new one in place of the oldest.
IDirect3DSurface9* RegionTarget(int32_t width, int32_t height) {
  ScreenState* screen = ScreenStateGet();
  int32_t w = RoundedSide(width, screen->width), h = RoundedSide(height, screen->height);
  ScreenRegionTarget* chosen = &regions.regions[0];
  for (ScreenRegionTarget& region : regions.regions) {
    if (region.surface && region.width == w && region.height == h) {
      region.last_use = ++regions.region_count;
      return region.surface;
    }
    if (!region.surface || (chosen->surface && region.last_use < chosen->last_use)) chosen = &region;
  }
  if (chosen->surface) chosen->surface->Release();
  *chosen = {};
  IDirect3DSurface9* surface = nullptr;
  if (screen->device->CreateRenderTarget(w, h, screen->presentation.BackBufferFormat, D3DMULTISAMPLE_NONE, 0, TRUE,
                                         &surface, nullptr) != D3D_OK ||
      !surface)
    return nullptr;
  *chosen = {surface, w, h, ++regions.region_count};
  return surface;
}

// A device context on a copy of area, its origin moved so that the drawing's
// coordinates stay the back buffer's, clipped to area.
HDC OpenRegion(const RECT* area) {
  ScreenState* screen = ScreenStateGet();
  if (!screen->device || !screen->back_buffer || regions.region_open) return nullptr;
  int32_t width = area->right - area->left, height = area->bottom - area->top;
  IDirect3DSurface9* surface = RegionTarget(width, height);
  RECT local = {0, 0, width, height};
  HDC dc = nullptr;
  if (!surface || screen->device->StretchRect(screen->back_buffer, area, surface, &local, D3DTEXF_NONE) != D3D_OK ||
      surface->GetDC(&dc) != D3D_OK)
    return nullptr;
  HRGN clip = CreateRectRgn(0, 0, width, height);
  bool ready = clip && SelectClipRgn(dc, clip) != ERROR && SetViewportOrgEx(dc, -area->left, -area->top, nullptr);
  if (clip) DeleteObject(clip);
  if (!ready) {
    SelectClipRgn(dc, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    surface->ReleaseDC(dc);
    return nullptr;
  }
  regions.region_open = surface;
  return dc;
}

int32_t CloseRegion(HDC dc, const RECT* area) {
  ScreenState* screen = ScreenStateGet();
  IDirect3DSurface9* surface = regions.region_open;
  regions.region_open = nullptr;
  if (!surface) return 0;
  SelectClipRgn(dc, nullptr);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  surface->ReleaseDC(dc);
  RECT local = {0, 0, area->right - area->left, area->bottom - area->top};
  return screen->device && screen->back_buffer &&
         screen->device->StretchRect(surface, &local, screen->back_buffer, area, D3DTEXF_NONE) == D3D_OK;
}

// --- drawings that wait -----------------------------------------------------------

int64_t Area(const RECT& r) { return static_cast<int64_t>(r.right - r.left) * (r.bottom - r.top); }

// Draws kept[0, count) on one copy of their joint rectangle; false when the
// back buffer is unchanged.
bool DrawKeptRegion(GdiRecordingDrawing* const* kept, int32_t count, const RECT& joint) {
  RECT area = GdiRecordingCopyArea(joint);
  HDC dc = OpenRegion(&area);
  if (!dc) return false;
  for (int32_t i = 0; i < count; i++) GdiRecordingDrawKept(kept[i], dc);
  regions.kept_regions++;
  return CloseRegion(dc, &area) != 0;
}

// Draws kept[0, count) on the back buffer's whole device context, as a
// drawing that cannot have its copy does.
void DrawKeptWhole(GdiRecordingDrawing* const* kept, int32_t count) {
  IDirect3DSurface9* back_buffer = ScreenStateGet()->back_buffer;
  HDC dc = nullptr;
  if (!back_buffer || back_buffer->GetDC(&dc) != D3D_OK) return;
  for (int32_t i = 0; i < count; i++) GdiRecordingDrawKept(kept[i], dc);
  back_buffer->ReleaseDC(dc);
}

// --- the recording target ------------------------------------------------------

// A drawing that cannot wait comes after the waiting ones.
HDC ScreenOpenRegion(const RECT* area) {
  ScreenRegionsDrawWaiting(nullptr, nullptr);
  return OpenRegion(area);
}

int32_t ScreenCloseRegion(HDC dc, const RECT* area) { return CloseRegion(dc, area); }

int32_t ScreenKeep(GdiRecordingDrawing* kept) {
  ScreenState* screen = ScreenStateGet();
  if (!screen->opened || !screen->device || !screen->back_buffer || regions.no_waiting) return 0;
  if (regions.kept_count == kScreenKeptDrawings) ScreenRegionsDrawWaiting(nullptr, nullptr);
  regions.kept[regions.kept_count++] = kept;
  return 1;
}

constexpr GdiRecordingTarget kRegionTarget = {ScreenOpenRegion, ScreenCloseRegion, ScreenKeep};

}  // namespace

ScreenRegionsState* ScreenRegionsStateGet() { return &regions; }

GdiDrawingContext* ScreenRegionsPrepare() { return GdiRecordingPrepare(&kRegionTarget); }

// Neighbours in the order share a copy while their joint rectangle is not
// much larger than their own.
void ScreenRegionsDrawWaiting(int32_t (*meets)(const void* data, const RECT* area), const void* data) {
  int32_t count = regions.kept_count;
  if (!count) return;
  if (meets) {
    bool met = false;
    for (int32_t i = 0; i < count && !met; i++) {
      RECT bounds = GdiRecordingKeptBounds(regions.kept[i]);
      met = meets(data, &bounds) != 0;
    }
    if (!met) {
      regions.kept_waits++;
      return;
    }
  }
  GdiRecordingDrawing* kept[kScreenKeptDrawings];
  for (int32_t i = 0; i < count; i++) kept[i] = regions.kept[i];
  regions.kept_count = 0;
  for (int32_t first = 0; first < count;) {
    RECT joint = GdiRecordingKeptBounds(kept[first]);
    int64_t own = Area(joint);
    int32_t last = first + 1;
    for (; last < count; last++) {
      RECT next = GdiRecordingKeptBounds(kept[last]), wider;
      UnionRect(&wider, &joint, &next);
      int64_t wider_own = own + Area(next);
      if (Area(wider) > wider_own + kScreenJointRegionSlack) break;
      joint = wider;
      own = wider_own;
    }
    if (!DrawKeptRegion(kept + first, last - first, joint)) DrawKeptWhole(kept + first, last - first);
    first = last;
  }
  for (int32_t i = 0; i < count; i++) GdiRecordingFreeKept(kept[i]);
}

void ScreenRegionsRelease() {
  for (ScreenRegionTarget& region : regions.regions) {
    if (region.surface) region.surface->Release();
    region = {};
  }
}
