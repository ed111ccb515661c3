// Scripted common dialogs and shell services: file and colour choosers, popup menus, ShellExecuteW and
// HtmlHelpW recorders, the desktop pseudo window and COM objects from registered factories.
#include <algorithm>
#include <deque>
#include <optional>

#include "user_internal.h"
#include "win/commdlg.h"
#include "win/error.h"
#include "win/resource.h"
#include "win/shell.h"
#include "win/ui_driver.h"

namespace {

// Answers file and colour choosers, popup menus, shell and help calls and COM creation from values
// set up in advance, and records what the program asked for. The plat_ setters fill one
// process-wide ServiceState; the choosers and menus take the front answer from their queue, and
// the plat_Get functions read the records back by index. The lock is released before steps that
// can run other code, such as creating a window or calling a COM factory. The chooser error, the
// help window and the COM count are kept per thread instead.
constexpr INT_PTR kShellSuccess = 42;

// One chooser call as the program made it. The answer stays empty when the call was cancelled or
// failed, and initial holds a file name or a #RRGGBB colour depending on the kind.
struct ChooserRecord {
  DWORD kind;
  HWND owner;
  std::u16string title;
  std::u16string initial;
  DWORD flags;
  std::u16string answer;
};

struct ShellRecord {
  std::u16string verb, file, parameters;
  int show;
};

struct HelpRecord {
  std::u16string file;
  UINT command;
  DWORD_PTR data;
};

struct ComFactory {
  CLSID clsid;
  PLAT_COM_FACTORY factory;
  void* context;
};

// All fields are guarded by lock, which is not recursive: code holding it must not call another
// function here that takes it.
struct ServiceState {
  std::mutex lock;
  // Answers are used first in, first out. An empty optional is a scripted cancel, which differs
  // from an empty queue, where nothing was scripted at all.
  std::deque<std::optional<std::u16string>> files;
  std::deque<std::optional<COLORREF>> colours;
  std::vector<ChooserRecord> choosers;
  std::deque<UINT> menuChoices;
  std::vector<std::pair<HMENU, UINT>> menus;
  std::vector<ShellRecord> shell;
  // ShellExecuteW reports success with a value above 32, so the default counts as success.
  INT_PTR shellAnswer = kShellSuccess;
  std::vector<HelpRecord> help;
  std::vector<ComFactory> factories;
};

ServiceState& State() {
  static ServiceState state;
  return state;
}

// Set to zero at the start of each chooser call, so after a plain cancel CommDlgExtendedError
// returns 0 and the caller can tell it from a failure.
thread_local DWORD t_chooserError = 0;
thread_local HWND t_helpWindow = nullptr;
thread_local int t_comCount = 0;
thread_local DWORD t_comModel = 0;

// A resource identifier passed in place of a string is a small integer, not a readable address, so
// it is recorded as empty text, just like null.
std::u16string Text(LPCWSTR text) { return text != nullptr && !IS_INTRESOURCE(text) ? std::u16string(text) : u""; }

std::u16string ColourText(COLORREF c) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out = u"#";
  // A COLORREF keeps red in its low byte, so the channels are taken one by one to get the usual
  // order: RGB(255, 128, 0) becomes #FF8000.
  for (BYTE b : {GetRValue(c), GetGValue(c), GetBValue(c)}) {
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

// Records a fault only when scripting is required; otherwise an unscripted chooser simply acts as
// a cancel.
void Unscripted(const char16_t* what) {
  if (usr_RequireScripted()) usr_RecordFault(std::u16string(u"unscripted ") + what);
}

// Checks the record, takes one scripted answer, then fills the caller's buffers as the real dialog
// would. A malformed record fails before the queue is touched, so it uses up no answer and leaves
// no chooser record; every later exit goes through finish and is recorded.
BOOL RunFileChooser(LPOPENFILENAMEW record, DWORD kind) {
  t_chooserError = 0;
  if (record == nullptr || record->lpstrFile == nullptr) {
    t_chooserError = CDERR_INITIALIZATION;
    return FALSE;
  }
  if (record->lStructSize != sizeof(OPENFILENAMEW)) {
    t_chooserError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  // The initial name is read only up to the buffer's end, terminated or not.
  std::u16string initial(record->lpstrFile, std::find(record->lpstrFile, record->lpstrFile + record->nMaxFile, u'\0'));
  ChooserRecord shown{kind, record->hwndOwner, Text(record->lpstrTitle), initial, record->Flags, u""};
  std::optional<std::u16string> answer;
  bool scripted = false;
  {
    ServiceState& state = State();
    std::lock_guard guard(state.lock);
    if (!state.files.empty()) {
      answer = state.files.front();
      state.files.pop_front();
      scripted = true;
    }
  }
  // Takes the lock itself, so it must be called outside the block above. It captures shown by
  // reference, which is why an answer stored just before the final call ends up in the record.
  auto finish = [&](BOOL result) {
    ServiceState& state = State();
    std::lock_guard guard(state.lock);
    state.choosers.push_back(shown);
    return result;
  };
  if (!scripted) Unscripted(u"file chooser");
  // Covers both a scripted cancel and an empty queue; the error stays 0 in either case.
  if (!answer) return finish(FALSE);
  std::u16string path = *answer;
  // The name begins after the last slash of either kind, or at 0 without one: C:\docs\a.txt gives
  // 8.
  const std::size_t nameStart = path.find_last_of(u"\\/") == std::u16string::npos ? 0 : path.find_last_of(u"\\/") + 1;
  // Rejects an empty path and one that ends in a slash, which has no file name. The length limit
  // keeps the offsets stored below within a WORD.
  if (nameStart >= path.size() || path.size() > 0x7FFF) {
    t_chooserError = FNERR_INVALIDFILENAME;
    return finish(FALSE);
  }
  std::size_t dot = path.find_last_of(u'.');
  // A dot before nameStart belongs to a folder, so C:\a.b\c still counts as having no extension
  // and gets the default one. The dot is then searched again, because the path has changed.
  if ((dot == std::u16string::npos || dot < nameStart) && record->lpstrDefExt != nullptr && record->lpstrDefExt[0] != 0) {
    path += u".";
    path += record->lpstrDefExt;
    dot = path.find_last_of(u'.');
  }
  // Tested after the default extension is added, and with one place for the terminator: a path of
  // 13 characters needs nMaxFile to be at least 14.
  if (path.size() + 1 > record->nMaxFile) {
    t_chooserError = FNERR_BUFFERTOOSMALL;
    // On this error the caller finds the needed size, terminator included, in the first character
    // of its buffer; a buffer of zero length is left alone.
    if (record->nMaxFile >= 1) record->lpstrFile[0] = static_cast<WCHAR>(std::min<std::size_t>(path.size() + 1, 0xFFFF));
    return finish(FALSE);
  }
  usr_CopyText(path, record->lpstrFile, static_cast<int>(record->nMaxFile));
  record->nFileOffset = static_cast<WORD>(nameStart);
  // Points just past the dot, so C:\docs\a.txt gives 10. Without an extension it is the path's
  // length, the position of the terminator.
  record->nFileExtension = static_cast<WORD>(dot == std::u16string::npos || dot < nameStart ? path.size() : dot + 1);
  if (record->lpstrFileTitle != nullptr && record->nMaxFileTitle > 0) {
    usr_CopyText(path.substr(nameStart), record->lpstrFileTitle, static_cast<int>(record->nMaxFileTitle));
  }
  shown.answer = path;
  return finish(TRUE);
}

}  // namespace

// ---- Choosers -------------------------------------------------------------------------------------------------

WINBASEAPI BOOL GetOpenFileNameW(LPOPENFILENAMEW record) { return RunFileChooser(record, PLAT_CHOOSER_OPEN); }

WINBASEAPI BOOL GetSaveFileNameW(LPOPENFILENAMEW record) { return RunFileChooser(record, PLAT_CHOOSER_SAVE); }

WINBASEAPI BOOL ChooseColorW(LPCHOOSECOLORW record) {
  t_chooserError = 0;
  if (record == nullptr) {
    t_chooserError = CDERR_INITIALIZATION;
    return FALSE;
  }
  if (record->lStructSize != sizeof(CHOOSECOLORW)) {
    t_chooserError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  // The starting colour is recorded only with CC_RGBINIT, since without that flag rgbResult is not
  // an input.
  ChooserRecord shown{PLAT_CHOOSER_COLOR, record->hwndOwner, u"",
                      (record->Flags & CC_RGBINIT) ? ColourText(record->rgbResult) : u"", record->Flags, u""};
  std::optional<COLORREF> answer;
  bool scripted = false;
  ServiceState& state = State();
  {
    std::lock_guard guard(state.lock);
    if (!state.colours.empty()) {
      answer = state.colours.front();
      state.colours.pop_front();
      scripted = true;
    }
  }
  // Called between the two locked sections, so the fault is recorded without holding the lock.
  if (!scripted) Unscripted(u"colour chooser");
  // On a cancel rgbResult keeps the caller's value and the recorded answer stays empty.
  if (answer) {
    record->rgbResult = *answer;
    shown.answer = ColourText(*answer);
  }
  std::lock_guard guard(state.lock);
  state.choosers.push_back(shown);
  return answer ? TRUE : FALSE;
}

WINBASEAPI DWORD CommDlgExtendedError() { return t_chooserError; }

WINBASEAPI void plat_ScriptFileChooser(LPCWSTR path) {
  ServiceState& state = State();
  std::lock_guard guard(state.lock);
  // A null path queues a cancel; it does not leave the queue without an answer.
  state.files.push_back(path != nullptr ? std::optional<std::u16string>(path) : std::nullopt);
}

WINBASEAPI void plat_ScriptColorChooser(COLORREF colour, BOOL ok) {
  ServiceState& state = State();
  std::lock_guard guard(state.lock);
  state.colours.push_back(ok ? std::optional<COLORREF>(colour) : std::nullopt);
}

WINBASEAPI DWORD plat_GetChooserCount() {
  ServiceState& state = State();
  std::lock_guard guard(state.lock);
  return static_cast<DWORD>(state.choosers.size());
}

// Copies one record out while the lock is held, so a reset on another thread cannot remove it
// halfway. The kind, owner and flags pointers may be null.
WINBASEAPI BOOL plat_GetChooser(DWORD index, DWORD* kind, HWND* owner, LPWSTR title, int titleCapacity,
                                LPWSTR initial, int initialCapacity, LPWSTR answer, int answerCapacity, DWORD* flags) {
  ServiceState& state = State();
  std::lock_guard guard(state.lock);
  if (index >= state.choosers.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const ChooserRecord& r = state.choosers[index];
  if (kind != nullptr) *kind = r.kind;
  if (owner != nullptr) *owner = r.owner;
  if (flags != nullptr) *flags = r.flags;
  usr_CopyText(r.title, title, titleCapacity);
  usr_CopyText(r.initial, initial, initialCapacity);
  usr_CopyText(r.answer, answer, answerCapacity);
  return TRUE;
}

// Drops unused answers as well as records, so leftovers from one scenario do not answer the next
// one's choosers.
WINBASEAPI void plat_ResetChoosers() {
  ServiceState& state = State();
  std::lock_guard guard(state.lock);
  state.files.clear();
  state.colours.clear();
  state.choosers.clear();
}

// ---- Menus ----------------------------------------------------------------------------------------------------

WINBASEAPI BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND window, const RECT*) {
  // An invalid menu fails before the lock, using up no choice and adding no record.
  if (plat_GetMenuRecord(menu) == nullptr) return FALSE;
  // Zero means that the menu was dismissed, and it is also the result when no choice was queued.
  // Unlike the choosers, that case reports no fault.
  UINT choice = 0;
  ServiceState& state = State();
  {
    std::lock_guard guard(state.lock);
    if (!state.menuChoices.empty()) {
      choice = state.menuChoices.front();
      state.menuChoices.pop_front();
    }
    state.menus.emplace_back(menu, choice);
  }
  // With TPM_RETURNCMD the identifier is the return value and no message is sent; without it the
  // result only says whether something was chosen.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(choice);
  // Posted, not sent, so the window handles the command later, after this call has returned to its
  // message loop.
  if (choice != 0 && window != nullptr) PostMessageW(window, WM_COMMAND, MAKEWPARAM(choice, 0), 0);
  return choice != 0;
}

WINBASEAPI BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND window, LPVOID) {
  return TrackPopupMenu(menu, flags, x, y, 0, window, nullptr);
}

WINBASEAPI HMENU GetSubMenu(HMENU menu, int position) {
  const PLAT_MENU* record = plat_GetMenuRecord(menu);
  // The negative test must come before the cast, which would turn -1 into a huge unsigned index.
  if (record == nullptr || position < 0 || static_cast<UINT>(position) >= record->itemCount) return nullptr;
  return record->items[position].popup;
}

WINBASEAPI void plat_ScriptMenuChoice(UINT id) {
  ServiceState& state = State();
  std::lock_guard guard(state.lock);
  state.menuChoices.push_back(id);
}

WINBASEAPI DWORD plat_GetTrackedMenuCount() {
  ServiceState& state = State();
  std::lock_guard guard(state.lock);
  return static_cast<DWORD>(state.menus.size());
}

WINBASEAPI BOOL plat_GetTrackedMenu(DWORD index, HMENU* menu, UINT* answer) {
  ServiceState& state = State();
  std::lock_guard guard(state.lock);
  if (index >= state.menus.size()) return FALSE;
  if (menu != nullptr) *menu = state.menus[index].first;
  if (answer != nullptr) *answer = state.menus[index].second;
  return TRUE;
}

WINBASEAPI void plat_ResetMenus() {
  ServiceState& state = State();
  std::lock_guard guard(state.lock);
  state.menuChoices.clear();
  state.menus.clear();
}

// ---- Shell and help -------------------------------------------------------------------------------------------

WINBASEAPI HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR, int show) {
  ServiceState& state = State();
  std::lock_guard guard(state.lock);
  // Nothing is launched: the call is only noted down, and the configured answer is returned
  // whatever the file is.
  state.shell.push_back(ShellRecord{Text(verb), Text(file), Text(parameters), show});
  return reinterpret_cast<HINSTANCE>(state.shellAnswer);
}

WINBASEAPI void plat_SetShellExecuteAnswer(INT_PTR answer) {
  ServiceState& state = State();
  std::lock_guard guard(state.lock);
  state.shellAnswer = answer;
}

WINBASEAPI DWORD plat_GetShellExecuteCount() {
  ServiceState& state = State();
  std::lock_guard guard(state.lock);
  return static_cast<DWORD>(state.shell.size());
}

WINBASEAPI BOOL plat_GetShellExecute(DWORD index, LPWSTR verb, int verbCapacity, LPWSTR file, int fileCapacity,
                                     LPWSTR parameters, int parametersCapacity, int* show) {
  ServiceState& state = State();
  std::lock_guard guard(state.lock);
  if (index >= state.shell.size()) return FALSE;
  const ShellRecord& r = state.shell[index];
  usr_CopyText(r.verb, verb, verbCapacity);
  usr_CopyText(r.file, file, fileCapacity);
  usr_CopyText(r.parameters, parameters, parametersCapacity);
  if (show != nullptr) *show = r.show;
  return TRUE;
}

WINBASEAPI void plat_ResetShellExecute() {
  ServiceState& state = State();
  std::lock_guard guard(state.lock);
  state.shell.clear();
  // Resetting also restores the default answer, so a failure set up earlier does not carry over.
  state.shellAnswer = kShellSuccess;
}

WINBASEAPI HWND GetDesktopWindow() { return usr_Desktop(); }

WINBASEAPI HWND HtmlHelpW(HWND, LPCWSTR file, UINT command, DWORD_PTR data) {
  {
    ServiceState& state = State();
    std::lock_guard guard(state.lock);
    // Recorded before the command is examined, so commands that do nothing below still appear in
    // the list.
    state.help.push_back(HelpRecord{Text(file), command, data});
  }
  // The window may have been destroyed by other means since the last call; forgetting the stale
  // handle lets a display command create a new one.
  if (t_helpWindow != nullptr && !IsWindow(t_helpWindow)) t_helpWindow = nullptr;
  switch (command) {
    case HH_DISPLAY_TOPIC:
    case HH_DISPLAY_TEXT_POPUP:
    case HH_HELP_CONTEXT:
    case HH_TP_HELP_CONTEXTMENU:
    case HH_TP_HELP_WM_HELP:
      if (t_helpWindow == nullptr) {
        // The class is registered on first need and found on later calls, including those from
        // other threads with a help window of their own.
        if (!usr_FindClass(u"HH Parent")) usr_RegisterBuiltinClass(u"HH Parent", DefWindowProcW, 0);
        // Created without WS_VISIBLE and with zero size, so the caller gets a real window handle
        // but nothing appears on screen.
        t_helpWindow = CreateWindowExW(0, u"HH Parent", u"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
      }
      return t_helpWindow;
    case HH_GET_WIN_HANDLE:
      return t_helpWindow;
    case HH_CLOSE_ALL:
      if (t_helpWindow != nullptr) DestroyWindow(t_helpWindow);
      t_helpWindow = nullptr;
      return nullptr;
    default:
      return nullptr;
  }
}

WINBASEAPI DWORD plat_GetHtmlHelpCount() {
  ServiceState& state = State();
  std::lock_guard guard(state.lock);
  return static_cast<DWORD>(state.help.size());
}

WINBASEAPI BOOL plat_GetHtmlHelp(DWORD index, LPWSTR file, int fileCapacity, UINT* command, DWORD_PTR* data) {
  ServiceState& state = State();
  std::lock_guard guard(state.lock);
  if (index >= state.help.size()) return FALSE;
  usr_CopyText(state.help[index].file, file, fileCapacity);
  if (command != nullptr) *command = state.help[index].command;
  if (data != nullptr) *data = state.help[index].data;
  return TRUE;
}

WINBASEAPI void plat_ResetHtmlHelp() {
  ServiceState& state = State();
  std::lock_guard guard(state.lock);
  state.help.clear();
}

// ---- COM ------------------------------------------------------------------------------------------------------

WINBASEAPI BOOL IsEqualGUID(const GUID& a, const GUID& b) {
  // Compares field by field, with Data4 as its eight bytes, so two identifiers match only if all
  // 16 bytes do.
  return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 &&
         std::equal(std::begin(a.Data4), std::end(a.Data4), std::begin(b.Data4));
}

WINBASEAPI HRESULT CoInitializeEx(LPVOID, DWORD model) {
  // A thread keeps its model until its count returns to zero. The refused call does not raise the
  // count, so it must not be paired with CoUninitialize.
  if (t_comCount > 0 && model != t_comModel) return RPC_E_CHANGED_MODE;
  t_comModel = model;
  // The first call on a thread gives S_OK and nested ones S_FALSE; both are successes, and each
  // needs its own CoUninitialize.
  return t_comCount++ == 0 ? S_OK : S_FALSE;
}

WINBASEAPI HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

WINBASEAPI void CoUninitialize() {
  // The test keeps a surplus call from making the count negative, which would upset the next
  // CoInitializeEx.
  if (t_comCount > 0) --t_comCount;
}

WINBASEAPI HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD, REFIID iid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (t_comCount == 0) return CO_E_NOTINITIALIZED;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  PLAT_COM_FACTORY factory = nullptr;
  void* context = nullptr;
  {
    ServiceState& state = State();
    std::lock_guard guard(state.lock);
    // The loop needs no early exit, because registration keeps at most one entry for a class.
    for (const ComFactory& f : state.factories) {
      if (IsEqualGUID(f.clsid, clsid)) {
        factory = f.factory;
        context = f.context;
      }
    }
  }
  if (factory == nullptr) return REGDB_E_CLASSNOTREG;
  // Called with the lock released, so a factory may itself create objects or register further
  // factories without deadlocking.
  return factory(context, &iid, object);
}

WINBASEAPI void plat_RegisterComFactory(const CLSID* clsid, PLAT_COM_FACTORY factory, void* context) {
  if (clsid == nullptr) return;
  ServiceState& state = State();
  std::lock_guard guard(state.lock);
  // Any earlier entry for the class is removed first, so registering again replaces it and a null
  // factory just unregisters it. The context is kept as a bare pointer, so it must stay valid for
  // as long as the factory uses it.
  std::erase_if(state.factories, [&](const ComFactory& f) { return IsEqualGUID(f.clsid, *clsid); });
  if (factory != nullptr) state.factories.push_back(ComFactory{*clsid, factory, context});
}

WINBASEAPI void plat_ClearComFactories() {
  ServiceState& state = State();
  std::lock_guard guard(state.lock);
  state.factories.clear();
}
