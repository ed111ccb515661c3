// USER calls of the Windows layer: windows, messages, dialogs, focus, timers, painting, geometry, system metrics
// and message boxes. The layer is headless: nothing is shown; windows are records in the handle table, each
// thread has its own message queue, and whatever would wait for a person (a modal loop, a message box) takes its
// input from a script that a test or the host sets (win/ui_driver.h).
#pragma once

#include <cstddef>

#include "win/records.h"
#include "win/types.h"

// Buttons (the low four bits of the style).
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_CANCELTRYCONTINUE = 0x00000006;
constexpr UINT MB_TYPEMASK = 0x0000000F;
// Icons.
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x000000F0;
// Default button and modality.
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
// Further options.
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_DEFAULT_DESKTOP_ONLY = 0x00020000;
constexpr UINT MB_TOPMOST = 0x00040000;
constexpr UINT MB_RIGHT = 0x00080000;
constexpr UINT MB_SERVICE_NOTIFICATION = 0x00200000;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

constexpr int IDCLOSE = 8;
constexpr int IDHELP = 9;

// The active window of the calling thread; null while the thread has none. A modal dialog, sheet or box is
// active while it runs; a host or test may set one with plat_SetActiveWindow.
WINBASEAPI HWND GetActiveWindow();
WINBASEAPI HWND SetActiveWindow(HWND window);
WINBASEAPI HWND plat_SetActiveWindow(HWND window);

// Records the box (owner, caption, text, style) and answers. The answer is, in this order: what the handler
// returns when one is set and it returns nonzero; the next scripted answer; a queued UI step (win/ui_driver.h)
// that presses one of the box's buttons while the box runs modal (its window has class "#32770", its buttons
// the answers' ids, its text a static of id 0xFFFF; the owner, when it is a window, is disabled meanwhile);
// else the unattended answer: IDCANCEL when the box has a Cancel button, IDOK for MB_OK, IDNO for MB_YESNO and
// IDABORT for MB_ABORTRETRYIGNORE (recorded as a UI fault while plat_RequireScriptedBoxes is on). A null caption
// is recorded as "Error", a null text as empty. 0 for a style whose button bits name no box (with
// ERROR_INVALID_PARAMETER); such a box is not recorded.
WINBASEAPI int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style);

// ---- Controls of the layer (no Windows counterpart) --------------------------------------------------------

// Answers for the next boxes, taken in order; replaces any script left. A null list clears the script.
WINBASEAPI void plat_SetMessageBoxScript(const int* answers, DWORD count);
// Called for every box before the script; a nonzero return is the answer. Null removes the handler.
using PLAT_MESSAGEBOX_HANDLER = int (*)(void* context, HWND owner, LPCWSTR text, LPCWSTR caption, UINT style);
WINBASEAPI void plat_SetMessageBoxHandler(PLAT_MESSAGEBOX_HANDLER handler, void* context);
// The number of boxes recorded since the last clear.
WINBASEAPI DWORD plat_GetMessageBoxCount();
// Copies box `index` (0 = first): caption and text truncated to their capacities (characters with the
// terminator; a null buffer is skipped), style, owner and the answer given. FALSE for an index beyond the record.
WINBASEAPI BOOL plat_GetMessageBox(DWORD index, LPWSTR caption, int captionCapacity, LPWSTR text, int textCapacity,
                                   UINT* style, HWND* owner, int* answer);
// Forgets the recorded boxes, the script and the handler.
WINBASEAPI void plat_ResetMessageBoxes();

// While on, a box that neither the handler, the script nor a queued UI step answers is a UI fault
// (plat_GetUiFault), still answered as unattended. Off at start and after plat_ResetMessageBoxes.
WINBASEAPI void plat_RequireScriptedBoxes(BOOL require);

// ---- Messages ----------------------------------------------------------------------------------------------

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETREDRAW = 0x000B;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETTINGCHANGE = 0x001A;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_NEXTDLGCTL = 0x0028;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_MEASUREITEM = 0x002C;
constexpr UINT WM_DELETEITEM = 0x002D;
constexpr UINT WM_VKEYTOITEM = 0x002E;
constexpr UINT WM_CHARTOITEM = 0x002F;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_QUERYDRAGICON = 0x0037;
constexpr UINT WM_COMPAREITEM = 0x0039;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_HELP = 0x0053;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_GETICON = 0x007F;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORDLG = 0x0136;
constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_PARENTNOTIFY = 0x0210;
constexpr UINT WM_QUERYNEWPALETTE = 0x030F;
constexpr UINT WM_PALETTECHANGED = 0x0311;
constexpr UINT WM_THEMECHANGED = 0x031A;
constexpr UINT WM_DPICHANGED = 0x02E0;
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;
#define MAKEWPARAM(lo, hi) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(lo, hi))))
#define MAKELPARAM(lo, hi) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(lo, hi))))
#define MAKELRESULT(lo, hi) (static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(lo, hi))))

