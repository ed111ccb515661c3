// The annotation details dialog (page 25, template 536), opened by the details button of the stamp page: six
// on/off annotation items each with its position, the font of the items (face, size, colour, two styles), and the
// editing lock that shows them read-only on document sheets of applications when the device settings ask for it.
#pragma once

#include "ui/core/button_actions.h"
#include "ui/core/page_tables.h"
#include "win/types.h"

constexpr LONG ANNOTATION_PAGE = 25;
constexpr LONG ANNOTATION_TEMPLATE = 536;

// The dialog as the details button's sub-dialog (action 4, no check).
extern const DialogDefinition kAnnotationDialogDefinition;
extern const SubDialogSpec kAnnotationDialog;

// Dialog procedure: page kind 4, page index 25.
INT_PTR dlg_DetailsDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
