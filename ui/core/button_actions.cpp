// Push-button actions and the push-button class handler.
#include "ui/core/button_actions.h"

#include <cstring>
#include <string>
#include <vector>

#include "settings/conflict_finder.h"
#include "settings/constraint_engine.h"
#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/process_services.h"
#include "settings/setting_descriptors.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_validation.h"
#include "ui/core/ctl_classes.h"
#include "ui/core/item_binding.h"
#include "ui/core/msg_resolve.h"
#include "ui/core/msg_texts.h"
#include "ui/core/page_lifecycle.h"
#include "ui/core/page_registry.h"
#include "ui/core/sheet_accessors.h"
#include "ui/core/sheet_session.h"
#include "ui/core/sheet_state.h"
#include "ui/core/uiu_text_rules.h"
#include "ui/core/uiu_values.h"
#include "win/commctrl.h"
#include "win/shell.h"
#include "win/windows.h"

namespace {

// The conflict pass after a reset leaves ids from the first to the last of this range alone, both
// ends included: 4097 and 4369 are skipped, 4370 is reset.
constexpr WORD kPrinterDataFirst = 4097;
constexpr WORD kPrinterDataLast = 4369;
constexpr WORD kCharCheckFlags = 0x102;
// A sheet title taken from the model is cut to one character less than this, 127.
constexpr int kTitleChars = 128;
// Counts the characters of an expanded path without its closing zero: 260 pass, 261 are refused.
constexpr size_t kMacroPathLimit = 260;
// The size of a wide LOGFONT: 28 bytes of numeric fields and a face name of 32 two-byte
// characters, 28 + 64 = 92.
constexpr DWORD kLogFontBytes = 92;
// The sub-dialog results come back from DialogBoxParamW in ctl_OpenSubDialog, which looks only for
// -1, so OK and Cancel both count there as a dialog that ran.
constexpr LONG kSubDialogOk = 1;
constexpr LONG kSubDialogCancel = 2;
constexpr LONG kEndDialogResult = 11;

// Extensions of the documents a button may open.
constexpr const char16_t* kDocumentExtensions[] = {u".pdf", u".htm", u".html", u".chm", u".txt", u".rtf", u".xps"};

// The frame of the page's work routines for an action run from an item handler.
DispatchFrame FrameOf(ItemContext* context, SHORT pageKind)
{
  DispatchFrame frame{context, nullptr, 0, pageKind};
  // A failed lookup leaves an empty frame, not an error: the OK and Cancel handlers test items for
  // null and stop before they touch the page.
  if (!sheet_GetPageItems(context->pageWindow, context->pageIndex, &frame.items, &frame.count)) {
    frame.items = nullptr;
    frame.count = 0;
  }
  return frame;
}

// The returned LPARAM is the address of the caller's notify, so that variable has to live until
// the handler it is passed to has returned. Clearing it first keeps the fields not set here at
// zero.
LPARAM HeaderOf(PSHNOTIFY* notify, HWND page, UINT code)
{
  *notify = PSHNOTIFY{};
  notify->hdr.hwndFrom = page;
  notify->hdr.code = code;
  return reinterpret_cast<LPARAM>(notify);
}

// Gives back the page's answer. ctl_OpenSubDialog takes a nonzero answer as a refusal to leave the
// page; the OK and Cancel handlers ignore it.
INT_PTR KillActive(HWND page, ItemContext* context, DispatchFrame* frame)
{
  PSHNOTIFY notify{};
  return sheet_HandleKillActive(page, WM_NOTIFY, 0, HeaderOf(&notify, page, PSN_KILLACTIVE), context->pageIndex,
                                frame);
}

void SetActive(HWND page, ItemContext* context, DispatchFrame* frame)
{
  PSHNOTIFY notify{};
  (void)sheet_HandleSetActive(page, WM_NOTIFY, 0, HeaderOf(&notify, page, PSN_SETACTIVE), context->pageIndex, frame);
}

void FocusControl(HWND page, LONG controlId)
{
  if (HWND control = GetDlgItem(page, controlId); control != nullptr) SetFocus(control);
}

std::u16string LoadText(LONG id, int capacity)
{
  // No id and a failed load both give an empty text, so callers have one case to test.
  if (id == PAGE_NONE || id <= 0) return {};
  std::vector<WCHAR> buffer(static_cast<size_t>(capacity) + 1, 0);
  const int length = uiu_LoadString(static_cast<UINT>(id), buffer.data(), capacity);
  return length > 0 ? std::u16string(buffer.data(), static_cast<size_t>(length)) : std::u16string();
}

// Copies a text into a fixed buffer; false (nothing written) when it does not fit whole.
bool CopyWhole(const std::u16string& text, WCHAR* out, size_t capacity)
{
  // The closing zero needs a place too: with a capacity of 260, a text of 259 characters fits and
  // one of 260 does not. The length comes from the string object, so zeros inside the text, as in
  // a chooser's filter, are copied with it.
  if (text.size() >= capacity) return false;
  text.copy(out, text.size());
  // std::u16string::copy writes no closing zero.
  out[text.size()] = 0;
  return true;
}

// A setting's value kept across a change of the stores: texts and font records are copied out of the record.
struct KeptValue {
  WORD type = 0;
  // For a text or a font the slot holds just a pointer, which may no longer be good once the
  // stores change; the content is then in text or bytes, and the slot is compared for the other
  // types alone.
  BYTE slot[kDdmValueSlotBytes] = {};
  std::u16string text;
  std::vector<BYTE> bytes;
};

bool ReadKept(WORD id, void* settings, void* printerData, KeptValue* value)
{
  LONG size = 0;
  if (ddm_GetSettingById(id, settings, printerData, &value->type, &size, value->slot) != DDM_OK) return false;
  const void* pointer = nullptr;
  // The slot is a plain byte array, so the pointer is copied out of it rather than read through a
  // cast. It is used below only when the type says the slot holds one.
  std::memcpy(&pointer, value->slot, sizeof pointer);
  // A null text pointer counts as an empty text, so such a setting compares equal to one that
  // holds an empty string.
  if (value->type == DDM_WSTR) value->text = pointer != nullptr ? static_cast<const WCHAR*>(pointer) : u"";
  // A null font pointer adds no bytes: in fresh values, two null fonts are equal and a null one
  // differs from a real one.
  if (value->type == DDM_LOGFONT && pointer != nullptr) {
    const auto* begin = static_cast<const BYTE*>(pointer);
    value->bytes.assign(begin, begin + kLogFontBytes);
  }
  return true;
}

// 0 equal, 1 different, -1 when the two cannot be compared.
int CompareKept(const KeptValue& a, const KeptValue& b)
{
  // Callers treat -1 in opposite ways: ResolveDefaultConflicts fails on it, while
  // ctl_FilterConflictChanges keeps the id as if the value had changed.
  if (a.type != b.type) return -1;
  if (a.type == DDM_WSTR) return a.text == b.text ? 0 : 1;
  if (a.type == DDM_LOGFONT) return a.bytes == b.bytes ? 0 : 1;
  const int order = ddm_CompareSettingValue(a.type, a.slot, b.slot);
  // An order of 2 is taken as "cannot be compared"; any other nonzero order just means different.
  return order == 2 ? -1 : (order == 0 ? 0 : 1);
}

bool Contains(const WORD* ids, LONG count, WORD id)
{
  // A null list holds nothing, whatever its count says.
  for (LONG i = 0; ids != nullptr && i < count; ++i) {
    if (ids[i] == id) return true;
  }
  return false;
}

// A snapshot that owns its buffers, freed when it goes.
class OwnedSnapshot {
 public:
  OwnedSnapshot() = default;
  // Runs on every way out, also when CopyOf failed or was never called, so functions with several
  // returns need no cleanup of their own.
  ~OwnedSnapshot() { (void)ui_FreeSnapshot(&snapshot_); }
  // A copied object would free the same buffers a second time.
  OwnedSnapshot(const OwnedSnapshot&) = delete;
  OwnedSnapshot& operator=(const OwnedSnapshot&) = delete;
  bool CopyOf(const SessionSnapshot* source)
  {
    // The snapshot is initialised anew before it is filled, so an object is meant to be filled
    // once, as both uses here do.
    return ui_InitSnapshot(&snapshot_) != 0 && ui_CopySnapshot(&snapshot_, source) != 0;
  }
  SessionSnapshot* Get() { return &snapshot_; }