// Virtual keys.
constexpr UINT VK_BACK = 0x08;
constexpr UINT VK_TAB = 0x09;
constexpr UINT VK_RETURN = 0x0D;
constexpr UINT VK_SHIFT = 0x10;
constexpr UINT VK_CONTROL = 0x11;
constexpr UINT VK_MENU = 0x12;
constexpr UINT VK_ESCAPE = 0x1B;
constexpr UINT VK_SPACE = 0x20;
constexpr UINT VK_PRIOR = 0x21;
constexpr UINT VK_NEXT = 0x22;
constexpr UINT VK_END = 0x23;
constexpr UINT VK_HOME = 0x24;
constexpr UINT VK_LEFT = 0x25;
constexpr UINT VK_UP = 0x26;
constexpr UINT VK_RIGHT = 0x27;
constexpr UINT VK_DOWN = 0x28;
constexpr UINT VK_DELETE = 0x2E;
constexpr UINT VK_F1 = 0x70;

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
  DWORD lPrivate;
};
using LPMSG = MSG*;
static_assert(sizeof(MSG) == (sizeof(void*) == 8 ? 48 : 32));

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
using DLGPROC = INT_PTR (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
using TIMERPROC = void (*)(HWND window, UINT message, UINT_PTR id, DWORD time);
using WNDENUMPROC = BOOL (*)(HWND window, LPARAM lParam);

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// Same-thread sends call the window procedure at once. A send to a window of another thread waits until
// that thread takes it in its GetMessageW, PeekMessageW, SendMessageW or modal loop (the sender answers sends
// to itself meanwhile); 0 with ERROR_INVALID_WINDOW_HANDLE for a window that is gone, and 0 when its thread
// ended before answering.
WINBASEAPI LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues the message on the window's thread (null window: the calling thread's queue). FALSE with
// ERROR_INVALID_WINDOW_HANDLE for a window that is gone.
WINBASEAPI BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
WINBASEAPI BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
WINBASEAPI void PostQuitMessage(int exitCode);
// Order taken: messages sent from other threads (handled inside the call), posted messages, WM_PAINT of a
// window with an update region, WM_TIMER of a due timer (the layer's clock: GetTickCount64). GetMessageW
// waits for one; it answers 0 for WM_QUIT. Filters: window (null = any of the thread) and the range min..max
// (0..0 = all).
WINBASEAPI BOOL GetMessageW(LPMSG msg, HWND window, UINT min, UINT max);
WINBASEAPI BOOL PeekMessageW(LPMSG msg, HWND window, UINT min, UINT max, UINT remove);
// Posts WM_CHAR for WM_KEYDOWN of a key that types a character (letters, digits, space; shift from the key
// state). TRUE when it posted one.
WINBASEAPI BOOL TranslateMessage(const MSG* msg);
WINBASEAPI LRESULT DispatchMessageW(const MSG* msg);
WINBASEAPI BOOL InSendMessage();
constexpr DWORD ISMEX_NOSEND = 0;
constexpr DWORD ISMEX_SEND = 1;
WINBASEAPI DWORD InSendMessageEx(LPVOID reserved);
WINBASEAPI LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
WINBASEAPI LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The state of a virtual key on the calling thread: bit 15 set while down (the test driver presses keys).
WINBASEAPI SHORT GetKeyState(int key);
WINBASEAPI DWORD GetMessagePos();
WINBASEAPI LONG GetMessageTime();

// ---- Window classes and windows ------------------------------------------------------------------------------

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_GLOBALCLASS = 0x4000;

struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};
struct WNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
};
static_assert(sizeof(void*) != 8 || (sizeof(WNDCLASSW) == 72 && sizeof(WNDCLASSEXW) == 80));

struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};
static_assert(sizeof(void*) != 8 || (sizeof(CREATESTRUCTW) == 80 && offsetof(CREATESTRUCTW, style) == 48));

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_CONTEXTHELP = 0x00000400;
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
constexpr DWORD WS_EX_STATICEDGE = 0x00020000;
// Dialog styles.
constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_MODALFRAME = 0x80;
constexpr DWORD DS_NOFAILCREATE = 0x10;
constexpr DWORD DS_CONTROL = 0x400;
constexpr DWORD DS_CENTER = 0x800;

constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);
#define HWND_MESSAGE (reinterpret_cast<HWND>(static_cast<LONG_PTR>(-3)))

// Slots of GetWindowLongPtrW / SetWindowLongPtrW. Dialogs have DLGWINDOWEXTRA bytes of their own at 0 up.
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_HWNDPARENT = -8;
constexpr int GWLP_ID = -12;
constexpr int GWL_STYLE = -16;
constexpr int GWL_EXSTYLE = -20;
constexpr int GWLP_USERDATA = -21;
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = static_cast<int>(sizeof(LRESULT));
constexpr int DWLP_USER = DWLP_DLGPROC + static_cast<int>(sizeof(DLGPROC));
constexpr int DLGWINDOWEXTRA = sizeof(void*) == 8 ? 48 : 30;

constexpr DWORD ERROR_INVALID_INDEX = 1413;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_TLW_WITH_WSCHILD = 1406;
constexpr DWORD ERROR_CONTROL_ID_NOT_FOUND = 1421;

// Classes are per process, found by name without case. A class of the layer's minimal built-ins ("BUTTON",
// "STATIC", "EDIT") gives way to a class registered under the same name: that is how full controls plug in.
WINBASEAPI ATOM RegisterClassW(const WNDCLASSW* windowClass);
WINBASEAPI ATOM RegisterClassExW(const WNDCLASSEXW* windowClass);
WINBASEAPI BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
WINBASEAPI BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* windowClass);
WINBASEAPI int GetClassNameW(HWND window, LPWSTR buffer, int capacity);

