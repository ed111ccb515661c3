// The paper margins page (28): four margins per paper of the model, kept per page while the tab lives and
// stored at apply per user or printer-wide.
#include "ui/pages/paper_detail_pages.h"

#include "ui/core/page_engine.h"

INT_PTR dlg_MarginsPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  SlotHandler handler = nullptr;
  int slot = PAGE_SLOT_NONE;
  if (!sheet_LookUpMessageHandler(message, wParam, lParam, PAGE_KIND_SUBSHEET, &handler, &slot)) return 0;
  return sheet_DispatchPageMessage(page, message, wParam, lParam, 28, PAGE_KIND_SUBSHEET, handler);
}
