// The stand-in of the common property-sheet host, a module of its own that the user interface loads by name:
// it drives a sheet callback through INIT, GET_INFO_HEADER, the sheet, SET_RESULT and DESTROY, and runs the
// pages the callback adds through the layer's PropertySheetW.
#include <string>
#include <vector>

#include "win/commctrl.h"
#include "win/compstui.h"
#include "win/error.h"
#include "win/resource.h"

namespace {

constexpr std::size_t kTitleCapacity = 260;

struct Host {
  PFNPROPSHEETUI callback = nullptr;
  PROPSHEETUI_INFO info{};
  std::vector<HPROPSHEETPAGE> pages;
  UINT startPage = 0;
  bool haveResult = false;
  LRESULT lastResult = 0;
};

LONG_PTR HostFunction(HANDLE hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2) {
  auto* host = static_cast<Host*>(hComPropSheet);
  if (host == nullptr) return 0;
  switch (function) {
    case CPSFUNC_ADD_HPROPSHEETPAGE: {
      auto page = reinterpret_cast<HPROPSHEETPAGE>(lParam1);
      if (page == nullptr) return 0;
      host->pages.push_back(page);
      return reinterpret_cast<LONG_PTR>(page);
    }
    case CPSFUNC_ADD_PROPSHEETPAGEW: {
      HPROPSHEETPAGE page = CreatePropertySheetPageW(reinterpret_cast<LPCPROPSHEETPAGEW>(lParam1));
      if (page == nullptr) return 0;
      host->pages.push_back(page);
      return reinterpret_cast<LONG_PTR>(page);
    }
    case CPSFUNC_SET_HSTARTPAGE:
      for (std::size_t i = 0; i < host->pages.size(); ++i) {
        if (reinterpret_cast<LPARAM>(host->pages[i]) == lParam1) {
          host->startPage = static_cast<UINT>(i);
          return 1;
        }
      }
      return 0;
    case CPSFUNC_GET_PAGECOUNT:
      return static_cast<LONG_PTR>(host->pages.size());
    case CPSFUNC_SET_RESULT: {
      SETRESULT_INFO result{sizeof(SETRESULT_INFO), 0, reinterpret_cast<HANDLE>(lParam1), lParam2};
      host->info.Reason = PROPSHEETUI_REASON_SET_RESULT;
      host->callback(&host->info, reinterpret_cast<LPARAM>(&result));
      host->haveResult = true;
      host->lastResult = lParam2;
      return 1;
    }
    default:
      return 0;
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) LONG CommonPropertySheetUIW(HWND owner, PFNPROPSHEETUI callback,
                                                                              LPARAM lParam, LPDWORD result) {
  if (callback == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERR_CPSUI_GETLASTERROR;
  }
  Host host;
  host.callback = callback;
  host.info = PROPSHEETUI_INFO{sizeof(PROPSHEETUI_INFO), PROPSHEETUI_INFO_VERSION, PSUIINFO_UNICODE,
                               PROPSHEETUI_REASON_INIT, &host, reinterpret_cast<void*>(HostFunction), lParam, 0, 0};
  if (callback(&host.info, lParam) <= 0) {
    for (HPROPSHEETPAGE page : host.pages) DestroyPropertySheetPage(page);
    return ERR_CPSUI_GETLASTERROR;
  }

  // The header's title is kept here while the sheet runs: the callback's buffer need not outlive the call.
  // One character more than offered, always 0, so that a title filled to the brim still ends.
  std::u16string title;
  title.resize(kTitleCapacity + 1);
  PROPSHEETUI_INFO_HEADER header{};
  header.cbSize = sizeof(PROPSHEETUI_INFO_HEADER);
  header.pTitle = title.data();
  header.hWndParent = owner;
  host.info.Reason = PROPSHEETUI_REASON_GET_INFO_HEADER;
  callback(&host.info, reinterpret_cast<LPARAM>(&header));
  if (header.pTitle != nullptr && !IS_INTRESOURCE(header.pTitle)) {
    const std::u16string given(header.pTitle);
    title = given;
  } else {
    title.clear();
  }

  INT_PTR sheetAnswer = 0;
  if (!host.pages.empty()) {
    PROPSHEETHEADERW sheet{};
    sheet.dwSize = sizeof(PROPSHEETHEADERW);
    sheet.hwndParent = header.hWndParent != nullptr ? header.hWndParent : owner;
    sheet.hInstance = header.hInst;
    sheet.pszCaption = title.c_str();
    sheet.nPages = static_cast<UINT>(host.pages.size());
    sheet.nStartPage = host.startPage;
    sheet.phpage = host.pages.data();
    if (header.Flags & PSUIHDRF_NOAPPLYNOW) sheet.dwFlags |= PSH_NOAPPLYNOW;
    if (header.Flags & PSUIHDRF_PROPTITLE) sheet.dwFlags |= PSH_PROPTITLE;
    if (header.Flags & PSUIHDRF_USEHICON) {
      sheet.dwFlags |= PSH_USEHICON;
      sheet.hIcon = header.hIcon;
    } else if (header.IconID != 0) {
      sheet.dwFlags |= PSH_USEICONID;
      sheet.hIcon = reinterpret_cast<HICON>(MAKEINTRESOURCEW(header.IconID));
    }
    // PropertySheetW owns the pages from here, whatever its answer.
    sheetAnswer = PropertySheetW(&sheet);
  }
  const LONG answer = sheetAnswer >= 1 ? CPSUI_OK : CPSUI_CANCEL;
  host.info.Reason = PROPSHEETUI_REASON_DESTROY;
  callback(&host.info, answer == CPSUI_OK ? 1 : 0);
  if (result != nullptr) *result = static_cast<DWORD>(host.haveResult ? host.lastResult : answer);
  return answer;
}