 private:
  SessionSnapshot snapshot_{};
};

// The conflict pass after a reset to defaults: every setting the finder reports (the printer-data flags
// excepted) goes back to its default; the ids whose value changed are collected. False on any failure or on an
// answer of the finder other than "none" or "found".
bool ResolveDefaultConflicts(ItemContext* context, std::vector<WORD>* collected)
{
  const SheetState* state = sheet_GetPageState(context->pageWindow);
  // One history serves all the finder calls of the pass and is freed once after the loop.
  ConflictHistoryEntry* history = ddm_AllocConflictHistory();
  if (state == nullptr || history == nullptr) {
    if (history != nullptr) GlobalFree(history);
    return false;
  }
  bool ok = true;
  // Putting one setting back can bring out another conflict, so the finder is asked again after
  // each round until it reports none.
  for (;;) {
    WORD* ids = nullptr;
    WORD last = 0;
    const int found = ddm_FindConflictingSetting(sys_GetResourceModule(), state->printer, state->driver,
                                                 context->settings, context->printerData, &ids,
                                                 context->pageWindow, history, &last);
    // Any answer but "found" ends the pass, and only "none" makes it a success. The finder may
    // have set a list even then, so it is freed here as well.
    if (found != DDM_CONFLICT_FOUND) {
      ok = found == DDM_CONFLICT_NONE;
      if (ids != nullptr) GlobalFree(ids);
      break;
    }
    // The finder's list ends with a zero id.
    for (const WORD* id = ids; ok && id != nullptr && *id != 0; ++id) {
      if (*id >= kPrinterDataFirst && *id <= kPrinterDataLast) continue;
      KeptValue before;
      KeptValue after;
      // The order matters: the value is copied before the reset and read again after it, and a
      // failed step keeps the later ones from running.
      if (!ReadKept(*id, context->settings, context->printerData, &before) ||
          !ddm_ResetSettingToDefault(state->driver, context->settings, *id, context->printerData) ||
          !ReadKept(*id, context->settings, context->printerData, &after)) {
        ok = false;
        break;
      }
      const int differs = CompareKept(before, after);
      if (differs < 0) ok = false;
      // A setting can be reported in more than one round; it is collected once, and only if the
      // reset really changed its value.
      if (differs == 1 && !Contains(collected->data(), static_cast<LONG>(collected->size()), *id)) {
        collected->push_back(*id);
      }
    }
    if (ids != nullptr) GlobalFree(ids);
    // The list of this round is already freed, so leaving here skips nothing but a further
    // question to the finder.
    if (!ok) break;
  }
  GlobalFree(history);
  return ok;
}

// The folder of a full path: up to the name offset, without the separator unless it is a root's.
std::u16string FolderOf(const WCHAR* path, WORD nameOffset)
{
  // For "C:\Docs\a.txt" the name offset is 8, the cut gives "C:\Docs\" and the result is
  // "C:\Docs". For "C:\a.txt" the offset is 3 and "C:\" keeps its separator, because without it
  // the text would name the drive's current folder.
  std::u16string folder(path, nameOffset);
  if (folder.size() > 1 && folder.back() == u'\\' && folder[folder.size() - 2] != u':') folder.pop_back();
  return folder;
}

bool FailsChars(LPCWSTR text, const CharCheckSpec* check)
{
  // No check given means no rule, so nothing fails.
  return check != nullptr && !uiu_ValidateTextChars(text, check->singleRanges, check->doubleRanges,
                                                   check->singleForbidden, check->doubleForbidden, kCharCheckFlags, 0);
}

// Writes a text setting as a wide string of limit + 1 characters. False when the write fails.
bool StoreText(ItemContext* context, WORD id, const std::u16string& text, LONG limit)
{
  // The whole buffer is handed over, not just the text: a limit of 10 gives 11 characters, 22
  // bytes, with zeros behind a shorter text. The limit must not be negative.
  std::vector<WCHAR> buffer(static_cast<size_t>(limit) + 1, 0);
  // The cut is a bound for the buffer; ctl_ValidateChosenFile has already refused a text longer
  // than the limit.
  text.copy(buffer.data(), std::min(text.size(), static_cast<size_t>(limit)));
  BYTE slot[kDdmValueSlotBytes] = {};
  const WCHAR* pointer = buffer.data();
  // The slot carries the address of the buffer, which therefore has to stay alive until the write
  // below returns.
  std::memcpy(slot, &pointer, sizeof pointer);
  return ddm_SetSettingById(id, context->settings, context->printerData, DDM_WSTR,
                            static_cast<LONG>(buffer.size() * sizeof(WCHAR)), slot) == DDM_OK;
}

// The folder a macro names; empty when the name is not one of the three.
std::u16string MacroFolder(const std::u16string& name)
{
  WCHAR system[FILE_PATH_CHARS] = {};
  // Macro names are matched exactly, capitals included: "System" gives no folder, and
  // ctl_ExpandPathMacros then refuses the whole path.
  if (name == u"SYSTEM" || name == u"ICM") {
    const UINT length = GetSystemDirectoryW(system, FILE_PATH_CHARS);
    // When the buffer is too small the call returns the size it needs, not zero, so a length at or
    // above the capacity is a failure too.
    if (length == 0 || length >= static_cast<UINT>(FILE_PATH_CHARS)) return {};
    return name == u"ICM" ? std::u16string(system) + u"\\Spool\\Drivers\\Color" : std::u16string(system);
  }
  if (name == u"DRIVER") {
    // The spooler's driver folder of this machine's environment and the driver's version folder.
    BYTE buffer[FILE_PATH_CHARS * sizeof(WCHAR)] = {};
    DWORD needed = 0;
    // The call counts its buffer in bytes and at level 1 writes the path itself as a string, hence
    // the byte buffer that is read as wide text below.
    if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, buffer, sizeof buffer, &needed)) return {};
    return std::u16string(reinterpret_cast<const WCHAR*>(buffer)) + u"\\3";
  }
  return {};
}

