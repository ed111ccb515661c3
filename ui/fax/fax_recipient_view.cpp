// The recipient list view, the option summaries, the stored column widths, the text font and the line limit
// of the fax page's multi-line edits.
#include "ui/fax/fax_recipient_view.h"

#include <cstring>
#include <string>
#include <vector>

#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/process_services.h"
#include "settings/text_format.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/page_tables.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/uiu_text_rules.h"
#include "ui/core/uiu_values.h"
#include "ui/fax/fax_dial_rules.h"
#include "ui/fax/fax_registry_lists.h"
#include "ui/fax/fax_send_block.h"
#include "win/commctrl.h"
#include "win/gdi_print.h"
#include "win/windows.h"

namespace {

// Records added here share this one key pair, so the code in this file reaches a record by its
// position in the list and not by its key.
constexpr ULONGLONG kRecipientKey = 0;
constexpr ULONGLONG kRecipientSubkey = 0xFFFF;
constexpr int kIconSize = 16;
constexpr int kImageCount = 3;
constexpr int kTextChars = 256;
constexpr int kWidthChars = FAX_COLUMN_WIDTH_BYTES / sizeof(WCHAR);
// The largest positive SHORT, which is also the type a width is cast to when fax_SaveColumnWidths
// reads it from the list view.
constexpr int kMaxColumnWidth = 0x7FFF;
constexpr int kScreenDpi = 96;
constexpr WORD kJapaneseLanguage = 1041;
constexpr UINT kCaptionString = 265;
constexpr UINT kFaceString = 5096;
constexpr UINT kLanguageString = 5146;
constexpr UINT kHeightAtScreenDpi = 4646;
constexpr UINT kHeightOtherDpi = 4647;
constexpr UINT kEditWidthString = 4648;
// Window properties on the control itself hold the font it owns and the window procedure that
// FontOwnerProc replaced, so no table of controls is needed here.
constexpr WCHAR kFontProperty[] = u"MirelFaxTextFont";
constexpr WCHAR kSavedProcProperty[] = u"MirelFaxTextFontProc";
// The entry settings that fax_EditSelectedRecipient reports as changed after it has put a list
// record back into the entry fields.
constexpr WORD kEditedIds[] = {1794, 1795, 1797, 1798, 1796};

// Summary strings.
constexpr UINT kSendOption0 = 5065;
constexpr UINT kSendOption1 = 5066;
constexpr UINT kSendOption2 = 5067;
constexpr UINT kSendOption1Model = 5198;
constexpr UINT kBoxFormat = 5068;
constexpr UINT kCodeList = 5069;
constexpr UINT kExtraText1 = 5070;
constexpr UINT kExtraText2 = 5071;
constexpr UINT kPrefixNone = 5072;
constexpr UINT kPrefixB = 5073;
constexpr UINT kPrefixA = 5074;

// Leaves the target untouched on failure. An empty string counts as missing, because LoadStringW
// returns 0 for it, and a text longer than 255 characters is cut to fit the buffer with its
// terminator.
bool LoadText(HMODULE resource, UINT id, std::u16string* text)
{
  WCHAR buffer[kTextChars] = {};
  if (resource == nullptr || LoadStringW(resource, id, buffer, kTextChars) <= 0) return false;
  *text = buffer;
  return true;
}

// The number of a resource string ("-12", "300"); false when it is missing or no number.
bool LoadNumber(UINT id, LONG* value)
{
  WCHAR text[kTextChars] = {};
  return uiu_LoadString(id, text, kTextChars) > 0 && util_ParseNumber(text, value) == 1;
}

// Falls back to 96 when no screen device context can be had, so callers then take the branch for
// an unscaled screen.
int DesktopDpi()
{
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : kScreenDpi;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi;
}

LRESULT ListMessage(HWND page, int listId, UINT message, WPARAM wParam, LPARAM lParam)
{
  return SendDlgItemMessageW(page, listId, message, wParam, lParam);
}

int SelectedCount(HWND page, int listId)
{
  return static_cast<int>(ListMessage(page, listId, LVM_GETSELECTEDCOUNT, 0, 0));
}

// Starting at -1 makes the search include row 0. The result is -1 when no row is selected, so
// callers test it before using it as an index.
int FirstSelectedRow(HWND page, int listId)
{
  return static_cast<int>(ListMessage(page, listId, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

bool RowSelected(HWND page, int listId, int row)
{
  return (ListMessage(page, listId, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

// The list holds plain pointers to GlobalAlloc blocks, so the record is freed before its entry
// goes. Any pointer to the record that a caller still holds is dead after this.
void FreeAndRemove(KeyedList* list, LONG index)
{
  if (void* record = lst_GetAt(list, index); record != nullptr) GlobalFree(record);
  (void)lst_RemoveAt(list, index);
}

// The result is an index into the image list built in fax_FillRecipientList, so these numbers and
// the order in which the icons are added there belong together.
int ImageOfKind(WORD kind)
{
  switch (kind) {
    case FAX_KIND_NUMBER: return 0;
    case FAX_KIND_CODE: return 1;
    default: return 2;
  }
}

// ---- Column widths -----------------------------------------------------------------------------------------

// A stored width: the decimal text of a width from 0 to 32767.
bool ParseWidth(const WCHAR* text, int* width)
{
  LONG value = 0;
  if (text[0] == 0 || !util_ParseNumber(text, &value) || value < 0 || value > kMaxColumnWidth) return false;
  // The parsed value alone is not enough: a text such as "0x20" could still give a number in
  // range, while this loop takes nothing but the digits 0 to 9.
  for (const WCHAR* c = text; *c != 0; ++c) {
    if (*c < u'0' || *c > u'9') return false;  // no hexadecimal form
  }
  *width = static_cast<int>(value);
  return true;
}

// All or nothing: a missing entry or one that is no valid width makes the whole set fail. The
// output may then be partly filled, so a caller has to overwrite every column, as
// fax_InitRecipientColumns does with the defaults.
bool StoredWidths(HWND page, int widths[FAX_COLUMN_COUNT])
{
  WCHAR* path = fax_GetColumnWidthKeyPath(page);
  if (path == nullptr) return false;
  WCHAR texts[FAX_COLUMN_COUNT][kWidthChars] = {};
  // Naming four buffers ties this line to FAX_COLUMN_COUNT being 4; a further column would need
  // its own pointer here.
  WCHAR* buffers[FAX_COLUMN_COUNT] = {texts[0], texts[1], texts[2], texts[3]};
  const int read = fax_ReadStringList(path, kFaxColumnWidthBase, buffers, FAX_COLUMN_WIDTH_BYTES, FAX_COLUMN_COUNT);
  GlobalFree(path);
  if (read != FAX_COLUMN_COUNT) return false;
  for (int i = 0; i < FAX_COLUMN_COUNT; ++i) {
    if (!ParseWidth(texts[i], &widths[i])) return false;
  }
  return true;
}

int ClientWidth(HWND control)
{
  RECT client{};
  return control != nullptr && GetClientRect(control, &client) ? client.right - client.left : 0;
}

// ---- Rows --------------------------------------------------------------------------------------------------

// The destination column: a fax number with its chosen prefix, a code padded and marked, else as stored.
bool DestinationText(HWND page, const FaxRecipient& record, std::u16string* text)
{
  // The record's fields are turned into strings with an explicit size rather than read as
  // zero-terminated text.
  const std::u16string number = fax_FieldText(record.number, FAX_NUMBER_CHARS);
  if (record.kind == FAX_KIND_NUMBER) {
    // The prefixes are read from the settings for each row; the record stores only which one was
    // chosen. With neither A nor B chosen the number stands alone.
    DialPrefixRecord prefixes{};
    if (!fax_ReadDialPrefixes(page, &prefixes)) return false;
    if (record.prefixChoice == FAX_PREFIX_A) *text = fax_FieldText(prefixes.prefixA, FAX_PREFIX_CHARS);
    else if (record.prefixChoice == FAX_PREFIX_B) *text = fax_FieldText(prefixes.prefixB, FAX_PREFIX_CHARS);
    else text->clear();
    text->append(number);
    return true;
  }
  if (record.kind == FAX_KIND_CODE) {
    WORD mode = FAX_DIAL_MODE_PLAIN;
    if (!fax_GetDialMode(page, &mode)) return false;
    // Codes are shown with three digits, or four in card mode with the phone book expansion: "7"
    // becomes "007" or "0007", and the mark follows. The expansion is asked for in card mode only,
    // and a negative answer fails the row.
    size_t chars = 3;
    if (mode == FAX_DIAL_MODE_CARD) {
      const int expanded = fax_HasPhoneBookExpansion(page);
      if (expanded < 0) return false;
      if (expanded == 1) chars = 4;
    }
    *text = number.size() < chars ? std::u16string(chars - number.size(), u'0') + number : number;
    std::u16string mark;
    if (!LoadText(sys_GetResourceModule(), FAX_IDS_CODE_MARK, &mark)) return false;
    text->append(mark);
    return true;
  }
  *text = number;
  return true;
}

bool SetSubItem(HWND page, int listId, int row, int column, const std::u16string& text)
{
  // LVITEMW wants a writable text pointer, so the constant string is copied first. The copy only
  // has to live until the message returns.
  std::u16string copy = text;
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = copy.data();
  return ListMessage(page, listId, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)) != 0;
}

// The line naming a dropped record in the message: its destination and, when it has one, its name.
std::u16string DroppedLine(const FaxRecipient& record)
{
  std::u16string line = fax_FieldText(record.number, FAX_NUMBER_CHARS);
  const std::u16string name = fax_FieldText(record.name, FAX_NAME_CHARS);
  if (!name.empty()) line += u" " + name;
  return line;
}

// Tells the user once which recipients left the list.
void ReportDropped(HWND page, const std::vector<std::u16string>& lines)
{
  std::u16string text;
  // Without the heading text nothing is shown, although the records have left the list.
  if (lines.empty() || !LoadText(sys_GetResourceModule(), FAX_IDS_DROPPED_RECIPIENTS, &text)) return;
  for (const std::u16string& line : lines) text += u"\n" + line;
  (void)uiu_ShowMessage(page, static_cast<LONG>(kCaptionString), nullptr, MB_ICONWARNING | MB_OK, UIU_NO_STRING,
                        text.c_str());
}

// Whether a record may stay in the list with the device's options; a kept code is checked and trimmed.
bool KeepRecord(HWND page, FaxRecipient& record, int faxKit, int sipFax)
{
  // Fax numbers need the fax kit and kinds other than numbers and codes need SIP fax, while a code
  // is accepted with either. Only an answer of exactly 1 counts as present.
  if (record.kind == FAX_KIND_NUMBER) return faxKit == 1;
  if (record.kind != FAX_KIND_CODE) return sipFax == 1;
  if (faxKit != 1 && sipFax != 1) return false;
  // The extra zeroed element ends the code even when the record's field is filled to its last
  // character, so the conversion below stops in time.
  WCHAR code[FAX_NUMBER_CHARS + 1] = {};
  std::memcpy(code, record.number, sizeof record.number);
  char* ansi = nullptr;
  int length = 0;
  if (!uiu_WideToAnsiExact(code, &ansi, &length) || ansi == nullptr) return false;
  UINT message = 0;
  const int checked = fax_CheckAbbreviatedCode(page, ansi, &message);
  GlobalFree(ansi);
  // The trim comes last and works on the record itself, so the row built afterwards shows the
  // trimmed code. A code for which the check set a message is dropped even if the check returned
  // 1.
  return checked == 1 && message == 0 && fax_TrimAbbreviatedCode(page, &record) == 1;
}

// ---- Font --------------------------------------------------------------------------------------------------

void ReleaseFont(HWND control)
{
  // Taking the property off before deleting the font means no stale handle stays on the control,
  // and a second call finds nothing to delete.
  if (HANDLE font = RemovePropW(control, kFontProperty); font != nullptr) DeleteObject(static_cast<HFONT>(font));
}

// Passes messages on to the procedure the control had before and waits for WM_NCDESTROY, the last
// message a window gets, to undo the subclassing and delete the font.
LRESULT FontOwnerProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam)
{
  auto saved = reinterpret_cast<WNDPROC>(GetPropW(control, kSavedProcProperty));
  if (message == WM_NCDESTROY) {
    (void)RemovePropW(control, kSavedProcProperty);
    // The control gets its old procedure back before that procedure handles the final message, so
    // FontOwnerProc is no longer installed when the window goes.
    if (saved != nullptr) SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(saved));
    const LRESULT result = saved != nullptr ? CallWindowProcW(saved, control, message, wParam, lParam)
                                            : DefWindowProcW(control, message, wParam, lParam);
    // The font is deleted only after the old procedure has finished with the message, since the
    // control may hold the font until then.
    ReleaseFont(control);
    return result;
  }
  return saved != nullptr ? CallWindowProcW(saved, control, message, wParam, lParam)
                          : DefWindowProcW(control, message, wParam, lParam);
}

// The control owns its font from now on: the one before is deleted, and the last goes with the control.
void KeepFont(HWND control, HFONT font)
{
  ReleaseFont(control);
  (void)SetPropW(control, kFontProperty, font);
  // A control is subclassed once. Doing it again would save FontOwnerProc as its own predecessor,
  // and the next message would call itself without end.
  if (GetPropW(control, kSavedProcProperty) != nullptr) return;
  const LONG_PTR previous = GetWindowLongPtrW(control, GWLP_WNDPROC);
  (void)SetPropW(control, kSavedProcProperty, reinterpret_cast<HANDLE>(previous));
  SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FontOwnerProc));
}

// ---- Summaries ---------------------------------------------------------------------------------------------

struct SummaryParts {
  std::u16string sendOption;
  std::u16string box;
  std::u16string text1;
  std::u16string text2;
  std::u16string prefix;
};

// Fills only the parts that apply and leaves the others empty, which the two formatters read as
// "leave this part out". One missing resource string fails the whole summary.
bool BuildParts(HMODULE resource, const FaxRecipient& record, WORD dialMode, SummaryParts* parts)
{
  // Option 0 and unknown values share the first text. Option 1 has a second wording that is used
  // when the dial mode is FAX_DIAL_MODE_MODEL.
  UINT sendId = kSendOption0;
  if (record.sendOption == 2) sendId = kSendOption2;
  else if (record.sendOption == 1) sendId = dialMode == FAX_DIAL_MODE_MODEL ? kSendOption1Model : kSendOption1;
  if (!LoadText(resource, sendId, &parts->sendOption)) return false;
  if (record.boxMode == FAX_BOX_MODE_BOX) {
    std::u16string format;
    if (!LoadText(resource, kBoxFormat, &format)) return false;
    // The box number goes into the resource format string as a LONG. The formatter allocates the
    // result, so it is copied into the part and freed at once.
    const FormatArg args[] = {FormatArg(static_cast<LONG>(record.boxNumber))};
    WCHAR* text = nullptr;
    if (!uiu_FormatTextList(&text, 0, format.c_str(), args, 1) || text == nullptr) return false;
    parts->box = text;
    GlobalFree(text);
  } else if (record.boxMode == FAX_BOX_MODE_CODE_LIST && !LoadText(resource, kCodeList, &parts->box)) {
    return false;
  }
  if (record.extraText1[0] != 0 && !LoadText(resource, kExtraText1, &parts->text1)) return false;
  if (record.extraText2[0] != 0 && !LoadText(resource, kExtraText2, &parts->text2)) return false;
  // Prefixes belong to fax numbers only; for another kind the part stays empty and the summary
  // ends with its last separator.
  if (record.kind == FAX_KIND_NUMBER) {
    const UINT prefixId = record.prefixChoice == FAX_PREFIX_A   ? kPrefixA
                          : record.prefixChoice == FAX_PREFIX_B ? kPrefixB
                                                                : kPrefixNone;
    if (!LoadText(resource, prefixId, &parts->prefix)) return false;
  }
  return true;
}

bool CopyOut(const std::u16string& text, WCHAR* out, int capacity)
{
  // The terminator needs room too: a capacity of 10 takes at most 9 characters. A text that is too
  // long is refused rather than cut.
  if (static_cast<size_t>(capacity) <= text.size()) return false;
  std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return true;
}

}  // namespace

// ---- Columns -----------------------------------------------------------------------------------------------

WCHAR* fax_GetColumnWidthKeyPath(HWND page)
{
  const SheetState* state = sheet_GetPageState(page);
  if (state == nullptr || state->driver == nullptr) return nullptr;
  WCHAR* root = nullptr;
  if (mdb_GetUserRegistryPath(state->driver->model, 1, &root) != MDB_OK || root == nullptr) return nullptr;
  std::u16string path(root);
  // This block comes from the model database and goes back through its own free function, unlike
  // the GlobalAlloc block handed to the caller.
  mdb_FreeBlock(root);
  std::u16string subkey;
  if (!LoadText(sys_GetResourceModule(), FAX_IDS_COLUMN_WIDTH_SUBKEY, &subkey)) return nullptr;
  path += subkey;
  auto* text = static_cast<WCHAR*>(GlobalAlloc(GPTR, (path.size() + 1) * sizeof(WCHAR)));
  if (text != nullptr) std::memcpy(text, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
  return text;
}

// The last column takes what the division leaves, so the four widths add up to the client width
// exactly. For 400 pixels the two middle columns get 133 each and the last gets 134 less the icon
// column.
void fax_DefaultColumnWidths(int clientWidth, int widths[FAX_COLUMN_COUNT])
{
  widths[0] = FAX_ICON_COLUMN_WIDTH;
  widths[1] = clientWidth / 3;
  widths[2] = clientWidth / 3;
  widths[3] = clientWidth - 2 * (clientWidth / 3) - FAX_ICON_COLUMN_WIDTH;
}

int fax_InitRecipientColumns(HWND page, int listId)
{
  HWND list = GetDlgItem(page, listId);
  if (list == nullptr) return 0;
  // The first title stays empty, as that column shows only the icon. The others are loaded before
  // any column is inserted, so a missing title leaves the view without columns instead of with
  // some of them.
  std::u16string titles[FAX_COLUMN_COUNT];
  const UINT titleIds[] = {FAX_IDS_COLUMN_DESTINATION, FAX_IDS_COLUMN_NAME, FAX_IDS_COLUMN_COMPANY};
  for (int i = 1; i < FAX_COLUMN_COUNT; ++i) {
    if (!LoadText(sys_GetResourceModule(), titleIds[i - 1], &titles[i])) return 0;
  }
  int widths[FAX_COLUMN_COUNT] = {};
  if (!StoredWidths(page, widths)) fax_DefaultColumnWidths(ClientWidth(list), widths);
  for (int i = 0; i < FAX_COLUMN_COUNT; ++i) {
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.cx = widths[i];
    column.pszText = titles[i].data();
    column.iSubItem = i;
    if (SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column)) < 0) return 0;
  }
  return 1;
}