// The window belongs to the calling thread. WS_CHILD needs a parent and takes `menu` as its id; a window
// without WS_CHILD takes the parent's top-level window as its owner. Sends WM_NCCREATE, WM_CREATE (-1 or a 0
// from WM_NCCREATE destroys it: null), then WM_SHOWWINDOW when visible and WM_PARENTNOTIFY to the parent
// unless WS_EX_NOPARENTNOTIFY. A name of the form {0xFFFF, id} (a picture of a dialog template) leaves the
// text empty and passes the form on in CREATESTRUCTW.lpszName.
WINBASEAPI HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                                int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Destroys owned windows first, then sends WM_DESTROY parent before children and WM_NCDESTROY children before
// parent. FALSE with ERROR_ACCESS_DENIED for a window of another thread.
WINBASEAPI BOOL DestroyWindow(HWND window);
WINBASEAPI BOOL IsWindow(HWND window);
WINBASEAPI BOOL IsChild(HWND parent, HWND window);
// The parent of a child, the owner of a top-level window.
WINBASEAPI HWND GetParent(HWND window);
WINBASEAPI HWND SetParent(HWND window, HWND parent);
constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;
WINBASEAPI HWND GetWindow(HWND window, UINT relation);
constexpr UINT GA_PARENT = 1;
constexpr UINT GA_ROOT = 2;
constexpr UINT GA_ROOTOWNER = 3;
WINBASEAPI HWND GetAncestor(HWND window, UINT flags);
// Children in creation order (which is also their Z order and the dialog's Tab order), depth first.
WINBASEAPI BOOL EnumChildWindows(HWND parent, WNDENUMPROC procedure, LPARAM lParam);
WINBASEAPI DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId);

WINBASEAPI LONG_PTR GetWindowLongPtrW(HWND window, int index);
WINBASEAPI LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
WINBASEAPI LONG GetWindowLongW(HWND window, int index);
WINBASEAPI LONG SetWindowLongW(HWND window, int index, LONG value);
WINBASEAPI int GetDlgCtrlID(HWND window);

WINBASEAPI BOOL SetWindowTextW(HWND window, LPCWSTR text);
WINBASEAPI int GetWindowTextW(HWND window, LPWSTR buffer, int capacity);
WINBASEAPI int GetWindowTextLengthW(HWND window);

WINBASEAPI BOOL SetPropW(HWND window, LPCWSTR name, HANDLE data);
WINBASEAPI HANDLE GetPropW(HWND window, LPCWSTR name);
WINBASEAPI HANDLE RemovePropW(HWND window, LPCWSTR name);

// ---- Visibility, enabling, focus -----------------------------------------------------------------------------

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
// Sends WM_SHOWWINDOW when the visibility changes; TRUE when the window was visible before.
WINBASEAPI BOOL ShowWindow(HWND window, int command);
// Visible with every ancestor.
WINBASEAPI BOOL IsWindowVisible(HWND window);
// Sends WM_ENABLE when the state changes; disabling the focus window (or its ancestor) takes the focus away.
// Nonzero when the window was disabled before.
WINBASEAPI BOOL EnableWindow(HWND window, BOOL enable);
WINBASEAPI BOOL IsWindowEnabled(HWND window);
// Sends WM_KILLFOCUS (wParam = the new focus) to the old window, then WM_SETFOCUS (wParam = the old one) to the
// new. Null for a window of another thread or one that is disabled or under a disabled ancestor (focus stays).
WINBASEAPI HWND SetFocus(HWND window);
WINBASEAPI HWND GetFocus();
WINBASEAPI HWND GetCapture();
WINBASEAPI HWND SetCapture(HWND window);
WINBASEAPI BOOL ReleaseCapture();

// ---- Timers --------------------------------------------------------------------------------------------------

// Timers run on the layer's clock (GetTickCount64, which plat_SetClock freezes and plat_AdvanceClock moves): a
// due timer posts nothing but is reported as WM_TIMER when the queue has nothing else. A null window gets a new
// id; an existing id of the window is reset. 0 for a window that is gone.
WINBASEAPI UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure);
WINBASEAPI BOOL KillTimer(HWND window, UINT_PTR id);

// ---- Painting ------------------------------------------------------------------------------------------------

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
static_assert(sizeof(void*) != 8 || (sizeof(PAINTSTRUCT) == 72 && offsetof(PAINTSTRUCT, rcPaint) == 12));

// Adds to the update region (null rect: the whole client area). The window receives WM_PAINT from its queue
// when nothing else is waiting, or at once from UpdateWindow.
WINBASEAPI BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
WINBASEAPI BOOL ValidateRect(HWND window, const RECT* rect);
WINBASEAPI BOOL UpdateWindow(HWND window);
WINBASEAPI BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase);
// The DC is the window's (GetDC); WM_ERASEBKGND is sent when the region was invalidated with erase; the
// region is validated.
WINBASEAPI HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
WINBASEAPI BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

// ---- Geometry ------------------------------------------------------------------------------------------------