// The folder a chooser's folder default setting gives, as text (empty: none). The dictionary's default is taken
// first. The fax build fails when that read fails. The print build's favourites folder is a model value without
// a dictionary entry: there the model's own default is taken, and a setting that gives no text (not described,
// not in the model, not a text, or empty) leaves the folder unset instead of failing the chooser.
bool FolderDefault(DriverContext* driver, WORD id, std::u16string* folder)
{
  folder->clear();
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (ddm_GetSettingDefault(driver, id, &type, &size, slot) == DDM_DEFAULT_FOUND) {
    const WCHAR* text = nullptr;
    std::memcpy(&text, slot, sizeof text);
    // The text is copied into the caller's string before the default that owns it is freed. A
    // default of another type still counts as found, with the folder left empty.
    if (type == DDM_WSTR && text != nullptr) *folder = text;
    (void)ddm_FreeSettingDefault(id, slot, type);
    return true;
  }
#if defined(MIREL_BUILD_FAX)
  return false;
#else
  ULONG_PTR value = 0;
  WORD error = 0;
  if (driver != nullptr && mdb_GetDefaultValue(driver, id, &value, &type, &error)) {
    // As above, the copy comes before the model's value is freed.
    if (type == DDM_WSTR && value != 0) *folder = reinterpret_cast<const WCHAR*>(value);
    (void)mdb_FreeDefaultValue(value, type);
  }
  return true;
#endif
}

bool EndsWithNoCase(const std::u16string& text, const char16_t* tail)
{
  // The tail has to be given in lower case, because only the text is folded. The entries of
  // kDocumentExtensions are, so "README.PDF" matches ".pdf".
  const std::u16string end(tail);
  if (text.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    char16_t c = text[text.size() - end.size() + i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != end[i]) return false;
  }
  return true;
}

bool StartsWithNoCase(const std::u16string& text, const std::u16string& head)
{
  // Both sides are folded, but only the letters A to Z: any other letter has to agree in case as
  // well.
  if (text.size() < head.size()) return false;
  for (size_t i = 0; i < head.size(); ++i) {
    char16_t a = text[i];
    char16_t b = head[i];
    if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a - u'A' + u'a');
    if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b - u'A' + u'a');
    if (a != b) return false;
  }
  return true;
}

void OpenDocument(ItemContext* context, const ButtonSpec* spec)
{
  // The data field holds a number here, not an address: a string id, or DOCUMENT_FROM_MODEL for
  // the path kept in the model's header.
  const auto id = static_cast<LONG>(reinterpret_cast<INT_PTR>(spec->data));
  std::u16string path;
  if (id == DOCUMENT_FROM_MODEL) {
    const DriverContext* driver = context->driver;
    WCHAR* text = nullptr;
    if (driver != nullptr && mdb_ReadHeaderString(driver->model, DOCUMENT_HEADER_ITEM, 0, &text) == 0 &&
        text != nullptr) {
      path = text;
    }
    // The text is freed on its own test, so one returned along with an error code is released too.
    if (text != nullptr) GlobalFree(text);
  } else {
    path = LoadText(id, DOCUMENT_PATH_CHARS);
  }
  WCHAR canonical[FILE_PATH_CHARS] = {};
  // What is opened is the full path that ctl_IsOpenableDocument wrote, the very one it tested, not
  // the text as it was read.
  if (path.empty() || !ctl_IsOpenableDocument(path.c_str(), canonical, FILE_PATH_CHARS)) return;
  (void)ShellExecuteW(nullptr, u"open", canonical, u"", u"", SW_SHOW);
}

}  // namespace

// ---- Class handler and actions --------------------------------------------------------------------------------------

LONG_PTR ctl_PushButtonProc(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                            const PageItemRecord* item, const void* classData)
{
  if (message == WM_COMMAND) {
    return ctl_RunButtonAction(context, message, wParam, lParam, item, static_cast<const ButtonSpec*>(classData));
  }
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  // The order of the tests matters: lParam is read as a notification header only for WM_NOTIFY,
  // since with other messages it need not be an address.
  if ((message == WM_NOTIFY && header != nullptr && header->code == PSN_SETACTIVE) || message == PAGE_MSG_REFRESH) {
    ctl_RefreshPushButton(context, message, wParam, lParam, item);
  }
  return 0;
}

LONG_PTR ctl_RunButtonAction(ItemContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                             const PageItemRecord* item, const ButtonSpec* spec)
{
  if (item == nullptr) return 1;
  if (spec == nullptr || context == nullptr) return 0;
  // Holds the action's code while the action runs, nested dialogs included. Each case leaves
  // through the end of the switch, so the value is cleared again whatever the action's result; a
  // return inside a case would leave it set.
  context->actionInProgress = spec->action;
  HWND page = context->pageWindow;
  const LONG control = item->controlId;
  switch (spec->action) {
    case BUTTON_ACTION_OK: (void)ctl_OnSubDialogOk(page, context, message, lParam, item, spec); break;
    case BUTTON_ACTION_CANCEL: (void)ctl_OnSubDialogCancel(page, context, message, lParam, item, spec); break;
    case BUTTON_ACTION_DEFAULTS:
      FocusControl(page, control);
      (void)ctl_RestoreDefaultsResolvingConflicts(context, item);
      break;
    case BUTTON_ACTION_SUBDIALOG:
    case BUTTON_ACTION_SUBSHEET:
      (void)ctl_OpenSubDialog(page, context, item, spec);
      // The focus is set after the dialog has closed, so that the user is back on the button that
      // opened it. Restoring the defaults sets it beforehand instead.
      FocusControl(page, control);
      break;
    case BUTTON_ACTION_HELP: {
      PSHNOTIFY notify{};
      // Help works with the page's own kind, where the OK and Cancel handlers pass
      // PAGE_KIND_DIALOG_WORK.
      DispatchFrame frame = FrameOf(context, static_cast<SHORT>(context->pageKind));
      sheet_ShowHelp(page, WM_NOTIFY, 0, HeaderOf(&notify, page, PSN_HELP), context->pageIndex, &frame);
      break;
    }
    case BUTTON_ACTION_OPEN_FILE:
    case BUTTON_ACTION_SAVE_FILE: {
      if (sheet_GetPageTableCopy(page, context->pageIndex) == nullptr) break;
      const int result = ctl_RunFileDialog(page, context, item, spec);
      context->actionResult = result;
      const auto* file = static_cast<const FileDialogSpec*>(spec->data);
      // A cancelled or failed chooser records no change; its result is still left in actionResult.
      if (result == BUTTON_DONE && file != nullptr) {
        const WORD ids[] = {file->folderSettingId, file->nameSettingId};
        if (ctl_AppendChangedIds(context, ids, 2)) {
          (void)sheet_RecordSettingChange(context, 1, context->changedIds, item);
        }
      }
      FocusControl(page, control);
      break;
    }
    case BUTTON_ACTION_DOCUMENT: OpenDocument(context, spec); break;
#if defined(MIREL_BUILD_FAX)
    case BUTTON_ACTION_END_DIALOG: EndDialog(page, kEndDialogResult); break;
#endif
    default: break;
  }
  (void)wParam;
  // EndDialog only marks a dialog to be closed, and the window goes after its procedure has
  // returned, so this still runs with the page in place when the action was OK or Cancel.
  context->actionInProgress = 0;
  return 0;
}

