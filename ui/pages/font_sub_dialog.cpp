// The font substitution dialog: its item table, dialog procedure, the working list of faces and device fonts,
// and the item handlers of the face list, the device-font combo and the three buttons.
#include "ui/pages/font_sub_dialog.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/printer_data_chunks.h"
#include "settings/process_services.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "ui/core/uiu_values.h"
#include "ui/pages/page_items.h"
#include "win/windows.h"

namespace {

constexpr UINT kCaptionWarning = 265;
constexpr WORD kDeviceFontRecord = 11;
// The item table stores a pointer to the flags and not their value, so this needs static storage.
// The face list and Cancel point at it; the combo, OK and Defaults rows carry null.
constexpr WORD kKeepEnabled = ITEM_FLAG_KEEP_ENABLED;
constexpr int kRowChars = 256;

constexpr ListSpec kListSpec = {LIST_KIND_OPTIONS, 0, 0, 0, nullptr, nullptr, nullptr};

// Each row ties a control to the handler that receives its messages. The face list and the
// device-font combo share one class and one ListSpec, and differ only in their handler and flags.
const PageItemRecord kItems23[] = {
    {FONTSUB_CONTROL_LIST, 0, nullptr, CTL_CLASS_LIST, dlg_FontSubListProc, &kListSpec, PAGE_NONE, PAGE_NONE,
     &kKeepEnabled},
    {FONTSUB_CONTROL_COMBO, 0, nullptr, CTL_CLASS_LIST, dlg_FontSubComboProc, &kListSpec, PAGE_NONE, PAGE_NONE,
     nullptr},
    {FONTSUB_CONTROL_OK, 0, nullptr, CTL_CLASS_PUSH_BUTTON, dlg_FontSubOkProc, nullptr, PAGE_NONE, PAGE_NONE,
     nullptr},
    {FONTSUB_CONTROL_CANCEL, 0, nullptr, CTL_CLASS_PUSH_BUTTON, dlg_FontSubCancelProc, nullptr, PAGE_NONE,
     PAGE_NONE, &kKeepEnabled},
    {FONTSUB_CONTROL_DEFAULTS, 0, nullptr, CTL_CLASS_PUSH_BUTTON, dlg_FontSubDefaultsProc, nullptr, PAGE_NONE,
     PAGE_NONE, nullptr},
};

constexpr HelpMapEntry kHelp23[] = {{1267, 4100}, {1223, 4100}, {1318, 4105}, {1319, 4108}, {1303, 4110},
                                    {1268, 4110}, {1307, 4120}, {1308, 4130}, {1309, 4140}, {1341, 7777},
                                    {0, 0}};

SheetState* StateOf(HWND page) { return sheet_GetPageState(page); }

// A page without a state counts as not editable. The result is the `enable` argument that the fill
// and select functions pass down to the combo.
int EditPermission(const SheetState* state) { return state != nullptr && state->mayEdit != 0 ? 1 : 0; }

// The text must not be null. GPTR zeroes the block, so copying the characters alone still leaves a
// terminator: "Arial" allocates 12 bytes and copies 10. The caller owns the copy and releases it
// with GlobalFree.
WCHAR* CopyText(const WCHAR* text)
{
  const size_t length = std::char_traits<WCHAR>::length(text);
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, (length + 1) * sizeof(WCHAR)));
  if (copy != nullptr) std::memcpy(copy, text, length * sizeof(WCHAR));
  return copy;
}

// Also accepts a half-built list: the structure is allocated zeroed, so parts that were not
// reached are null and are skipped. The list owns each face name, the face array, the table and
// the device-font array.
void FreeList(FontSubList* list)
{
  if (list == nullptr) return;
  for (LONG i = 0; i < list->faceCount && list->faces != nullptr; ++i) {
    if (list->faces[i].name != nullptr) GlobalFree(list->faces[i].name);
  }
  if (list->faces != nullptr) GlobalFree(list->faces);
  if (list->table != nullptr) GlobalFree(list->table);
  if (list->deviceFonts != nullptr) GlobalFree(list->deviceFonts);
  GlobalFree(list);
}

