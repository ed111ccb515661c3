// The common property-sheet host's interface: the sheet callback protocol and its records. The host is a
// stand-in module loaded by name ("compstui.dll"), whose CommonPropertySheetUIW runs the sheet through
// PropertySheetW of the layer.
#pragma once

#include <cstddef>

#include "win/commctrl.h"
#include "win/types.h"

constexpr WORD PROPSHEETUI_REASON_INIT = 0;
constexpr WORD PROPSHEETUI_REASON_GET_INFO_HEADER = 1;
constexpr WORD PROPSHEETUI_REASON_DESTROY = 2;
constexpr WORD PROPSHEETUI_REASON_SET_RESULT = 3;
constexpr WORD PROPSHEETUI_INFO_VERSION = 0x0100;
constexpr WORD PSUIINFO_UNICODE = 0x0001;

using PFNCOMPROPSHEET = LONG_PTR (*)(HANDLE hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2);

// The host's block for the sheet callbacks.
struct PROPSHEETUI_INFO {
  WORD cbSize;
  WORD Version;
  WORD Flags;
  WORD Reason;
  HANDLE hComPropSheet;
  void* pfnComPropSheet;  // a PFNCOMPROPSHEET
  LPARAM lParamInit;
  ULONG_PTR UserData;
  ULONG_PTR Result;
};
using PPROPSHEETUI_INFO = PROPSHEETUI_INFO*;
static_assert(sizeof(PROPSHEETUI_INFO) == 48 && offsetof(PROPSHEETUI_INFO, lParamInit) == 24);

using PFNPROPSHEETUI = LONG (*)(PROPSHEETUI_INFO* info, LPARAM lParam);

constexpr WORD PSUIHDRF_OBSOLETE = 0x0001;
constexpr WORD PSUIHDRF_NOAPPLYNOW = 0x0002;
constexpr WORD PSUIHDRF_PROPTITLE = 0x0004;
constexpr WORD PSUIHDRF_USEHICON = 0x0008;
constexpr WORD PSUIHDRF_DEFTITLE = 0x0010;
constexpr WORD PSUIHDRF_EXACT_PTITLE = 0x0020;

struct PROPSHEETUI_INFO_HEADER {
  WORD cbSize;
  WORD Flags;
  LPWSTR pTitle;
  HWND hWndParent;
  HINSTANCE hInst;
  union {
    HICON hIcon;
    ULONG_PTR IconID;
  };
};
static_assert(sizeof(void*) != 8 || (sizeof(PROPSHEETUI_INFO_HEADER) == 40 &&
                                     offsetof(PROPSHEETUI_INFO_HEADER, hInst) == 24));

struct SETRESULT_INFO {
  WORD cbSize;
  WORD wReserved;
  HANDLE hSetResult;
  LRESULT Result;
};
static_assert(sizeof(void*) != 8 || sizeof(SETRESULT_INFO) == 24);

// Functions of the host (pfnComPropSheet).
constexpr UINT CPSFUNC_ADD_HPROPSHEETPAGE = 0;
constexpr UINT CPSFUNC_ADD_PROPSHEETPAGEW = 1;
constexpr UINT CPSFUNC_SET_HSTARTPAGE = 7;
constexpr UINT CPSFUNC_GET_PAGECOUNT = 8;
constexpr UINT CPSFUNC_SET_RESULT = 9;

constexpr LONG CPSUI_CANCEL = 0;
constexpr LONG CPSUI_OK = 1;
constexpr LONG CPSUI_RESTARTWINDOWS = 2;
constexpr LONG CPSUI_REBOOTSYSTEM = 3;
constexpr LONG ERR_CPSUI_GETLASTERROR = -1;

// The host's entry, found with GetProcAddress(LoadLibraryW(u"compstui.dll"), "CommonPropertySheetUIW").
// Calls the callback with INIT (a result <= 0 ends here: ERR_CPSUI_GETLASTERROR), GET_INFO_HEADER, runs the
// sheet of the pages added (the header's title, flags and icon on its frame), SET_RESULT for every
// CPSFUNC_SET_RESULT, then DESTROY (lParam 1 when the sheet applied, else 0). Answers CPSUI_OK when the sheet
// applied (OK, or Apply before Cancel), else CPSUI_CANCEL; *result receives the last SET_RESULT value, or the
// answer when there was none.
using PFNCOMMONPROPERTYSHEETUIW = LONG (*)(HWND owner, PFNPROPSHEETUI callback, LPARAM lParam, LPDWORD result);