void ctl_RefreshPushButton(ItemContext* context, UINT, WPARAM, LPARAM, const PageItemRecord* item)
{
  if (context == nullptr || item == nullptr) return;
  HWND page = context->pageWindow;
  const SheetState* state = sheet_GetPageState(page);
  const auto id = static_cast<WORD>(sheet_GetActiveSettingId(page, item));
  // A button tied to no setting keeps the state it has.
  if (state == nullptr || id == 0) return;
  ChangeSet* set = cst_CreateChangeSet();
  // The constraints are evaluated just to learn how the button's setting is to be displayed; the
  // change set is read for its outcome and then freed.
  if (set != nullptr && cst_ResolveChange(CST_MODE_ALL, state->printer, state->driver, context->settings,
                                          context->printerData, nullptr, id, 0, nullptr, set, nullptr, 0) == CST_OK) {
    SHORT shown = set->outcome;
    // With editable at 0, the shown and hidden states pass through as they are and every other
    // state becomes disabled.
    if (context->editable == 0 && shown != DISPLAY_SHOWN && shown != DISPLAY_HIDDEN) shown = DISPLAY_DISABLED;
    (void)ctl_ShowByState(GetDlgItem(page, item->controlId), shown);
  }
  (void)cst_FreeChangeSet(set);
}

// ---- Sub-dialog OK and Cancel ---------------------------------------------------------------------------------------

int ctl_OnSubDialogOk(HWND page, ItemContext* context, UINT, LPARAM, const PageItemRecord*, const ButtonSpec*)
{
  // The items are asked first, then the page is deactivated, then applied, and the dialog is ended
  // last, while its window is still there for the steps before.
  DispatchFrame frame = FrameOf(context, PAGE_KIND_DIALOG_WORK);
  if (frame.items == nullptr) return 0;
  const LONG_PTR refused =
      sheet_BroadcastToItems(context, PAGE_MSG_SUBDIALOG_OK, 0, 0, frame.items, frame.count, 0);
  // A nonzero answer from the broadcast is a refusal: the dialog stays open and nothing is
  // applied.
  if (refused == 0) {
    (void)KillActive(page, context, &frame);
    PSHNOTIFY notify{};
    (void)sheet_HandleApply(page, WM_NOTIFY, 0, HeaderOf(&notify, page, PSN_APPLY), context->pageIndex, &frame);
    EndDialog(page, kSubDialogOk);
    return 1;
  }
  // An item kept the dialog open: the page shows the settings as they are now.
  context->changeStatus = 0;
  (void)sheet_RefreshPage(context, context->changedIds);
  // The refresh above still uses this list, so it is freed only now, and the pointer is cleared so
  // that nobody frees or reads it again.
  if (context->changedIds != nullptr) GlobalFree(context->changedIds);
  context->changedIds = nullptr;
  return 1;
}

int ctl_OnSubDialogCancel(HWND page, ItemContext* context, UINT, LPARAM, const PageItemRecord*, const ButtonSpec*)
{
  // The same path as OK but with a reset in place of the apply, and the items' answers are
  // ignored: no item can keep a cancelled dialog open.
  DispatchFrame frame = FrameOf(context, PAGE_KIND_DIALOG_WORK);
  if (frame.items == nullptr) return 0;
  (void)sheet_BroadcastToItems(context, PAGE_MSG_SUBDIALOG_CANCEL, 0, 0, frame.items, frame.count, 0);
  (void)KillActive(page, context, &frame);
  PSHNOTIFY notify{};
  sheet_HandleReset(page, WM_NOTIFY, 0, HeaderOf(&notify, page, PSN_RESET), context->pageIndex, &frame);
  EndDialog(page, kSubDialogCancel);
  return 1;
}

// ---- Restore defaults -----------------------------------------------------------------------------------------------

int ctl_FilterConflictChanges(WORD* ids, LONG* count, const WORD* resetIds, LONG resetCount,
                              const SessionSnapshot* current, const SessionSnapshot* afterReset)
{
  // Packs the list in place and keeps its order. With ids 5, 7, 9 of which 7 and 9 were reset, and
  // only 9 changed after the reset, the result is 5, 9 and a count of 2.
  if (ids == nullptr || count == nullptr || current == nullptr || afterReset == nullptr) return 0;
  LONG kept = 0;
  for (LONG i = 0; i < *count; ++i) {
    const WORD id = ids[i];
    bool keep = true;
    // An id the page reset did not touch is kept without a comparison: the conflict pass alone
    // changed it, so the user has to hear of it.
    if (Contains(resetIds, resetCount, id)) {
      KeptValue now;
      KeptValue reset;
      if (!ReadKept(id, current->settings, current->printerData, &now) ||
          !ReadKept(id, afterReset->settings, afterReset->printerData, &reset)) {
        // The count is not yet updated here, though the front of the list may already be packed;
        // on a 0 the caller must not use the list.
        return 0;
      }
      // Values that cannot be compared count as changed, so the id stays in the list.
      keep = CompareKept(now, reset) != 0;
    }
    if (keep) ids[kept++] = id;
  }
  *count = kept;
  return 1;
}