// The installed TrueType families, each once, moved out of the enumeration's list into the dialog's array.
bool TakeFaces(FontSubList* list)
{
  InstalledFontList* installed = util_BuildInstalledFontList();
  if (installed == nullptr) return false;
  bool ok = true;
  // With no installed fonts the array stays null and the result is still success, so the dialog
  // opens with an empty face list.
  if (installed->count > 0) {
    list->faces = static_cast<FontSubList::Face*>(GlobalAlloc(GPTR, installed->count * sizeof(FontSubList::Face)));
    ok = list->faces != nullptr;
  }
  // The array was sized from `installed->count`, so the chain must not hold more nodes than that.
  for (InstalledFontNode* node = installed->head; ok && node != nullptr; node = node->next) {
    WCHAR* name = CopyText(node->name);
    if (name == nullptr) {
      ok = false;
      break;
    }
    // The count grows only after a name has been stored, so FreeList releases exactly the names
    // that were copied if a later copy fails. Substitute 0 stands until dlg_MapFontSubstitutes
    // reads the table.
    list->faces[list->faceCount++] = {name, 0};
  }
  // The faces hold their own copies of the names, so the enumeration can be released here, after
  // success and failure alike.
  util_FreeInstalledFontList(&installed);
  // The rows read in the order the user's system sorts names: without case, and a full-width letter with its
  // half-width form, so that "ＭＳ ゴシック" stands among the M's.
  if (ok && list->faces != nullptr) {
    std::sort(list->faces, list->faces + list->faceCount, [](const FontSubList::Face& a, const FontSubList::Face& b) {
      const int order = CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE | NORM_IGNOREWIDTH, a.name, -1, b.name, -1);
      // Names that tie in the loose comparison, such as two differing only in case, are put in
      // order by lstrcmpW; std::sort would otherwise leave their order open.
      return order != CSTR_EQUAL ? order == CSTR_LESS_THAN : lstrcmpW(a.name, b.name) < 0;
    });
  }
  return ok;
}

// The names of the model's device-font records, cut to 32 characters.
bool TakeDeviceFonts(FontSubList* list, DriverContext* driver)
{
  // A missing driver or model is a failure, while a model without device-font records succeeds and
  // leaves the combo with its first entry alone.
  if (driver == nullptr || driver->model == nullptr) return false;
  const WORD count = mdb_GetRecordCount(driver->model, kDeviceFontRecord);
  if (count == 0) return true;
  list->deviceFonts =
      static_cast<WCHAR(*)[FONTSUB_DEVICE_FONT_CHARS]>(GlobalAlloc(GPTR, count * sizeof list->deviceFonts[0]));
  if (list->deviceFonts == nullptr) return false;
  // Record positions start at 1 and array slots at 0, so record 1 goes to slot 0. On a failed read
  // the caller frees the partly filled list.
  for (WORD position = 1; position <= count; ++position) {
    ModelRecord* record = nullptr;
    if (mdb_GetRecordAt(MDB_HEAD_ONLY, driver->model, driver->linked, kDeviceFontRecord, position, &record) !=
        MDB_OK) {
      return false;
    }
    const WCHAR* name = mdb_RecordName(record);
    WCHAR* slot = list->deviceFonts[position - 1];
    // The copy stops one character short of the slot's size, and the zeroed allocation supplies
    // the terminator. A record without a name leaves an empty slot that is still counted, so later
    // records keep their positions.
    for (int i = 0; name != nullptr && i < FONTSUB_DEVICE_FONT_CHARS - 1 && name[i] != 0; ++i) slot[i] = name[i];
    // The record is released only after its name has been copied, because the name was obtained
    // from it.
    mdb_FreeRecord(&record, MDB_TYPE_OWN);
    list->deviceFontCount = position;
  }
  return true;
}

