// Common controls of the headless layer: notification headers, property sheets and pages, and the records of
// tooltips and tabs. Property sheets run modal on the calling thread like dialogs (win/ui_driver.h scripts them).
#pragma once

#include <cstddef>

#include "win/user.h"

// ---- Notifications -------------------------------------------------------------------------------------------

struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};
using LPNMHDR = NMHDR*;
static_assert(sizeof(void*) != 8 || (sizeof(NMHDR) == 24 && offsetof(NMHDR, code) == 16));

constexpr UINT NM_CLICK = static_cast<UINT>(-2);
constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);
constexpr UINT NM_RETURN = static_cast<UINT>(-4);
constexpr UINT NM_RCLICK = static_cast<UINT>(-5);
constexpr UINT NM_SETFOCUS = static_cast<UINT>(-7);
constexpr UINT NM_KILLFOCUS = static_cast<UINT>(-8);
constexpr UINT NM_CUSTOMDRAW = static_cast<UINT>(-12);

// ---- Tabs ----------------------------------------------------------------------------------------------------

#define WC_TABCONTROLW u"SysTabControl32"
constexpr UINT TCM_FIRST = 0x1300;
constexpr UINT TCM_GETCURSEL = TCM_FIRST + 11;
constexpr UINT TCM_SETCURSEL = TCM_FIRST + 12;
constexpr UINT TCN_SELCHANGE = static_cast<UINT>(-551);
constexpr UINT TCN_SELCHANGING = static_cast<UINT>(-552);

// ---- Tooltips ------------------------------------------------------------------------------------------------

struct TOOLINFOW {
  UINT cbSize;
  UINT uFlags;
  HWND hwnd;
  UINT_PTR uId;
  RECT rect;
  HINSTANCE hinst;
  LPWSTR lpszText;
  LPARAM lParam;
};
static_assert(sizeof(void*) != 8 || (sizeof(TOOLINFOW) == 64 && offsetof(TOOLINFOW, rect) == 24 &&
                                     offsetof(TOOLINFOW, lpszText) == 48));

// ---- Property sheets -----------------------------------------------------------------------------------------

struct PSP;
using HPROPSHEETPAGE = PSP*;

struct PROPSHEETPAGEW;
using LPFNPSPCALLBACKW = UINT (*)(HWND window, UINT message, PROPSHEETPAGEW* page);
using PFNPROPSHEETCALLBACK = int (*)(HWND sheet, UINT message, LPARAM lParam);

constexpr DWORD PSP_DEFAULT = 0x0000;
constexpr DWORD PSP_DLGINDIRECT = 0x0001;
constexpr DWORD PSP_USEHICON = 0x0002;
constexpr DWORD PSP_USEICONID = 0x0004;
constexpr DWORD PSP_USETITLE = 0x0008;
constexpr DWORD PSP_RTLREADING = 0x0010;
constexpr DWORD PSP_HASHELP = 0x0020;
constexpr DWORD PSP_USEREFPARENT = 0x0040;
constexpr DWORD PSP_USECALLBACK = 0x0080;
constexpr DWORD PSP_PREMATURE = 0x0400;
constexpr DWORD PSP_USEFUSIONCONTEXT = 0x4000;

constexpr UINT PSPCB_ADDREF = 0;
constexpr UINT PSPCB_RELEASE = 1;
constexpr UINT PSPCB_CREATE = 2;

// The page record as this layer's callers fill it (the version with the activation context).
struct PROPSHEETPAGEW {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  LPCWSTR pszTemplate;  // or the template itself with PSP_DLGINDIRECT
  HICON hIcon;          // or pszIcon with PSP_USEICONID
  LPCWSTR pszTitle;
  DLGPROC pfnDlgProc;
  LPARAM lParam;
  LPFNPSPCALLBACKW pfnCallback;
  UINT* pcRefParent;
  LPCWSTR pszHeaderTitle;
  LPCWSTR pszHeaderSubTitle;
  HANDLE hActCtx;
};
using LPPROPSHEETPAGEW = PROPSHEETPAGEW*;
using LPCPROPSHEETPAGEW = const PROPSHEETPAGEW*;
static_assert(sizeof(void*) != 8 || (sizeof(PROPSHEETPAGEW) == 96 && offsetof(PROPSHEETPAGEW, lParam) == 48 &&
                                     offsetof(PROPSHEETPAGEW, pfnCallback) == 56));
// The smallest dwSize a caller may give (the first version's fields).
constexpr DWORD PROPSHEETPAGEW_V1_SIZE = offsetof(PROPSHEETPAGEW, pszHeaderTitle);

constexpr DWORD PSH_DEFAULT = 0x00000000;
constexpr DWORD PSH_PROPTITLE = 0x00000001;
constexpr DWORD PSH_USEHICON = 0x00000002;
constexpr DWORD PSH_USEICONID = 0x00000004;
constexpr DWORD PSH_PROPSHEETPAGE = 0x00000008;
constexpr DWORD PSH_NOAPPLYNOW = 0x00000080;
constexpr DWORD PSH_USECALLBACK = 0x00000100;
constexpr DWORD PSH_HASHELP = 0x00000200;
constexpr DWORD PSH_MODELESS = 0x00000400;
constexpr DWORD PSH_USEPSTARTPAGE = 0x00000800;
constexpr DWORD PSH_NOCONTEXTHELP = 0x02000000;

constexpr UINT PSCB_INITIALIZED = 1;
constexpr UINT PSCB_PRECREATE = 2;