int ctl_RestoreDefaultsResolvingConflicts(ItemContext* context, const PageItemRecord* item)
{
  if (context == nullptr) return 0;
  // The result stays 0 on failure and becomes BUTTON_CANCELLED when the user turns the list down
  // or 1 when the defaults stand. The return value is 1 for both of the latter.
  context->actionResult = 0;
  SheetSession* session = sheet_GetSession(context->pageWindow);
  SheetState* state = session != nullptr ? session->state : nullptr;
  // The backup is made from the session's current snapshot, so it can undo the reset only if the
  // context works on those same settings.
  if (state == nullptr || session->current.settings != context->settings) return 0;
  (void)sheet_ResetDisplayUnit(state);
  SessionSnapshot* current = &session->current;
  OwnedSnapshot backup;
  // Taken before the first setting changes; the failure and cancel paths below both restore from
  // it.
  if (!backup.CopyOf(current)) return 0;

  LONG resetCount = 0;
  WORD* resetIds = nullptr;
  if (!sheet_ResetPageSettings(context, context->settings, context->printerData, &resetCount, &resetIds)) {
    (void)ui_CopySnapshot(current, backup.Get());
    return 0;
  }
  // The state between the two steps, after the page's reset and before the conflict pass. It lets
  // the filter tell what the pass changed from what the user asked for.
  OwnedSnapshot afterReset;
  std::vector<WORD> conflicts;
  // The steps run in this order and stop at the first failure: the snapshot must precede the
  // conflict pass, and the output tray is settled on the values that pass leaves.
  bool ok = afterReset.CopyOf(current) && ResolveDefaultConflicts(context, &conflicts) &&
            cst_ApplyFinisherOutputTray(state->driver, context->settings, context->printerData) != 0;
  bool cancelled = false;
  if (ok && !conflicts.empty()) {
    auto listed = static_cast<LONG>(conflicts.size());
    // Drops the ids the user's own reset already covers and the conflict pass left at the same
    // value, so the list shows only the further changes.
    ok = ctl_FilterConflictChanges(conflicts.data(), &listed, resetIds, resetCount, current, afterReset.Get()) != 0;
    conflicts.resize(static_cast<size_t>(listed));
    // Nothing left to list is the same as the user's OK.
    const int answer = !ok || listed == 0 ? MSG_LIST_OK
                                          : msg_ShowConflictList(context->pageWindow, state->driver, context->settings,
                                                                 context->printerData, conflicts.data(),
                                                                 static_cast<WORD>(listed));
    // Cancel is not an error: it undoes everything but reports the action as handled. An answer
    // that is neither OK nor Cancel counts as a failure.
    if (answer == MSG_LIST_CANCELLED) {
      cancelled = true;
    } else if (answer != MSG_LIST_OK) {
      ok = false;
    }
  }
  // The conflict list is shown with the new values already in place, so a refusal has to put the
  // whole snapshot back, not just the listed settings.
  if (!ok || cancelled) {
    (void)ui_CopySnapshot(current, backup.Get());
    if (resetIds != nullptr) GlobalFree(resetIds);
    if (!ok) return 0;
    context->actionResult = BUTTON_CANCELLED;
    return 1;
  }
  context->actionResult = 1;
  if (resetCount > 0 || !conflicts.empty()) {
    std::vector<WORD> changed(resetIds, resetIds + resetCount);
    changed.insert(changed.end(), conflicts.begin(), conflicts.end());
    // The list needs a closing zero id, which the zero-filled extra element supplies: three ids
    // take four words, 8 bytes. It is handed to sheet_RecordSettingChange and not freed here.
    auto* list = static_cast<WORD*>(GlobalAlloc(GPTR, (changed.size() + 1) * sizeof(WORD)));
    if (list != nullptr) {
      std::memcpy(list, changed.data(), changed.size() * sizeof(WORD));
      (void)sheet_RecordSettingChange(context, 1, list, item);
    }
  }
  if (resetIds != nullptr) GlobalFree(resetIds);
  return 1;
}

// ---- Sub-dialogs and sub-sheets -------------------------------------------------------------------------------------

int ctl_OpenSubDialog(HWND page, ItemContext* context, const PageItemRecord* item, const ButtonSpec* spec)
{
  if (context == nullptr || spec == nullptr || spec->data == nullptr ||
      sheet_GetPageTableCopy(page, context->pageIndex) == nullptr) {
    return 0;
  }
  SheetSession* session = sheet_GetSession(page);
  SheetState* state = session != nullptr ? session->state : nullptr;
  if (state == nullptr) return 0;
  // The data pointer is cast to both spec types below, but it points to one of them: only the one
  // that matches this flag may be read.
  const bool sheet = spec->action == BUTTON_ACTION_SUBSHEET;
  const auto* dialogSpec = static_cast<const SubDialogSpec*>(spec->data);
  const auto* sheetSpec = static_cast<const SubSheetSpec*>(spec->data);
  // A dialog can name a setting whose constraints must be settled with the user before it opens.
  // Sub-sheets have no such check.
  if (!sheet && dialogSpec->checkFlag == 1) {
    ChangeSet* set = cst_CreateChangeSet();
    int resolved = MSG_RESOLVE_ERROR;
    const bool evaluated =
        set != nullptr && cst_ResolveChange(CST_MODE_ALL, state->printer, state->driver, context->settings,
                                            context->printerData, nullptr, dialogSpec->checkSettingId, 0, nullptr,
                                            set, nullptr, 0) == CST_OK;
    if (evaluated) {
      WORD* ids = nullptr;
      resolved = msg_ResolveSettingChange(page, state->printer, MSG_RESOLVE_USER_CHANGE, state->driver,
                                          context->settings, context->printerData, dialogSpec->checkSettingId, 0,
                                          nullptr, &ids, set);
      // The ids of the settings changed along the way are not used here, but the list still has to
      // be freed.
      if (ids != nullptr) GlobalFree(ids);
      if (!cst_ApplyFinisherOutputTray(state->driver, context->settings, context->printerData)) {
        resolved = MSG_RESOLVE_ERROR;
      }
    }
    (void)cst_FreeChangeSet(set);
    if (!evaluated) return 0;
    // The user's cancel means the dialog is not opened, yet the button press was dealt with, so
    // the answer is 1 as after a normal run.
    if (resolved == MSG_RESOLVE_CANCELLED) return 1;
    if (resolved == MSG_RESOLVE_ERROR) return 0;
  }
  // A sheet is judged by its first page here; ctl_RunSubPropertySheet tests the template of each
  // page.
  const DialogDefinition* first = sheet ? (sheetSpec->pageCount > 0 ? sheetSpec->pages : nullptr) : dialogSpec->dialog;
  if (first == nullptr || first->templateId == PAGE_NONE || first->templateId <= 0) return 0;
  if (first->titleSettingId != 0) state->pendingCaptionSetting = static_cast<SHORT>(first->titleSettingId);

  SessionSnapshot view{};
  if (!sheet_GetContextSnapshot(context, &view)) return 0;
  // The dialog works in a session of its own, made from the context's present settings, which is
  // merged back after it closes.
  SheetSession* sub = ui_CreateSheetSession(page, state, &view, nullptr);
  if (sub == nullptr) return 0;
  DispatchFrame frame = FrameOf(context, static_cast<SHORT>(context->pageKind));
  // The page can refuse to be left, in which case the dialog does not open: the sub-session is
  // freed unmerged and the caption setting is taken back.
  if (KillActive(page, context, &frame) != 0) {
    state->pendingCaptionSetting = 0;
    (void)ui_FreeSheetSession(&sub);
    return 1;
  }
  INT_PTR ran = 0;
  if (sheet) {
    ran = ctl_RunSubPropertySheet(page, context, item, spec, sub);
  } else {
    ran = DialogBoxParamW(sys_GetResourceModule(), MAKEINTRESOURCEW(first->templateId), page, first->dialogProc,
                          reinterpret_cast<LPARAM>(sub));
  }
  state->pendingCaptionSetting = 0;
  state->sheetDone = 0;
  // The merge follows every outcome of the dialog, cancel and failure included, and comes before
  // the page is activated again, so the page shows the merged settings.
  if (!ui_MergeSubSession(session, &sub)) return 0;
  SetActive(page, context, &frame);
  // DialogBoxParamW gives -1 when the dialog could not be created.
  return ran == -1 ? 0 : 1;
}

