// The document's colour processor: which colour steps apply to solid colours and images, in which order, and
// the outside image-enhancement library that sees all bands of one picture together.
#pragma once

#include <cstddef>

#include "render/draw/clr_object.h"
#include "settings/colour_adjust.h"
#include "win/types.h"

struct RenderPdev;
struct RsetPdevSettings;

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

// Results of the processing calls.
constexpr int kClrResultColour = 1;
constexpr int kClrResultGrey = 2;
// Image modes (clr_GetImageMode).
constexpr int kClrImageModeDirect = 3;
constexpr int kClrImageModeQueued = 4;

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
  ZuxLoadFn zuxLoad;
  ZuxFreeFn zuxFree;
  ZuxBeginFn zuxBegin;
  ZuxParamFn zuxParam;
  ZuxEndFn zuxEnd;
  ZuxDeleteFn zuxDelete;
  ZuxConvertFn zuxConvert;
  BYTE enhanceSwitch;  // setting 291
  BYTE monochrome;     // setting 270 = 1, kept by the image preparation
  WORD secondKind;     // image step of the second profile: 0x10 ("acsp"), 0x40 ("nicc") or 0
  BYTE reserved[3704 - 3668];
};
static_assert(sizeof(ColourProcessor) == 3704);
static_assert(offsetof(ColourProcessor, tone) == 8);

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
  const WCHAR* firstPath;  // 1832
  const WCHAR* secondPath; // 1833
};
// Reads them from a PDEV's settings; a value that cannot be read reads 0.
void clr_ReadColourSettings(const RsetPdevSettings* settings, ClrSettings* out);
// The enabled-step bits of the settings.
[[nodiscard]] WORD clr_GetEnabledSteps(const ClrSettings* settings);

// Creates the processor from the settings. The enhancement library is the driver folder and model-database
// string 4; its data file string 1. `resources` holds the notice text (string 1). 0 ok; -1 bad arguments;
// -2 no memory; -3 / -4 first / second profile refused and the user cancelled (processor freed).
[[nodiscard]] int clr_CreateColourProcessor(ColourProcessor** out, const RsetPdevSettings* settings,
                                            HMODULE resources, HANDLE printer);
// The same from settings already read and the library's file paths (null: no library).
[[nodiscard]] int clr_CreateColourProcessorFrom(ColourProcessor** out, const ClrSettings* settings,
                                                HMODULE resources, LPCWSTR libraryPath, LPCWSTR dataPath);
// Frees the objects (a shared profile once), ends the enhancement handle and unloads the library: 0, -1 null.
int clr_FreeColourProcessor(ColourProcessor* processor);

// Processes width x height 3-byte pixels (blue, green, red) of one fill, brush or text colour into `out`
// (3 bytes a pixel; 1 byte, the density, for a grey result). `objectClass` 0 text, 1 graphics. With
// `trustColour` the detection state of the last test answers whether the pixels are neutral.
// 2 grey, 1 colour, -1 failure, -5 too large or no scratch memory.
[[nodiscard]] int clr_ProcessSolidColour(ColourProcessor* processor, LONG* detectState, RenderPdev* pdev,
                                         const RsetPdevSettings* settings, const BYTE* pixels, BYTE* out,
                                         DWORD width, DWORD height, DWORD unused, int objectClass,
                                         int trustColour);
// The same with the settings it reads (270, 454, 455) and whether an overlay is being drawn.
[[nodiscard]] int clr_ProcessSolidColourWith(ColourProcessor* processor, LONG* detectState, LONG monochrome,
                                             LONG forceBlack, LONG detectNeutral, int overlay, const BYTE* pixels,
                                             BYTE* out, DWORD width, DWORD height, int objectClass,
                                             int trustColour);

// The image queue as colour processing sees it. `group` is the queue's 20-byte group descriptor.
struct ClrGroupDescriptor {
  WORD tag;
  WORD bits;
  LONG matchWidth;
  LONG matchHeight;
  LONG groupWidth;
  LONG groupHeight;
};
static_assert(sizeof(ClrGroupDescriptor) == 20);

struct ClrImageQueue {
  void* context;
  ClrGroupDescriptor* group;
  // Number of queued images; -1 on failure.
  LONG (*count)(void* context);
  // Locks image `index`: its 3-byte pixels, width and height; 0 or -1.
  int (*lock)(void* context, LONG index, BYTE** pixels, LONG* width, LONG* height);
  // Stores the image's pixels back and unlocks it; 0 or -1.
  int (*store)(void* context, LONG index, BYTE* pixels);
  // Flushes the queue (which runs clr_ProcessQueuedImages); 0 or negative.
  int (*flush)(void* context);
};

// Enhancement grouping of one image: 8 not eligible, 6 new group, 7 same group.
constexpr int kClrGroupNone = 8;
constexpr int kClrGroupNew = 6;
constexpr int kClrGroupSame = 7;
[[nodiscard]] int clr_ChooseEnhancementGroup(ClrGroupDescriptor* group, WORD tag, int bits, LONG width,
                                             LONG height, int ropKind, DWORD code, int anyWidth);

// Sets the image steps of one image blt. 0, or -1 when a needed queue flush failed.
[[nodiscard]] int clr_PrepareImage(ColourProcessor* processor, ClrImageQueue* queue, const RsetPdevSettings* settings,
                                   RenderPdev* pdev, const BYTE* bits, LONG width, LONG height, int bitsPerPixel,
                                   int ropKind, DWORD code, WORD groupTag);
// The same with the settings it reads (270, 291, 1862).
[[nodiscard]] int clr_PrepareImageWith(ColourProcessor* processor, ClrImageQueue* queue, LONG monochrome,
                                       LONG enhance, LONG anyWidth, LONG width, LONG height, int bitsPerPixel,
                                       int ropKind, DWORD code, WORD groupTag);
// 4 when the current image goes to the enhancement queue, else 3; -1 for null.
[[nodiscard]] int clr_GetImageMode(const ColourProcessor* processor);
// Processes an image written directly: kind 4 (24-bit pixels) or kind 11 (palette of `paletteCount` entries
// into `outPalette`). 2 grey, 1 colour, -1 bad arguments, -5 too large.
[[nodiscard]] int clr_ProcessImage(ColourProcessor* processor, const BYTE* pixels, BYTE* out, DWORD width,
                                   DWORD height, const BYTE* palette, BYTE* outPalette, DWORD paletteCount,
                                   int kind, int bits, int blackAndWhite);
// The enhancement passes over the queued images; `groupEnd` 0 when the flush is forced by memory shortage.
// 0 ok, -1 queue failure, -2 no memory, -6 library failure.
[[nodiscard]] int clr_ProcessQueuedImages(ColourProcessor* processor, ClrImageQueue* queue, int groupEnd);
