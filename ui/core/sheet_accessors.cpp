// Accessors of the item context and of the sheet state's page-framework fields.
#include "ui/core/sheet_accessors.h"

#include <cstring>

#include "settings/printer_data_chunks.h"
#include "settings/system_utils.h"
#include "settings/text_format.h"
#include "ui/core/sheet_session.h"
#include "ui/core/uiu_values.h"
#include "win/windows.h"

namespace {

constexpr DWORD kMetricCapability = 0x800000;   // the model follows the locale's measurement system
constexpr DWORD kSkipValidationCapability = CapBit(46);
constexpr int kMeasureChars = 4;
constexpr int kColumnWidthChars = 5;            // 4 characters and the terminator
constexpr UINT kColumnWidthsAt96 = 4640;
constexpr UINT kColumnWidthsOther = 4643;
constexpr int kDefaultDpi = 96;

// Copies the text with its terminator into a new block that the caller must release with
// GlobalFree. Null comes back both for a null text and when memory runs out.
WCHAR* CopyText(LPCWSTR text)
{
  if (text == nullptr) return nullptr;
  const size_t bytes = (std::char_traits<char16_t>::length(text) + 1) * sizeof(WCHAR);
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, bytes));
  if (copy != nullptr) std::memcpy(copy, text, bytes);
  return copy;
}

// Looks the state up from the page window on each call, because the context itself keeps no
// pointer to it.
SheetState* StateOfContext(const ItemContext* context)
{
  return context != nullptr ? sheet_GetPageState(context->pageWindow) : nullptr;
}

// Releases one node with its DC and bitmap but does not unlink it, so callers must take `next` out
// first. The DC goes before the bitmap because GDI does not delete a bitmap that is still selected
// into a DC.
void DeleteNode(SavedBackground* node)
{
  if (node->memoryDc != nullptr) (void)DeleteDC(node->memoryDc);
  if (node->bitmap != nullptr) (void)DeleteObject(node->bitmap);
  GlobalFree(node);
}

// The port of a printer information level, copied; null when that level gives none.
WCHAR* PortOfLevel(HANDLE printer, DWORD level)
{
  BYTE* info = util_AllocPrinterInfo(printer, level);
  if (info == nullptr) return nullptr;
  // Any level other than 5 is read as a level 2 record, so only these two levels may be passed.
  LPCWSTR port = level == 5 ? reinterpret_cast<PRINTER_INFO_5W*>(info)->pPortName
                            : reinterpret_cast<PRINTER_INFO_2W*>(info)->pPortName;
  // The port name points into the information block, so it has to be copied before that block is
  // freed.
  WCHAR* copy = port != nullptr ? CopyText(port) : nullptr;
  GlobalFree(info);
  return copy;
}

}  // namespace

// ---- Item context ------------------------------------------------------------------------------------------

int sheet_InitItemContext(ItemContext* context, HWND pageWindow, HWND ownerWindow, LONG pageIndex, LONG message,
                          SHORT pageKind)
{
  // The reset below also overwrites the changedIds pointer without freeing its list, so a context
  // that still holds one must give it up before it is initialised again.
  if (context == nullptr) return 0;
  *context = ItemContext{};
  context->pageWindow = pageWindow;
  context->ownerWindow = ownerWindow;
  context->pageIndex = pageIndex;
  context->message = message;
  context->pageKind = pageKind;
  // A window without a session is not an error: the fields filled below keep their fresh values
  // and the answer is still 1.
  const SheetSession* session = sheet_GetSession(pageWindow);
  if (session != nullptr) {
    if (session->state != nullptr) {
      context->editable = static_cast<LONG>(session->state->mayEdit);
      context->driver = session->state->driver;
    }
    // The store pointers are taken as they are now; if the session later switches to other stores,
    // this context keeps the old pointers until it is initialised again.
    context->settings = session->current.settings;
    context->printerData = session->current.printerData;
  }
  return 1;
}

int sheet_SetContextMessage(ItemContext* context, LONG message)
{
  if (context == nullptr) return 0;
  context->message = message;
  return 1;
}