// A window has no non-client frame in the headless layer: its client area is its whole rectangle. A child's
// rectangle is kept in its parent's client coordinates, a top-level window's on the screen.
WINBASEAPI BOOL GetWindowRect(HWND window, LPRECT rect);
WINBASEAPI BOOL GetClientRect(HWND window, LPRECT rect);
WINBASEAPI BOOL ClientToScreen(HWND window, POINT* point);
WINBASEAPI BOOL ScreenToClient(HWND window, POINT* point);
// From one window's client coordinates to another's (null = screen). Answers MAKELONG(dx, dy) of the offset.
WINBASEAPI int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
// Sends WM_MOVE and WM_SIZE when they change; repaint invalidates the window.
WINBASEAPI BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
WINBASEAPI BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
// The visible child whose rectangle holds the point (parent's client coordinates); the parent itself when
// none does but the point is inside; null outside.
WINBASEAPI HWND ChildWindowFromPoint(HWND parent, POINT point);
// The deepest visible window under a screen point, among the calling thread's top-level windows.
WINBASEAPI HWND WindowFromPoint(POINT point);
WINBASEAPI BOOL PtInRect(const RECT* rect, POINT point);
WINBASEAPI BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
WINBASEAPI BOOL OffsetRect(LPRECT rect, int dx, int dy);
WINBASEAPI BOOL InflateRect(LPRECT rect, int dx, int dy);
WINBASEAPI BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b);
WINBASEAPI BOOL UnionRect(LPRECT out, const RECT* a, const RECT* b);
WINBASEAPI BOOL IsRectEmpty(const RECT* rect);
WINBASEAPI BOOL EqualRect(const RECT* a, const RECT* b);

// ---- System metrics, colours and DPI -------------------------------------------------------------------------

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_CYVSCROLL = 20;
constexpr int SM_CXHSCROLL = 21;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
constexpr int SM_CXMENUCHECK = 71;
constexpr int SM_CYMENUCHECK = 72;
constexpr int SM_CMONITORS = 80;
// The metrics of a 1920 x 1080 screen at 96 DPI, sizes scaled by the DPI of plat_SetDpi; 0 for an unknown index.
WINBASEAPI int GetSystemMetrics(int index);
WINBASEAPI int GetSystemMetricsForDpi(int index, UINT dpi);

constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
constexpr int COLOR_HOTLIGHT = 26;
constexpr int COLOR_3DFACE = COLOR_BTNFACE;
constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
constexpr int COLOR_3DHIGHLIGHT = COLOR_BTNHIGHLIGHT;
// The default scheme's colours; 0 for an unknown index. plat_SetSysColor changes one for the process (a test
// of a high-contrast scheme) and sends nothing.
WINBASEAPI DWORD GetSysColor(int index);
WINBASEAPI void plat_SetSysColor(int index, COLORREF colour);

constexpr UINT USER_DEFAULT_SCREEN_DPI = 96;
// The DPI of the screen and of every window: 96 until set.
WINBASEAPI UINT GetDpiForSystem();
WINBASEAPI UINT GetDpiForWindow(HWND window);
WINBASEAPI void plat_SetDpi(UINT dpi);

// ---- Dialogs -------------------------------------------------------------------------------------------------

// The class of dialogs, as Windows names it.
#define WC_DIALOG (MAKEINTRESOURCEW(0x8002))
constexpr WORD DIALOG_CLASS_ATOM = 0x8002;

constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr WORD DC_HASDEFID = 0x534B;

constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;
constexpr LRESULT DLGC_HASSETSEL = 0x0008;
constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;
constexpr LRESULT DLGC_STATIC = 0x0100;
constexpr LRESULT DLGC_BUTTON = 0x2000;

// A dialog from an RT_DIALOG template of the module (a resource file loaded as a data file, or a module's own
// resources). Controls are created in template order (their Tab order) with their template styles; a class not
// registered yet gets a plain window of that class name that keeps its text and state, so that a template opens
// before every control class exists (DS_NOFAILCREATE behaviour for every dialog). Coordinates are dialog units
// mapped with the template font's base units (MapDialogRect). WM_INITDIALOG gets the first Tab stop as wParam;
// when the procedure answers nonzero the focus goes there. Null with ERROR_RESOURCE_NAME_NOT_FOUND or
// ERROR_INVALID_DATA for a missing or malformed template.
WINBASEAPI HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC procedure,
                                   LPARAM param);
// The same from the bytes of an RT_DIALOG resource in this layer's template form (what LockResource and
// SizeofResource give), every offset and text checked; the layer's counterpart of CreateDialogIndirectParamW.
WINBASEAPI HWND plat_CreateDialogFromResource(HINSTANCE instance, LPCVOID data, DWORD size, HWND parent,
                                              DLGPROC procedure, LPARAM param);
// Runs the dialog modal: the owner (the top-level window of `parent`) is disabled, the dialog's messages and
// the queued UI steps (win/ui_driver.h) run until EndDialog. With nothing queued and no step left the dialog
// ends with -1 and a UI fault saying which dialog waited. -1 also when the dialog cannot be created.
WINBASEAPI INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC procedure,
                                   LPARAM param);
// Ends a modal dialog with the result once its procedure returns; the dialog is hidden at once.
WINBASEAPI BOOL EndDialog(HWND dialog, INT_PTR result);
// The dialog class's procedure: the dialog procedure first (DWLP_MSGRESULT is cleared before it runs; when it
// answers nonzero the result is DWLP_MSGRESULT, or its own answer for WM_INITDIALOG, WM_CTLCOLOR*,
// WM_COMPAREITEM, WM_VKEYTOITEM, WM_CHARTOITEM and WM_QUERYDRAGICON), then the dialog manager's defaults:
// DM_GETDEFID/DM_SETDEFID, WM_NEXTDLGCTL, WM_SETFOCUS to the saved focus, WM_CLOSE as IDCANCEL.
WINBASEAPI LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Keyboard handling of a dialog: Tab and Shift+Tab move along the Tab stops, arrows inside a group, Enter
// presses the default button (DM_GETDEFID, IDOK without one), Escape IDCANCEL, unless the focus control's
// WM_GETDLGCODE asks for the key. TRUE when the message was for the dialog (handled or dispatched).
WINBASEAPI BOOL IsDialogMessageW(HWND dialog, LPMSG msg);
WINBASEAPI HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
WINBASEAPI HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
// Dialog units to pixels: x * baseX / 4, y * baseY / 8, with the base units of the dialog's template font.
WINBASEAPI BOOL MapDialogRect(HWND dialog, LPRECT rect);
// The base units of the system font (8 x 16 at 96 DPI) as MAKELONG(x, y).
WINBASEAPI LONG GetDialogBaseUnits();

