// Direct3D 9 loaded at run time, the process's one Direct3D interface, and
// facts about its surface formats.
#pragma once

#include <d3d9.h>
#include <windows.h>

#include <cstdint>

// Loads "d3d9.dll" (kept for the process's life) and calls Direct3DCreate9
// with SDK version 32; 0 when any step gives nothing.
IDirect3D9* Direct3DCreate();
// The one interface: Direct3DOpen creates it when there is none and gives it
// back (0 when creation fails); Direct3DInterface gives it, or 0;
// Direct3DRelease releases it.
IDirect3D9* Direct3DOpen();
IDirect3D9* Direct3DInterface();
void Direct3DRelease();
// Bits per pixel of a Direct3D format code (0 for codes it does not know).
int32_t Direct3DFormatDepth(D3DFORMAT format);
// The drawing pixel format of a back-buffer format: 64 X8R8G8B8, 4 R5G6B5,
// 2 X1R5G5B5; 0 for any other.
int32_t Direct3DFormatPixelFormat(D3DFORMAT format);