struct PROPSHEETHEADERW {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;
  HINSTANCE hInstance;
  HICON hIcon;  // or pszIcon with PSH_USEICONID
  LPCWSTR pszCaption;
  UINT nPages;
  union {
    UINT nStartPage;
    LPCWSTR pStartPage;  // a page title, with PSH_USEPSTARTPAGE
  };
  union {
    LPCPROPSHEETPAGEW ppsp;
    HPROPSHEETPAGE* phpage;
  };
  PFNPROPSHEETCALLBACK pfnCallback;
};
using LPCPROPSHEETHEADERW = const PROPSHEETHEADERW*;
static_assert(sizeof(void*) != 8 || (sizeof(PROPSHEETHEADERW) == 72 && offsetof(PROPSHEETHEADERW, nPages) == 40 &&
                                     offsetof(PROPSHEETHEADERW, nStartPage) == 48 &&
                                     offsetof(PROPSHEETHEADERW, ppsp) == 56));

// Page notifications (WM_NOTIFY with a PSHNOTIFY; the sheet frame is hwndFrom, idFrom 0).
constexpr UINT PSN_FIRST = static_cast<UINT>(-200);
constexpr UINT PSN_SETACTIVE = PSN_FIRST - 0;
constexpr UINT PSN_KILLACTIVE = PSN_FIRST - 1;
constexpr UINT PSN_APPLY = PSN_FIRST - 2;
constexpr UINT PSN_RESET = PSN_FIRST - 3;
constexpr UINT PSN_HELP = PSN_FIRST - 5;
constexpr UINT PSN_QUERYCANCEL = PSN_FIRST - 9;

struct PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam;  // PSN_APPLY: TRUE for OK, FALSE for Apply; PSN_RESET: TRUE for the close box
};
using LPPSHNOTIFY = PSHNOTIFY*;
static_assert(sizeof(void*) != 8 || (sizeof(PSHNOTIFY) == 32 && offsetof(PSHNOTIFY, lParam) == 24));

constexpr LONG_PTR PSNRET_NOERROR = 0;
constexpr LONG_PTR PSNRET_INVALID = 1;
constexpr LONG_PTR PSNRET_INVALID_NOCHANGEPAGE = 2;
constexpr LONG_PTR PSNRET_MESSAGEHANDLED = 3;

constexpr UINT PSM_SETCURSEL = WM_USER + 101;
constexpr UINT PSM_REMOVEPAGE = WM_USER + 102;
constexpr UINT PSM_ADDPAGE = WM_USER + 103;
constexpr UINT PSM_CHANGED = WM_USER + 104;
constexpr UINT PSM_RESTARTWINDOWS = WM_USER + 105;
constexpr UINT PSM_REBOOTSYSTEM = WM_USER + 106;
constexpr UINT PSM_CANCELTOCLOSE = WM_USER + 107;
constexpr UINT PSM_QUERYSIBLINGS = WM_USER + 108;
constexpr UINT PSM_UNCHANGED = WM_USER + 109;
constexpr UINT PSM_APPLY = WM_USER + 110;
constexpr UINT PSM_PRESSBUTTON = WM_USER + 113;
constexpr UINT PSM_GETTABCONTROL = WM_USER + 116;
constexpr UINT PSM_GETCURRENTPAGEHWND = WM_USER + 118;
constexpr UINT PSM_SETTITLEW = WM_USER + 120;
constexpr UINT PSM_HWNDTOINDEX = WM_USER + 129;
constexpr UINT PSM_INDEXTOHWND = WM_USER + 130;

constexpr int PSBTN_OK = 3;
constexpr int PSBTN_APPLYNOW = 4;
constexpr int PSBTN_CANCEL = 5;
constexpr int PSBTN_HELP = 6;

// Controls of the sheet frame, as Windows numbers them.
constexpr int IDC_PROPSHEET_TABCONTROL = 0x3020;
constexpr int IDC_PROPSHEET_APPLYNOW = 0x3021;

constexpr INT_PTR ID_PSRESTARTWINDOWS = 2;
constexpr INT_PTR ID_PSREBOOTSYSTEM = 3;

// Copies the record (dwSize bytes, the caller's extra bytes after it included) and calls the page callback with
// PSPCB_ADDREF. Null with ERROR_INVALID_PARAMETER for a size below the first version's, or ERROR_NOT_SUPPORTED
// for PSP_DLGINDIRECT (a template in memory carries no size the layer could check).
WINBASEAPI HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW page);
// Destroys a page that no sheet took (PSPCB_RELEASE).
WINBASEAPI BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page);
// Runs the sheet modal: a frame dialog ("#32770", caption from pszCaption, with PSH_PROPTITLE followed by
// " Properties") holding a tab control, OK, Cancel, Apply (hidden with PSH_NOAPPLYNOW, disabled until
// PSM_CHANGED) and Help. A page is created at its first activation (PSPCB_CREATE, then its dialog with
// WM_INITDIALOG lParam = the sheet's copy of its record). Changing page sends PSN_KILLACTIVE (a nonzero
// answer keeps the page), then PSN_SETACTIVE. Apply and OK send PSN_KILLACTIVE to the current page, then
// PSN_APPLY (lParam FALSE for Apply, TRUE for OK) to every created page in order; PSNRET_INVALID moves to the
// page that refused, PSNRET_INVALID_NOCHANGEPAGE stays; either stops the round and the sheet stays open.
// Cancel asks PSN_QUERYCANCEL of the current page (nonzero: stays), then PSN_RESET to every created page.
// The answer: 1 when an Apply or OK round went through, 0 when none did, -1 on error (no pages, a page that
// cannot be created); ID_PSRESTARTWINDOWS / ID_PSREBOOTSYSTEM when a page asked for it and the sheet applied.
// With no UI step left the sheet is cancelled and a UI fault recorded. PSH_MODELESS is not supported (-1).
WINBASEAPI INT_PTR PropertySheetW(LPCPROPSHEETHEADERW header);