WINBASEAPI HWND GetDlgItem(HWND dialog, int id);
WINBASEAPI LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
WINBASEAPI BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
WINBASEAPI UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int capacity);
WINBASEAPI BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
WINBASEAPI UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
WINBASEAPI BOOL CheckDlgButton(HWND dialog, int id, UINT check);
WINBASEAPI UINT IsDlgButtonChecked(HWND dialog, int id);
WINBASEAPI BOOL CheckRadioButton(HWND dialog, int first, int last, int check);

// ---- Minimal standard controls -------------------------------------------------------------------------------
// The built-in "BUTTON", "STATIC" and "EDIT" keep text, check state, selection and limit and send the parent
// the notifications below; a registered class of the same name replaces them.

constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_CHECKBOX = 0x2;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_RADIOBUTTON = 0x4;
constexpr DWORD BS_3STATE = 0x5;
constexpr DWORD BS_AUTO3STATE = 0x6;
constexpr DWORD BS_GROUPBOX = 0x7;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
constexpr DWORD BS_OWNERDRAW = 0xB;
constexpr DWORD BS_TYPEMASK = 0xF;
constexpr DWORD BS_NOTIFY = 0x4000;
constexpr DWORD ES_MULTILINE = 0x4;
constexpr DWORD ES_PASSWORD = 0x20;
constexpr DWORD ES_READONLY = 0x800;
constexpr DWORD ES_WANTRETURN = 0x1000;
constexpr DWORD ES_NUMBER = 0x2000;
constexpr DWORD SS_NOTIFY = 0x100;

constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_GETSTATE = 0x00F2;
constexpr UINT BM_SETSTATE = 0x00F3;
constexpr UINT BM_SETSTYLE = 0x00F4;
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;
constexpr UINT BST_INDETERMINATE = 2;
constexpr UINT BST_FOCUS = 8;
constexpr WORD BN_CLICKED = 0;
constexpr WORD BN_SETFOCUS = 6;
constexpr WORD BN_KILLFOCUS = 7;
constexpr WORD STN_CLICKED = 0;
constexpr UINT BST_PUSHED = 4;
constexpr UINT STM_SETICON = 0x0170;
constexpr UINT STM_GETICON = 0x0171;
constexpr UINT STM_SETIMAGE = 0x0172;
constexpr UINT STM_GETIMAGE = 0x0173;

constexpr UINT EM_GETSEL = 0x00B0;
constexpr UINT EM_SETSEL = 0x00B1;
constexpr UINT EM_REPLACESEL = 0x00C2;
constexpr UINT EM_LIMITTEXT = 0x00C5;
constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
constexpr UINT EM_SETREADONLY = 0x00CF;
constexpr UINT EM_GETLIMITTEXT = 0x00D5;
constexpr WORD EN_SETFOCUS = 0x0100;
constexpr WORD EN_KILLFOCUS = 0x0200;
constexpr WORD EN_CHANGE = 0x0300;
constexpr WORD EN_UPDATE = 0x0400;
constexpr WORD EN_MAXTEXT = 0x0501;

// Messages of list and combo boxes and tabs that the test driver uses to select.
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr WORD LBN_SELCHANGE = 1;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr WORD CBN_SELCHANGE = 1;
constexpr WORD CBN_SELENDOK = 9;

// ---- Owner drawing and help records --------------------------------------------------------------------------

constexpr UINT ODT_MENU = 1;
constexpr UINT ODT_LISTBOX = 2;
constexpr UINT ODT_COMBOBOX = 3;
constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODT_STATIC = 5;
constexpr UINT ODA_DRAWENTIRE = 0x1;
constexpr UINT ODA_SELECT = 0x2;
constexpr UINT ODA_FOCUS = 0x4;
constexpr UINT ODS_SELECTED = 0x1;
constexpr UINT ODS_GRAYED = 0x2;
constexpr UINT ODS_DISABLED = 0x4;
constexpr UINT ODS_CHECKED = 0x8;
constexpr UINT ODS_FOCUS = 0x10;
constexpr UINT ODS_COMBOBOXEDIT = 0x1000;

struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  ULONG_PTR itemData;
};
static_assert(sizeof(void*) != 8 || (sizeof(DRAWITEMSTRUCT) == 64 && offsetof(DRAWITEMSTRUCT, rcItem) == 40));

struct MEASUREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemWidth;
  UINT itemHeight;
  ULONG_PTR itemData;
};
static_assert(sizeof(void*) != 8 || sizeof(MEASUREITEMSTRUCT) == 32);

constexpr int HELPINFO_WINDOW = 1;
constexpr int HELPINFO_MENUITEM = 2;
struct HELPINFO {
  UINT cbSize;
  int iContextType;
  int iCtrlId;
  HANDLE hItemHandle;
  DWORD_PTR dwContextId;
  POINT MousePos;
};
static_assert(sizeof(void*) != 8 || (sizeof(HELPINFO) == 40 && offsetof(HELPINFO, MousePos) == 32));

struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
};
static_assert(sizeof(void*) != 8 || sizeof(WINDOWPOS) == 40);