// Changes only the view; the stored widths stay until fax_SaveColumnWidths writes the current
// ones.
int fax_ResetColumnWidths(HWND page)
{
  HWND list = GetDlgItem(page, FAX_IDC_RECIPIENT_LIST);
  if (list == nullptr) return 0;
  int widths[FAX_COLUMN_COUNT] = {};
  fax_DefaultColumnWidths(ClientWidth(list), widths);
  for (int i = 0; i < FAX_COLUMN_COUNT; ++i)
    (void)SendMessageW(list, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(i), MAKELPARAM(widths[i], 0));
  return 1;
}

// Writes the widths as decimal text, the one form ParseWidth accepts on the way back. The strings
// stay in their array because the pointer list refers to them until the write is done.
int fax_SaveColumnWidths(HWND page)
{
  HWND list = GetDlgItem(page, FAX_IDC_RECIPIENT_LIST);
  WCHAR* path = list != nullptr ? fax_GetColumnWidthKeyPath(page) : nullptr;
  if (path == nullptr) return 0;
  std::u16string texts[FAX_COLUMN_COUNT];
  const WCHAR* pointers[FAX_COLUMN_COUNT] = {};
  for (int i = 0; i < FAX_COLUMN_COUNT; ++i) {
    const auto width = static_cast<SHORT>(SendMessageW(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(i), 0));
    const std::string digits = std::to_string(width);
    texts[i].assign(digits.begin(), digits.end());
    pointers[i] = texts[i].c_str();
  }
  const int written = fax_WriteStringList(path, kFaxColumnWidthBase, pointers, FAX_COLUMN_COUNT);
  GlobalFree(path);
  return written;
}

