// Colour routines shared by the user interface and the renderer: adjustment matrix, ICC file test, grey.
#pragma once

#include <cstddef>

#include "win/types.h"

// Brightness, saturation and contrast as a 3 x 3 matrix (rows red, green, blue output; columns red, green,
// blue input) and three offsets, every value in 16.16 fixed point cut toward zero.
struct ColorAdjustMatrix {
  LONG m[3][3];
  LONG offset[3];
};
static_assert(sizeof(ColorAdjustMatrix) == 48 && offsetof(ColorAdjustMatrix, offset) == 36);

constexpr SHORT kColorAdjustLimit = 100;

// 0, or -1 for a null matrix. Inputs are clamped to -100 ... 100; all three at 0 give the identity.
LONG util_BuildColorAdjustMatrix(ColorAdjustMatrix* matrix, SHORT brightness, SHORT saturation, SHORT contrast);
// Applies the matrix to 3-byte pixels in the order blue, green, red; a null matrix copies them. Source and
// destination may be the same buffer.
void util_ApplyColorMatrix(const ColorAdjustMatrix* matrix, const BYTE* source, BYTE* destination,
                           size_t pixelCount);

// Results of the ICC profile test.
constexpr LONG kIccProfileAcsp = 1;
constexpr LONG kIccProfileNicc = 2;
constexpr LONG kIccNoPath = -1;
constexpr LONG kIccCannotOpen = -2;
constexpr LONG kIccTooShort = -3;
constexpr LONG kIccBadSignature = -5;
constexpr LONG kIccBadClassOrSpace = -6;
constexpr LONG kIccBadConnectionSpace = -7;
// Whether the file is an RGB monitor or scanner profile the driver can use: 1 or 2 when it is, negative when not.
LONG util_CheckIccProfileFile(LPCSTR path);

// Grey values of rows x pixelsPerRow 3-byte pixels with no padding between rows.
void util_RgbToGrey(const BYTE* source, BYTE* destination, size_t pixelsPerRow, size_t rows);
