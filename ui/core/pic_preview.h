// The layout preview of the document pages: the settings it reads, the rules that pick bitmap layers from the
// static layer tables, the summary icons beside the picture, and the loading of the chosen bitmaps.
#pragma once

#include <span>

#include "ui/core/pic_core.h"
#include "win/types.h"

// The builder and the composer answer the picture results (PIC_*): PIC_BAD_ARGUMENTS also for a setting value
// outside a rule's domain, PIC_READ_FAILED also for an unknown layout, PIC_MISSING also for a model without a
// layout preview.

// Answers of the snapshot and of its setting reads.
constexpr int PREVIEW_READ_OK = 0;
constexpr int PREVIEW_READ_DEFAULT = 1;    // the setting is dimmed, hidden or unavailable: the default stays
constexpr int PREVIEW_READ_NO_STORES = 2;  // no stores, no sheet state or no memory
constexpr int PREVIEW_READ_ERROR = 4;

// The control of the layout preview on the document pages, and the placeholder it is created over.
constexpr LONG PREVIEW_CONTROL = 1186;
constexpr LONG PREVIEW_PLACEHOLDER = 3620;

// The settings a preview needs; every field keeps its default when its setting is not read.
struct PreviewSnapshot {
  WORD setting294;
  WORD orientation;        // 7: 1 portrait, 2 landscape
  WORD collate;            // 1 when setting 18 is 1
  WORD duplex;             // 16: 1 off, 2 and 3 the two duplex kinds
  WORD colorMode;          // 270
  WORD setting1313;
  WORD pagesPerSheet;      // 295
  WORD pageOrder;          // 264
  WORD layout;             // 321: 0 normal, 1 poster, 2 booklet
  WORD posterGrid;         // 296
  WORD setting1285;
  const WCHAR* stampName;  // 297, a reference into the settings record; null when not read
  WORD staplePosition;     // 320
  WORD punchPosition;      // 341
  BYTE setting445;
  WORD setting322;
  BYTE setting446;
  WORD sheetDirection;     // computed: 1 upright, 2 turned
  BYTE binding;            // 437
  BYTE setting441;
  DWORD jointFlag;         // 1328, or setting 465 equal to 2 on models with the joint capability
  BYTE setting332;
  BYTE setting458;
  WORD setting404;
  WORD setting1340;
  WORD setting405;
  WORD setting406;
  DWORD setting339;
  DWORD setting1330;
  BYTE setting448;
  BYTE setting449;
  BYTE setting450;
  DWORD annotationFlag;    // the first of 1296-1301 that is not 0
};

// The candidate list of one composition: rules never add more than this many entries.
constexpr WORD PREVIEW_MAX_CANDIDATES = 16;

// The blocks of the layer table.
enum class PreviewBlock : int {
  Sheet,
  Grid1,
  Grid2,
  Grid4To16,
  Grid32,
  Color1,
  ColorN,
  Order32,
  Duplex1,
  DuplexN,
  DuplexColor1,
  DuplexColorN,
  DuplexEdge,
  Staple,
  Punch,
  BookletBase,
  Joint,
  BookletSheet,
  BookletBinding,
  BookletColor,
  BookletOrder2,
  BookletOrder4,
  BookletOrder8,
  JointPosition,
  Poster,
  PosterStrip,
  Poster1285,
  SummaryOrientation,
  SummaryCollate,
  SummaryFinishing,
  SummaryFinishingEx,
  SummaryStamp,
  SummaryStaplePunch,
  Summary448,
  Count
};
// The entries of a block (empty for an unknown block). The booklet blocks are those of the build.
std::span<const LayerChoice> pic_GetLayerBlock(PreviewBlock block);

// ---- Settings -------------------------------------------------------------------------------------------------

// Fills the snapshot from the settings record and the window's stores (defaults first, then the settings in a
// fixed order). PREVIEW_READ_OK; PREVIEW_READ_NO_STORES for null arguments, no stores or no memory;
// PREVIEW_READ_ERROR when a read failed.
[[nodiscard]] int pic_TakePreviewSnapshot(void* settings, HWND pageWindow, PreviewSnapshot* snapshot);
// Evaluates the setting without changing it and reads it when it is available: PREVIEW_READ_OK with *value set;
// PREVIEW_READ_DEFAULT with *value kept when it is dimmed, hidden or unavailable or the evaluation fails;
// PREVIEW_READ_NO_STORES; PREVIEW_READ_ERROR.
[[nodiscard]] int pic_ReadPreviewSetting(void* settings, HWND pageWindow, WORD settingId, LONG* value);
// Reads the setting without the evaluation: PREVIEW_READ_OK, PREVIEW_READ_NO_STORES or PREVIEW_READ_ERROR.
[[nodiscard]] int pic_ReadPreviewSettingDirect(void* settings, HWND pageWindow, WORD settingId, LONG* value);