HWND sheet_GetContextWindow(const ItemContext* context) { return context != nullptr ? context->pageWindow : nullptr; }
HWND sheet_GetContextOwner(const ItemContext* context) { return context != nullptr ? context->ownerWindow : nullptr; }
LONG sheet_GetContextPageIndex(const ItemContext* context) { return context != nullptr ? context->pageIndex : -1; }
LONG sheet_GetContextPageKind(const ItemContext* context) { return context != nullptr ? context->pageKind : -1; }
DriverContext* sheet_GetContextDriver(const ItemContext* context)
{
  return context != nullptr ? context->driver : nullptr;
}
LONG sheet_GetContextEditable(const ItemContext* context) { return context != nullptr ? context->editable : 0; }

int sheet_GetContextStores(const ItemContext* context, void** settings, void** printerData)
{
  // On failure neither output is written, so the caller must not read them after a 0.
  if (context == nullptr || settings == nullptr || printerData == nullptr) return 0;
  *settings = context->settings;
  *printerData = context->printerData;
  return 1;
}

int sheet_GetContextSnapshot(const ItemContext* context, SessionSnapshot* snapshot)
{
  const SheetSession* session = context != nullptr ? sheet_GetSession(context->pageWindow) : nullptr;
  if (session == nullptr || snapshot == nullptr) return 0;
  *snapshot = SessionSnapshot{};
  // The two stores come from the context, as recorded when it was initialised, while the remaining
  // blocks are read from the session at this moment.
  snapshot->settings = context->settings;
  snapshot->printerData = context->printerData;
#if defined(MIREL_BUILD_FAX)
  snapshot->fax = session->current.fax;
#endif
  snapshot->tmbInfo = session->current.tmbInfo;
  snapshot->tmbLength = session->current.tmbLength;
  snapshot->spInfo = session->current.spInfo;
  snapshot->spLength = session->current.spLength;
  return 1;
}

int sheet_SetActionResult(ItemContext* context, LONG result)
{
  if (context == nullptr) return 0;
  context->actionResult = result;
  return 1;
}

LONG sheet_GetActionResult(const ItemContext* context) { return context != nullptr ? context->actionResult : 0; }

int sheet_SetContextAction(ItemContext* context, LONG action)
{
  if (context == nullptr) return 0;
  context->actionInProgress = action;
  return 1;
}

LONG sheet_GetContextAction(const ItemContext* context) { return context != nullptr ? context->actionInProgress : 0; }

int sheet_RecordSettingChange(ItemContext* context, LONG status, WORD* changedIds, const PageItemRecord* item)
{
  if (context == nullptr) return 0;
  context->changeStatus = status;
  // The context owns the list it holds. The comparison lets a caller pass the same list again
  // without having it freed just before it is stored; passing null frees the old list and leaves
  // none.
  if (context->changedIds != nullptr && context->changedIds != changedIds) GlobalFree(context->changedIds);
  context->changedIds = changedIds;
  // The item is only pointed to and is not freed with the context's list, so it must outlive its
  // use through sheet_GetChangedItem.
  context->changedItem = item;
  return 1;
}

int sheet_SetChangedIdList(ItemContext* context, WORD* changedIds)
{
  if (context == nullptr) return 0;
  // Once the pointer is replaced here, sheet_RecordSettingChange no longer sees the former list,
  // so whoever took it must free it.
  context->changedIds = changedIds;
  return 1;
}

WORD* sheet_GetChangedIdList(const ItemContext* context) { return context != nullptr ? context->changedIds : nullptr; }
const PageItemRecord* sheet_GetChangedItem(const ItemContext* context)
{
  return context != nullptr ? context->changedItem : nullptr;
}
LONG sheet_GetChangeStatus(const ItemContext* context) { return context != nullptr ? context->changeStatus : 0; }

int sheet_SetChangeStatus(ItemContext* context, LONG status)
{
  if (context == nullptr) return 0;
  context->changeStatus = status;
  return 1;
}

int sheet_IsSettingChanged(const ItemContext* context, WORD settingId)
{
  if (context == nullptr || context->changedIds == nullptr) return 0;
  // A zero id ends the list, so id 0 is never reported as changed. With the list 12, 40, 0 the
  // answer is 1 for 40 and 0 for 7.
  for (const WORD* id = context->changedIds; *id != 0; ++id) {
    if (*id == settingId) return 1;
  }
  return 0;
}

ItemHandler sheet_GetClassDefaultHandler(const ItemContext* context)
{
  return context != nullptr ? context->classDefaultHandler : nullptr;
}

