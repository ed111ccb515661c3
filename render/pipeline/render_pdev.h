// The renderer's per-device-context state: one RenderPdev per printer DC, made by DrvEnablePDEV and freed by
// DrvDisablePDEV, in one zero-filled block on a heap of its own.
#pragma once

#include <cstddef>

#include "render/draw/path_clip.h"
#include "render/pipeline/common_members.h"
#include "render/pipeline/esc_state.h"
#include "render/pipeline/job_fax_state.h"
#include "render/pipeline/job_state.h"
#include "render/pipeline/lay_state.h"
#include "render/pipeline/rset_access.h"
#include "render/pipeline/rset_snapshot.h"
#include "settings/handover_devmode.h"
#include "settings/settings_records.h"
#include "win/ddi.h"
#include "win/types.h"

struct DriverContext;
struct ModelDatabase;
struct ModelRecord;
struct OutputStream;
struct CommandContext;
struct CompressionBinding;
struct ImageTempStream;
struct JobInfoWriter;
struct ImageQueue;
struct ColourProcessor;
struct RotateBuffer;
struct AnnotationRecord;
struct FaxSendList;
struct DeviceFontTable;
struct PATHOBJ;

constexpr DWORD kPdevTag = 0x4D4C5144;
// The PDEV block; its last 32-bit word repeats the tag.
constexpr DWORD kPdevBlockSize = 16680;

// PDEV flags.
constexpr DWORD PDEV_DOC_OPEN = 0x4;
constexpr DWORD PDEV_FAILED = 0x8;
constexpr DWORD PDEV_PAGES_STARTED = 0x4000;
constexpr DWORD PDEV_PAGE_OPEN = 0x8000;
constexpr DWORD PDEV_CARRIED_OVER = 0x100000;
constexpr DWORD PDEV_HANDED_OVER = 0x80000000;

// Page units are 1/18432 inch.
constexpr LONG kPageUnitsPerInch = 18432;

// The logical paper (what the application draws on) or the physical paper (the sheet the device feeds).
struct PaperGeometry {
  WCHAR name[32];          // the form name, at most 31 characters
  LONG left;               // printable area, page units
  LONG top;
  LONG right;
  LONG bottom;
  LONG width;              // paper size, page units
  LONG length;
  LONG landscape;          // 1 after the paper was turned for landscape
  LONG substituted;        // 1 when the model's default paper stood in for the requested one
  ModelRecord* modelPaper; // owned model paper record; null for a size no model paper describes
};

// The job's channel to the spooler.
struct JobChannel {
  HANDLE printer;
  DWORD jobId;
};

// The job's captured output file (output stream): its temporary name and the state kept with it.
struct JobCaptureFile {
  WCHAR* name;     // global block of UTIL_TEMP_PATH_CHARS characters; null when nothing is captured
  BYTE state[32];
  DWORD word;
};

// An escape's byte blob: length and bytes on the PDEV heap.
struct PdevBlob {
  DWORD length;
  BYTE* bytes;
};

// The printable area the engine was told of (GDIINFO), in device pixels: the page surface has its size.
struct PdevPrintable {
  LONG width;
  LONG length;
  LONG offsetX;
  LONG offsetY;
};

// The clip state of the drawing layer: what the device clip is and the clip it was last set from.
struct PdevClipState {
  LONG state;      // PATH_CLIP_*
  RECTL rect;      // the rectangle clip last set, normalised (whole pixels)
  PathCopy path;   // the path clip last set, on the PDEV heap
};

struct RenderPdev {
  DWORD tag;                          // kPdevTag; the block's last word holds it too
  DWORD jobId;                        // spooler job id of the document
  SettingsRecord settings;            // working settings
  BYTE* printerData;                  // the printer's device settings, kPrinterDataSize bytes on the heap
  HANDLE heap;                        // the PDEV's own heap
  HANDLE printer;                     // spooler handle the job is written through
  LONG logicalResolution;             // ulLogPixelsX and ulLogPixelsY
  LONG copyCount;                     // setting 12 at enable; SETCOPYCOUNT changes it
  HDEV hdev;
  HSURF surface;                      // the page surface, or null
  HPALETTE palette;                   // the default palette, or null
  DWORD flags;                        // PDEV_*
  PaperGeometry logicalPaper;
  PaperGeometry physicalPaper;
  DriverContext* context;
  ModelDatabase* model;               // the context's model reader
  ModelDatabase* linked;              // the context's linked reader
  DeviceFontTable* deviceFonts;
  DWORD deviceFontCount;
  void* fontSubstitution;             // global block
  OutputStream* output;
  PrintSettingsSnapshot snapshot;
  LayoutState layout;
  JobState job;
  JobBlock jobBlock;                  // job pipeline block
  HandoverMargins handoverMargins;
  DWORD formsDatabase;
  DWORD colorModeEnforced;
  AnnotationRecord* annotations;
  FaxSendList* faxSendList;
  DWORD faxModel;                     // 1 when every job is a fax job
  DWORD jobWords[4];                  // job pipeline words
  DWORD uiPresent;                    // set by the user interface's escape
  AppEscapeArea appEscape;
  JobInfoWriter* collector;           // the job-information collector's writer
  CommandContext* commands;
  ImageQueue* imageQueue;
  ColourProcessor* colour;
  ImageTempStream* imageTemp;
  JobChannel channel;
  CompressionBinding* glyphCompression;
  CompressionBinding* imageCompression;
  RotateBuffer* rotation;
  HGLOBAL imageBlock;                 // the converted image's block, kept for the job's next image
  BYTE* jobHeaderTable;
  SettingsRecord savedSettings;       // settings as last delivered for the job; DrvResetPDEV carries them
  JobIdentityBlock identity;
  PdevBlob tmbInfo;
  PdevBlob applicationBlob;
  BYTE* jobIdRecords;
  PdevBlob spInfo;
  PdevBlob furtherBlob;
  DWORD pipelineFields[8];            // job pipeline fields
  LONG stampTransform[6];             // saved transform of the stamp bracket
  FLOAT overlayPageTransform[6];      // the page's transform before an overlay origin moved it
  FLOAT pageTransform[6];             // the page transform set last, sent or kept for a replay
  DWORD overlayMoved;                 // 1 while an overlay origin holds the page transform moved
  JobCaptureFile capture;             // added for the output stream's capture file
  DWORD customPaper;                  // 1 when the page begun last went out as a custom size ('Q')
  PdevPrintable printable;            // computed once for GDIINFO and the surface, so that both agree
  PageMarginRecord pageMargins;       // added for escape 0x5010: the page's paper id and margins (0.1 mm)
  FaxJobSettings faxJob;              // added for fax jobs: their fax settings and the broadcast's paper
  PdevClipState clip;
  RsetKeptInts solidColourSettings;   // settings 270, 454 and 455 as the solid colours last read them
};
static_assert(sizeof(RenderPdev) + sizeof(DWORD) <= kPdevBlockSize, "the PDEV must fit its block with the tag");

// 1 when the pointer is a PDEV: not null and the tag in the first and the last word of its block.
int pdev_IsValid(const RenderPdev* pdev);

// The PDEV's settings as the setting getters take them.
inline RsetPdevSettings pdev_Settings(RenderPdev* pdev)
{
  return RsetPdevSettings{&pdev->settings, pdev->printerData};
}