// ---- Rows --------------------------------------------------------------------------------------------------

int fax_FillRecipientList(HWND page, int listId, KeyedList* list)
{
  // Rebuilds the view from the list and also cleans the list: send options the device lacks are
  // reset, and records it cannot send are removed and reported. Any negative answer from the
  // device queries stops this before a record is touched.
  HWND view = GetDlgItem(page, listId);
  if (view == nullptr) return 0;
  (void)fax_SetTextFont(page, view);
  if (HIMAGELIST images = ImageList_Create(kIconSize, kIconSize, ILC_MASK | ILC_COLOR8, kImageCount, 0)) {
    for (UINT id : {FAX_IDI_NUMBER, FAX_IDI_CODE, FAX_IDI_OTHER}) {
      HICON icon = LoadIconW(sys_GetResourceModule(), MAKEINTRESOURCEW(id));
      if (icon == nullptr) continue;
      (void)ImageList_AddIcon(images, icon);
      DestroyIcon(icon);
    }
    auto previous = reinterpret_cast<HIMAGELIST>(
        SendMessageW(view, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images)));
    // The list view hands back the image list it used before and no longer refers to it, so a
    // refill has to destroy that one here or it would leak.
    if (previous != nullptr && previous != images) ImageList_Destroy(previous);
  }
  (void)SendMessageW(view, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);

  const LONG count = lst_GetCount(list);
  if (count < 0) return 0;
  (void)SendMessageW(view, WM_SETREDRAW, FALSE, 0);
  (void)SendMessageW(view, LVM_DELETEALLITEMS, 0, 0);
  // From the moment redrawing is switched off, each way out has to switch it on again, or the view
  // would stay frozen on screen.
  if (count == 0) {
    (void)SendMessageW(view, WM_SETREDRAW, TRUE, 0);
    return 1;
  }
  // These answers hold for all rows, so they are read once before the loop. Each has three
  // outcomes: 1 for yes, another non-negative value for no, and negative for a failed query.
  const int sendOptionTwo = fax_IsFeature4112On(page);
  const int expansion = fax_HasPhoneBookExpansion(page);
  const int faxKit = fax_HasFaxKit(page);
  const int sipFax = fax_HasSipFax(page);
  if (sendOptionTwo < 0 || expansion < 0 || faxKit < 0 || sipFax < 0) {
    (void)SendMessageW(view, WM_SETREDRAW, TRUE, 0);
    return 0;
  }
  // Newest first, each at the top: row i ends up showing record i.
  std::vector<LONG> dropped;
  std::vector<std::u16string> droppedLines;
  for (LONG i = count - 1; i >= 0; --i) {
    auto* record = static_cast<FaxRecipient*>(lst_GetAt(list, i));
    if (record == nullptr) continue;
    // The change is made in the stored record and not just in its row, so the job goes on with
    // option 0 as well.
    if (sendOptionTwo != 1 && record->sendOption == 2) record->sendOption = 0;
    if (KeepRecord(page, *record, faxKit, sipFax)) {
      (void)fax_InsertRecipientRow(page, listId, 1, record);
      continue;
    }
    // Removal waits until the loop is over, because taking entries out here would be mixed with
    // reading by index. The naming line is built now, while the record still exists.
    dropped.push_back(i);
    droppedLines.insert(droppedLines.begin(), DroppedLine(*record));  // named in list order
  }
  // Indexes are descending: each removal leaves the ones still to go in place.
  for (LONG index : dropped) FreeAndRemove(list, index);
  (void)SendMessageW(view, WM_SETREDRAW, TRUE, 0);
  // Shown last, with redrawing back on and the list settled, because the message box runs its own
  // message loop and the page may be painted or used during it.
  ReportDropped(page, droppedLines);
  return 1;
}