// The text of combo entry `index`: string 81 for 0, device font k for k.
std::u16string EntryText(HWND page, LONG index)
{
  HWND combo = GetDlgItem(page, FONTSUB_CONTROL_COMBO);
  const auto length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  // The combo answers CB_ERR, which is negative, for an index it does not have; the text is then
  // empty.
  if (length < 0) return u"";
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  // CB_GETLBTEXTLEN may report more characters than the text has, so the string is cut at its
  // terminator.
  text.resize(std::char_traits<WCHAR>::length(text.c_str()));
  return text;
}

// The tab splits the row into the two columns that dlg_FillFontSubList lines up with the headers.
// The second column is read back from the combo, so the combo must be filled before any row is
// built.
std::u16string RowText(HWND page, const FontSubList::Face& face)
{
  return std::u16string(face.name) + u"\t" + EntryText(page, face.substitute);
}

// The face a row stands for (its item data), or null.
FontSubList::Face* RowFace(HWND page, FontSubList* list, LONG row)
{
  // The item data holds the index into `faces`, which need not equal the row number if the list
  // box orders the rows itself. LB_ERR and indices outside the array give null. The pointer is
  // valid until the list is freed.
  if (list == nullptr || row < 0) return nullptr;
  const auto data = SendDlgItemMessageW(page, FONTSUB_CONTROL_LIST, LB_GETITEMDATA, static_cast<WPARAM>(row), 0);
  if (data < 0 || data >= list->faceCount) return nullptr;
  return &list->faces[data];
}

// LB_GETCURSEL gives -1 when no row is selected, which RowFace turns into a null face.
LONG SelectedRow(HWND page) { return static_cast<LONG>(SendDlgItemMessageW(page, FONTSUB_CONTROL_LIST, LB_GETCURSEL, 0, 0)); }

// Writes the working table into the printer data through a handle with full access. 1 when it was written.
int SaveTable(const SheetState* state, const FontSubList* list)
{
  if (state == nullptr || list == nullptr || list->table == nullptr) return 0;
  // The sheet's own handle serves only to find the printer's name; the write goes through a second
  // handle opened by that name.
  BYTE* info = util_AllocPrinterInfo(state->printer, 1);
  if (info == nullptr) return 0;
  const auto* printerInfo = reinterpret_cast<const PRINTER_INFO_1W*>(info);
  HANDLE printer = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  int saved = 0;
  // Opening fails for a user without full access to the printer, and the result stays 0. The name
  // points into `info`, so that block is freed only after the open call.
  if (printerInfo->pName != nullptr && OpenPrinterW(printerInfo->pName, &printer, &all)) {
    saved = store_SaveFontSubTable(printer, nullptr, list->table);
    ClosePrinter(printer);
  }
  GlobalFree(info);
  return saved;
}

}  // namespace

const PageItemTable kPage23Items = {kItems23, sizeof kItems23 / sizeof kItems23[0], 4150, kHelp23, nullptr, 0};
const DialogDefinition kFontSubDialog = {513, dlg_FontSubDialogProc, FONTSUB_PAGE, PAGE_NONE, 0};
const SubDialogSpec kFontSubDialogSpec = {&kFontSubDialog, 0, 0};

INT_PTR dlg_FontSubDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
  // However the dialog goes, its list goes with it.
  if (message == WM_DESTROY) dlg_FreeFontSubList(StateOf(page));
  SlotHandler handler = nullptr;
  int slot = PAGE_SLOT_NONE;
  // Messages the shared lookup does not know return 0, which leaves them to the dialog manager.
  if (!sheet_LookUpMessageHandler(message, wParam, lParam, PAGE_KIND_SUBDIALOG, &handler, &slot)) return 0;
  if (message == WM_INITDIALOG) handler = dlg_OnInitFontSubDialog;
  // The test is on the handler and not on the message, so whatever the lookup sends to
  // sheet_OnControlMessage passes through dlg_OnFontSubCommand, which therefore checks for
  // WM_COMMAND itself.
  if (handler == sheet_OnControlMessage) handler = dlg_OnFontSubCommand;
  return sheet_DispatchPageMessage(page, message, wParam, lParam, FONTSUB_PAGE, PAGE_KIND_SUBDIALOG, handler);
}

