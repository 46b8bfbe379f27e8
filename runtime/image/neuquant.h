// Colour quantizer: a Kohonen self-organising network in R, G, B, A space
// (NeuQuant). Learns up to 256 colours from a picture, then maps each pixel
// to the nearest palette entry, optionally with Floyd-Steinberg error
// diffusion.
#pragma once

#include <cstdint>

struct NeuQuant;

// Learns 2^depth colours (depth 1..8) from width x height pixels of
// pixel_depth 24 (B, G, R; alpha taken as 255) or 32 (B, G, R, A), rows pitch
// bytes apart in memory order. flags & 0x100 turns on error diffusion. 0 on
// bad arguments or when memory runs out.
NeuQuant* NeuQuantCreate(const void* pixels, int32_t width, int32_t height, int32_t pitch, int32_t pixel_depth,
                         int32_t depth, int32_t flags);
void NeuQuantFree(NeuQuant* quantizer);
// Number of palette entries (2^depth).
int32_t NeuQuantColorCount(const NeuQuant* quantizer);
// Entry i as bytes R, G, B, A (a zero entry beyond the count).
void NeuQuantColor(const NeuQuant* quantizer, int32_t index, uint8_t rgba[4]);
// The palette indices of memory row y (0..height-1), one byte per pixel,
// all mapped at creation. Returns 0 for a row out of range.
const uint8_t* NeuQuantRow(NeuQuant* quantizer, int32_t y);
// Packs width indices of depth bits each into bytes, most significant first.
void NeuQuantPackRow(const uint8_t* indices, int32_t width, int32_t depth, uint8_t* packed);
