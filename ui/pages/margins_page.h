// The paper margins page (28) of the paper-detail sub-sheet: four printing margins for each paper of the page's
// paper list, kept in a per-sheet edit state while the tab lives and stored at apply per user or printer-wide.
#pragma once

#include "settings/paper_margins.h"
#include "ui/core/edit_item.h"
#include "ui/core/page_engine.h"
#include "ui/core/page_tables.h"
#include "win/types.h"

struct DriverContext;

constexpr LONG MARGINS_PAGE = 28;
constexpr WORD MARGIN_SETTING_ORIENTATION = 7;
constexpr WORD MARGIN_SETTING_PAPER_SIZE = 8;
constexpr WORD MARGIN_SETTING_PRINT_AREA = 383;
constexpr WORD MARGIN_SETTING_USER_MARGINS = 387;
constexpr WORD MARGIN_SETTING_PER_USER = 463;
constexpr WORD MARGIN_SETTING_PAPER = 1824;
// The margin settings in edge order (edge 0 to 3); a margin record holds its four values in the same order.
constexpr WORD kMarginEdgeSettings[MARGIN_SIDES] = {1825, 1827, 1826, 1828};
constexpr LONG MARGIN_CONTROL_PAPER_LIST = 1361;
constexpr LONG MARGIN_CONTROL_FIRST_EDIT = 1666;
constexpr UINT MARGIN_IDS_NO_PRINT_AREA = 727;
constexpr UINT MARGIN_IDS_PRINTER_STORE_FAILED = 744;  // the printer-wide margins could not be written
constexpr UINT MARGIN_IDS_USER_STORE_FAILED = 745;     // the user's own margins could not be written
constexpr UINT MARGIN_IDS_RANGE = 700;
constexpr UINT MARGIN_IDS_CAPTION = 265;
constexpr UINT MARGIN_IDS_DECIMAL_SEPARATOR = 9241;

// Which table a lookup uses.
constexpr int MARGIN_TABLE_MODEL = 0;
constexpr int MARGIN_TABLE_PAPERS = 1;
// Edge argument of dlg_SetMarginSettings for all four.
constexpr int MARGIN_ALL_EDGES = 4;

// Answers of dlg_CommitMarginEdit and dlg_CheckMarginSpinStep.
constexpr int MARGIN_STORED = 1;
constexpr int MARGIN_NO_FIT = -1;
constexpr int MARGIN_OUT_OF_RANGE = -2;
constexpr int MARGIN_FAILED = 0;

struct MarginEntry {
  SHORT paper;
  LONG margins[MARGIN_SIDES];  // edge order, tenths of a millimetre
};

// One per sheet while the tab lives (the sheet state's margin slot).
struct MarginEditState {
  LONG restore;                   // the page's defaults were restored: the stored margins are reset at apply
  LONG minimum[MARGIN_SIDES];
  LONG maximum[MARGIN_SIDES];
  LONG defaults[MARGIN_SIDES];
  LONG zero[MARGIN_SIDES];
  WORD modelCount;
  MarginEntry* model;             // the model's margins of each of its papers
  LONG paperCount;
  MarginEntry* papers;            // the margins being edited, one per option of the paper list
  WCHAR* root;                    // the model's per-user root key text (mdb_FreeBlock)
};

INT_PTR dlg_OnApplyMarginsPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                               DispatchFrame* frame);

// The sheet's edit state, or null.
MarginEditState* dlg_GetMarginEditState(HWND page);
// Builds the edit state of the page and keeps it in the sheet state; 1, 0 on failure (nothing kept).
int dlg_CreateMarginEditState(ItemContext* context, HWND page);
// Frees the sheet's edit state and clears the slot; 1.
int dlg_FreeMarginEditState(HWND page);
// The model's papers in record order with their margins in edge order for the orientation; 1, 0 on failure.
int dlg_LoadModelPaperMargins(DriverContext* driver, int orientation, WORD* count, MarginEntry** table);
int dlg_SetMarginUnitLabels(ItemContext* context);
// The entry of the current paper (setting 1824); 1 found, 0 none.
int dlg_FindMarginEntry(ItemContext* context, int which, const MarginEditState* state, LONG* index);
// Writes one edge's setting (or all four) from the record; 1, 0 on a failed write.
int dlg_SetMarginSettings(ItemContext* context, int edge, const LONG margins[MARGIN_SIDES]);
// The current paper's edge of the table into its setting; 1, 0 (also for a paper without an entry).
int dlg_LoadMarginSetting(ItemContext* context, int which, WORD settingId, const MarginEditState* state);
// The setting's value into that edge of the current paper's entry of the paper table; 1, 0.
int dlg_StoreMarginSetting(ItemContext* context, WORD settingId, MarginEditState* state);
// Checks and stores a typed margin: MARGIN_STORED (also for a disabled edit), MARGIN_NO_FIT, MARGIN_OUT_OF_RANGE
// or MARGIN_FAILED.
int dlg_CommitMarginEdit(ItemContext* context, const PageItemRecord* item, const EditSpec* spec, MarginEditState* state);
int dlg_ShowMarginRangeWarning(ItemContext* context, WORD settingId, LONG scale, WORD digits, LONG minimum,
                               LONG maximum);
// The check of an up-down step (the margin edits' check, called with the step's stored value): a step that
// leaves no printable area is refused with warning 727 and the up-down and edit show the old value again.
LONG dlg_CheckMarginSpinStep(ItemContext* context, UINT message, const PageItemRecord* item, const EditSpec* spec,
                             const void* value, LONG_PTR extra);
int dlg_GetMarginEdgeIcon(ItemContext* context, WORD settingId, LONG controlId, LONG* iconId);
// The icon of an edge picture by orientation (1 portrait, 2 landscape, at most two options); 0 found, 1 not.
int dlg_PickMarginEdgeIcon(LONG orientation, LONG optionCount, LONG controlId, LONG* iconId);

LONG_PTR dlg_MarginsPageItemProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_MarginPaperListProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_MarginUnitRadioProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_MarginEditProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_MarginSpinProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_MarginEdgePictureProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
// Range labels 1665, 1680, 1675, 1685: the shared range label, then the edge's label, unit and picture dimmed while
// the margins are the model's.
LONG_PTR dlg_MarginRangeLabelProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
LONG_PTR dlg_MarginDefaultsButtonProc(ItemContext*, UINT, WPARAM, LPARAM, const PageItemRecord*, const void*);