#if defined(MIREL_BUILD_PRINT)
void* sheet_GetContextPrinterData(const ItemContext* context)
{
  return context != nullptr ? context->printerData : nullptr;
}
#endif

// ---- Sheet state -------------------------------------------------------------------------------------------

DriverContext* sheet_GetDriverContext(const SheetState* state) { return state != nullptr ? state->driver : nullptr; }
const WCHAR* sheet_GetHelpFilePath(const SheetState* state) { return state != nullptr ? state->helpFile : nullptr; }
DWORD sheet_GetCurrentPageIndex(const SheetState* state) { return state != nullptr ? state->currentPage : 0; }

WCHAR* sheet_GetDriverHelpFile(HANDLE printer)
{
  BYTE* info = util_AllocDriverInfo(printer, 3);
  if (info == nullptr) return nullptr;
  // A driver without a help file has a null pointer here, which CopyText passes on as null. The
  // copy is needed because the string lies in the block freed next.
  WCHAR* copy = CopyText(reinterpret_cast<DRIVER_INFO_3W*>(info)->pHelpFile);
  GlobalFree(info);
  return copy;
}

int sheet_LoadHelpFilePath(SheetState* state)
{
  if (state == nullptr) return 0;
  WCHAR* path = sheet_GetDriverHelpFile(state->printer);
  if (path == nullptr) return 0;
  // A path longer than the field is not cut into another file's name.
  const bool fits = std::char_traits<char16_t>::length(path) < SHEET_HELP_PATH_CHARS;
  // The strict comparison above leaves room for the terminator. When the path does not fit, the
  // previous one stays in the field.
  if (fits) std::memcpy(state->helpFile, path, (std::char_traits<char16_t>::length(path) + 1) * sizeof(WCHAR));
  GlobalFree(path);
  return fits ? 1 : 0;
}

DWORD sheet_GetSheetDoneFlag(const ItemContext* context)
{
  // The answer 0 can mean either that the flag is clear or that the window has no sheet state.
  const SheetState* state = StateOfContext(context);
  return state != nullptr ? state->sheetDone : 0;
}

int sheet_SetSheetDoneFlag(const ItemContext* context, DWORD done)
{
  SheetState* state = StateOfContext(context);
  if (state == nullptr) return 0;
  state->sheetDone = done;
  return 1;
}

int sheet_ClearStartupCheckDone(SheetState* state)
{
  if (state == nullptr) return 0;
  state->startupCheckDone = 0;
  return 1;
}

DWORD sheet_GetStartupCheckDone(const SheetState* state) { return state != nullptr ? state->startupCheckDone : 0; }

int sheet_SetStartupCheckDone(SheetState* state)
{
  if (state == nullptr) return 0;
  state->startupCheckDone = 1;
  return 1;
}

int sheet_LoadMeasurementSystem(SheetState* state)
{
  if (state == nullptr) return 0;
  // Set first, so that a model without the capability and a failed locale query both end with 0.
  state->localeUnit = 0;
  // The capability words must already be loaded by sheet_LoadModelCapabilities. With the bit set,
  // a locale answer of "1" gives 1; without it the unit stays 0 whatever the locale says.
  if (mdb_TestCapabilityBit(&state->capabilities, kMetricCapability)) {
    WCHAR measure[kMeasureChars] = {};
    if (GetLocaleInfoW(GetUserDefaultLCID(), LOCALE_IMEASURE, measure, kMeasureChars) > 0) {
      state->localeUnit = static_cast<SHORT>(util_WToI(measure));
    }
  }
  return 1;
}

SHORT sheet_GetLocaleMeasurement(const SheetState* state) { return state != nullptr ? state->localeUnit : 0; }

int sheet_SetDisplayUnit(SheetState* state, SHORT unit)
{
  if (state == nullptr) return 0;
  state->displayUnit = unit;
  return 1;
}

int sheet_ResetDisplayUnit(SheetState* state)
{
  // Goes back to the locale unit, which means sheet_LoadMeasurementSystem has to run before the
  // first reset.
  return state != nullptr ? sheet_SetDisplayUnit(state, state->localeUnit) : 0;
}

DWORD sheet_GetSkipValidationFlag(const SheetState* state) { return state != nullptr ? state->skipValidation : 0; }

