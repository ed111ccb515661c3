#include "ui/pages/annotation_dialog.h"

#include "ui/core/page_engine.h"

const DialogDefinition kAnnotationDialogDefinition = {ANNOTATION_TEMPLATE, dlg_DetailsDialogProc, ANNOTATION_PAGE,
                                                      PAGE_NONE, 0};
const SubDialogSpec kAnnotationDialog = {&kAnnotationDialogDefinition, 0, 0};

INT_PTR dlg_DetailsDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  SlotHandler handler = nullptr;
  int slot = PAGE_SLOT_NONE;
  if (!sheet_LookUpMessageHandler(message, wParam, lParam, PAGE_KIND_SUBDIALOG, &handler, &slot)) return 0;
  return sheet_DispatchPageMessage(page, message, wParam, lParam, ANNOTATION_PAGE, PAGE_KIND_SUBDIALOG, handler);
}
