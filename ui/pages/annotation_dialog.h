// The annotation details dialog (page 25, template 536), opened by the details button of the stamp page: six
// on/off annotation items each with its position, the font of the items (face, size, colour, two styles), and the
// editing lock that shows them read-only on document sheets of applications when the device settings ask for it.
#pragma once

#include "ui/core/button_actions.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/page_tables.h"
#include "win/types.h"

struct SheetState;

constexpr LONG ANNOTATION_PAGE = 25;
constexpr LONG ANNOTATION_TEMPLATE = 536;

// Controls.
constexpr LONG ANNOTATION_ITEM_LIST = 1578;
constexpr LONG ANNOTATION_ITEM_CHECK = 1369;
constexpr LONG ANNOTATION_FIRST_POSITION = 1603;  // 1603-1608
constexpr LONG ANNOTATION_COLOUR = 1587;
constexpr LONG ANNOTATION_FACE = 1581;
constexpr LONG ANNOTATION_SIZE = 1583;
constexpr LONG ANNOTATION_BOLD = 1584;
constexpr LONG ANNOTATION_ITALIC = 1585;
constexpr LONG ANNOTATION_DEFAULTS = 1614;
constexpr int ANNOTATION_ITEMS = 6;

// Settings: the items 1296-1301 and their positions 351-356, the font record and its face, size, weight, italic
// and colour; device setting 5138 = 1 locks the items.
constexpr WORD ANNOTATION_SETTING_FIRST_ITEM = 1296;
constexpr WORD ANNOTATION_SETTING_FIRST_POSITION = 351;
constexpr WORD ANNOTATION_SETTING_FONT = 357;
constexpr WORD ANNOTATION_SETTING_FACE = 358;
constexpr WORD ANNOTATION_SETTING_SIZE = 359;
constexpr WORD ANNOTATION_SETTING_WEIGHT = 360;
constexpr WORD ANNOTATION_SETTING_ITALIC = 361;
constexpr WORD ANNOTATION_SETTING_COLOUR = 373;
constexpr WORD ANNOTATION_SETTING_LOCK = 5138;

// The list's tab stops (dialog units) and the longest text of its "nothing to set" row.
constexpr int ANNOTATION_TAB_NAME = 70;
constexpr int ANNOTATION_TAB_STATE = 100;
constexpr int ANNOTATION_NOTHING_CHARS = 256;

// The dialog as the details button's sub-dialog (action 4, no check).
extern const DialogDefinition kAnnotationDialogDefinition;
extern const SubDialogSpec kAnnotationDialog;

// Dialog procedure: page kind 4, page index 25.
INT_PTR dlg_DetailsDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// 1 locked, 0 not locked, -1 when it cannot be told (no page, sheet state or readable setting 5138). A document
// sheet is locked by setting 5138 = 1 unless it is the printing-preferences window of a user who may administer
// the printer; other sheets are never locked.
int dlg_IsListEditingLocked(const ItemContext* context);
// The item handlers treat a lock test that fails as locked.
bool dlg_IsDetailsLocked(const ItemContext* context);
// At opening: a face name (358) that is not one of its list's faces is replaced by the resolved font (the font
// settings of group 2). 1 when the face is listed, else the result of storing the font settings.
int dlg_InitDetailsFont(ItemContext* context, HWND page, HMODULE resource, SheetState* state);
// The rows of list 1578: "name<TAB>state<TAB>position" of each item that is not hidden or disabled (the
// position only while the item is on), or the single row of string 391. 1 filled, 0 failure (rows so far stay).
int dlg_FillDetailsItemList(ItemContext* context, const PageItemRecord* item, const ListSpec* spec, int mode);
// The first tab stop of the item list in dialog units: 70, or past the widest item name in the list's font when a
// name of the model is longer, so that no state is pushed into the position column. The state column keeps its
// width (the second stop follows 30 units after the first).
INT dlg_DetailsNameColumnUnits(HWND page, HWND control, const PageItemRecord* item);

LONG_PTR dlg_DetailsPageItem(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const PageItemRecord* item, const void* classData);
LONG_PTR dlg_DetailsItemListProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const PageItemRecord* item, const void* classData);
LONG_PTR dlg_DetailsItemCheckProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const PageItemRecord* item, const void* classData);
// The position buttons and their companions act on the item chosen in the list, dimmed while it is not printed.
LONG_PTR dlg_DetailsPositionRadioProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const PageItemRecord* item, const void* classData);
// The font's colour, size and style (and the face, below), dimmed while locked or while no item is printed.
LONG_PTR dlg_DetailsLockedStateProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const PageItemRecord* item, const void* classData);
LONG_PTR dlg_DetailsFontFaceProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const PageItemRecord* item, const void* classData);
LONG_PTR dlg_DetailsDefaultsButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                       const PageItemRecord* item, const void* classData);