INT_PTR dlg_OnInitFontSubDialog(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                                DispatchFrame* frame)
{
  // The engine's initialisation attaches the session first, so that the state is known.
  const INT_PTR result = sheet_OnInitSubDialog(page, message, wParam, lParam, pageIndex, frame);
  SheetState* state = StateOf(page);
  if (state == nullptr) return 0;
  if (!dlg_BuildInstalledFontList(page, state)) {
    // The dialog opens with empty controls; OK then writes nothing.
    EnableWindow(GetDlgItem(page, FONTSUB_CONTROL_COMBO), FALSE);
    EnableWindow(GetDlgItem(page, FONTSUB_CONTROL_COMBO_LABEL), FALSE);
    EnableWindow(GetDlgItem(page, FONTSUB_CONTROL_DEFAULTS), FALSE);
    return 0;
  }
  FontSubList* list = dlg_GetFontSubList(state);
  // The combo must come first: filling it also maps each face to its substitute, and the rows of
  // the face list take their second column from the combo's entries.
  dlg_FillDeviceFontCombo(page, sys_GetResourceModule(), list);
  dlg_FillFontSubList(page, list, EditPermission(state));
  return result;
}

INT_PTR dlg_OnFontSubCommand(HWND page, UINT message, WPARAM wParam, LPARAM lParam, LONG pageIndex,
                             DispatchFrame* frame)
{
  // Escape drops the working list before the engine handles the command. The release at WM_DESTROY
  // then finds a null pointer and does nothing.
  if (message == WM_COMMAND && LOWORD(wParam) == PAGE_CONTROL_ESCAPE) dlg_FreeFontSubList(StateOf(page));
  return sheet_OnControlMessage(page, message, wParam, lParam, pageIndex, frame);
}

// Null means that there is no state, that building the list failed, or that the list has already
// been freed; callers have to allow for all three.
FontSubList* dlg_GetFontSubList(const SheetState* state)
{
  return state != nullptr ? static_cast<FontSubList*>(state->fontSubstitution) : nullptr;
}

// Clearing the pointer makes repeated calls harmless, which matters because OK, Cancel and Escape
// free the list and WM_DESTROY does so again.
void dlg_FreeFontSubList(SheetState* state)
{
  if (state == nullptr) return;
  FreeList(static_cast<FontSubList*>(state->fontSubstitution));
  state->fontSubstitution = nullptr;
}

// The list is built apart and attached to the state only when faces, table and device fonts are
// all there. Any earlier list is freed first, so after a failure the state holds null and not a
// partial or outdated list.
int dlg_BuildInstalledFontList(HWND, SheetState* state)
{
  if (state == nullptr) return 0;
  dlg_FreeFontSubList(state);
  auto* list = static_cast<FontSubList*>(GlobalAlloc(GPTR, sizeof(FontSubList)));
  if (list == nullptr) return 0;
  bool ok = TakeFaces(list);
  if (ok) {
    list->table = store_LoadFontSubTable(state->printer);
    ok = list->table != nullptr;
  }
  ok = ok && TakeDeviceFonts(list, state->driver);
  if (!ok) {
    FreeList(list);
    return 0;
  }
  state->fontSubstitution = list;
  return 1;
}

