// Colour objects: per-channel curves, then a 3 x 3 matrix or a 17-cube lookup table, then the sRGB encoding;
// built from an ICC profile or from a white point and gamma (the tone object). Also the grey gain/offset.
#pragma once

#include <cstddef>

#include "win/types.h"

constexpr int kCurveEntries = 256;
constexpr int kLutNodes = 17;
constexpr DWORD kLutEntries = kLutNodes * kLutNodes * kLutNodes;
constexpr DWORD kLutBytes = kLutEntries * 3 * sizeof(WORD);
static_assert(kLutBytes == 29478);
constexpr int kWhiteCorners = 7;
constexpr DWORD kEncodeEntries = 4096;

// Modes of a colour object.
constexpr LONG kColourObjectMatrix = 0;
constexpr LONG kColourObjectTable = 1;
constexpr LONG kColourObjectUnusable = -1;

// Channels are red, green, blue; a pixel holds them in the order blue, green, red.
struct ColourObject {
  WORD curves[3][kCurveEntries];  // byte to 16-bit linear value (matrix) or 4.12 table coordinate (table)
  LONG matrix[9];                 // 16.16, row-major: linear input to linear sRGB
  WORD* lut;                      // table mode: kLutEntries x (red, green, blue), red axis slowest; else null
  LONG mode;
  LONG whiteCorners[kWhiteCorners * 3];  // 16-bit outputs at the corners of the top cube, top corner excluded
  LONG whiteClamp;
};
static_assert(offsetof(ColourObject, curves) == 0 && offsetof(ColourObject, matrix) == 1536);
static_assert(offsetof(ColourObject, whiteClamp) - offsetof(ColourObject, whiteCorners) == 84);

// Brightness and contrast of grey bytes, both 16.16.
struct GreyGain {
  LONG gain;
  LONG offset;
};
static_assert(sizeof(GreyGain) == 8);

// Results of clr_LoadIccProfile.
constexpr LONG kIccLoadOk = 0;
constexpr LONG kIccLoadOpenFailed = -2;
constexpr LONG kIccLoadShortRead = -3;
constexpr LONG kIccLoadCloseFailed = -4;
constexpr LONG kIccLoadNotProfile = -5;
constexpr LONG kIccLoadWrongSpace = -6;
constexpr LONG kIccLoadUnusable = -7;  // wrong class, missing or malformed tags
constexpr LONG kIccLoadNoMemory = -8;

// Tone object choices.
constexpr LONG kToneWhite5000 = 5000;
constexpr LONG kToneWhite6500 = 6500;
constexpr LONG kToneWhite9300 = 9300;

// round(255 x sRGB(i / 4095)) for a 12-bit linear value i.
[[nodiscard]] const BYTE* clr_GetEncodeTable();

// Builds `object` from the RGB monitor or scanner profile at `path`, a local file path (a drive path; network
// and device paths are refused as open failures). The object must be zero-filled or released; whatever it held
// is released first and on failure it is unusable. Results above; every count, offset and size of the file is
// checked against the file before use.
[[nodiscard]] LONG clr_LoadIccProfile(ColourObject* object, LPCWSTR path);

// A matrix object for a white point of 5000, 6500 or 9300 K and gamma code 10, 14, 18, 22 or 26 (gamma x 10):
// 0, or -1 for any other value or a null object (the object is then unusable).
[[nodiscard]] LONG clr_BuildToneObject(ColourObject* object, LONG whitePoint, LONG gammaCode);

// Converts `count` 3-byte pixels from `pixels` into `out` (which may be `pixels`); a null or unusable object
// copies them.
void clr_ApplyColourObject(const ColourObject* object, const BYTE* pixels, BYTE* out, size_t count);

// Frees the lookup table; the object becomes unusable with the white clamp off.
void clr_ReleaseColourObject(ColourObject* object);

// Gain 1 + contrast x 0.003 and offset brightness x 0.5 + (1 - gain) x 255, inputs clamped to -100 ... 100:
// 0, -1 for null.
[[nodiscard]] LONG clr_BuildGreyGain(GreyGain* out, SHORT brightness, SHORT contrast);
// Applies the gain to `count` grey bytes into `out` (which may be `bytes`); a null gain copies them.
void clr_ApplyGreyGain(const GreyGain* gain, const BYTE* bytes, BYTE* out, size_t count);