int sheet_SetSkipValidationFlag(SheetState* state, DWORD skip)
{
  if (state == nullptr) return 0;
  state->skipValidation = skip;
  return 1;
}

SHORT sheet_GetUndoModeValue(const SheetState* state) { return state != nullptr ? state->undoModeValue : 0; }

int sheet_SetUndoModeValue(SheetState* state, SHORT value)
{
  if (state == nullptr) return 0;
  state->undoModeValue = value;
  return 1;
}

SHORT sheet_GetPendingCaptionSetting(const SheetState* state)
{
  return state != nullptr ? state->pendingCaptionSetting : 0;
}

int sheet_SetPendingCaptionSetting(SheetState* state, SHORT settingId)
{
  if (state == nullptr) return 0;
  state->pendingCaptionSetting = settingId;
  return 1;
}

int sheet_AllocPageTitles(SheetState* state, LONG count)
{
  if (state == nullptr || count < 0) return 0;
  // Frees the titles of an earlier call so that they do not leak; they are gone even if the
  // allocation below fails.
  sheet_FreePageTitles(state);
  // The extra zeroed entry ends the array: a count of 3 allocates 4 pointers. Titles must be
  // filled in without gaps, because sheet_FreePageTitles stops at the first null and would leak
  // those behind it.
  state->pageTitles = static_cast<WCHAR**>(GlobalAlloc(GPTR, (static_cast<SIZE_T>(count) + 1) * sizeof(WCHAR*)));
  return state->pageTitles != nullptr ? 1 : 0;
}

void sheet_FreePageTitles(SheetState* state)
{
  if (state == nullptr || state->pageTitles == nullptr) return;
  // Each title is released with GlobalFree, so it must have been allocated by the matching
  // GlobalAlloc.
  for (WCHAR** title = state->pageTitles; *title != nullptr; ++title) GlobalFree(*title);
  GlobalFree(state->pageTitles);
  // Clearing the pointer makes a second call do nothing.
  state->pageTitles = nullptr;
}

HWND sheet_GetTooltipWindow(const SheetState* state, SHORT pageKind)
{
  if (state == nullptr) return nullptr;
  // Page kind 1 has the first slot; all other kinds share the second, so setting a window for one
  // of them replaces it for the rest. sheet_SetTooltipWindow uses the same mapping.
  return state->tooltipWindows[pageKind == 1 ? 0 : 1];
}

int sheet_SetTooltipWindow(SheetState* state, SHORT pageKind, HWND window)
{
  if (state == nullptr) return 0;
  state->tooltipWindows[pageKind == 1 ? 0 : 1] = window;
  return 1;
}

int sheet_GetPaperInfoText(SheetState* state, const WCHAR** text)
{
  // Hands out the state's own buffer, not a copy, so the text changes with the next
  // sheet_SetPaperInfoText and must not be used after the state is gone.
  if (state == nullptr || text == nullptr) return 0;
  *text = state->paperInfo;
  return 1;
}

int sheet_SetPaperInfoText(SheetState* state, LPCWSTR text)
{
  if (state == nullptr || text == nullptr) return 0;
  // An empty text clears the field directly, without the conversion.
  if (text[0] == 0) {
    std::memset(state->paperInfo, 0, sizeof state->paperInfo);
    return 1;
  }
  char* ansi = nullptr;
  int bytes = 0;
  // The conversion is made only to learn the byte count; the ANSI text itself is thrown away.
  if (!uiu_WideToAnsi(text, &ansi, &bytes)) return 0;
  GlobalFree(ansi);
  // The label takes the text in ANSI: a text of as many bytes as the field has characters does not fit it.
  if (bytes < 0 || static_cast<DWORD>(bytes) >= SHEET_PAPER_INFO_CHARS) return 0;
  const size_t chars = std::char_traits<char16_t>::length(text);
  // The copy below works in characters, so the byte test alone does not bound it. This test does,
  // and it leaves at least one character for the terminator.
  if (chars >= SHEET_PAPER_INFO_CHARS) return 0;
  // The field is wiped only after every check has passed, which is why a refused text leaves the
  // old one in place. The zeros also end the new text, since the copy does not include a
  // terminator.
  std::memset(state->paperInfo, 0, sizeof state->paperInfo);
  std::memcpy(state->paperInfo, text, chars * sizeof(WCHAR));
  return 1;
}