// Derives each face's substitute from the table, as a combo index: 0 for none, k + 1 for device
// font k. With device fonts "Courier" and "Times", a table entry "Times" matches at k = 1 and
// gives 2. The match is exact, and a missing, empty or unknown device name leaves 0.
void dlg_MapFontSubstitutes(FontSubList* list)
{
  if (list == nullptr) return;
  for (LONG i = 0; i < list->faceCount; ++i) {
    FontSubList::Face& face = list->faces[i];
    face.substitute = 0;
    const WCHAR* device = store_FindFontSubEntry(list->table, face.name);
    if (device == nullptr || device[0] == 0) continue;
    for (WORD k = 0; k < list->deviceFontCount; ++k) {
      if (std::u16string_view(list->deviceFonts[k]) == std::u16string_view(device)) {
        face.substitute = k + 1;
        break;
      }
    }
  }
}

// Entry 0 is the "none" text and device font k becomes entry k + 1, the numbering that
// `substitute` uses. This holds only while the combo keeps its entries in the order they are
// added.
void dlg_FillDeviceFontCombo(HWND page, HMODULE, FontSubList* list)
{
  HWND combo = GetDlgItem(page, FONTSUB_CONTROL_COMBO);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  WCHAR none[64] = {};
  (void)uiu_LoadString(FONTSUB_STRING_NONE, none, 64);
  // The entry is added even if the string could not be loaded, since leaving it out would shift
  // every device font by one.
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(none));
  for (WORD k = 0; list != nullptr && k < list->deviceFontCount; ++k) {
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(list->deviceFonts[k]));
  }
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  dlg_MapFontSubstitutes(list);
}

void dlg_FillFontSubList(HWND page, FontSubList* list, int enable)
{
  HWND box = GetDlgItem(page, FONTSUB_CONTROL_LIST);
  int tabStop = 0;
  WCHAR text[16] = {};
  if (uiu_LoadString(FONTSUB_STRING_TAB_STOP, text, 16) > 0) {
    // Reads the leading digits and stops at the first other character. The bound ends the loop
    // once the value reaches 10000, so a long digit string cannot overflow the int.
    for (const WCHAR* p = text; *p >= u'0' && *p <= u'9' && tabStop < 10000; ++p) tabStop = tabStop * 10 + (*p - u'0');
    RECT units{0, 0, tabStop, 0};
    // The headers are placed in pixels, so the tab stop is converted for them. LB_SETTABSTOPS
    // below takes dialog units and gets the unconverted number.
    MapDialogRect(page, &units);
    HWND faceHeader = GetDlgItem(page, FONTSUB_CONTROL_FACE_HEADER);
    HWND deviceHeader = GetDlgItem(page, FONTSUB_CONTROL_DEVICE_HEADER);
    RECT face{};
    RECT device{};
    if (faceHeader != nullptr && deviceHeader != nullptr && GetWindowRect(faceHeader, &face) &&
        GetWindowRect(deviceHeader, &device)) {
      // GetWindowRect gives screen coordinates, but MoveWindow places a child in its parent's
      // client coordinates. The count of 2 converts both corners of the rectangle.
      MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&face), 2);
      MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&device), 2);
      const int width = units.right - units.left;
      MoveWindow(faceHeader, face.left, face.top, width, face.bottom - face.top, FALSE);
      // The device header starts 2 pixels before the end of the face header and keeps its right
      // edge. With face.left 10, width 180 and device.right 400 it starts at 188 and is 212 wide.
      // The face header's left edge stays put, so refilling the list gives the same layout.
      const int deviceLeft = face.left + width - 2;
      MoveWindow(deviceHeader, deviceLeft, device.top, device.right - deviceLeft, device.bottom - device.top, FALSE);
    }
  }
  SendMessageW(box, LB_RESETCONTENT, 0, 0);
  SendMessageW(box, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&tabStop));
  for (LONG i = 0; list != nullptr && i < list->faceCount; ++i) {
    const std::u16string row = RowText(page, list->faces[i]);
    const auto at = SendMessageW(box, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    // The row returned by the list box may differ from `i`, so the face index is stored with the
    // row for RowFace to find.
    if (at >= 0) SendMessageW(box, LB_SETITEMDATA, static_cast<WPARAM>(at), i);
  }
  dlg_SelectFontSubRow(page, 0, enable);
}

