// Accessors of the item context and of the sheet state's page-framework fields: flags, units, titles, tooltips,
// the paper-information text, saved backgrounds, model capabilities, port name, help file, the authentication
// component and (fax build) the list column widths and the recipient flag.
#pragma once

#include "ui/core/page_tables.h"
#include "ui/core/sheet_state.h"
#include "win/types.h"

struct ModelDatabase;
struct SessionSnapshot;

// ---- Item context (0, null or -1 for a null context) -----------------------------------------------------

// Clears the context and fills it, from the window's sheet state and session, with the editable flag, the
// driver context and the current stores. 1, 0 for a null context.
int sheet_InitItemContext(ItemContext* context, HWND pageWindow, HWND ownerWindow, LONG pageIndex, LONG message,
                          SHORT pageKind);
int sheet_SetContextMessage(ItemContext* context, LONG message);
HWND sheet_GetContextWindow(const ItemContext* context);
HWND sheet_GetContextOwner(const ItemContext* context);
LONG sheet_GetContextPageIndex(const ItemContext* context);
LONG sheet_GetContextPageKind(const ItemContext* context);
DriverContext* sheet_GetContextDriver(const ItemContext* context);
LONG sheet_GetContextEditable(const ItemContext* context);
// 1 only when both out pointers are given.
int sheet_GetContextStores(const ItemContext* context, void** settings, void** printerData);
// A view of the current stores: the context's two stores, the session's fax block, TMBInfo and SPInfo. The
// view owns nothing. 1, 0 without a context, session or out pointer.
int sheet_GetContextSnapshot(const ItemContext* context, SessionSnapshot* snapshot);
int sheet_SetActionResult(ItemContext* context, LONG result);
LONG sheet_GetActionResult(const ItemContext* context);
int sheet_SetContextAction(ItemContext* context, LONG action);
LONG sheet_GetContextAction(const ItemContext* context);
// Sets the status, takes the list (freeing the previous one when it is another) and the changed item.
int sheet_RecordSettingChange(ItemContext* context, LONG status, WORD* changedIds, const PageItemRecord* item);
// Replaces the list pointer without freeing the previous one.
int sheet_SetChangedIdList(ItemContext* context, WORD* changedIds);
WORD* sheet_GetChangedIdList(const ItemContext* context);
const PageItemRecord* sheet_GetChangedItem(const ItemContext* context);
LONG sheet_GetChangeStatus(const ItemContext* context);
int sheet_SetChangeStatus(ItemContext* context, LONG status);
int sheet_IsSettingChanged(const ItemContext* context, WORD settingId);
ItemHandler sheet_GetClassDefaultHandler(const ItemContext* context);
#if defined(MIREL_BUILD_PRINT)
void* sheet_GetContextPrinterData(const ItemContext* context);
#endif

// ---- Sheet state (0 or null for a null state) ------------------------------------------------------------

DriverContext* sheet_GetDriverContext(const SheetState* state);
const WCHAR* sheet_GetHelpFilePath(const SheetState* state);
DWORD sheet_GetCurrentPageIndex(const SheetState* state);
// The driver's help file (GetPrinterDriverW level 3) as a new text (GlobalFree), or null.
[[nodiscard]] WCHAR* sheet_GetDriverHelpFile(HANDLE printer);
// Copies the driver's help file path into the state; 0 when it cannot be read or does not fit.
int sheet_LoadHelpFilePath(SheetState* state);
DWORD sheet_GetSheetDoneFlag(const ItemContext* context);
int sheet_SetSheetDoneFlag(const ItemContext* context, DWORD done);
int sheet_ClearStartupCheckDone(SheetState* state);
DWORD sheet_GetStartupCheckDone(const SheetState* state);
int sheet_SetStartupCheckDone(SheetState* state);
// Locale measurement: the user locale's LOCALE_IMEASURE when model capability 0x800000 is set, else 0. 1.
int sheet_LoadMeasurementSystem(SheetState* state);
SHORT sheet_GetLocaleMeasurement(const SheetState* state);
int sheet_SetDisplayUnit(SheetState* state, SHORT unit);
int sheet_ResetDisplayUnit(SheetState* state);
DWORD sheet_GetSkipValidationFlag(const SheetState* state);
int sheet_SetSkipValidationFlag(SheetState* state, DWORD skip);
SHORT sheet_GetUndoModeValue(const SheetState* state);
int sheet_SetUndoModeValue(SheetState* state, SHORT value);
SHORT sheet_GetPendingCaptionSetting(const SheetState* state);
int sheet_SetPendingCaptionSetting(SheetState* state, SHORT settingId);
// A zero-filled null-terminated array of `count` titles; 0 when memory runs out.
int sheet_AllocPageTitles(SheetState* state, LONG count);
// Frees every title up to the null entry and the array.
void sheet_FreePageTitles(SheetState* state);
HWND sheet_GetTooltipWindow(const SheetState* state, SHORT pageKind);
int sheet_SetTooltipWindow(SheetState* state, SHORT pageKind, HWND window);
int sheet_GetPaperInfoText(SheetState* state, const WCHAR** text);
// 0, with the previous text kept, for a text whose ANSI form has SHEET_PAPER_INFO_CHARS bytes or more.
int sheet_SetPaperInfoText(SheetState* state, LPCWSTR text);
SummaryRecord* sheet_GetSummaryRecord(const SheetState* state);
int sheet_SetSummaryRecord(SheetState* state, SummaryRecord* record);
TrayTooltipRecord* sheet_GetTrayTooltips(const SheetState* state);
int sheet_SetTrayTooltips(SheetState* state, TrayTooltipRecord* record);
SavedBackground* sheet_FindSavedBackground(HWND control);
int sheet_AddSavedBackground(HWND control, HDC memoryDc, HBITMAP bitmap, LONG flag1, LONG flag2);
// Frees the node and every node after it, deleting each memory DC and bitmap.
void sheet_FreeSavedBackgrounds(SavedBackground* node);
int sheet_RemovePictureBuffer(SheetState* state, LONG controlId);
int sheet_LoadModelCapabilities(SheetState* state, ModelDatabase* model);
const ModelCapabilities* sheet_GetModelCapabilities(const SheetState* state);
// Answers of sheet_CachePortName.
constexpr int SHEET_PORT_CACHED = 0;        // a name is now cached
constexpr int SHEET_PORT_WAS_CACHED = 1;    // a name was cached before; nothing done
constexpr int SHEET_PORT_FAILED = -1;       // no name could be had
int sheet_CachePortName(SheetState* state);
int sheet_FreePortName(SheetState* state);
int sheet_DetectAuthComponent(SheetState* state, ModelDatabase* model);
DWORD sheet_GetAuthComponentPresent(const SheetState* state);
#if defined(MIREL_BUILD_FAX)
// Column widths from strings 4640-4642 at 96 dots per inch, else 4643-4645; 0 when a string is missing.
int sheet_LoadListColumnWidths(SheetState* state, HMODULE resource);
const ListColumnWidths* sheet_GetListColumnWidths(const SheetState* state);
int sheet_SetRecipientFlagWasClear(SheetState* state, DWORD clear);
DWORD sheet_GetRecipientFlagWasClear(const SheetState* state);
#endif
int sheet_FreeListColumnWidths(SheetState* state);
#if defined(MIREL_BUILD_PRINT)
int sheet_SetFavoritesContext(SheetState* state, FavoritesContext* context);
FavoritesContext* sheet_GetFavoritesContext(const SheetState* state);
// Sets the skip-validation flag when model capability bit 46 is set; 1.
int sheet_SkipValidationOnModelFlag(SheetState* state);
#endif
