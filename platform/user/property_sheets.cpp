// Property sheets: page records, the sheet frame with its tab and buttons, page activation, the Apply, OK and
// Cancel rounds of page notifications, and the modal run.
#include <algorithm>
#include <cstring>

#include "cc_internal.h"
#include "user_internal.h"
#include "win/commctrl.h"
#include "win/error.h"
#include "win/resource.h"

namespace {

// Layout of the frame in pixels: pages sit below the tabs, the buttons along the bottom.
constexpr int kMargin = 7;
constexpr int kTabHeight = 23;
constexpr int kTabEnd = 2;  // room after the last tab for its edge
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kFrameWidth = 400;
constexpr int kFrameHeight = 300;
constexpr DWORD kPageRemoved = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_VISIBLE;
constexpr DWORD kPageAdded = WS_CHILD | DS_CONTROL;

struct SheetPage : KernelObject {
  SheetPage() : KernelObject(kHandleKindSheetPage, false) {}
  std::vector<BYTE> record;  // the caller's bytes, at least sizeof(PROPSHEETPAGEW)
  std::vector<BYTE> dialog;  // with PSP_DLGINDIRECT: a copy of the template, as long as it measured
  PROPSHEETPAGEW* Record() { return reinterpret_cast<PROPSHEETPAGEW*>(record.data()); }
};

struct PageEntry {
  HPROPSHEETPAGE handle;
  std::shared_ptr<SheetPage> page;
  HWND window = nullptr;
  bool changed = false;
};

struct Sheet {
  HWND frame = nullptr;
  HWND tab = nullptr;
  DWORD flags = 0;
  std::vector<PageEntry> pages;
  int current = -1;
  bool applied = false;
  bool ended = false;
  bool modeless = false;  // owned by its frame, freed when the frame goes
  INT_PTR restart = 0;
};

Sheet* SheetOf(HWND frame) { return static_cast<Sheet*>(GetPropW(frame, usr_kSheetFrameProp)); }

LRESULT NotifyPage(Sheet& sheet, HWND page, UINT code, LPARAM lParam) {
  if (page == nullptr) return 0;
  PSHNOTIFY note{NMHDR{sheet.frame, 0, code}, lParam};
  return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&note));
}

void CallPageCallback(SheetPage& page, UINT message) {
  PROPSHEETPAGEW* r = page.Record();
  if ((r->dwFlags & PSP_USECALLBACK) && r->pfnCallback != nullptr) r->pfnCallback(nullptr, message, r);
}

// The length of a dialog template in memory, from its own header: the control records and every text it
// points at, each text looked for only within kLargestTemplate bytes; 0 when it is no template or would be
// longer than that.
constexpr DWORD kLargestTemplate = 64 * 1024;

DWORD MeasureTemplate(const BYTE* data) {
  XRS_DIALOG_HEADER header;
  std::memcpy(&header, data, sizeof header);
  if (header.signature != XRS_DIALOG_SIGNATURE || header.controlsOffset < sizeof header) return 0;
  const unsigned long long records = header.controlsOffset + static_cast<unsigned long long>(header.controlCount) *
                                                                 sizeof(XRS_DIALOG_CONTROL);
  if (records > kLargestTemplate) return 0;
  DWORD extent = static_cast<DWORD>(records);
  // A text: an even offset whose terminator comes before the limit.
  auto reach = [&](DWORD offset) {
    if (offset == 0) return true;
    if (offset % 2 != 0 || offset >= kLargestTemplate) return false;
    for (DWORD at = offset; at + 2 <= kLargestTemplate; at += 2) {
      WCHAR c;
      std::memcpy(&c, data + at, sizeof c);
      if (c == 0) {
        extent = std::max(extent, at + 2);
        return true;
      }
    }
    return false;
  };
  if (!reach(header.captionOffset) || !reach(header.fontNameOffset)) return 0;
  for (WORD i = 0; i < header.controlCount; ++i) {
    XRS_DIALOG_CONTROL control;
    std::memcpy(&control, data + header.controlsOffset + i * sizeof control, sizeof control);
    if (!reach(control.classOffset) || !reach(control.textOffset)) return 0;
  }
  return extent;
}