// Takes the list from the page's state, so it must be attached there before the call. Setting the
// selections by message raises no LBN_SELCHANGE or CBN_SELCHANGE, so the item handlers are not
// entered again. A row without a face, as in an empty list, shows entry 0 and disables the combo
// and its label.
void dlg_SelectFontSubRow(HWND page, LONG row, int enable)
{
  SendDlgItemMessageW(page, FONTSUB_CONTROL_LIST, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
  const FontSubList::Face* face = RowFace(page, dlg_GetFontSubList(StateOf(page)), row);
  SendDlgItemMessageW(page, FONTSUB_CONTROL_COMBO, CB_SETCURSEL, face != nullptr ? face->substitute : 0, 0);
  const BOOL on = enable != 0 && face != nullptr ? TRUE : FALSE;
  EnableWindow(GetDlgItem(page, FONTSUB_CONTROL_COMBO_LABEL), on);
  EnableWindow(GetDlgItem(page, FONTSUB_CONTROL_COMBO), on);
}

// The caller sets `face->substitute` first; this carries the choice into the working table and
// rebuilds the row's text. The printer is not touched until OK.
void dlg_SetFontSubstitute(HWND page, FontSubList* list, LONG row, int enable)
{
  FontSubList::Face* face = RowFace(page, list, row);
  if (face == nullptr) return;
  const std::u16string device = EntryText(page, face->substitute);
  // Entry 0 is passed as null and not as its text, so that the display label for "none" is not
  // stored as a device font's name.
  WCHAR* table = store_ReplaceFontSubEntry(list->table, face->name, face->substitute != 0 ? device.c_str() : nullptr);
  if (table != nullptr) {
    // The old table is released only once its replacement exists, so `list->table` stays valid
    // when no new one comes back.
    GlobalFree(list->table);
    list->table = table;
  }
  HWND box = GetDlgItem(page, FONTSUB_CONTROL_LIST);
  // Deleting the row discards its item data, so the face index is read beforehand and set again on
  // the new row. LB_INSERTSTRING keeps the row in place without sorting, and the lost selection is
  // restored at the end.
  const auto data = SendMessageW(box, LB_GETITEMDATA, static_cast<WPARAM>(row), 0);
  const std::u16string text = RowText(page, *face);
  SendMessageW(box, LB_DELETESTRING, static_cast<WPARAM>(row), 0);
  const auto at = SendMessageW(box, LB_INSERTSTRING, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text.c_str()));
  if (at >= 0) SendMessageW(box, LB_SETITEMDATA, static_cast<WPARAM>(at), data);
  dlg_SelectFontSubRow(page, row, enable);
}

LONG_PTR dlg_FontSubListProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM, const PageItemRecord*,
                             const void*)
{
  if (context == nullptr || message != WM_COMMAND) return 0;
  HWND page = context->pageWindow;
  SheetState* state = StateOf(page);
  FontSubList* list = dlg_GetFontSubList(state);
  const LONG row = SelectedRow(page);
  switch (HIWORD(wParam)) {
    case LBN_SELCHANGE:
      dlg_SelectFontSubRow(page, row, EditPermission(state));
      return 0;
    case LBN_DBLCLK:
      // Permission is tested here because dlg_SelectFontSubRow disables only the combo and its
      // label, not the list.
      if (EditPermission(state)) {
        FontSubList::Face* face = RowFace(page, list, row);
        if (face != nullptr) {
          // Each double-click moves on to the next combo entry and wraps after the last: with two
          // device fonts the substitute goes 0, 1, 2, 0. Without device fonts it stays 0.
          face->substitute = face->substitute >= list->deviceFontCount ? 0 : face->substitute + 1;
          dlg_SetFontSubstitute(page, list, row, 1);
        }
      }
      return 0;
    default:
      return 1;
  }
}