int ctl_RunSubPropertySheet(HWND page, ItemContext* context, const PageItemRecord*, const ButtonSpec* spec,
                            SheetSession* sub)
{
  if (context == nullptr || spec == nullptr || spec->data == nullptr || sub == nullptr) return BUTTON_FAILED;
  const auto* sheetSpec = static_cast<const SubSheetSpec*>(spec->data);
  std::u16string title;
  if (sheetSpec->titleSettingId != 0 && context->driver != nullptr) {
    const WCHAR* name = nullptr;
    ModelRecord* record = nullptr;
    WORD error = 0;
    if (mdb_GetFeatureInfo(context->driver, sheetSpec->titleSettingId, nullptr, nullptr, &name, &record, &error) &&
        name != nullptr) {
      // The name is cut to 127 characters and copied before the record it came with is released.
      title.assign(name, std::min<size_t>(std::char_traits<char16_t>::length(name), kTitleChars - 1));
    }
    if (record != nullptr) (void)mdb_ReleaseRecord(record);
  }
  // The string resource is used when the model gives no name, or an empty one.
  if (title.empty()) title = LoadText(sheetSpec->titleStringId, kTitleChars);
  if (title.empty() || sheetSpec->pages == nullptr || sheetSpec->pageCount == 0) return BUTTON_FAILED;
  const HMODULE resource = sys_GetResourceModule();
  std::vector<PROPSHEETPAGEW> pages(sheetSpec->pageCount);
  // The first page opens when no page has the start template; if several have it, the last of them
  // does.
  UINT start = 0;
  for (DWORD i = 0; i < sheetSpec->pageCount; ++i) {
    const DialogDefinition& definition = sheetSpec->pages[i];
    // One page without a template fails the whole sheet before any window is shown.
    if (definition.templateId == PAGE_NONE || definition.templateId <= 0) return BUTTON_FAILED;
    PROPSHEETPAGEW& one = pages[i];
    one.dwSize = sizeof(PROPSHEETPAGEW);
    one.dwFlags = PSP_HASHELP;
    one.hInstance = resource;
    one.pszTemplate = MAKEINTRESOURCEW(definition.templateId);
    one.pfnDlgProc = definition.dialogProc;
    // All pages share the one sub-session, so they see each other's changes.
    one.lParam = reinterpret_cast<LPARAM>(sub);
    if (definition.templateId == sheetSpec->startTemplateId) start = i;
  }
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof header;
  // PSH_PROPSHEETPAGE says that ppsp points to page records rather than page handles;
  // PSH_NOAPPLYNOW removes the Apply button.
  header.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW;
  header.hwndParent = page;
  header.hInstance = resource;
  header.pszCaption = title.c_str();
  header.nPages = sheetSpec->pageCount;
  header.nStartPage = start;
  header.ppsp = pages.data();
  const INT_PTR answer = PropertySheetW(&header);
  // Only 1 is taken as done and 0 as cancelled; every other answer, such as the -1 of an error, is
  // a failure.
  return answer == 1 ? BUTTON_DONE : (answer == 0 ? BUTTON_CANCELLED : BUTTON_FAILED);
}

// ---- File choosers --------------------------------------------------------------------------------------------------

int ctl_ExpandPathMacros(LPCWSTR text, WCHAR** out)
{
  if (out == nullptr) return 0;
  *out = nullptr;
  if (text == nullptr) return 0;
  std::u16string expanded;
  // Replaces each %NAME% by its folder in a single pass: "%SYSTEM%\a" becomes the system folder
  // followed by "\a". The text put in is not searched for macros again.
  for (const WCHAR* c = text; *c != 0; ++c) {
    if (*c != u'%') {
      expanded.push_back(*c);
      continue;
    }
    const WCHAR* close = c + 1;
    while (*close != 0 && *close != u'%') ++close;
    // A percent sign with no partner and an empty name, "%%", are both refused, so a path cannot
    // contain a literal percent sign.
    if (*close == 0 || close == c + 1) return 0;
    const std::u16string folder = MacroFolder(std::u16string(c + 1, close));
    // One unknown macro refuses the whole path instead of leaving a gap in it.
    if (folder.empty()) return 0;
    expanded += folder;
    // Moves to the closing percent sign; the loop's own step then goes past it.
    c = close;
  }
  // A path the choosers and the settings cannot hold whole is refused, not cut.
  if (expanded.size() > kMacroPathLimit) return 0;
  // The memory is zero-filled, which closes the text, and belongs to the caller, who frees it with
  // GlobalFree.
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, (expanded.size() + 1) * sizeof(WCHAR)));
  if (copy == nullptr) return 0;
  expanded.copy(copy, expanded.size());
  *out = copy;
  return 1;
}