// The page's template: its copy (PSP_DLGINDIRECT) or its module's resource; false when there is none.
bool PageTemplate(SheetPage& page, const BYTE** data, DWORD* size) {
  PROPSHEETPAGEW* r = page.Record();
  if (r->dwFlags & PSP_DLGINDIRECT) {
    *data = page.dialog.data();
    *size = static_cast<DWORD>(page.dialog.size());
    return true;
  }
  HRSRC found = FindResourceW(r->hInstance, r->pszTemplate, RT_DIALOG);
  *data = found != nullptr ? static_cast<const BYTE*>(LockResource(LoadResource(r->hInstance, found))) : nullptr;
  *size = found != nullptr ? SizeofResource(r->hInstance, found) : 0;
  return *data != nullptr;
}

// The text of the page's tab: its own title with PSP_USETITLE, else its template's caption.
std::u16string PageTitle(SheetPage& page) {
  PROPSHEETPAGEW* r = page.Record();
  if (r->dwFlags & PSP_USETITLE) return cc_TextOf(r->hInstance, r->pszTitle);
  const BYTE* data = nullptr;
  DWORD size = 0;
  PLAT_DIALOG_INFO info{};
  if (!PageTemplate(page, &data, &size) || !plat_ReadDialogTemplate(data, size, &info) || info.caption == nullptr) {
    return u"";
  }
  return info.caption;
}

// The frame's font: its first page's (the tab titles and buttons are then measured and drawn as the pages' texts
// are); null when that template names none.
HFONT SheetFont(Sheet& sheet) {
  const BYTE* data = nullptr;
  DWORD size = 0;
  PLAT_DIALOG_INFO info{};
  if (sheet.pages.empty() || !PageTemplate(*sheet.pages.front().page, &data, &size) ||
      !plat_ReadDialogTemplate(data, size, &info) || !(info.style & DS_SETFONT) || info.fontPointSize == 0) {
    return nullptr;
  }
  return usr_DialogFont(info.fontName, info.fontPointSize);
}

// The tab across the frame's top and the visible buttons packed from the right along its bottom edge, against
// the frame's current client area (it grows with its largest page).
void LayoutFrame(Sheet& sheet) {
  RECT client{};
  GetClientRect(sheet.frame, &client);
  MoveWindow(sheet.tab, kMargin, kMargin, client.right - 2 * kMargin, kTabHeight, FALSE);
  const int rightToLeft[] = {IDHELP, IDC_PROPSHEET_APPLYNOW, IDCANCEL, IDOK};
  int x = client.right - kMargin;
  const int y = client.bottom - kButtonHeight - kMargin;
  for (int id : rightToLeft) {
    HWND button = GetDlgItem(sheet.frame, id);
    if (button == nullptr || !(GetWindowLongPtrW(button, GWL_STYLE) & WS_VISIBLE)) continue;
    x -= kButtonWidth;
    MoveWindow(button, x, y, kButtonWidth, kButtonHeight, FALSE);
    x -= kMargin;
  }
}