// A new row goes to the top only when atTop is exactly 1, otherwise after the last row. The
// destination is worked out before the insert, so a record whose destination cannot be shown adds
// no row.
int fax_InsertRecipientRow(HWND page, int listId, int atTop, const FaxRecipient* record)
{
  if (record == nullptr || sheet_GetListColumnWidths(sheet_GetPageState(page)) == nullptr) return 0;
  std::u16string destination;
  if (!DestinationText(page, *record, &destination)) return 0;
  std::u16string company = fax_FieldText(record->company, FAX_COMPANY_CHARS);
  // A list cell is a single line, so the first line break of the company becomes a space:
  // "North\r\nOffice" is shown as "North Office".
  if (const size_t at = company.find(u"\r\n"); at != std::u16string::npos) company.replace(at, 2, u" ");
  WCHAR empty[1] = {};
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_IMAGE;
  item.iItem = atTop == 1 ? 0 : static_cast<int>(ListMessage(page, listId, LVM_GETITEMCOUNT, 0, 0));
  item.pszText = empty;
  item.iImage = ImageOfKind(record->kind);
  // The cells below are set with the row number the control returns, not the one asked for,
  // because a list view may place the item elsewhere, for instance when it sorts.
  const auto row = static_cast<int>(ListMessage(page, listId, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  if (row < 0) return 0;
  return SetSubItem(page, listId, row, 1, destination) &&
                 SetSubItem(page, listId, row, 2, fax_FieldText(record->name, FAX_NAME_CHARS)) &&
                 SetSubItem(page, listId, row, 3, company)
             ? 1
             : 0;
}

int fax_AddRecipient(HWND page, int listId, KeyedList* list, const FaxRecipient* record)
{
  if (record == nullptr || list == nullptr) return 0;
  // The list gets its own copy, so the caller keeps its record and may reuse or free it after the
  // call.
  auto* copy = static_cast<FaxRecipient*>(GlobalAlloc(GPTR, sizeof(FaxRecipient)));
  if (copy == nullptr) return 0;
  std::memcpy(copy, record, sizeof *copy);
  if (!lst_AddHead(list, kRecipientKey, kRecipientSubkey, copy)) {
    // Ownership passes only when the list accepts the copy; on a refusal it is still ours to free.
    GlobalFree(copy);
    return 0;
  }
  (void)fax_InsertRecipientRow(page, listId, 0, copy);
  return 1;
}

int fax_DeleteSelectedRecipients(HWND page, int listId, KeyedList* list)
{
  const auto rows = static_cast<int>(ListMessage(page, listId, LVM_GETITEMCOUNT, 0, 0));
  int deleted = 0;
  // From the last row, so that the rows still to visit keep their indexes.
  for (int row = rows - 1; row >= 0; --row) {
    if (!RowSelected(page, listId, row)) continue;
    // The row number serves as the record index, and the bound check keeps a row without a record
    // from reaching past the list; such a row is still deleted from the view.
    if (row < lst_GetCount(list)) FreeAndRemove(list, row);
    (void)ListMessage(page, listId, LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
    ++deleted;
  }
  return deleted;
}

// The records are freed from the end, so no removal shifts an index still to come. The view is
// emptied in one message afterwards.
int fax_DeleteAllRecipients(HWND page, int listId, KeyedList* list)
{
  for (LONG i = lst_GetCount(list) - 1; i >= 0; --i) FreeAndRemove(list, i);
  (void)ListMessage(page, listId, LVM_DELETEALLITEMS, 0, 0);
  return 1;
}

// Moves a recipient from the list back into the entry fields: the values are stored there first,
// and only then does the record leave the list and the view. With no or several rows selected, or
// when storing fails, nothing is removed.
int fax_EditSelectedRecipient(ItemContext* context, const PageItemRecord* item, KeyedList* list)
{
  if (context == nullptr) return 0;
  HWND page = context->pageWindow;
  const int listId = item != nullptr && item->controlId > 0 ? static_cast<int>(item->controlId)
                                                            : FAX_IDC_RECIPIENT_LIST;
  if (SelectedCount(page, listId) != 1) return 0;
  const int row = FirstSelectedRow(page, listId);
  const auto* record = static_cast<const FaxRecipient*>(row >= 0 ? lst_GetAt(list, row) : nullptr);
  if (record == nullptr || !fax_StoreCurrentRecipient(context, record)) return 0;
  // One WORD more than the ids need, and GPTR fills the block with zeros, so the id list ends with
  // a 0. Without memory the change is not recorded, but the move still goes on.
  auto* changed = static_cast<WORD*>(GlobalAlloc(GPTR, sizeof kEditedIds + sizeof(WORD)));
  if (changed != nullptr) {
    std::memcpy(changed, kEditedIds, sizeof kEditedIds);
    (void)sheet_RecordSettingChange(context, 1, changed, item);
  }
  // The record pointer must not be used after this line, which frees the record. Summary and
  // buttons are refreshed afterwards because the selection went with the row.
  FreeAndRemove(list, row);
  (void)ListMessage(page, listId, LVM_DELETEITEM, static_cast<WPARAM>(row), 0);
  (void)fax_ShowSelectedSummary(page, listId, FAX_IDC_SUMMARY, u"\r\n", list);
  (void)fax_UpdateListButtons(page);
  return 1;
}

// Delete works on any number of selected rows, Edit on exactly one, as fax_EditSelectedRecipient
// demands. A button the page lacks is skipped.
int fax_UpdateListButtons(HWND page)
{
  if (GetDlgItem(page, FAX_IDC_RECIPIENT_LIST) == nullptr) return 0;
  const int selected = SelectedCount(page, FAX_IDC_RECIPIENT_LIST);
  if (HWND deleteButton = GetDlgItem(page, FAX_IDC_DELETE_BUTTON)) EnableWindow(deleteButton, selected >= 1);
  if (HWND editButton = GetDlgItem(page, FAX_IDC_EDIT_BUTTON)) EnableWindow(editButton, selected == 1);
  return 1;
}

// ---- Summaries ---------------------------------------------------------------------------------------------

int fax_IsBlankText(LPCWSTR text)
{
  // Null and empty text both count as blank. Only the plain space is skipped, so a tab makes the
  // text not blank.
  if (text == nullptr) return 1;
  for (; *text != 0; ++text) {
    if (*text != u' ') return 0;
  }
  return 1;
}

int fax_FormatRecipientSummary(HMODULE resource, const FaxRecipient* record, LPCWSTR separator, WORD dialMode,
                               WCHAR* out, int capacity)
{
  if (record == nullptr || out == nullptr || capacity < 1) return 0;
  // Emptied before anything can fail, so after a 0 the caller finds an empty string and no
  // half-built summary.
  out[0] = 0;
  SummaryParts parts;
  if (!BuildParts(resource, *record, dialMode, &parts)) return 0;
  const std::u16string s = separator != nullptr ? separator : u"";
  std::u16string text = parts.sendOption + s;
  // Each optional part brings its own separator, so a part left out leaves no gap. With ", " as
  // separator, a number with a box reads as option, box and prefix joined by two separators.
  if (!parts.box.empty()) text += parts.box + s;
  if (!parts.text1.empty()) text += parts.text1 + s;
  if (!parts.text2.empty()) text += parts.text2 + s;
  text += parts.prefix;
  return CopyOut(text, out, capacity) ? 1 : 0;
}

int fax_FormatEntrySummary(HMODULE resource, const FaxRecipient* record, WORD dialMode, WCHAR* out, int capacity)
{
  if (record == nullptr || out == nullptr || capacity < 1) return 0;
  out[0] = 0;
  // A code has no summary of its own; the empty text is a success, not a failure.
  if (record->kind == FAX_KIND_CODE) return 1;
  SummaryParts parts;
  if (!BuildParts(resource, *record, dialMode, &parts)) return 0;
  std::u16string text = parts.sendOption + u" " + parts.box;
  // The space before the box is already there, so a second one follows only if there is a box.
  // Without this test an empty box would leave two spaces in a row.
  if (!parts.box.empty()) text += u" ";
  if (!parts.text1.empty()) text += parts.text1 + u" ";
  if (!parts.text2.empty()) text += parts.text2 + u" ";
  text += parts.prefix;
  return CopyOut(text, out, capacity) ? 1 : 0;
}

int fax_ShowSelectedSummary(HWND page, int listId, int textId, LPCWSTR separator, const KeyedList* list)
{
  // A single space is what is shown when no row or several rows are selected, for a code, and when
  // the summary cannot be built. It is restored after a failed format because the formatter
  // empties the buffer first.
  WCHAR summary[FAX_SUMMARY_CHARS] = u" ";
  if (SelectedCount(page, listId) == 1) {
    const int row = FirstSelectedRow(page, listId);
    const auto* record = static_cast<const FaxRecipient*>(row >= 0 ? lst_GetAt(list, row) : nullptr);
    WORD mode = FAX_DIAL_MODE_PLAIN;
    (void)fax_GetDialMode(page, &mode);
    if (record != nullptr && record->kind != FAX_KIND_CODE &&
        !fax_FormatRecipientSummary(sys_GetResourceModule(), record, separator, mode, summary, FAX_SUMMARY_CHARS))
      std::memcpy(summary, u" ", sizeof u" ");
  }
  return SetDlgItemTextW(page, textId, summary) ? 1 : 0;
}

// ---- Fonts and edits ---------------------------------------------------------------------------------------

int fax_SetTextFont(HWND page, HWND control)
{
  // Starts from the page's own font and changes face and height only, so weight and character set
  // carry over. The control is left as it was if any resource string or the font itself cannot be
  // had.
  if (page == nullptr || control == nullptr) return 0;
  auto pageFont = reinterpret_cast<HFONT>(SendMessageW(page, WM_GETFONT, 0, 0));
  LOGFONTW font{};
  if (pageFont == nullptr || GetObjectW(pageFont, sizeof font, &font) != static_cast<int>(sizeof font)) return 0;
  WCHAR face[LF_FACESIZE] = {};
  LONG language = 0;
  if (uiu_LoadString(kFaceString, face, LF_FACESIZE) <= 0 || !LoadNumber(kLanguageString, &language)) return 0;
  std::memcpy(font.lfFaceName, face, sizeof face);
  if (language == kJapaneseLanguage) {
    // An odd height is raised by one to an even one: -13 becomes -12, and 13 becomes 14. Other
    // languages take a fixed height from the resources instead, chosen by screen resolution.
    if (font.lfHeight % 2 != 0) font.lfHeight += 1;
  } else {
    LONG height = 0;
    if (!LoadNumber(DesktopDpi() == kScreenDpi ? kHeightAtScreenDpi : kHeightOtherDpi, &height)) return 0;
    font.lfHeight = height;
  }
  HFONT made = CreateFontIndirectW(&font);
  if (made == nullptr) return 0;
  (void)SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(made), TRUE);
  // Comes after WM_SETFONT because it deletes the font set before, which the control must no
  // longer be using by then.
  KeepFont(control, made);
  return 1;
}

int fax_AdjustEditMargins(HWND page, int editId)
{
  HWND edit = GetDlgItem(page, editId);
  LONG width = 0;
  // At 96 dpi the control keeps its own formatting rectangle; 0 also means that nothing was
  // changed.
  if (edit == nullptr || DesktopDpi() == kScreenDpi || !LoadNumber(kEditWidthString, &width)) return 0;
  RECT client{};
  if (!GetClientRect(edit, &client)) return 0;
  RECT format{0, 0, width, client.bottom - client.top};
  (void)SendMessageW(edit, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&format));
  return 1;
}

// Checks the text against the number of lines and the bytes per line and, if it can, breaks long
// lines itself. 1 tells the caller to take the last change back; 0 means the text fits or has been
// replaced by the flowed one.
int fax_LimitEditLines(HWND page, int editId, int bytesPerLine, int lines)
{
  HWND edit = GetDlgItem(page, editId);
  if (edit == nullptr || bytesPerLine < 1 || lines < 1) return 0;
  // These are the edit's lines as displayed, so text it wrapped by itself counts as well. The
  // lengths here are in characters; the byte check follows further down.
  const auto lineCount = static_cast<int>(SendMessageW(edit, EM_GETLINECOUNT, 0, 0));
  bool fits = lineCount <= lines;
  for (int i = 0; fits && i < lineCount; ++i) {
    const LRESULT start = SendMessageW(edit, EM_LINEINDEX, static_cast<WPARAM>(i), 0);
    fits = SendMessageW(edit, EM_LINELENGTH, static_cast<WPARAM>(start), 0) <= bytesPerLine;
  }

  const int chars = GetWindowTextLengthW(edit);
  std::u16string wide(static_cast<size_t>(chars) + 1, u'\0');
  // The returned count replaces the announced length, which Windows allows to be larger than the
  // real text.
  wide.resize(static_cast<size_t>(GetWindowTextW(edit, wide.data(), chars + 1)));
  char* ansi = nullptr;
  int length = 0;
  // If the text has no exact ANSI form, bytes cannot be counted: the display check alone decides
  // then, and text that fails it is refused without any flowing.
  const bool exact = !wide.empty() && uiu_WideToAnsiExact(wide.c_str(), &ansi, &length) && ansi != nullptr;
  const std::string text = exact ? std::string(ansi, static_cast<size_t>(length)) : std::string();
  if (ansi != nullptr) GlobalFree(ansi);
  // A line is as wide as its bytes: 21 double-byte characters are 42 bytes, which the cover prints over two of
  // its lines and so pushes the next typed line off the sheet. They are flowed on here as the person types.
  for (size_t start = 0; fits && exact;) {
    const size_t end = text.find("\r\n", start);
    fits = (end == std::string::npos ? text.size() : end) - start <= static_cast<size_t>(bytesPerLine);
    if (end == std::string::npos) break;
    start = end + 2;
  }
  if (fits) return 0;
  if (!exact) return 1;
  // Bounds the text that is flowed to about twice a full field. With 42 bytes and 3 lines, a full
  // field is 130 bytes with its two line breaks, and the limit is 3 * 44 * 2 - 2 = 262.
  const long long limit = static_cast<long long>(lines) * (bytesPerLine + 2) * 2 - 2;
  if (static_cast<long long>(text.size()) > limit) return 1;

  // Lines of at most bytesPerLine bytes; a double-byte character is never split over two lines.
  std::string flowed;
  int lineBytes = 0;
  int made = 1;
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      flowed += "\r\n";
      i += 2;
      ++made;
      lineBytes = 0;
      continue;
    }
    // A lead byte with nothing after it counts as a single byte, so the copy never reads past the
    // end.
    const size_t width = IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < text.size() ? 2 : 1;
    // With 42 bytes per line and 41 used, a double-byte character would need 43, so it moves to
    // the next line whole and that line stays one byte short.
    if (lineBytes + static_cast<int>(width) > bytesPerLine) {
      flowed += "\r\n";
      ++made;
      lineBytes = 0;
    }
    flowed.append(text, i, width);
    lineBytes += static_cast<int>(width);
    i += width;
  }
  // Line breaks already typed are kept and count too, so text that needs more lines than allowed
  // is refused and the edit stays unchanged.
  if (made > lines) return 1;
  WCHAR* back = nullptr;
  int backLength = 0;
  if (!uiu_AnsiToWide(flowed.c_str(), &back, &backLength) || back == nullptr) return 1;
  // Replacing the text sends the caret to the start. The selection is therefore read before and
  // set again after, or typing would go on in the wrong place.
  DWORD selStart = 0;
  DWORD selEnd = 0;
  (void)SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), reinterpret_cast<LPARAM>(&selEnd));
  (void)SetWindowTextW(edit, back);
  GlobalFree(back);
  (void)SendMessageW(edit, EM_SETSEL, selStart, selEnd);
  return 0;
}

