// The image plug-in: an outside library that renders each page of a plug-in-mode job. At the end of the
// document the library is loaded; while the page store is replayed each application page is diverted into a
// temporary file, handed to the library's callHB, and replaced in the job by one page holding the lossless
// image the library wrote.
#pragma once

#include <cstddef>

#include "win/types.h"

struct RenderPdev;
struct OutputStream;

// ---- Parameter blocks ----------------------------------------------------------------------------------------
// Zero-filled, little-endian, passed by pointer to callHB; the library may read and write them.

constexpr DWORD kPluginOptionsSize = 236;
constexpr DWORD kPluginStatusSize = 552;
constexpr DWORD kPluginDeviceSize = 296;
constexpr DWORD kPluginWorkSize = 14392;
constexpr DWORD kPluginAnsiNameBytes = 260;    // the ANSI file names and the temporary folder field
constexpr DWORD kPluginNameBufferBytes = 520;  // the page and result file names (wide characters)
constexpr DWORD kPluginOptionValues = 22;      // the fixed words at offsets 8-92 of the options block

struct PluginOptionsBlock {
  DWORD size;                               // 236
  DWORD colourMode;                         // setting 270: 0, 1 or 2
  DWORD values[kPluginOptionValues];        // fixed
  BYTE reserved[128];
  DWORD tail[3];                            // 2, 0, 0
};
static_assert(sizeof(PluginOptionsBlock) == kPluginOptionsSize);
static_assert(offsetof(PluginOptionsBlock, values) == 8 && offsetof(PluginOptionsBlock, reserved) == 96);
static_assert(offsetof(PluginOptionsBlock, tail) == 224);

struct PluginStatusBlock {
  DWORD size;  // 552; everything else is the library's
  DWORD reserved0;
  DWORD value8;
  DWORD reserved1;
  BYTE area1[260];
  BYTE area2[260];
  DWORD value536;
  DWORD value540;
  DWORD value544;
  DWORD reserved2;
};
static_assert(sizeof(PluginStatusBlock) == kPluginStatusSize);
static_assert(offsetof(PluginStatusBlock, value8) == 8 && offsetof(PluginStatusBlock, area1) == 16);
static_assert(offsetof(PluginStatusBlock, area2) == 276 && offsetof(PluginStatusBlock, value536) == 536);
static_assert(offsetof(PluginStatusBlock, value544) == 544);

struct PluginDeviceBlock {
  DWORD size;             // 296
  DWORD value4;           // 0x1000000
  DWORD value8;           // 0x800000
  DWORD value12;          // 0x800000
  WORD resolution[6];     // the X resolution (setting 20) in all six
  WORD maxWidth;          // the largest user paper in pixels
  WORD maxHeight;         // the same, at least 9000 tenths of a millimetre
  char tempFolder[kPluginAnsiNameBytes];  // ANSI, ending with a backslash
  WORD duplex;            // 1 simplex, 2 long edge, 3 short edge or booklet
  WORD reserved;
};
static_assert(sizeof(PluginDeviceBlock) == kPluginDeviceSize);
static_assert(offsetof(PluginDeviceBlock, resolution) == 16 && offsetof(PluginDeviceBlock, maxWidth) == 28);
static_assert(offsetof(PluginDeviceBlock, maxHeight) == 30 && offsetof(PluginDeviceBlock, tempFolder) == 32);
static_assert(offsetof(PluginDeviceBlock, duplex) == 292);

// The library's export: page file, result file, options, status, device and work blocks, data folder; the
// three names ANSI. Non-zero: the result file was written.
using PluginCallFn = int (*)(const char* pageFile, const char* resultFile, PluginOptionsBlock* options,
                             PluginStatusBlock* status, PluginDeviceBlock* device, BYTE* work,
                             const char* dataFolder);

// The page begin as the page-begin writer passed it; the replacement page begins with it.
struct PluginPageBegin {
  BYTE colour;
  BYTE trayByte;
  BYTE paperCode;
  FLOAT width;   // the size pair Ec carried
  FLOAT length;
  LONG orientation;
  BOOL saved;    // set when a page begin was noted since the diversion began
};