// ---- Menus ---------------------------------------------------------------------------------------------------

constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;
// Answers from the menu script (win/ui_driver.h): the scripted command id, or 0 (dismissed) when the script is
// empty. With TPM_RETURNCMD the id is the answer; otherwise WM_COMMAND(id) is posted to the window unless the
// answer is 0, and the answer is TRUE for a chosen item.
WINBASEAPI BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND window, const RECT* rect);
WINBASEAPI BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND window, LPVOID params);
WINBASEAPI HMENU GetSubMenu(HMENU menu, int position);

// ---- Standard controls: buttons, statics, edits, list and combo boxes -----------------------------------------
// The layer's "BUTTON", "STATIC", "EDIT", "LISTBOX" and "COMBOBOX" keep their state, answer the documented
// values, notify their parent and paint themselves on their window DC. A combo box has no child windows: its
// edit field and its list are parts of the one window (EM_GETSEL, EM_SETSEL and WM_CHAR reach the edit field of
// an editable combo box); a dropped list is state only and is not drawn.

// Image types of BM_SETIMAGE and STM_SETIMAGE.
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT IMAGE_CURSOR = 2;
constexpr UINT IMAGE_ENHMETAFILE = 3;

// Button styles beside the types above.
constexpr DWORD BS_USERBUTTON = 0x8;
constexpr DWORD BS_PUSHBOX = 0xA;
constexpr DWORD BS_LEFTTEXT = 0x20;
constexpr DWORD BS_RIGHTBUTTON = BS_LEFTTEXT;
constexpr DWORD BS_TEXT = 0x0;
constexpr DWORD BS_ICON = 0x40;
constexpr DWORD BS_BITMAP = 0x80;
constexpr DWORD BS_LEFT = 0x100;
constexpr DWORD BS_RIGHT = 0x200;
constexpr DWORD BS_CENTER = 0x300;
constexpr DWORD BS_TOP = 0x400;
constexpr DWORD BS_BOTTOM = 0x800;
constexpr DWORD BS_VCENTER = 0xC00;
constexpr DWORD BS_PUSHLIKE = 0x1000;
constexpr DWORD BS_MULTILINE = 0x2000;
constexpr DWORD BS_FLAT = 0x8000;
constexpr UINT BM_GETIMAGE = 0x00F6;
constexpr UINT BM_SETIMAGE = 0x00F7;
constexpr UINT BM_SETDONTCLICK = 0x00F8;
constexpr UINT BST_HOT = 0x0200;
constexpr WORD BN_PAINT = 1;
constexpr WORD BN_HILITE = 2;
constexpr WORD BN_UNHILITE = 3;
constexpr WORD BN_DISABLE = 4;
constexpr WORD BN_DOUBLECLICKED = 5;
constexpr WORD BN_DBLCLK = BN_DOUBLECLICKED;
constexpr WORD BN_PUSHED = BN_HILITE;
constexpr WORD BN_UNPUSHED = BN_UNHILITE;

// Static styles (the low five bits are the type).
constexpr DWORD SS_LEFT = 0x00;
constexpr DWORD SS_CENTER = 0x01;
constexpr DWORD SS_RIGHT = 0x02;
constexpr DWORD SS_ICON = 0x03;
constexpr DWORD SS_BLACKRECT = 0x04;
constexpr DWORD SS_GRAYRECT = 0x05;
constexpr DWORD SS_WHITERECT = 0x06;
constexpr DWORD SS_BLACKFRAME = 0x07;
constexpr DWORD SS_GRAYFRAME = 0x08;
constexpr DWORD SS_WHITEFRAME = 0x09;
constexpr DWORD SS_SIMPLE = 0x0B;
constexpr DWORD SS_LEFTNOWORDWRAP = 0x0C;
constexpr DWORD SS_OWNERDRAW = 0x0D;
constexpr DWORD SS_BITMAP = 0x0E;
constexpr DWORD SS_ENHMETAFILE = 0x0F;
constexpr DWORD SS_ETCHEDHORZ = 0x10;
constexpr DWORD SS_ETCHEDVERT = 0x11;
constexpr DWORD SS_ETCHEDFRAME = 0x12;
constexpr DWORD SS_TYPEMASK = 0x1F;
constexpr DWORD SS_NOPREFIX = 0x80;
constexpr DWORD SS_CENTERIMAGE = 0x200;
constexpr DWORD SS_RIGHTJUST = 0x400;
constexpr DWORD SS_REALSIZEIMAGE = 0x800;
constexpr DWORD SS_SUNKEN = 0x1000;
constexpr DWORD SS_ENDELLIPSIS = 0x4000;
constexpr DWORD SS_PATHELLIPSIS = 0x8000;
constexpr DWORD SS_WORDELLIPSIS = 0xC000;
constexpr DWORD SS_ELLIPSISMASK = 0xC000;
constexpr WORD STN_DBLCLK = 1;
constexpr WORD STN_ENABLE = 2;
constexpr WORD STN_DISABLE = 3;

