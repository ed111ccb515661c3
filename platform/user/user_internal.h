// Internal records of the headless USER family: windows in the handle table, classes, per-thread queues and
// the hooks that dialogs, sheets, boxes and the UI driver share.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../src/handles.h"
#include "win/system.h"
#include "win/user.h"

constexpr DWORD kHandleKindWindow = 20;
constexpr DWORD kHandleKindSheetPage = 21;
// The property that marks a property sheet's frame (the UI driver selects its pages).
constexpr LPCWSTR usr_kSheetFrameProp = u"PlatSheetFrame";

// One of the layer's own texts (frame and message-box buttons, default captions) in the two languages it plays.
struct usr_LocalText {
  LPCWSTR english;
  LPCWSTR japanese;
};

// The text in the language of the user's interface: Japanese on a Japanese Windows, English otherwise.
inline LPCWSTR usr_Text(const usr_LocalText& text)
{
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE ? text.japanese : text.english;
}

// The layer's own texts: buttons of message boxes and property-sheet frames, and default captions.
inline constexpr usr_LocalText usr_kNoText = {nullptr, nullptr};
inline constexpr usr_LocalText usr_kOk = {u"OK", u"OK"};
inline constexpr usr_LocalText usr_kCancel = {u"Cancel", u"キャンセル"};
inline constexpr usr_LocalText usr_kAbort = {u"&Abort", u"中止(&A)"};
inline constexpr usr_LocalText usr_kRetry = {u"&Retry", u"再試行(&R)"};
inline constexpr usr_LocalText usr_kIgnore = {u"&Ignore", u"無視(&I)"};
inline constexpr usr_LocalText usr_kYes = {u"&Yes", u"はい(&Y)"};
inline constexpr usr_LocalText usr_kNo = {u"&No", u"いいえ(&N)"};
inline constexpr usr_LocalText usr_kTryAgain = {u"&Try Again", u"再実行(&T)"};
inline constexpr usr_LocalText usr_kContinue = {u"&Continue", u"続行(&C)"};
inline constexpr usr_LocalText usr_kApply = {u"&Apply", u"適用(&A)"};
inline constexpr usr_LocalText usr_kHelp = {u"Help", u"ヘルプ"};
inline constexpr usr_LocalText usr_kClose = {u"Close", u"閉じる"};
inline constexpr usr_LocalText usr_kProperties = {u" Properties", u"のプロパティ"};  // after a PSH_PROPTITLE caption
inline constexpr usr_LocalText usr_kErrorCaption = {u"Error", u"エラー"};         // a message box that names none

struct ThreadQueue;

struct WindowClass {
  std::u16string name;  // as registered; found without case
  WNDPROC proc = nullptr;
  UINT style = 0;
  int classExtra = 0;
  int windowExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  HICON smallIcon = nullptr;
  ATOM atom = 0;
  bool builtin = false;  // a minimal class of the layer that a registration of the same name replaces
};

// The state a dialog keeps beyond its window (the dialog manager's part).
struct DialogState {
  bool modal = false;
  bool ended = false;
  INT_PTR result = 0;
  WORD defaultId = 0;     // DM_GETDEFID; 0 = none set
  HWND savedFocus = nullptr;
  int baseX = 8;          // base units of the template font, pixels
  int baseY = 16;
  std::u16string templateName;  // "#<id>" or the name, for the UI driver and fault texts
};

struct Window : KernelObject {
  Window() : KernelObject(kHandleKindWindow, false) {}

  HWND handle = nullptr;
  std::shared_ptr<WindowClass> windowClass;
  std::shared_ptr<ThreadQueue> queue;  // the thread that owns the window
  WNDPROC proc = nullptr;
  HWND parent = nullptr;  // child windows only
  HWND owner = nullptr;   // top-level windows only
  UINT_PTR id = 0;        // child id (the menu argument of a child)
  HINSTANCE instance = nullptr;
  std::u16string text;
  WORD imageId = 0;       // a template's picture in place of the text
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect{};            // parent client coordinates (child) or screen (top level)
  LONG_PTR userData = 0;
  std::vector<BYTE> extra;  // class extra bytes (the dialog's DWLP_* slots)
  std::map<std::u16string, HANDLE> props;  // names upper-cased
  std::vector<HWND> children;             // creation order = Z order = Tab order
  HFONT font = nullptr;
  HICON icons[2] = {nullptr, nullptr};
  bool destroying = false;
  // Paint cycle.
  bool dirty = false;
  bool erase = false;
  RECT update{};
  // Top-level windows: the bitmap their DCs and their children's draw on (window_dcs.cpp), and bitmaps of
  // earlier sizes still held by an open DC.
  HBITMAP backing = nullptr;
  SIZE backingSize{};
  std::vector<HBITMAP> retired;
  // Built-in controls: check state, selection, text limit.
  UINT check = 0;
  UINT buttonState = 0;
  DWORD selStart = 0;
  DWORD selEnd = 0;
  DWORD limit = 0x7FFFFFFE;
  std::unique_ptr<DialogState> dialog;
};