SummaryRecord* sheet_GetSummaryRecord(const SheetState* state) { return state != nullptr ? state->summary : nullptr; }

int sheet_SetSummaryRecord(SheetState* state, SummaryRecord* record)
{
  if (state == nullptr) return 0;
  // Only the pointer is replaced; the previous record is not freed here and remains the caller's
  // concern.
  state->summary = record;
  return 1;
}

TrayTooltipRecord* sheet_GetTrayTooltips(const SheetState* state)
{
  return state != nullptr ? state->trayTooltips : nullptr;
}

int sheet_SetTrayTooltips(SheetState* state, TrayTooltipRecord* record)
{
  if (state == nullptr) return 0;
  // As with the summary record, the previous tooltips are not freed.
  state->trayTooltips = record;
  return 1;
}

SavedBackground* sheet_FindSavedBackground(HWND control)
{
  // The state is looked up from the control's parent, so the control must be a direct child of the
  // page window.
  const SheetState* state = control != nullptr ? sheet_GetPageState(GetParent(control)) : nullptr;
  if (state == nullptr) return nullptr;
  const LONG id = GetDlgCtrlID(control);
  // The first node with the id wins, so if a control was added twice the older entry is found.
  for (SavedBackground* node = state->pictureBuffers; node != nullptr; node = node->next) {
    if (node->controlId == id) return node;
  }
  return nullptr;
}

int sheet_AddSavedBackground(HWND control, HDC memoryDc, HBITMAP bitmap, LONG flag1, LONG flag2)
{
  SheetState* state = control != nullptr ? sheet_GetPageState(GetParent(control)) : nullptr;
  if (state == nullptr) return 0;
  // When the call answers 0, the DC and bitmap still belong to the caller. Once the node is linked
  // in, the list owns them and DeleteNode releases them.
  auto* node = static_cast<SavedBackground*>(GlobalAlloc(GPTR, sizeof(SavedBackground)));
  if (node == nullptr) return 0;
  *node = SavedBackground{GetDlgCtrlID(control), memoryDc, bitmap, flag1, flag2, nullptr};
  // Walking the addresses of the links lets an empty list and a filled one be extended by the same
  // assignment.
  SavedBackground** tail = &state->pictureBuffers;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = node;
  return 1;
}

void sheet_FreeSavedBackgrounds(SavedBackground* node)
{
  while (node != nullptr) {
    // The successor must be read before the node holding it is freed.
    SavedBackground* next = node->next;
    // This function is given a node and not the state, so a caller that passes the head of the
    // state's list must clear that head itself.
    DeleteNode(node);
    node = next;
  }
}

int sheet_RemovePictureBuffer(SheetState* state, LONG controlId)
{
  if (state == nullptr) return 0;
  // `link` points at the pointer that leads to the node, so removing the first node needs no
  // special case. Only the first match is removed.
  for (SavedBackground** link = &state->pictureBuffers; *link != nullptr; link = &(*link)->next) {
    if ((*link)->controlId != controlId) continue;
    SavedBackground* node = *link;
    *link = node->next;
    DeleteNode(node);
    return 1;
  }
  return 0;
}

int sheet_LoadModelCapabilities(SheetState* state, ModelDatabase* model)
{
  if (state == nullptr) return 0;
  // Fills the words tested by sheet_LoadMeasurementSystem and, in the print build, by
  // sheet_SkipValidationOnModelFlag, so it has to run before them.
  return mdb_ReadCapabilityWords(model, &state->capabilities);
}

const ModelCapabilities* sheet_GetModelCapabilities(const SheetState* state)
{
  return state != nullptr ? &state->capabilities : nullptr;
}

// Unlike most functions here, this one answers 0 for success and -1 for failure, so its result
// must not be tested as a plain true or false.
int sheet_CachePortName(SheetState* state)
{
  if (state == nullptr) return SHEET_PORT_FAILED;
  if (state->portName != nullptr) return SHEET_PORT_WAS_CACHED;
  // Level 5 is asked first; level 2 serves as the fallback when it gives no port. The result is a
  // block owned by the state until sheet_FreePortName.
  state->portName = PortOfLevel(state->printer, 5);
  if (state->portName == nullptr) state->portName = PortOfLevel(state->printer, 2);
  return state->portName != nullptr ? SHEET_PORT_CACHED : SHEET_PORT_FAILED;
}