LONG_PTR dlg_FontSubComboProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM, const PageItemRecord*,
                              const void*)
{
  if (context == nullptr || message != WM_COMMAND) return 0;
  if (HIWORD(wParam) != CBN_SELCHANGE) return 1;
  HWND page = context->pageWindow;
  SheetState* state = StateOf(page);
  FontSubList* list = dlg_GetFontSubList(state);
  const LONG row = SelectedRow(page);
  FontSubList::Face* face = RowFace(page, list, row);
  const auto chosen = SendDlgItemMessageW(page, FONTSUB_CONTROL_COMBO, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL gives -1 when nothing is chosen. The upper bound is inclusive because entry 0
  // precedes the device fonts, so the last index equals their count.
  if (face != nullptr && chosen >= 0 && chosen <= list->deviceFontCount) {
    face->substitute = static_cast<LONG>(chosen);
    dlg_SetFontSubstitute(page, list, row, EditPermission(state));
  }
  return 0;
}

LONG_PTR dlg_FontSubOkProc(ItemContext* context, UINT message, WPARAM, LPARAM, const PageItemRecord*, const void*)
{
  if (context == nullptr || message != WM_COMMAND) return 0;
  HWND page = context->pageWindow;
  SheetState* state = StateOf(page);
  FontSubList* list = dlg_GetFontSubList(state);
  // Without a list (its building failed) nothing is written. A table that could not be written keeps the
  // dialog open with a message when the user may change it; the user decides to try again or cancel.
  if (list != nullptr && context->settings != nullptr && !SaveTable(state, list) && EditPermission(state)) {
    (void)uiu_ShowMessage(page, kCaptionWarning, nullptr, MB_OK | MB_ICONWARNING, FONTSUB_STRING_NOT_SAVED,
                          nullptr);
    return 0;
  }
  // Reached after a successful save, without a list or settings, and also after a failed save when
  // the user has no edit permission; in that last case the dialog closes without a message.
  dlg_FreeFontSubList(state);
  EndDialog(page, FONTSUB_CONTROL_OK);
  return 0;
}

LONG_PTR dlg_FontSubCancelProc(ItemContext* context, UINT message, WPARAM, LPARAM, const PageItemRecord*,
                               const void*)
{
  if (context == nullptr || message != WM_COMMAND) return 0;
  // All edits live in the working list and its table, so freeing them is enough to discard the
  // changes.
  dlg_FreeFontSubList(StateOf(context->pageWindow));
  EndDialog(context->pageWindow, FONTSUB_CONTROL_CANCEL);
  return 0;
}

LONG_PTR dlg_FontSubDefaultsProc(ItemContext* context, UINT message, WPARAM, LPARAM, const PageItemRecord*,
                                 const void*)
{
  if (context == nullptr || message != WM_COMMAND) return 0;
  HWND page = context->pageWindow;
  SetFocus(GetDlgItem(page, FONTSUB_CONTROL_DEFAULTS));
  SheetState* state = StateOf(page);
  FontSubList* list = dlg_GetFontSubList(state);
  if (list == nullptr) return 0;
  // The default table is built before the current one is released, so a failure leaves the user's
  // choices as they were.
  WCHAR* table = store_BuildDefaultFontSubTable(state->driver);
  if (table == nullptr) return 0;
  GlobalFree(list->table);
  list->table = table;
  // The substitutes are derived from the table and must be mapped again before the rows are
  // rebuilt. The combo's entries come from the model and stay unchanged. The defaults reach the
  // printer only through OK.
  dlg_MapFontSubstitutes(list);
  dlg_FillFontSubList(page, list, EditPermission(state));
  return 0;
}