// The plug-in of one document, kept with the output stream (OutputStream::plugin). The mode and file handle a
// diversion replaces are kept by the stream's own diversion record.
struct PluginState {
  HMODULE module;
  PluginCallFn callHB;
  WCHAR* libraryName;  // model string 14
  WCHAR* dataName;     // model string 15
  PluginPageBegin begin;
  WCHAR* pageFile;     // kPluginNameBufferBytes each; empty when no file is made
  WCHAR* resultFile;
  PluginOptionsBlock options;
  PluginStatusBlock status;
  PluginDeviceBlock device;
  BYTE work[kPluginWorkSize];
};

// What the device block is built from.
struct PluginDeviceInputs {
  LONG resolution;      // setting 20
  WORD maxWidth;        // largest size of the user paper, 0.1 mm
  WORD maxLength;
  LONG duplex;          // setting 16
  LONG bookletKind;     // setting 321
  const WCHAR* tempFolder;
};

// ---- Blocks and names -------------------------------------------------------------------------------------

// The options block for a colour mode (setting 270); -1 for a mode other than 0, 1 and 2.
int img_BuildOptionsBlock(LONG colourMode, PluginOptionsBlock* options);
void img_BuildStatusBlock(PluginStatusBlock* status);
// The device block; -1 for a resolution outside 1..65535, a size that does not fit 16 bits in pixels, or a
// temporary folder that does not fit its field (with its backslash) or does not convert to ANSI losslessly.
int img_BuildDeviceBlock(const PluginDeviceInputs& inputs, PluginDeviceBlock* device);
// The wide text in the ANSI code page into `out` (kPluginAnsiNameBytes with its terminator): 0, or -1 when it
// does not fit or a character does not come back unchanged.
int img_ToAnsiName(const WCHAR* text, char* out);

// ---- Life of the plug-in ------------------------------------------------------------------------------------

// Loads `name`, a bare file name, from `folder` with the altered search path and binds callHB into the state.
// -1 (nothing loaded) for a name with a folder part, a library that does not load or one without callHB.
int img_LoadPluginLibrary(PluginState* state, const WCHAR* folder, const WCHAR* name);

// Document end, before the page store is replayed: builds the blocks, loads the library named by model string
// 14 from the driver folder, binds callHB and makes the name buffers. 0 loaded; -1 failure with nothing kept
// (no model database, colour mode not 0-2, no user paper record, no library or export, no memory).
int img_LoadPlugin(RenderPdev* pdev);
// Frees the blocks, names and strings and unloads the library; deletes temporary files still named. 0, or -1
// for a null PDEV.
int img_FreePlugin(RenderPdev* pdev);
// 1 when a plug-in is loaded for the PDEV's document.
int img_IsPluginLoaded(const RenderPdev* pdev);

// A replayed application page begins: a new temporary file takes the output (mode 5). -1 without a loaded
// plug-in or when the name or file cannot be made.
int img_DivertPageToPlugin(RenderPdev* pdev);
// 1 while a page is diverted.
int img_IsPageDiverted(const RenderPdev* pdev);
// The page's output is complete: the file is closed and the output goes back where it went. 0 or -1.
int img_EndPageDiversion(RenderPdev* pdev);
// Gives up the diverted page: the diversion ends and the page's temporary files are deleted. 0 or -1.
int img_DiscardPage(RenderPdev* pdev);
// Runs the plug-in on the diverted page and writes the replacement page (Ec, Aa, the image, FB, ED); deletes
// both temporary files whatever happened. 0, or -1 (no replacement page) when a step or callHB failed.
int img_RunPluginOnPage(RenderPdev* pdev);
// Sends the result file as one lossless image of the page's size. 0 or -1.
int img_WritePluginResult(RenderPdev* pdev);
// The page-begin writer's operands, kept for the replacement page while a page is diverted.
void img_NotePageBegin(RenderPdev* pdev, BYTE colour, BYTE trayByte, BYTE paperCode, FLOAT width, FLOAT length,
                       DWORD orientation);
// Plug-in mode records its pages for the plug-in's language level: at most PDL 1.9.1 from a side's preparation
// to its end, when the job's own version comes back (snapshot and command context).
void img_LimitPdlVersion(RenderPdev* pdev);
void img_RestorePdlVersion(RenderPdev* pdev);
