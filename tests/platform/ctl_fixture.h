// Shared fixture of the standard-control tests: a host window that records what its controls tell it
// (WM_COMMAND notifications, owner-draw, measure and delete requests, keys to items) and answers as a test sets;
// it orders owner-drawn items without strings by their item data (WM_COMPAREITEM).
#pragma once

#include <utility>
#include <vector>

#include "user_fixture.h"
#include "win/gdi.h"
#include "win/gdi_print.h"
#include "win/gdi_raster.h"

namespace ctltest {

struct HostLog {
  std::vector<std::pair<int, WORD>> commands;  // (control id, notification)
  std::vector<DRAWITEMSTRUCT> draws;
  std::vector<MEASUREITEMSTRUCT> measures;
  std::vector<DELETEITEMSTRUCT> deletes;
  std::vector<std::pair<WORD, WORD>> keys;  // WM_VKEYTOITEM (key, caret)
  UINT measureHeight = 0;                   // set into WM_MEASUREITEM when nonzero
  LRESULT keyAnswer = -1;                   // WM_VKEYTOITEM's answer
};

inline HostLog* g_log = nullptr;

inline LRESULT HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (g_log != nullptr) {
    switch (message) {
      case WM_COMMAND:
        g_log->commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
        return 0;
      case WM_DRAWITEM:
        g_log->draws.push_back(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
      case WM_MEASUREITEM: {
        auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (g_log->measureHeight != 0) m->itemHeight = g_log->measureHeight + (m->itemID == static_cast<UINT>(-1) ? 0 : m->itemID);
        g_log->measures.push_back(*m);
        return TRUE;
      }
      case WM_DELETEITEM:
        g_log->deletes.push_back(*reinterpret_cast<const DELETEITEMSTRUCT*>(lParam));
        return TRUE;
      case WM_COMPAREITEM: {
        const auto* c = reinterpret_cast<const COMPAREITEMSTRUCT*>(lParam);
        return c->itemData1 < c->itemData2 ? -1 : c->itemData1 > c->itemData2 ? 1 : 0;
      }
      case WM_VKEYTOITEM:
        g_log->keys.emplace_back(LOWORD(wParam), HIWORD(wParam));
        return g_log->keyAnswer;
      default:
        break;
    }
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

using Notes = std::vector<std::pair<int, WORD>>;

class ControlTest : public usrtest::UserTest {
 protected:
  static constexpr int kId = 100;

  void SetUp() override {
    UserTest::SetUp();
    static const ATOM atom = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = HostProc;
      wc.lpszClassName = u"CtlHost";
      wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<UINT_PTR>(COLOR_3DFACE + 1));
      return RegisterClassW(&wc);
    }();
    ASSERT_NE(atom, 0);
    g_log = &log_;
    host_ = CreateWindowExW(0, u"CtlHost", u"Host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                            nullptr);
    ASSERT_NE(host_, nullptr);
  }
  void TearDown() override {
    if (IsWindow(host_)) DestroyWindow(host_);
    g_log = nullptr;
    UserTest::TearDown();
  }

  HWND Make(LPCWSTR className, DWORD style, LPCWSTR text = u"", int width = 120, int height = 24, DWORD exStyle = 0,
            int id = kId) {
    return CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, 10, 10, width, height, host_,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  }

  // The notifications the host heard since the last call.
  Notes Heard() {
    Notes out = std::move(log_.commands);
    log_.commands.clear();
    return out;
  }

  static std::string Text(HWND window) { return usrtest::Text(window); }

  // Paints the host and its controls now and answers the pixel of a control at its client point.
  COLORREF PixelOf(HWND control, int x, int y) {
    InvalidateRect(host_, nullptr, TRUE);
    UpdateWindow(host_);
    HDC dc = GetDC(control);
    const COLORREF pixel = GetPixel(dc, x, y);
    ReleaseDC(control, dc);
    return pixel;
  }

  // How many pixels of a control's client rectangle have the colour.
  int CountOf(HWND control, COLORREF colour) {
    InvalidateRect(host_, nullptr, TRUE);
    UpdateWindow(host_);
    RECT r{};
    GetClientRect(control, &r);
    HDC dc = GetDC(control);
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) n += GetPixel(dc, x, y) == colour ? 1 : 0;
    }
    ReleaseDC(control, dc);
    return n;
  }

  HostLog log_;
  HWND host_ = nullptr;
};

}  // namespace ctltest