int ctl_PrepareFileDialog(HWND page, ItemContext* context, const PageItemRecord*, const ButtonSpec* spec,
                          FileDialogWork* work)
{
  // The work record has to come in zeroed, as ctl_RunFileDialog passes it: a text that is missing
  // or does not fit leaves its buffer untouched, and an empty buffer is what the tests below look
  // for.
  if (context == nullptr || spec == nullptr || spec->data == nullptr || work == nullptr) return 0;
  const auto* file = static_cast<const FileDialogSpec*>(spec->data);
  KeptValue value;
  if (file->folderSettingId != 0 && ReadKept(file->folderSettingId, context->settings, context->printerData, &value) &&
      value.type == DDM_WSTR) {
    (void)CopyWhole(value.text, work->folder, FILE_PATH_CHARS);
  }
  if (file->fileSettingId != 0 && ReadKept(file->fileSettingId, context->settings, context->printerData, &value) &&
      value.type == DDM_WSTR) {
    (void)CopyWhole(value.text, work->file, FILE_PATH_CHARS);
  }
  // The stored folder is used only if it still exists. Otherwise the chooser's own folder text is
  // tried, or, when it names none, the default of a setting.
  if (work->folder[0] == 0 || !uiu_DirectoryExists(work->folder)) {
    work->folder[0] = 0;
    std::u16string source;
    // A folder text that is named but loads empty does not fall back to the default setting.
    if (file->folderStringId != PAGE_NONE) {
      source = LoadText(file->folderStringId, FILE_PATH_CHARS - 1);
    } else if (file->folderDefaultSettingId != 0 &&
               !FolderDefault(context->driver, file->folderDefaultSettingId, &source)) {
      return 0;
    }
    if (!source.empty()) {
      WCHAR* expanded = nullptr;
      if (!ctl_ExpandPathMacros(source.c_str(), &expanded)) return 0;
      const bool fits = CopyWhole(expanded, work->folder, FILE_PATH_CHARS);
      GlobalFree(expanded);
      if (!fits) return 0;
    }
#if defined(MIREL_BUILD_FAX)
    else {
      const std::u16string initial(work->file);
      const size_t slash = initial.rfind(u'\\');
      if (slash != std::u16string::npos) (void)CopyWhole(initial.substr(0, slash), work->folder, FILE_PATH_CHARS);
    }
#endif
  }
  (void)CopyWhole(LoadText(file->titleStringId, FILE_TEXT_CHARS - 1), work->title, FILE_TEXT_CHARS);
  (void)CopyWhole(LoadText(file->extensionStringId, FILE_TEXT_CHARS - 1), work->extension, FILE_TEXT_CHARS);
  // The filter's pairs are kept in one string with "|" between the parts; the chooser takes zeros.
  std::u16string filter = LoadText(file->filterStringId, FILE_TEXT_CHARS - 1);
  // "PDF|*.pdf|" has 10 characters with bars at 3 and 9. Both become zeros, and the closing zero
  // that CopyWhole adds at 10 makes the double zero that ends a filter list.
  for (char16_t& c : filter) {
    if (c == u'|') c = 0;
  }
  (void)CopyWhole(filter, work->filter, FILE_TEXT_CHARS);

  // The record points into the buffers of the same work object, so that object must not be moved
  // or copied while the chooser and the validation use it.
  OPENFILENAMEW& record = work->record;
  record.lStructSize = sizeof(OPENFILENAMEW);
  record.hwndOwner = page;
  record.hInstance = sys_GetResourceModule();
  record.nFilterIndex = file->filterIndex;
  // This buffer goes both ways: it offers the stored file name and receives the full path chosen.
  record.lpstrFile = work->file;
  record.nMaxFile = FILE_PATH_CHARS;
  record.Flags = file->flags == -1 ? FILE_DEFAULT_FLAGS : static_cast<DWORD>(file->flags);
  // The chooser takes null, not an empty text, as "use your own default"; the same goes for the
  // title, extension and folder below.
  record.lpstrFilter = work->filter[0] != 0 ? work->filter : nullptr;
  record.lpstrTitle = work->title[0] != 0 ? work->title : nullptr;
  record.lpstrDefExt = work->extension[0] != 0 ? work->extension : nullptr;
  record.lpstrInitialDir = work->folder[0] != 0 ? work->folder : nullptr;
  return 1;
}

int ctl_ShowFileNameError(ItemContext*, const FileDialogSpec* spec, HWND page, LONG stringId, LPCWSTR path)
{
  if (page == nullptr || spec == nullptr || stringId == PAGE_NONE) return 0;
  WCHAR* text = nullptr;
  // Two messages take arguments and are formatted here. Limits are tested in ANSI bytes, so half
  // the folder limit is given as well: 64 bytes hold 32 two-byte characters. Any other id is shown
  // as its plain string.
  if (stringId == static_cast<LONG>(FILE_IDS_LIMITS)) {
    (void)uiu_FormatResourceString(nullptr, &text, 0, FILE_IDS_LIMITS,
                                   {1L, spec->folderLimit, spec->folderLimit, spec->folderLimit / 2, spec->nameLimit});
  } else if (stringId == static_cast<LONG>(FILE_IDS_PATH)) {
    (void)uiu_FormatResourceString(nullptr, &text, 0, FILE_IDS_PATH, {path != nullptr ? path : u""});
  }
  // A text that cannot be formatted is shown as the string stands.
  const int answer = uiu_ShowMessage(page, MSG_IDS_CAPTION, nullptr, MB_ICONWARNING,
                                     text != nullptr ? UIU_NO_STRING : stringId, text);
  if (text != nullptr) GlobalFree(text);
  return answer > 0 ? 1 : 0;
}