// Edit styles and messages beside those above.
constexpr DWORD ES_LEFT = 0x0;
constexpr DWORD ES_CENTER = 0x1;
constexpr DWORD ES_RIGHT = 0x2;
constexpr DWORD ES_UPPERCASE = 0x8;
constexpr DWORD ES_LOWERCASE = 0x10;
constexpr DWORD ES_AUTOVSCROLL = 0x40;
constexpr DWORD ES_AUTOHSCROLL = 0x80;
constexpr DWORD ES_NOHIDESEL = 0x100;
constexpr DWORD ES_OEMCONVERT = 0x400;
constexpr UINT EM_GETRECT = 0x00B2;
constexpr UINT EM_SETRECT = 0x00B3;
constexpr UINT EM_SETRECTNP = 0x00B4;
constexpr UINT EM_SCROLL = 0x00B5;
constexpr UINT EM_LINESCROLL = 0x00B6;
constexpr UINT EM_SCROLLCARET = 0x00B7;
constexpr UINT EM_GETMODIFY = 0x00B8;
constexpr UINT EM_SETMODIFY = 0x00B9;
constexpr UINT EM_GETLINECOUNT = 0x00BA;
constexpr UINT EM_LINEINDEX = 0x00BB;
constexpr UINT EM_LINELENGTH = 0x00C1;
constexpr UINT EM_GETLINE = 0x00C4;
constexpr UINT EM_CANUNDO = 0x00C6;
constexpr UINT EM_UNDO = 0x00C7;
constexpr UINT EM_FMTLINES = 0x00C8;
constexpr UINT EM_LINEFROMCHAR = 0x00C9;
constexpr UINT EM_SETTABSTOPS = 0x00CB;
constexpr UINT EM_SETPASSWORDCHAR = 0x00CC;
constexpr UINT EM_EMPTYUNDOBUFFER = 0x00CD;
constexpr UINT EM_GETFIRSTVISIBLELINE = 0x00CE;
constexpr UINT EM_SETWORDBREAKPROC = 0x00D0;
constexpr UINT EM_GETWORDBREAKPROC = 0x00D1;
constexpr UINT EM_GETPASSWORDCHAR = 0x00D2;
constexpr UINT EM_SETMARGINS = 0x00D3;
constexpr UINT EM_GETMARGINS = 0x00D4;
constexpr UINT EM_POSFROMCHAR = 0x00D6;
constexpr UINT EM_CHARFROMPOS = 0x00D7;
constexpr UINT WM_CUT = 0x0300;
constexpr UINT WM_COPY = 0x0301;
constexpr UINT WM_PASTE = 0x0302;
constexpr UINT WM_CLEAR = 0x0303;
constexpr UINT WM_UNDO = 0x0304;
constexpr WPARAM EC_LEFTMARGIN = 0x1;
constexpr WPARAM EC_RIGHTMARGIN = 0x2;
constexpr WPARAM EC_USEFONTINFO = 0xFFFF;
constexpr WORD EN_ERRSPACE = 0x0500;
constexpr WORD EN_HSCROLL = 0x0601;
constexpr WORD EN_VSCROLL = 0x0602;
// Actions of a word-break procedure: where the word left or right of `current` starts, or whether the
// character at `current` is a delimiter.
constexpr int WB_LEFT = 0;
constexpr int WB_RIGHT = 1;
constexpr int WB_ISDELIMITER = 2;
using EDITWORDBREAKPROCW = int (*)(LPWSTR text, int current, int length, int action);

// List boxes.
constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_SORT = 0x0002;
constexpr DWORD LBS_NOREDRAW = 0x0004;
constexpr DWORD LBS_MULTIPLESEL = 0x0008;
constexpr DWORD LBS_OWNERDRAWFIXED = 0x0010;
constexpr DWORD LBS_OWNERDRAWVARIABLE = 0x0020;
constexpr DWORD LBS_HASSTRINGS = 0x0040;
constexpr DWORD LBS_USETABSTOPS = 0x0080;
constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
constexpr DWORD LBS_MULTICOLUMN = 0x0200;
constexpr DWORD LBS_WANTKEYBOARDINPUT = 0x0400;
constexpr DWORD LBS_EXTENDEDSEL = 0x0800;
constexpr DWORD LBS_DISABLENOSCROLL = 0x1000;
constexpr DWORD LBS_NODATA = 0x2000;
constexpr DWORD LBS_NOSEL = 0x4000;
constexpr DWORD LBS_COMBOBOX = 0x8000;
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_INSERTSTRING = 0x0181;
constexpr UINT LB_DELETESTRING = 0x0182;
constexpr UINT LB_SELITEMRANGEEX = 0x0183;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETSEL = 0x0185;
constexpr UINT LB_GETSEL = 0x0187;
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_SELECTSTRING = 0x018C;
constexpr UINT LB_DIR = 0x018D;
constexpr UINT LB_GETTOPINDEX = 0x018E;
constexpr UINT LB_FINDSTRING = 0x018F;
constexpr UINT LB_GETSELCOUNT = 0x0190;
constexpr UINT LB_GETSELITEMS = 0x0191;
constexpr UINT LB_SETTABSTOPS = 0x0192;
constexpr UINT LB_GETHORIZONTALEXTENT = 0x0193;
constexpr UINT LB_SETHORIZONTALEXTENT = 0x0194;
constexpr UINT LB_SETCOLUMNWIDTH = 0x0195;
constexpr UINT LB_ADDFILE = 0x0196;
constexpr UINT LB_SETTOPINDEX = 0x0197;
constexpr UINT LB_GETITEMRECT = 0x0198;
constexpr UINT LB_GETITEMDATA = 0x0199;
constexpr UINT LB_SETITEMDATA = 0x019A;
constexpr UINT LB_SELITEMRANGE = 0x019B;
constexpr UINT LB_SETANCHORINDEX = 0x019C;
constexpr UINT LB_GETANCHORINDEX = 0x019D;
constexpr UINT LB_SETCARETINDEX = 0x019E;
constexpr UINT LB_GETCARETINDEX = 0x019F;
constexpr UINT LB_SETITEMHEIGHT = 0x01A0;
constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
constexpr UINT LB_FINDSTRINGEXACT = 0x01A2;
constexpr UINT LB_SETLOCALE = 0x01A5;
constexpr UINT LB_GETLOCALE = 0x01A6;
constexpr UINT LB_SETCOUNT = 0x01A7;
constexpr UINT LB_INITSTORAGE = 0x01A8;
constexpr UINT LB_ITEMFROMPOINT = 0x01A9;
constexpr LRESULT LB_OKAY = 0;
constexpr LRESULT LB_ERR = -1;
constexpr LRESULT LB_ERRSPACE = -2;
constexpr WORD LBN_ERRSPACE = static_cast<WORD>(-2);
constexpr WORD LBN_DBLCLK = 2;
constexpr WORD LBN_SELCANCEL = 3;
constexpr WORD LBN_SETFOCUS = 4;
constexpr WORD LBN_KILLFOCUS = 5;

