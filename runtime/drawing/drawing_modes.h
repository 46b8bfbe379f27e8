// Drawing mode bits, the modes each backend supports and the pixel formats
// drawing contexts report through their buffer format slot.
//
// Start-up: none; constants only.
#pragma once

#include <cstdint>

// --- mode bits --------------------------------------------------------------
// Of XOR, all channels, alpha only, blend and blend keeping alpha the first
// set one applies; none of them is a copy of red, green and blue.
constexpr int32_t kPixelModeTransparent = 0x01;     // text without its background
constexpr int32_t kPixelModeXor = 0x02;             // red, green and blue XOR the colour's; GDI shapes invert them
constexpr int32_t kPixelModeOutline = 0x04;         // boxes and ellipses: edges only
constexpr int32_t kPixelModeAlphaOnly = 0x08;       // 4-byte pixels take the colour's alpha only; 3-byte ones stay
constexpr int32_t kPixelModeBlend = 0x10;           // the colour over the pixel by the colour's alpha, alpha included
constexpr int32_t kPixelModeBlendKeepAlpha = 0x20;  // as blend, but the pixel keeps its alpha
constexpr int32_t kPixelModeGradient = 0x40;        // colour of each pixel from the gradient
constexpr int32_t kPixelModeCustom = 0x80;          // new colour of each pixel from the custom filter
constexpr int32_t kPixelModeAllChannels = 0x100;    // 4-byte pixels take all four channels of the colour

// Either blend.
constexpr int32_t kPixelModesBlend = kPixelModeBlend | kPixelModeBlendKeepAlpha;
// Every mode bit.
constexpr int32_t kPixelModesAll = 0x1FF;

// The modes the GDI backend reports in supported_modes, then the pixel-GDI
// backend's, whose pixel buffer honours the gradient, custom and all channels
// bits as well.
constexpr int32_t kGdiSupportedModes = kPixelModeTransparent | kPixelModeXor | kPixelModeOutline;
constexpr int32_t kPixelGdiSupportedModes = kGdiSupportedModes | kPixelModeAlphaOnly | kPixelModesBlend;  // pixel-GDI's

// --- pixel formats ----------------------------------------------------------
constexpr int32_t kPixelFormat8 = 0x01;   // one byte per pixel
constexpr int32_t kPixelFormat15 = 0x02;  // X1R5G5B5 / A1R5G5B5
constexpr int32_t kPixelFormat16 = 0x04;  // R5G6B5
constexpr int32_t kPixelFormat24 = 0x10;  // 3 bytes: blue, green, red
constexpr int32_t kPixelFormat32 = 0x40;  // X8R8G8B8 / A8R8G8B8: blue, green, red, alpha
// The format bits the pixel buffer draws as 4-byte pixels; any other format
// has 3-byte pixels.
constexpr int32_t kPixelFormatsFourByte = 0x20 | kPixelFormat32;
// Added to the pixel format of bottom-up pixel memory.
constexpr int32_t kPixelFormatBottomUp = 0x8000;
