// The paper-detail sub-sheet: the tabs' dialog definitions and procedures, the output size page (14) and the
// position page (29) with their pictures, and the page of setting 383 (39).
#include "ui/pages/paper_detail_pages.h"

#include "ui/core/page_engine.h"
#include "ui/pages/page_items.h"

namespace {

// A sub-sheet tab's dialog procedure: the message looked up in the engine's table for sub-sheet pages and
// dispatched with the page's index.
template <LONG Index>
INT_PTR SubSheetPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  SlotHandler handler = nullptr;
  int slot = PAGE_SLOT_NONE;
  if (!sheet_LookUpMessageHandler(message, wParam, lParam, PAGE_KIND_SUBSHEET, &handler, &slot)) return 0;
  return sheet_DispatchPageMessage(page, message, wParam, lParam, Index, PAGE_KIND_SUBSHEET, handler);
}

}  // namespace

const DialogDefinition kPaperDetailPages[PAPER_DETAIL_PAGE_COUNT] = {
    {2590, dlg_PaperDetailPageProc, 14, PAGE_NONE, 0},
    {2770, dlg_PositionPageProc, 29, PAGE_NONE, 0},
    {2440, dlg_MarginsPageProc, 28, PAGE_NONE, 0},
    {3430, dlg_PrintAreaPageProc, 39, PAGE_NONE, 0},
};

INT_PTR dlg_PaperDetailPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  return SubSheetPageProc<14>(page, message, wParam, lParam);
}

INT_PTR dlg_PositionPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  return SubSheetPageProc<29>(page, message, wParam, lParam);
}

INT_PTR dlg_PrintAreaPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  return SubSheetPageProc<39>(page, message, wParam, lParam);
}