// Combo boxes.
constexpr DWORD CBS_SIMPLE = 0x0001;
constexpr DWORD CBS_DROPDOWN = 0x0002;
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
constexpr DWORD CBS_OWNERDRAWFIXED = 0x0010;
constexpr DWORD CBS_OWNERDRAWVARIABLE = 0x0020;
constexpr DWORD CBS_AUTOHSCROLL = 0x0040;
constexpr DWORD CBS_OEMCONVERT = 0x0080;
constexpr DWORD CBS_SORT = 0x0100;
constexpr DWORD CBS_HASSTRINGS = 0x0200;
constexpr DWORD CBS_NOINTEGRALHEIGHT = 0x0400;
constexpr DWORD CBS_DISABLENOSCROLL = 0x0800;
constexpr DWORD CBS_UPPERCASE = 0x2000;
constexpr DWORD CBS_LOWERCASE = 0x4000;
constexpr UINT CB_GETEDITSEL = 0x0140;
constexpr UINT CB_LIMITTEXT = 0x0141;
constexpr UINT CB_SETEDITSEL = 0x0142;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_DELETESTRING = 0x0144;
constexpr UINT CB_DIR = 0x0145;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_INSERTSTRING = 0x014A;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_FINDSTRING = 0x014C;
constexpr UINT CB_SELECTSTRING = 0x014D;
constexpr UINT CB_SHOWDROPDOWN = 0x014F;
constexpr UINT CB_GETITEMDATA = 0x0150;
constexpr UINT CB_SETITEMDATA = 0x0151;
constexpr UINT CB_GETDROPPEDCONTROLRECT = 0x0152;
constexpr UINT CB_SETITEMHEIGHT = 0x0153;
constexpr UINT CB_GETITEMHEIGHT = 0x0154;
constexpr UINT CB_SETEXTENDEDUI = 0x0155;
constexpr UINT CB_GETEXTENDEDUI = 0x0156;
constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
constexpr UINT CB_FINDSTRINGEXACT = 0x0158;
constexpr UINT CB_SETLOCALE = 0x0159;
constexpr UINT CB_GETLOCALE = 0x015A;
constexpr UINT CB_GETTOPINDEX = 0x015B;
constexpr UINT CB_SETTOPINDEX = 0x015C;
constexpr UINT CB_GETHORIZONTALEXTENT = 0x015D;
constexpr UINT CB_SETHORIZONTALEXTENT = 0x015E;
constexpr UINT CB_GETDROPPEDWIDTH = 0x015F;
constexpr UINT CB_SETDROPPEDWIDTH = 0x0160;
constexpr UINT CB_INITSTORAGE = 0x0161;
constexpr UINT CB_SETMINVISIBLE = 0x1701;
constexpr UINT CB_GETMINVISIBLE = 0x1702;
constexpr LRESULT CB_OKAY = 0;
constexpr LRESULT CB_ERR = -1;
constexpr LRESULT CB_ERRSPACE = -2;
constexpr WORD CBN_ERRSPACE = static_cast<WORD>(-1);
constexpr WORD CBN_DBLCLK = 2;
constexpr WORD CBN_SETFOCUS = 3;
constexpr WORD CBN_KILLFOCUS = 4;
constexpr WORD CBN_EDITCHANGE = 5;
constexpr WORD CBN_EDITUPDATE = 6;
constexpr WORD CBN_DROPDOWN = 7;
constexpr WORD CBN_CLOSEUP = 8;
constexpr WORD CBN_SELENDCANCEL = 10;

// Owner-drawn list and combo items: comparing for a sorted list without strings, and deleting.
struct COMPAREITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  HWND hwndItem;
  UINT itemID1;
  ULONG_PTR itemData1;
  UINT itemID2;
  ULONG_PTR itemData2;
  DWORD dwLocaleId;
};
static_assert(sizeof(void*) != 8 || (sizeof(COMPAREITEMSTRUCT) == 56 && offsetof(COMPAREITEMSTRUCT, itemData2) == 40));
struct DELETEITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  HWND hwndItem;
  ULONG_PTR itemData;
};
static_assert(sizeof(void*) != 8 || (sizeof(DELETEITEMSTRUCT) == 32 && offsetof(DELETEITEMSTRUCT, itemData) == 24));

// A brush of the system colour (COLOR_*), owned by the layer: it follows plat_SetSysColor and DeleteObject must
// not be called on it. Null for an unknown index, and in a build without the drawing engine.
WINBASEAPI HBRUSH GetSysColorBrush(int index);