// The undo buffer is emptied on each call, whether or not something was undone. The next undo can
// then reach back only to this checked state, and an undo cannot itself be undone.
int fax_UndoEditChange(HWND page, int editId, int undo)
{
  HWND edit = GetDlgItem(page, editId);
  if (edit == nullptr) return 0;
  if (undo != 0 && SendMessageW(edit, EM_CANUNDO, 0, 0) != 0) (void)SendMessageW(edit, EM_UNDO, 0, 0);
  (void)SendMessageW(edit, EM_EMPTYUNDOBUFFER, 0, 0);
  return 1;
}

int fax_KeepEditLines(HWND page, int editId, int bytesPerLine, int lines, UINT warningId)
{
  HWND edit = GetDlgItem(page, editId);
  if (edit == nullptr) return 0;
  // Measured before the check so that the loss can be worked out afterwards; a refusal leaves the
  // text alone until the undo below.
  const int typed = GetWindowTextLengthW(edit);
  const int undo = fax_LimitEditLines(page, editId, bytesPerLine, lines);
  (void)fax_UndoEditChange(page, editId, undo);
  if (undo == 0) return 0;
  const int kept = GetWindowTextLengthW(edit);
  std::u16string text(static_cast<size_t>(kept) + 1, u'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(edit, text.data(), kept + 1)));
  char* ansi = nullptr;
  int length = 0;
  const bool exact = uiu_WideToAnsiExact(text.c_str(), &ansi, &length) != 0;
  if (ansi != nullptr) GlobalFree(ansi);
  // Warns only when the undo took back more than one character, as with a pasted text; a single
  // typed character just does not appear. A line break counts as two characters, so a refused one
  // does warn.
  if (exact && typed - kept > 1) (void)ctl_RefuseField(page, editId, nullptr, static_cast<LONG>(warningId), nullptr);
  return 1;
}

int fax_NoWordBreakProc(LPWSTR text, int current, int length, int action)
{
  (void)text;
  (void)length;
  // No character is a delimiter, not even a space, so the edit gets no word boundary from this
  // procedure to wrap at.
  if (action == WB_ISDELIMITER) return 0;
  // Never an index before the text.
  if (action == WB_RIGHT) return current > 0 ? current - 1 : 0;
  return current;
}
