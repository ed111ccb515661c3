// Colour detection of the renderer's pixels (is a page a colour page?) and the census of a page's distinct colours.
#pragma once

#include <cstddef>

#include "win/types.h"

// Detection state: the result of the last test.
constexpr LONG kDetectColour = 1;
constexpr LONG kDetectGreyExact = 2;
constexpr LONG kDetectGreyTolerance = 3;
constexpr LONG kDetectNotTested = 4;

// Pixel tests.
constexpr int kGreyTestExact = 1;
constexpr int kGreyTestTolerance = 2;

// Image colour kinds the detection looks at.
constexpr int kColourKindRgb = 4;
constexpr int kColourKindRgbPalette = 11;

// Census modes.
constexpr LONG kCensusIgnoreWhite = 0;
constexpr LONG kCensusEveryColour = 1;
constexpr LONG kCensusGreyAsBlack = 2;

constexpr WORD kCensusMaxLimit = 15;
constexpr int kCensusSlots = 16;
constexpr DWORD kCensusEmptySlot = 0xFFFFFF;
constexpr DWORD kCensusWhite = 0xFFFFFF;
// Page colour code that a collecting census replaces with count x 16 + 2.
constexpr BYTE kPageCodeColour = 2;

// Distinct colours of a page or page group, up to `limit`; a colour value is first byte x 65536 + second byte
// x 256 + third byte. Once more colours than the limit were seen the census stops collecting.
struct ColourCensus {
  LONG collect;
  WORD count;
  WORD limit;
  LONG mode;
  DWORD slots[kCensusSlots];
};
static_assert(sizeof(ColourCensus) == 76);
static_assert(offsetof(ColourCensus, count) == 4 && offsetof(ColourCensus, limit) == 6);
static_assert(offsetof(ColourCensus, mode) == 8 && offsetof(ColourCensus, slots) == 12);

// What detection needs of the job: whether the page's colour class is decided, which test it asks for, and
// marking the page as a colour page. Each answers as the job's own query does (mark: 0 or -1).
struct PageColourJob {
  void* context;
  int (*isPageColourKnown)(void* context);
  int (*useExactGreyTest)(void* context);
  int (*markPageColour)(void* context);
};

// A detection state (one LONG, 0) in a zero-filled global block: 0, -1 for null, -2 without memory.
[[nodiscard]] int clr_CreateDetectState(LONG** state);
// Frees the state and clears the pointer: 0, -1 for null.
int clr_FreeDetectState(LONG** state);

// Tests the pixels of one drawing call while the page's colour class is open; the state gets the result in any
// case. Kind 4 takes 24-bit pixels, kind 11 1-, 4- or 8-bit indices into `palette` (`paletteCount` 3-byte
// entries). The first colour that is not grey marks the page; a collecting census gets the pixels. 0, or -1
// when the pixels could not be tested while the class was open, or marking or the census failed.
[[nodiscard]] int clr_DetectPageColour(LONG* state, ColourCensus* census, const PageColourJob* job, const BYTE* pixels,
                                       DWORD width, DWORD height, const BYTE* palette, DWORD paletteCount, int kind,
                                       int bits);

// 1 when the three bytes are equal or lie within the tolerance of their mean, else 0.
[[nodiscard]] int clr_IsNearGrey(BYTE a, BYTE b, BYTE c);

// width x height 3-byte pixels without row padding: 1 colour, 2 (exact) or 3 (tolerance) grey, 4 unknown test.
[[nodiscard]] LONG clr_TestRgbPixels(const BYTE* pixels, DWORD width, DWORD height, int test);

// Rows of ceil(width x bits / 8) index bytes, most significant bits first, into `count` 3-byte palette entries:
// 1, 2, 3 as above; 4 for an unknown test or bit depth, a missing argument or an index beyond the palette.
[[nodiscard]] LONG clr_TestPalettePixels(const BYTE* indices, DWORD width, DWORD height, const BYTE* palette,
                                         DWORD count, int bits, int test);

// Whether colour steps may treat the pixels as neutral: 1 colour, 2 grey, -1 cannot tell. With the
// trust-colour flag the state of the last detection answers when it holds a result.
[[nodiscard]] int clr_CheckGreyForSteps(const LONG* state, const BYTE* pixels, DWORD width, DWORD height, int kind,
                                        int bits, int trustColour);

// Empties the census: 0, or -1 for null or a limit above 15.
[[nodiscard]] int clr_ResetColourCensus(ColourCensus* census, LONG collect, WORD limit, LONG mode);
// Clears the collect flag: 0, -1 for null.
int clr_StopColourCensus(ColourCensus* census);
// The page code to write: code 2 with a collecting census becomes count x 16 + 2. 0, -1 for null.
[[nodiscard]] int clr_GetCensusColourCode(const ColourCensus* census, BYTE pageCode, BYTE* out);
// Counts one colour value: 0, -1 for null or an unknown mode.
[[nodiscard]] int clr_AddCensusColour(ColourCensus* census, DWORD value);
// Counts the colours of an image: `bits` 1, 4 or 8 index into `palette` (`paletteCount` entries of 3 bytes in
// the RGB form, 1 byte in the grey form), 24 takes the pixels themselves (3 bytes, or 1 in the grey form).
// Rows are not padded. OR of the add results; -1 for bad arguments or an index beyond the palette.
[[nodiscard]] int clr_AddCensusRows(ColourCensus* census, const BYTE* pixels, DWORD width, DWORD height, int bits,
                                    int rgb, const BYTE* palette, DWORD paletteCount);
// Adds the colours of `source` to `target` while the target collects; a source that saw more colours than its
// limit makes the target do so too. 0, -1 for null.
int clr_MergeColourCensus(ColourCensus* target, const ColourCensus* source);
