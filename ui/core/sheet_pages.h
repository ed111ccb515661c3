// The pages of a property sheet: the static page list of each sheet kind and build, the two model-dependent
// alternates, the pages inserted in front of a listed page, the expanded list (each page followed by the pages
// of its sub-dialogs) and the PROPSHEETPAGEW records of the tabs.
#pragma once

#include "ui/core/page_tables.h"
#include "win/commctrl.h"
#include "win/types.h"

struct SheetState;

// Sheet kinds.
constexpr int SHEET_KIND_DEVICE = 1;
constexpr int SHEET_KIND_DOCUMENT = 2;
constexpr int SHEET_KIND_FAX_SEND = 4;

// The most pages a static list may hold, and the key that inserts after the last page.
constexpr int SHEET_MAX_LIST_PAGES = 20;
constexpr LONG SHEET_INSERT_AFTER_LAST = 58;

// Page indices the lists and alternates name.
constexpr LONG PAGE_FAX = 0;
constexpr LONG PAGE_DOCUMENT_FIRST = 1;
constexpr LONG PAGE_COLOUR = 3;
constexpr LONG PAGE_DEVICE_OPTIONS = 5;
constexpr LONG PAGE_DEVICE_OPTIONS_ALT = 46;
constexpr LONG PAGE_PRINT_FAX_OPTIONS = 52;

// The model capability that shows page 46 in place of page 5.
constexpr DWORD SHEET_CAP_ALTERNATE_DEVICE_PAGE = 0x2000000;
// The setting whose display name is page 17's tab title.
constexpr WORD SHEET_PAGE17_TITLE_SETTING = 36894;

// A copy of the text in a new global block (GlobalFree); null for no text or no memory.
[[nodiscard]] WCHAR* sheet_CopyText(LPCWSTR text);

// The page list of the sheet kind (in the print build, of the model-type-3-or-4 flag): copied into `pages`
// (SHEET_MAX_LIST_PAGES entries), page 52 only for model type 4. 1 with the count; 0 for any other kind, and for
// more than 20 pages after the message box "Tab's number is too large.\n" (then *count is 20).
int local_SetWndInfoList(int kind, int modelType, int modelType3Or4, int* count, const PageDescriptor** pages);
// Page 3 of a monochrome model is the monochrome page 3; page 5 of a model with capability 0x2000000 is page 46;
// any other page is itself.
const PageDescriptor* sheet_PickAlternatePage(const PageDescriptor* page, const SheetState* state);
// A new array (GlobalFree): each descriptor followed by its sub-dialog pages. Null on failure or for no input.
[[nodiscard]] const PageDescriptor** sheet_ExpandPageList(const PageDescriptor* const* pages, int count,
                                                          int* expandedCount);
// A new expanded array (GlobalFree) of the pages to insert in front of the page index; null when none.
[[nodiscard]] const PageDescriptor** sheet_GetInsertedPages(LONG pageIndex, const SheetState* state,
                                                            int modelType3Or4, int* count, int kind, int faxPageFlag);
// A new zero-filled array (GlobalFree) large enough for the expanded list, and its length; null when the state
// is missing or the page list fails.
[[nodiscard]] const PageDescriptor** sheet_CountPageList(int kind, const SheetState* state, int* count,
                                                         int faxPageFlag, int modelType);
// Fills the array of `capacity` entries with the expanded list; 1, 0 when the state is missing, the page list
// fails or the list would not fit. *filled (optional) receives the entries written.
int sheet_BuildPageList(int kind, const SheetState* state, const PageDescriptor** pages, int capacity,
                        int faxPageFlag, int modelType, int* filled);
// A new array (GlobalFree) of the non-null sheet-page definitions in list order; null when there are none.
[[nodiscard]] const SheetPageDefinition** sheet_CollectDialogDefinitions(const PageDescriptor* const* pages,
                                                                         int count, int* definitionCount);
// A new zero-filled array (GlobalFree) of PROPSHEETPAGEW records (dwSize 96), one per tab, with PSP_HASHELP, the
// template, the dialog procedure and the title; the titles taken from the model go to the state's title array.
// Null on failure.
[[nodiscard]] PROPSHEETPAGEW* sheet_BuildPropertyPages(const PageDescriptor* const* pages, SheetState* state,
                                                       int count, int* pageCount);