bool CreatePage(Sheet& sheet, PageEntry& entry) {
  if (entry.window != nullptr) return true;
  PROPSHEETPAGEW* r = entry.page->Record();
  if ((r->dwFlags & PSP_USECALLBACK) && r->pfnCallback != nullptr && r->pfnCallback(nullptr, PSPCB_CREATE, r) == 0) {
    return false;
  }
  const BYTE* data = nullptr;
  DWORD size = 0;
  if (!PageTemplate(*entry.page, &data, &size)) return false;
  const std::u16string name = (r->dwFlags & PSP_DLGINDIRECT) ? u"(in memory)" : usr_TemplateText(r->pszTemplate);
  entry.window = usr_CreateDialogFromBytes(r->hInstance, data, size, sheet.frame, r->pfnDlgProc,
                                           reinterpret_cast<LPARAM>(r), name, kPageAdded, kPageRemoved);
  if (entry.window == nullptr) return false;
  SetWindowLongPtrW(entry.window, GWL_EXSTYLE, GetWindowLongPtrW(entry.window, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
  // The frame grows to hold its largest page: the page's client area below the tab, the buttons below it, and
  // the frame's own caption and border on top of that.
  RECT pageRect, frameRect, frameClient;
  GetClientRect(entry.window, &pageRect);
  GetWindowRect(sheet.frame, &frameRect);
  GetClientRect(sheet.frame, &frameClient);
  const int borderX = (frameRect.right - frameRect.left) - frameClient.right;
  const int borderY = (frameRect.bottom - frameRect.top) - frameClient.bottom;
  // It is also as wide as its row of tabs, so that every title shows whole.
  RECT lastTab{};
  const auto tabs = static_cast<int>(SendMessageW(sheet.tab, TCM_GETITEMCOUNT, 0, 0));
  if (tabs <= 0 || !SendMessageW(sheet.tab, TCM_GETITEMRECT, static_cast<WPARAM>(tabs - 1), reinterpret_cast<LPARAM>(&lastTab))) {
    lastTab = RECT{};
  }
  const int width = std::max<int>({frameRect.right - frameRect.left, pageRect.right + 2 * kMargin + borderX,
                                   static_cast<int>(lastTab.right) + kTabEnd + 2 * kMargin + borderX});
  const int height = std::max<int>(frameRect.bottom - frameRect.top,
                                   pageRect.bottom + kTabHeight + kButtonHeight + 3 * kMargin + borderY);
  MoveWindow(entry.window, kMargin, kMargin + kTabHeight, pageRect.right, pageRect.bottom, FALSE);
  MoveWindow(sheet.frame, frameRect.left, frameRect.top, width, height, FALSE);
  LayoutFrame(sheet);
  return true;
}

// Activates page `index`; `askCurrent` lets the current page refuse (PSN_KILLACTIVE).
bool SelectPage(Sheet& sheet, int index, bool askCurrent) {
  if (index < 0 || index >= static_cast<int>(sheet.pages.size())) return false;
  if (index == sheet.current) return true;
  HWND previous = sheet.current >= 0 ? sheet.pages[static_cast<std::size_t>(sheet.current)].window : nullptr;
  if (previous != nullptr && askCurrent && NotifyPage(sheet, previous, PSN_KILLACTIVE, 0) != 0) return false;
  PageEntry& entry = sheet.pages[static_cast<std::size_t>(index)];
  if (!CreatePage(sheet, entry)) {
    usr_RecordFault(u"property sheet: page " + usr_TemplateText(entry.page->Record()->pszTemplate) +
                    u" could not be created");
    return false;
  }
  if (previous != nullptr) ShowWindow(previous, SW_HIDE);
  sheet.current = index;
  SendMessageW(sheet.tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  NotifyPage(sheet, entry.window, PSN_SETACTIVE, 0);
  if (IsWindow(entry.window)) ShowWindow(entry.window, SW_SHOW);
  return true;
}

HWND CurrentPage(const Sheet& sheet) {
  return sheet.current >= 0 ? sheet.pages[static_cast<std::size_t>(sheet.current)].window : nullptr;
}

void UpdateApplyButton(Sheet& sheet) {
  const bool any = std::any_of(sheet.pages.begin(), sheet.pages.end(), [](const PageEntry& e) { return e.changed; });
  EnableWindow(GetDlgItem(sheet.frame, IDC_PROPSHEET_APPLYNOW), any ? TRUE : FALSE);
}

// One Apply round; `ok` is the PSN_APPLY lParam (TRUE for OK). False when a page kept the sheet open.
bool ApplyRound(Sheet& sheet, bool ok) {
  HWND current = CurrentPage(sheet);
  if (current != nullptr && NotifyPage(sheet, current, PSN_KILLACTIVE, 0) != 0) return false;
  for (std::size_t i = 0; i < sheet.pages.size(); ++i) {
    HWND page = sheet.pages[i].window;
    if (page == nullptr) continue;
    const LRESULT answer = NotifyPage(sheet, page, PSN_APPLY, ok ? TRUE : FALSE);
    if (answer == PSNRET_INVALID) {
      SelectPage(sheet, static_cast<int>(i), false);
      return false;
    }
    if (answer == PSNRET_INVALID_NOCHANGEPAGE) return false;
  }
  sheet.applied = true;
  for (PageEntry& e : sheet.pages) e.changed = false;
  UpdateApplyButton(sheet);
  // After Apply the sheet stays open on the same page, which is activated again as Windows does: a page that let
  // go of its state when it applied takes it up again before the person's next change there.
  current = CurrentPage(sheet);
  if (!ok && current != nullptr) NotifyPage(sheet, current, PSN_SETACTIVE, 0);
  return true;
}

void CancelSheet(Sheet& sheet, bool closeBox, bool force) {
  HWND current = CurrentPage(sheet);
  if (current != nullptr && NotifyPage(sheet, current, PSN_QUERYCANCEL, 0) != 0 && !force) return;
  for (PageEntry& e : sheet.pages) {
    if (e.window != nullptr) NotifyPage(sheet, e.window, PSN_RESET, closeBox ? TRUE : FALSE);
  }
  sheet.ended = true;
}

LRESULT SheetMessage(Sheet& sheet, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case PSM_SETCURSEL: {
      int index = static_cast<int>(wParam);
      if (lParam != 0) {
        auto at = std::find_if(sheet.pages.begin(), sheet.pages.end(),
                               [&](const PageEntry& e) { return e.handle == reinterpret_cast<HPROPSHEETPAGE>(lParam); });
        if (at == sheet.pages.end()) return FALSE;
        index = static_cast<int>(at - sheet.pages.begin());
      }
      return SelectPage(sheet, index, true);
    }
    case PSM_CHANGED:
    case PSM_UNCHANGED:
      for (PageEntry& e : sheet.pages) {
        if (e.window == reinterpret_cast<HWND>(wParam)) e.changed = message == PSM_CHANGED;
      }
      UpdateApplyButton(sheet);
      return TRUE;
    case PSM_QUERYSIBLINGS:
      for (PageEntry& e : sheet.pages) {
        if (e.window == nullptr) continue;
        if (LRESULT r = SendMessageW(e.window, PSM_QUERYSIBLINGS, wParam, lParam)) return r;
      }
      return 0;
    case PSM_CANCELTOCLOSE:
      EnableWindow(GetDlgItem(sheet.frame, IDCANCEL), FALSE);
      SetDlgItemTextW(sheet.frame, IDOK, usr_Text(usr_kClose));
      return TRUE;
    case PSM_RESTARTWINDOWS:
      sheet.restart = std::max<INT_PTR>(sheet.restart, ID_PSRESTARTWINDOWS);
      return TRUE;
    case PSM_REBOOTSYSTEM:
      sheet.restart = ID_PSREBOOTSYSTEM;
      return TRUE;
    case PSM_APPLY:
      return ApplyRound(sheet, false);
    case PSM_PRESSBUTTON: {
      const int ids[] = {0, 0, 0, IDOK, IDC_PROPSHEET_APPLYNOW, IDCANCEL, IDHELP};
      if (wParam >= PSBTN_OK && wParam <= PSBTN_HELP) {
        const int id = ids[wParam];
        PostMessageW(sheet.frame, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(sheet.frame, id)));
      }
      return TRUE;
    }
    case PSM_GETCURRENTPAGEHWND:
      // Null once OK or Cancel ended the sheet: the owner of a modeless sheet then destroys it.
      return sheet.ended ? 0 : reinterpret_cast<LRESULT>(CurrentPage(sheet));
    case PSM_ISDIALOGMESSAGE:
      return lParam != 0 && IsDialogMessageW(sheet.frame, reinterpret_cast<MSG*>(lParam));
    case PSM_GETTABCONTROL:
      return reinterpret_cast<LRESULT>(sheet.tab);
    case PSM_SETTITLEW: {
      std::u16string title = lParam != 0 && !IS_INTRESOURCE(reinterpret_cast<LPCWSTR>(lParam))
                                 ? std::u16string(reinterpret_cast<LPCWSTR>(lParam))
                                 : std::u16string();
      if (wParam & PSH_PROPTITLE) title += u" Properties";
      SetWindowTextW(sheet.frame, title.c_str());
      return TRUE;
    }
    case PSM_HWNDTOINDEX:
      for (std::size_t i = 0; i < sheet.pages.size(); ++i) {
        if (sheet.pages[i].window == reinterpret_cast<HWND>(wParam)) return static_cast<LRESULT>(i);
      }
      return -1;
    case PSM_INDEXTOHWND:
      return wParam < sheet.pages.size() ? reinterpret_cast<LRESULT>(sheet.pages[wParam].window) : 0;
    default:
      return 0;
  }
}

INT_PTR SheetProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam) {
  Sheet* sheet = SheetOf(frame);
  if (sheet == nullptr) return FALSE;
  if (message >= PSM_SETCURSEL && message <= PSM_INDEXTOHWND) {
    SetWindowLongPtrW(frame, DWLP_MSGRESULT, SheetMessage(*sheet, message, wParam, lParam));
    return TRUE;
  }
  switch (message) {
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          if (!IsWindowEnabled(GetDlgItem(frame, IDCANCEL))) {
            sheet->ended = true;  // after PSM_CANCELTOCLOSE the button only closes
          } else if (ApplyRound(*sheet, true)) {
            sheet->ended = true;
          }
          return TRUE;
        case IDCANCEL:
          CancelSheet(*sheet, false, false);
          return TRUE;
        case IDC_PROPSHEET_APPLYNOW:
          ApplyRound(*sheet, false);
          return TRUE;
        case IDHELP:
          NotifyPage(*sheet, CurrentPage(*sheet), PSN_HELP, 0);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_CLOSE:
      CancelSheet(*sheet, true, false);
      return TRUE;
    case WM_DESTROY:
      // A modeless sheet goes with its frame; a modal one is released by PropertySheetW.
      if (sheet->modeless) {
        RemovePropW(frame, usr_kSheetFrameProp);
        for (PageEntry& e : sheet->pages) DestroyPropertySheetPage(e.handle);
        delete sheet;
      }
      return FALSE;
    case WM_NOTIFY: {
      // A click on a tab: the current page may refuse to be left, then the chosen page comes up.
      const auto* note = reinterpret_cast<const NMHDR*>(lParam);
      if (note == nullptr || note->hwndFrom != sheet->tab) return FALSE;
      if (note->code == TCN_SELCHANGING) {
        const LRESULT keep = NotifyPage(*sheet, CurrentPage(*sheet), PSN_KILLACTIVE, 0) != 0;
        SetWindowLongPtrW(frame, DWLP_MSGRESULT, keep);
        return TRUE;
      }
      if (note->code == TCN_SELCHANGE) {
        const int chosen = static_cast<int>(SendMessageW(sheet->tab, TCM_GETCURSEL, 0, 0));
        if (!SelectPage(*sheet, chosen, false)) SendMessageW(sheet->tab, TCM_SETCURSEL, static_cast<WPARAM>(sheet->current), 0);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

bool SheetEnded(void* context) { return static_cast<Sheet*>(context)->ended; }
void SheetGiveUp(void* context) { CancelSheet(*static_cast<Sheet*>(context), true, true); }

HWND MakeButton(HWND frame, int id, LPCWSTR text, DWORD style, int slot) {
  RECT r;
  GetClientRect(frame, &r);
  const int x = r.right - (kButtonWidth + kMargin) * slot;
  const int y = r.bottom - kButtonHeight - kMargin;
  return CreateWindowExW(WS_EX_NOPARENTNOTIFY, u"BUTTON", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, x, y,
                         kButtonWidth, kButtonHeight, frame, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                         nullptr, nullptr);
}

}  // namespace

WINBASEAPI HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW page) {
  if (page == nullptr || page->dwSize < PROPSHEETPAGEW_V1_SIZE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto copy = std::make_shared<SheetPage>();
  if (page->dwFlags & PSP_DLGINDIRECT) {
    const auto* data = reinterpret_cast<const BYTE*>(page->pszTemplate);
    const DWORD size = data != nullptr ? MeasureTemplate(data) : 0;
    if (size == 0) {
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
    copy->dialog.assign(data, data + size);
  }
  copy->record.assign(std::max<std::size_t>(page->dwSize, sizeof(PROPSHEETPAGEW)), 0);
  std::memcpy(copy->record.data(), page, page->dwSize);
  if ((page->dwFlags & PSP_USEREFPARENT) && page->pcRefParent != nullptr) ++*page->pcRefParent;
  CallPageCallback(*copy, PSPCB_ADDREF);
  return reinterpret_cast<HPROPSHEETPAGE>(hdl_Add(copy));
}

WINBASEAPI BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) {
  auto removed = std::static_pointer_cast<SheetPage>(hdl_Remove(reinterpret_cast<HANDLE>(page), kHandleKindSheetPage));
  if (!removed) return FALSE;
  CallPageCallback(*removed, PSPCB_RELEASE);
  PROPSHEETPAGEW* r = removed->Record();
  if ((r->dwFlags & PSP_USEREFPARENT) && r->pcRefParent != nullptr && *r->pcRefParent > 0) --*r->pcRefParent;
  return TRUE;
}

WINBASEAPI INT_PTR PropertySheetW(LPCPROPSHEETHEADERW header) {
  if (header == nullptr || header->dwSize < sizeof(PROPSHEETHEADERW) || header->nPages == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  usr_EnsureBuiltins();
  // A modeless sheet outlives this call: its frame owns it then.
  auto owned = std::make_unique<Sheet>();
  Sheet& sheet = *owned;
  sheet.flags = header->dwFlags;
  const bool modeless = (header->dwFlags & PSH_MODELESS) != 0;
  // The sheet owns every page from here on, those it makes from records and those it was given.
  const BYTE* record = reinterpret_cast<const BYTE*>(header->ppsp);
  bool bad = false;
  for (UINT i = 0; i < header->nPages; ++i) {
    HPROPSHEETPAGE handle;
    if (header->dwFlags & PSH_PROPSHEETPAGE) {
      const auto* page = reinterpret_cast<const PROPSHEETPAGEW*>(record);
      handle = CreatePropertySheetPageW(page);
      // A record that makes no page ends the list: the next one cannot be found after it.
      if (handle == nullptr) {
        bad = true;
        break;
      }
      record += page->dwSize;
    } else {
      handle = header->phpage[i];
    }
    auto page = hdl_GetAs<SheetPage>(reinterpret_cast<HANDLE>(handle), kHandleKindSheetPage);
    if (!page) {
      bad = true;
      continue;
    }
    sheet.pages.push_back(PageEntry{handle, page});
  }
  auto releasePages = [&] {
    for (PageEntry& e : sheet.pages) DestroyPropertySheetPage(e.handle);
  };
  if (bad || sheet.pages.empty()) {
    releasePages();
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if ((header->dwFlags & PSH_USECALLBACK) && header->pfnCallback != nullptr) {
    header->pfnCallback(nullptr, PSCB_PRECREATE, 0);
  }
  HWND owner = header->hwndParent != nullptr ? usr_TopLevel(header->hwndParent) : nullptr;
  std::u16string caption = header->pszCaption != nullptr && !IS_INTRESOURCE(header->pszCaption) ? header->pszCaption : u"";
  if (header->dwFlags & PSH_PROPTITLE) caption += usr_Text(usr_kProperties);
  sheet.frame = CreateWindowExW(WS_EX_CONTROLPARENT | WS_EX_DLGMODALFRAME, WC_DIALOG, caption.c_str(),
                                WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 0, kFrameWidth, kFrameHeight,
                                owner, nullptr, header->hInstance, nullptr);
  if (sheet.frame == nullptr) {
    releasePages();
    return -1;
  }
  {
    auto w = usr_Get(sheet.frame);
    w->dialog = std::make_unique<DialogState>();
    w->dialog->modal = !modeless;
    w->dialog->defaultId = IDOK;
    w->dialog->templateName = u"PropertySheet";
  }
  SetPropW(sheet.frame, usr_kSheetFrameProp, &sheet);
  SetWindowLongPtrW(sheet.frame, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(SheetProc));
  sheet.tab = CreateWindowExW(WS_EX_NOPARENTNOTIFY, WC_TABCONTROLW, nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP,
                              kMargin, kMargin, kFrameWidth - 2 * kMargin, kTabHeight, sheet.frame,
                              reinterpret_cast<HMENU>(static_cast<UINT_PTR>(IDC_PROPSHEET_TABCONTROL)), nullptr, nullptr);
  for (PageEntry& e : sheet.pages) {
    std::u16string title = PageTitle(*e.page);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = title.data();
    SendMessageW(sheet.tab, TCM_INSERTITEMW, static_cast<WPARAM>(&e - sheet.pages.data()), reinterpret_cast<LPARAM>(&item));
  }
  MakeButton(sheet.frame, IDOK, usr_Text(usr_kOk), BS_DEFPUSHBUTTON, 4);
  MakeButton(sheet.frame, IDCANCEL, usr_Text(usr_kCancel), BS_PUSHBUTTON, 3);
  HWND apply = MakeButton(sheet.frame, IDC_PROPSHEET_APPLYNOW, usr_Text(usr_kApply), BS_PUSHBUTTON | WS_DISABLED, 2);
  if (header->dwFlags & PSH_NOAPPLYNOW) ShowWindow(apply, SW_HIDE);
  HWND help = MakeButton(sheet.frame, IDHELP, usr_Text(usr_kHelp), BS_PUSHBUTTON, 1);
  if (!(header->dwFlags & PSH_HASHELP)) ShowWindow(help, SW_HIDE);
  if (const HFONT font = SheetFont(sheet); font != nullptr) {
    for (HWND child : {sheet.tab, GetDlgItem(sheet.frame, IDOK), GetDlgItem(sheet.frame, IDCANCEL), apply, help}) {
      SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
  }
  LayoutFrame(sheet);
  HICON icon = nullptr;
  if (header->dwFlags & PSH_USEHICON) icon = header->hIcon;
  if (header->dwFlags & PSH_USEICONID) icon = LoadIconW(header->hInstance, reinterpret_cast<LPCWSTR>(header->hIcon));
  if (icon != nullptr) SendMessageW(sheet.frame, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));

  const bool ownerWasEnabled = !modeless && owner != nullptr && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  if ((header->dwFlags & PSH_USECALLBACK) && header->pfnCallback != nullptr) {
    header->pfnCallback(sheet.frame, PSCB_INITIALIZED, 0);
  }
  const UINT start = (header->dwFlags & PSH_USEPSTARTPAGE) || header->nStartPage >= sheet.pages.size()
                         ? 0 : header->nStartPage;
  INT_PTR result = -1;
  if (modeless && SelectPage(sheet, static_cast<int>(start), false)) {
    ShowWindow(sheet.frame, SW_SHOW);
    sheet.modeless = true;
    owned.release();
    return reinterpret_cast<INT_PTR>(sheet.frame);
  }
  if (!modeless && SelectPage(sheet, static_cast<int>(start), false)) {
    ShowWindow(sheet.frame, SW_SHOW);
    const HWND previousActive = SetActiveWindow(sheet.frame);
    usr_RunModalLoop(ModalLoop{sheet.frame, SheetEnded, SheetGiveUp, &sheet});
    if (previousActive != nullptr && IsWindow(previousActive)) SetActiveWindow(previousActive);
    result = sheet.applied ? std::max<INT_PTR>(1, sheet.restart) : 0;
  }
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  RemovePropW(sheet.frame, usr_kSheetFrameProp);
  DestroyWindow(sheet.frame);
  releasePages();
  return result;
}