// ---- Index steps: double (or quadruple) the index, then add bits; 1 for a value outside the domain ---------

using PreviewIndexStep = int (*)(const PreviewSnapshot* snapshot, WORD* index);
int pic_AddLandscapeBit(const PreviewSnapshot* snapshot, WORD* index);
int pic_AddOrientationBit(const PreviewSnapshot* snapshot, WORD* index);
int pic_AddSetting294Bit(const PreviewSnapshot* snapshot, WORD* index);
int pic_AddNupOrderBits(const PreviewSnapshot* snapshot, WORD* index);
int pic_AddBindingBit(const PreviewSnapshot* snapshot, WORD* index);
int pic_AddDuplexSideBit(const PreviewSnapshot* snapshot, WORD* index);
int pic_AddSetting322Bit(const PreviewSnapshot* snapshot, WORD* index);
int pic_AddPosterGridBits(const PreviewSnapshot* snapshot, WORD* index);
int pic_AddNupOrientationBit(const PreviewSnapshot* snapshot, WORD* index);

// ---- Compositions: each adds candidates to the list (count in/out); 0, or the last non-zero rule result -----

int pic_ComposeNormalLayout(const PreviewSnapshot* snapshot, LayerChoice* list, WORD* count);
int pic_ComposePosterLayout(const PreviewSnapshot* snapshot, LayerChoice* list, WORD* count);
int pic_ComposeBookletLayout(const PreviewSnapshot* snapshot, LayerChoice* list, WORD* count);
// The six summary icons; 1 without settings stores. A fax job has no collate, finishing or setting-448 icon.
int pic_AddSummaryIcons(const PreviewSnapshot* snapshot, LayerChoice* list, WORD* count, HWND pageWindow);
// The same for a job of the given kind, with the plain or the extended finishing icon.
int pic_AddSummaryIconsFor(const PreviewSnapshot* snapshot, LayerChoice* list, WORD* count, int faxJob,
                           int extendedFinishing);
// The candidates of the snapshot's layout followed by the summary icons (the list is cleared first): the layout's
// result, PIC_READ_FAILED for a layout other than 0-2, or the icons' result.
int pic_ComposePreviewCandidates(const PreviewSnapshot* snapshot, HWND pageWindow, LayerChoice* list, WORD* count);

// ---- Loading ----------------------------------------------------------------------------------------------------

// Loads the chosen layers (pic_LoadLayerChoices, or a stand-in of the same contract).
using PreviewChoiceLoader = int (*)(HMODULE module, HWND control, const LayerChoice* choices, LONG count,
                                    PreviewLayer** layers, HPALETTE* palette);
// Composes the snapshot into the control's layer list: PIC_FAILED without the control, the composition's result
// when it fails, else the loader's (PIC_MISSING when a bitmap is missing: the caller draws nothing).
[[nodiscard]] int pic_ComposeLayoutPreviewWith(HMODULE module, HWND pageWindow, LONG controlId, PreviewLayer** out,
                                               HPALETTE* palette, const PreviewSnapshot* snapshot,
                                               PreviewChoiceLoader loader);
// Composes the snapshot and loads its layers with the picture machinery's loader.
[[nodiscard]] int pic_ComposeLayoutPreview(HMODULE module, HWND pageWindow, LONG controlId, PreviewLayer** out,
                                           HPALETTE* palette, const PreviewSnapshot* snapshot);
// The layer builder of the layout preview picture: reads the settings, composes and loads.
[[nodiscard]] int pic_BuildLayoutPreview(HMODULE module, HWND pageWindow, LONG controlId, PreviewLayer** out,
                                         HPALETTE* palette);

// The class data of the layout preview items: the builder above, magenta transparent, over the pattern.
inline constexpr PictureSpec PIC_LAYOUT_PREVIEW_SPEC = {pic_BuildLayoutPreview, 0, nullptr, 0, 1,
                                                        PIC_BACKGROUND_PATTERN, 0};

// The item handler of the layout preview pictures (control 1186 and the print build's 1212, 1534, 1556).
LONG_PTR pic_LayoutPreviewItemProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const PageItemRecord* item, const void* data);