// A message sent from another thread, waiting for its answer.
struct SentMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
};

struct Timer {
  HWND window;
  UINT_PTR id;
  UINT elapse;
  TIMERPROC procedure;
  ULONGLONG due;
};

struct ThreadQueue {
  DWORD threadId = 0;
  std::mutex lock;
  std::condition_variable wake;
  std::deque<MSG> posted;
  std::deque<SentMessage*> sent;
  bool alive = true;
  bool quit = false;
  int quitCode = 0;
  // Owned by the thread itself (no lock).
  std::vector<Timer> timers;
  HWND focus = nullptr;
  HWND focusArriving = nullptr;  // the window SetFocus gave the focus to, until it hears WM_SETFOCUS
  unsigned focusMoves = 0;        // counts SetFocus's moves, so that a move can tell it was overtaken
  HWND active = nullptr;
  HWND capture = nullptr;
  int inSendFromOtherThread = 0;
  BYTE keys[256] = {};
  std::vector<HWND> windows;  // top-level windows of the thread, creation order
  MSG last{};
};

// The desktop's pseudo handle: odd, so that no handle of the table (multiples of 4) can equal it.
inline HWND usr_Desktop() { return reinterpret_cast<HWND>(static_cast<UINT_PTR>(0x10011)); }
// Whether plat_RequireScriptedBoxes is on (for the whole process).
bool usr_RequireScripted();

// The calling thread's queue, made on first use.
ThreadQueue& usr_Queue();
std::shared_ptr<ThreadQueue> usr_QueueShared();
// The record of a live window; null (ERROR_INVALID_WINDOW_HANDLE) otherwise.
std::shared_ptr<Window> usr_Get(HWND window);
// Calls the window procedure directly (same thread).
LRESULT usr_Call(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Case-insensitive class lookup by name or atom.
std::shared_ptr<WindowClass> usr_FindClass(LPCWSTR className);
// Registers a built-in class of the layer (replaced by a later RegisterClassW of the same name).
void usr_RegisterBuiltinClass(LPCWSTR name, WNDPROC proc, int windowExtra);
// Makes sure the built-in classes exist.
void usr_EnsureBuiltins();
// Upper-cased copy of a text for case-free comparisons (ASCII letters only, as class names use).
std::u16string usr_Upper(std::u16string_view text);
// The window's text copied into a buffer of capacity characters (cut and terminated); the count copied.
int usr_CopyText(const std::u16string& text, LPWSTR buffer, int capacity);
// Upward walk: the top-level window of a window.
HWND usr_TopLevel(HWND window);
// Children in the order they paint: Z order, except that a transparent child (WS_EX_TRANSPARENT, as group boxes
// are) paints after its siblings so that it shows over them.
std::vector<HWND> usr_PaintOrder(std::vector<HWND> children);
// Paints a window, then its visible children in paint order, each over what its parent drew (as a person sees it).
void usr_PaintTree(HWND window);

// Runs the modal loop of `window` until `ended` answers true; with nothing queued and no UI step left, calls
// `giveUp` once (which must end the loop) after recording `why` as a UI fault.
struct ModalLoop {
  HWND window;
  bool (*ended)(void* context);
  void (*giveUp)(void* context);
  void* context;
};
void usr_RunModalLoop(const ModalLoop& loop);
// The modal windows of the calling thread, innermost last.
std::vector<HWND>& usr_ModalStack();
// Records a fault of the UI script (a modal window given up, a box without an answer).
void usr_RecordFault(std::u16string text);
// Runs the next queued UI step against the innermost modal window; false when none is left.
bool usr_RunNextStep(HWND modal);

// Creates a dialog from resource bytes. `templateName` is kept for the UI driver.
HWND usr_CreateDialogFromBytes(HINSTANCE instance, const BYTE* data, DWORD size, HWND parent, DLGPROC procedure,
                               LPARAM param, std::u16string templateName, DWORD addStyle, DWORD removeStyle);
// Makes `control` the dialog's focus, moving the default-button look as the dialog manager does.
void usr_DialogSetFocus(HWND dialog, HWND control);
// "#<id>" for an ordinal template name, else the name.
std::u16string usr_TemplateText(LPCWSTR name);
// The control of that id anywhere below a window, depth first.
HWND usr_FindById(HWND parent, int id);
// Registers the window DC provider with the drawing side (once a process).
void usr_EnsureWindowDcs();
// Frees a window's backing bitmaps (those an open DC still holds stay).
void usr_DropBacking(Window& w);
// The dialog (a window with dialog state) that holds a window, itself included; null when none.
HWND usr_OwningDialog(HWND window);
// The font of a dialog template's DS_SETFONT line (face, points at the present DPI), made once a process and
// kept for every dialog that names it; null in a build without the drawing engine.
HFONT usr_DialogFont(LPCWSTR face, WORD points);
// Registers the layer's standard control classes ("BUTTON", "STATIC", "EDIT", "LISTBOX", "COMBOBOX").
void usr_RegisterStandardControls();