int sheet_FreePortName(SheetState* state)
{
  if (state == nullptr || state->portName == nullptr) return 0;
  GlobalFree(state->portName);
  // With the pointer cleared, the next sheet_CachePortName asks the printer again instead of
  // reporting a cached name.
  state->portName = nullptr;
  return 1;
}

int sheet_DetectAuthComponent(SheetState* state, ModelDatabase* model)
{
  if (state == nullptr) return 0;
  int present = 0;
  const int ok = util_HasAuthComponent(model, &present);
  // The flag is set only when the test itself worked and found the component. A failed test clears
  // it, and only the returned value tells that apart from a missing component.
  state->authComponentPresent = ok && present ? 1 : 0;
  return ok;
}

DWORD sheet_GetAuthComponentPresent(const SheetState* state)
{
  return state != nullptr ? state->authComponentPresent : 0;
}

#if defined(MIREL_BUILD_FAX)
int sheet_LoadListColumnWidths(SheetState* state, HMODULE resource)
{
  if (state == nullptr) return 0;
  // If no screen DC can be had, this stays 0 and the strings for other resolutions are chosen.
  int dpi = 0;
  if (HDC screen = GetDC(nullptr); screen != nullptr) {
    dpi = GetDeviceCaps(screen, LOGPIXELSX);
    (void)ReleaseDC(nullptr, screen);
  }
  // 96 dots per inch reads strings 4640 to 4642; 120 reads 4643 to 4645.
  const UINT first = dpi == kDefaultDpi ? kColumnWidthsAt96 : kColumnWidthsOther;
  // The widths are gathered in a local record first, so a missing string leaves the widths already
  // in the state unchanged.
  ListColumnWidths widths{};
  for (UINT i = 0; i < 3; ++i) {
    WCHAR text[kColumnWidthChars] = {};
    // LoadStringW cuts a longer string to the 4 characters that fit before the terminator.
    if (LoadStringW(resource, first + i, text, kColumnWidthChars) <= 0) return 0;
    widths.widths[i] = static_cast<SHORT>(util_WToI(text));
  }
  // The block is allocated on the first call and reused later, so a pointer from
  // sheet_GetListColumnWidths stays valid across reloads, until sheet_FreeListColumnWidths.
  if (state->columnWidths == nullptr) {
    state->columnWidths = static_cast<ListColumnWidths*>(GlobalAlloc(GPTR, sizeof(ListColumnWidths)));
    if (state->columnWidths == nullptr) return 0;
  }
  *state->columnWidths = widths;
  return 1;
}

const ListColumnWidths* sheet_GetListColumnWidths(const SheetState* state)
{
  return state != nullptr ? state->columnWidths : nullptr;
}

int sheet_SetRecipientFlagWasClear(SheetState* state, DWORD clear)
{
  if (state == nullptr) return 0;
  state->recipientFlagWasClear = clear;
  return 1;
}

DWORD sheet_GetRecipientFlagWasClear(const SheetState* state)
{
  return state != nullptr ? state->recipientFlagWasClear : 0;
}
#endif

// Compiled in both builds, although only the fax build has the loader; without a loaded block it
// answers 0.
int sheet_FreeListColumnWidths(SheetState* state)
{
  if (state == nullptr || state->columnWidths == nullptr) return 0;
  GlobalFree(state->columnWidths);
  state->columnWidths = nullptr;
  return 1;
}

#if defined(MIREL_BUILD_PRINT)
int sheet_SetFavoritesContext(SheetState* state, FavoritesContext* context)
{
  if (state == nullptr) return 0;
  // The state stores the pointer without freeing the one it replaces.
  state->favorites = context;
  return 1;
}

FavoritesContext* sheet_GetFavoritesContext(const SheetState* state)
{
  return state != nullptr ? state->favorites : nullptr;
}

int sheet_SkipValidationOnModelFlag(SheetState* state)
{
  if (state == nullptr) return 0;
  // This only ever sets the flag: when the bit is clear, a value stored by
  // sheet_SetSkipValidationFlag is kept.
  if (mdb_TestCapabilityBit(&state->capabilities, kSkipValidationCapability)) state->skipValidation = 1;
  return 1;
}
#endif