int ctl_ValidateChosenFile(HWND page, ItemContext* context, const PageItemRecord*, const ButtonSpec* spec,
                           FileDialogWork* work)
{
  // The answer steers the loop in ctl_RunFileDialog: 0 when the choice is stored, 1 to ask the
  // user again, -1 to give up.
  if (context == nullptr || spec == nullptr || spec->data == nullptr || work == nullptr) return -1;
  const auto* file = static_cast<const FileDialogSpec*>(spec->data);
  WCHAR* path = work->file;
  const WORD nameOffset = work->record.nFileOffset;
  const WORD extension = work->record.nFileExtension;
  const size_t length = std::char_traits<char16_t>::length(path);
  // The name offset is at or past the end when the path has no file name; the user is asked again
  // without a message.
  if (nameOffset >= length) return 1;
  // The extension offset points just behind the dot. For "C:\Docs\a.txt" the offsets are 8 and 10,
  // so the zero goes to 9 and leaves "C:\Docs\a". A name such as ".txt", with offsets 8 and 9, is
  // left whole, since nothing would remain of it.
  if ((file->checkFlags & FILE_DROP_EXTENSION) != 0 && extension > nameOffset + 1 && extension <= length &&
      path[extension - 1] == u'.') {
    path[extension - 1] = 0;
  }
  // The parts are taken after the extension is cut, so the checks and the stored settings see the
  // shortened name.
  const std::u16string name(path + nameOffset);
  const std::u16string folder = FolderOf(path, nameOffset);
  const std::u16string whole(path);
  auto refuse = [&](LONG stringId) {
    (void)ctl_ShowFileNameError(context, file, page, stringId, whole.c_str());
    return 1;
  };
  auto exceeds = [](const std::u16string& text, LONG limit) {
    const WORD bytes = uiu_GetAnsiByteLength(text.c_str());
    // Zero bytes for a text that is not empty means it could not be measured, and it is refused
    // like one that is too long.
    return (bytes == 0 && !text.empty()) || static_cast<LONG>(bytes) > limit;
  };
  if ((file->checkFlags & FILE_CHECK_NAME_LIMIT) != 0 && exceeds(name, file->nameLimit)) {
    return refuse(file->errorStringId);
  }
  if ((file->checkFlags & FILE_CHECK_FOLDER_LIMIT) != 0 && exceeds(folder, file->folderLimit)) {
    return refuse(file->errorStringId);
  }
  if ((file->checkFlags & FILE_CHECK_PATH_LIMIT) != 0 && exceeds(whole, file->pathLimit)) {
    return refuse(file->errorStringId);
  }
  const struct {
    BYTE flag;
    const std::u16string* text;
    const CharCheckSpec* check;
  } charChecks[] = {{FILE_CHECK_NAME_CHARS, &name, file->nameChars},
                    {FILE_CHECK_FOLDER_CHARS, &folder, file->folderChars}};
  for (const auto& one : charChecks) {
    if ((file->checkFlags & one.flag) != 0 && FailsChars(one.text->c_str(), one.check)) {
      (void)uiu_ShowMessage(page, MSG_IDS_CAPTION, nullptr, MB_ICONWARNING, static_cast<LONG>(one.check->messageId),
                            nullptr);
      return 1;
    }
  }
  // The chooser's own check runs after the general ones and gets the path as cut above, along with
  // the offsets from before the cut.
  if (file->check != nullptr && file->check(context, path, nameOffset, extension) == 0) {
    // Without a refusal text the user is asked again with no message from here.
    if (file->refusalStringId != 0 && file->refusalStringId != PAGE_NONE) {
      (void)uiu_ShowMessage(page, MSG_IDS_CAPTION, nullptr, MB_ICONWARNING, file->refusalStringId, nullptr);
    }
    return 1;
  }
  // A text longer than its setting holds is refused here, never cut when it is stored. A chooser that sets no
  // limit of its own stores into what its setting holds: the cover-form and address-book choosers set none, and
  // the file chosen never reached their settings.
  const auto limitOf = [](WORD id, LONG limit) {
    return limit > 0 ? limit : static_cast<LONG>(sheet_GetTextSettingChars(id));
  };
  // An entry with no setting id or no positive limit is neither tested nor stored.
  const struct {
    WORD id;
    const std::u16string* text;
    LONG limit;
  } stores[] = {{file->nameSettingId, &name, limitOf(file->nameSettingId, file->nameLimit)},
                {file->folderSettingId, &folder, limitOf(file->folderSettingId, file->folderLimit)},
                {file->pathSettingId, &whole, limitOf(file->pathSettingId, file->pathLimit)}};
  // All the texts are tested before the first is stored, so a path that is too long does not leave
  // a new name beside an old folder. This test counts characters, where the limit checks above
  // count ANSI bytes.
  for (const auto& store : stores) {
    if (store.id != 0 && store.limit > 0 && static_cast<LONG>(store.text->size()) > store.limit) {
      return refuse(file->errorStringId);
    }
  }
  for (const auto& store : stores) {
    if (store.id != 0 && store.limit > 0 && !StoreText(context, store.id, *store.text, store.limit)) return -1;
  }
  return 0;
}

int ctl_RunFileDialog(HWND page, ItemContext* context, const PageItemRecord* item, const ButtonSpec* spec)
{
  if (spec == nullptr) return BUTTON_FAILED;
  for (;;) {
    // Each round starts from a zeroed record and reads the settings anew, so nothing of a rejected
    // choice is carried over.
    FileDialogWork work{};
    if (!ctl_PrepareFileDialog(page, context, item, spec, &work)) return BUTTON_FAILED;
    const BOOL chosen = spec->action == BUTTON_ACTION_SAVE_FILE ? GetSaveFileNameW(&work.record)
                                                                : GetOpenFileNameW(&work.record);
    // The chooser returns false for both a cancel and an error; the extended error is zero only
    // for a cancel.
    if (!chosen) return CommDlgExtendedError() != 0 ? BUTTON_FAILED : BUTTON_CANCELLED;
    const int checked = ctl_ValidateChosenFile(page, context, item, spec, &work);
    if (checked == 0) return BUTTON_DONE;
    // A choice that cannot be stored ends the chooser; a rejected one asks again.
    if (checked < 0) return BUTTON_FAILED;
  }
}

// ---- Documents ------------------------------------------------------------------------------------------------------

int ctl_IsOpenableDocument(LPCWSTR path, WCHAR* canonical, int capacity)
{
  if (path == nullptr || canonical == nullptr || capacity <= 0) return 0;
  // Emptied before the tests, so a refusal from here on leaves an empty text and not an old path.
  canonical[0] = 0;
  WCHAR folder[FILE_PATH_CHARS] = {};
  if (!sys_GetModuleDirectory(folder, sizeof folder) || folder[0] == 0) return 0;
  std::u16string wanted(path);
  // An address, a network name or a device name is never opened; a bare name is taken from the driver folder.
  const size_t colon = wanted.find(u':');
  if (wanted.rfind(u"\\\\", 0) == 0 || (colon != std::u16string::npos && colon != 1) ||
      wanted.find(u':', colon + 1) != std::u16string::npos) {
    return 0;
  }
  // The folder is joined as it stands; no separator is added here.
  if (colon == std::u16string::npos) wanted = std::u16string(folder) + wanted;
  WCHAR full[FILE_PATH_CHARS] = {};
  // Resolving comes before the folder test, because ".." can lead out: with the folder "C:\Drv\",
  // the name "..\a.pdf" becomes "C:\a.pdf" and fails that test. A length at or above the capacity
  // means the path did not fit.
  const DWORD length = GetFullPathNameW(wanted.c_str(), FILE_PATH_CHARS, full, nullptr);
  if (length == 0 || length >= static_cast<DWORD>(FILE_PATH_CHARS)) return 0;
  const std::u16string resolved(full);
  // A path given with a drive letter must lie under the driver folder too.
  if (!StartsWithNoCase(resolved, folder)) return 0;
  bool document = false;
  for (const char16_t* extension : kDocumentExtensions) document = document || EndsWithNoCase(resolved, extension);
  const DWORD attributes = GetFileAttributesW(full);
  // The document must have a listed extension, must exist and must not be a folder, which could
  // also be named "x.pdf".
  if (!document || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return 0;
  return CopyWhole(resolved, canonical, static_cast<size_t>(capacity)) ? 1 : 0;
}
