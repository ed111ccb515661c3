// The document's colour processor: which colour steps apply to solid colours and images, in which order, and
// the outside image-enhancement library that sees all bands of one picture together.
#pragma once

#include <cstddef>

#include "render/draw/clr_object.h"
#include "render/draw/clr_process.h"
#include "render/draw/img_queue.h"
#include "settings/colour_adjust.h"
#include "win/types.h"

// Enabled steps (from the settings).
constexpr WORD kClrStepTextMatrix = 0x001;
constexpr WORD kClrStepTextGain = 0x002;
constexpr WORD kClrStepGraphicsMatrix = 0x004;
constexpr WORD kClrStepGraphicsGain = 0x008;
constexpr WORD kClrStepImageMatrix = 0x010;
constexpr WORD kClrStepSharedMatrix = 0x020;
constexpr WORD kClrStepSharedGain = 0x040;
constexpr WORD kClrStepTone = 0x080;
constexpr WORD kClrStepFirstProfile = 0x100;
constexpr WORD kClrStepSecondProfile = 0x200;
constexpr WORD kClrStepEnhancement = 0x400;

// Steps of one solid-colour call.
constexpr WORD kClrCallGrey = 0x01;
constexpr WORD kClrCallMatrix = 0x02;
constexpr WORD kClrCallGain = 0x04;
constexpr WORD kClrCallTone = 0x08;
constexpr WORD kClrCallProfile = 0x10;
constexpr WORD kClrCallBlack = 0x20;

// Steps of the current image.
constexpr WORD kClrImageMatrix = 0x02;
constexpr WORD kClrImageTone = 0x08;
constexpr WORD kClrImageProfileBefore = 0x10;
constexpr WORD kClrImageDensity = 0x20;
constexpr WORD kClrImageProfileAfter = 0x40;
constexpr WORD kClrImageEnhance = 0x100;

constexpr DWORD kClrMaxSide = 65535;

// Entry points of the image-enhancement library. Results: 0 success; CreateParam_End32 answers 1 when the
// group needs no conversion.
using ZuxLoadFn = DWORD (*)(LPCWSTR dataPath);
using ZuxFreeFn = int (*)(DWORD handle);
using ZuxBeginFn = int (*)(DWORD handle, int value);
using ZuxParamFn = int (*)(DWORD handle, const BYTE* pixels, LONG width, LONG height);
using ZuxEndFn = int (*)(DWORD handle);
using ZuxDeleteFn = int (*)(DWORD handle);
using ZuxConvertFn = int (*)(DWORD handle, const BYTE* pixels, BYTE* out, LONG width, LONG height);

// The library's entry points, all bound or none.
struct ZuxEntries {
  ZuxLoadFn load;
  ZuxFreeFn free;
  ZuxBeginFn begin;
  ZuxParamFn param;
  ZuxEndFn end;
  ZuxDeleteFn remove;
  ZuxConvertFn convert;
};

// One per document (zero-filled global block).
struct ColourProcessor {
  WORD enabled;
  WORD textSteps;
  WORD graphicsSteps;
  WORD imageSteps;
  ColourObject* tone;           // tone object and first profile share firstStorage; only one exists
  ColourObject* firstProfile;
  ColourObject* secondProfile;  // may be firstProfile
  ColorAdjustMatrix* textMatrix;
  ColorAdjustMatrix* graphicsMatrix;
  ColorAdjustMatrix* imageMatrix;
  GreyGain* textGain;
  GreyGain* graphicsGain;
  DWORD enhancement;  // handle from ZUX_LoadZUX32; 0 = none
  ColourObject firstStorage;
  ColourObject secondStorage;
  ColorAdjustMatrix matrixStorage[3];
  GreyGain gainStorage[2];
  HMODULE library;
  ZuxEntries zux;
  BYTE enhanceSwitch;  // setting 291
  BYTE monochrome;     // setting 270 = 1, kept by the image preparation
  WORD secondKind;     // image step of the second profile: 0x10 ("acsp"), 0x40 ("nicc") or 0
  BYTE reserved[3704 - 3668];
};
static_assert(sizeof(ColourProcessor) == 3704);
static_assert(offsetof(ColourProcessor, tone) == 8);

// Characters of a profile path setting (258 bytes) with a terminator of its own.
constexpr int kClrPathChars = 130;

// The settings the processor is made from (one field per setting it reads).
struct ClrSettings {
  LONG monochrome;         // 270
  LONG classMask;          // 273
  SHORT adjust[4][3];      // (brightness 274-277, saturation 278-281, contrast 282-285): shared, text, graphics, image
  LONG toneKind;           // 286
  LONG whitePoint;         // 287
  LONG gamma;              // 288
  LONG enhance;            // 291
  LONG perClass;           // 1314
  LONG textGrey;           // 1326
  LONG graphicsGrey;       // 1327
  LONG useFirst;           // 1303
  LONG useSecond;          // 1304
  LONG secondIsFirst;      // 1305
  WCHAR firstPath[kClrPathChars];   // 1832
  WCHAR secondPath[kClrPathChars];  // 1833
};
// Reads them from a PDEV's settings; a value that cannot be read reads 0 (a text, empty). A text is cut to
// kClrPathChars - 1 characters: nothing past its setting's storage is read.
void clr_ReadColourSettings(const RsetPdevSettings* settings, ClrSettings* out);
// The enabled-step bits of the settings.
[[nodiscard]] WORD clr_GetEnabledSteps(const ClrSettings* settings);

// clr_CreateColourProcessor from settings already read and the library's file paths (null: no library).
[[nodiscard]] int clr_CreateColourProcessorFrom(ColourProcessor** out, const ClrSettings* settings,
                                                HMODULE resources, LPCWSTR libraryPath, LPCWSTR dataPath);

// clr_ProcessSolidColour with the settings it reads (270, 454, 455) and whether an overlay is being drawn.
[[nodiscard]] int clr_ProcessSolidColourWith(ColourProcessor* processor, LONG* detectState, LONG monochrome,
                                             LONG forceBlack, LONG detectNeutral, int overlay, const BYTE* pixels,
                                             BYTE* out, DWORD width, DWORD height, int objectClass,
                                             int trustColour);

// Enhancement grouping of one image: 8 not eligible, 6 new group, 7 same group.
constexpr int kClrGroupNone = 8;
constexpr int kClrGroupNew = 6;
constexpr int kClrGroupSame = 7;
[[nodiscard]] int clr_ChooseEnhancementGroup(ImageGroupDescriptor* group, WORD tag, int bits, LONG width,
                                             LONG height, int ropKind, DWORD code, int anyWidth);

// clr_PrepareImage with the settings it reads (270, 291, 1862); a flush goes through `pdev`'s queue.
[[nodiscard]] int clr_PrepareImageWith(ColourProcessor* processor, ImageQueue* queue, RenderPdev* pdev,
                                       LONG monochrome, LONG enhance, LONG anyWidth, LONG width, LONG height,
                                       int bitsPerPixel, int ropKind, DWORD code, WORD groupTag);
