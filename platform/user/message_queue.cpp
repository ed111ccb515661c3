// Message queues, one per thread: sending across threads, posting, the message loop calls, timers on the
// layer's clock, the paint cycle, focus and key state, and the default window procedure.
#include <algorithm>
#include <atomic>
#include <chrono>

#include "user_internal.h"
#include "win/error.h"
#include "win/gdi.h"
#include "win/gdi_print.h"
#include "win/sync.h"
#include "win/system.h"
#include "win/ui_driver.h"

namespace {

// How long a waiting GetMessageW sleeps before it looks at its timers again: the layer's clock may be moved by
// another thread without waking it.
constexpr auto kIdleWait = std::chrono::milliseconds(20);
constexpr UINT_PTR kFirstThreadTimerId = 0x7F00;
// Class brushes up to this value name a system colour (the index plus one).
constexpr UINT_PTR kSystemColourBrushes = 31;

struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (!queue) return;
    // Senders still waiting on this thread get 0: nobody will answer them.
    std::lock_guard guard(queue->lock);
    queue->alive = false;
    for (SentMessage* s : queue->sent) s->done = true;
    queue->sent.clear();
    queue->wake.notify_all();
  }
};

thread_local QueueHolder t_holder;
UINT_PTR g_nextThreadTimer = kFirstThreadTimerId;

struct PendingSend {
  SentMessage message;
  std::shared_ptr<ThreadQueue> sender;
};

bool Matches(HWND filter, HWND window) {
  return filter == nullptr || filter == window || IsChild(filter, window);
}

bool InRange(UINT message, UINT min, UINT max) {
  return (min == 0 && max == 0) || (message >= min && message <= max);
}

// Answers the messages other threads sent to this one.
void ProcessSent(ThreadQueue& q) {
  for (;;) {
    SentMessage* s;
    {
      std::lock_guard guard(q.lock);
      if (q.sent.empty()) return;
      s = q.sent.front();
      q.sent.pop_front();
    }
    ++q.inSendFromOtherThread;
    const LRESULT result = usr_Call(s->window, s->message, s->wParam, s->lParam);
    --q.inSendFromOtherThread;
    auto* pending = reinterpret_cast<PendingSend*>(s);
    std::lock_guard guard(pending->sender->lock);
    s->result = result;
    s->done = true;
    pending->sender->wake.notify_all();
  }
}

// Off while a walk looks at no picture (plat_SetPainting): the loops then send no WM_PAINT.
std::atomic<bool> g_painting{true};

// A hidden window and the child windows below it get no WM_PAINT: what they would draw is not on the screen.
// Their update area waits until they are shown. An owned popup is kept among the children of the window it was
// created on, yet it is a top-level window: it is on the screen while it is shown, whatever its owner.
HWND FindDirty(const std::vector<HWND>& windows, HWND filter, bool shown = true) {
  for (HWND h : windows) {
    auto w = usr_Get(h);
    if (!w) continue;
    const bool visible = (w->style & WS_VISIBLE) != 0 && (shown || !(w->style & WS_CHILD));
    if (visible && w->dirty && Matches(filter, h)) return h;
    const std::vector<HWND> children = w->children;
    w.reset();
    if (HWND child = FindDirty(children, filter, visible)) return child;
  }
  return nullptr;
}

bool TakeMessage(ThreadQueue& q, MSG* msg, HWND filter, UINT min, UINT max, bool remove) {
  {
    std::lock_guard guard(q.lock);
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
      if ((it->hwnd == nullptr ? filter == nullptr : Matches(filter, it->hwnd)) && InRange(it->message, min, max)) {
        *msg = *it;
        if (remove) q.posted.erase(it);
        q.last = *msg;
        return true;
      }
    }
    if (q.quit) {
      *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, GetTickCount(), {}, 0};
      if (remove) q.quit = false;
      return true;
    }
  }
  if (InRange(WM_PAINT, min, max) && g_painting.load(std::memory_order_relaxed)) {
    if (HWND dirty = FindDirty(q.windows, filter)) {
      *msg = MSG{dirty, WM_PAINT, 0, 0, GetTickCount(), {}, 0};
      q.last = *msg;
      return true;
    }
  }
  if (InRange(WM_TIMER, min, max)) {
    const ULONGLONG now = GetTickCount64();
    for (Timer& t : q.timers) {
      if (t.due <= now && Matches(filter, t.window)) {
        *msg = MSG{t.window, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.procedure), static_cast<DWORD>(now), {}, 0};
        if (remove) t.due = now + t.elapse;
        q.last = *msg;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

std::shared_ptr<ThreadQueue> usr_QueueShared() {
  if (!t_holder.queue) {
    t_holder.queue = std::make_shared<ThreadQueue>();
    t_holder.queue->threadId = GetCurrentThreadId();
  }
  return t_holder.queue;
}

ThreadQueue& usr_Queue() { return *usr_QueueShared(); }

WINBASEAPI LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto w = usr_Get(window);
  if (!w) return 0;
  std::shared_ptr<ThreadQueue> target = w->queue;
  w.reset();
  std::shared_ptr<ThreadQueue> self = usr_QueueShared();
  if (target == self) return usr_Call(window, message, wParam, lParam);

  PendingSend pending{SentMessage{window, message, wParam, lParam}, self};
  {
    std::lock_guard guard(target->lock);
    if (!target->alive) return 0;
    target->sent.push_back(&pending.message);
    target->wake.notify_all();
  }
  for (;;) {
    {
      std::unique_lock guard(self->lock);
      self->wake.wait(guard, [&] { return pending.message.done || !self->sent.empty(); });
      if (pending.message.done) return pending.message.result;
    }
    // A thread that waits for an answer still answers what is sent to it, as Windows does.
    ProcessSent(*self);
  }
}

WINBASEAPI BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> target;
  if (window == nullptr) {
    target = usr_QueueShared();
  } else {
    auto w = usr_Get(window);
    if (!w) return FALSE;
    target = w->queue;
  }
  std::lock_guard guard(target->lock);
  target->posted.push_back(MSG{window, message, wParam, lParam, GetTickCount(), {}, 0});
  target->wake.notify_all();
  return TRUE;
}

WINBASEAPI BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  if (threadId != GetCurrentThreadId()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return PostMessageW(nullptr, message, wParam, lParam);
}

WINBASEAPI void PostQuitMessage(int exitCode) {
  ThreadQueue& q = usr_Queue();
  std::lock_guard guard(q.lock);
  q.quit = true;
  q.quitCode = exitCode;
}

WINBASEAPI BOOL GetMessageW(LPMSG msg, HWND window, UINT min, UINT max) {
  if (msg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  ThreadQueue& q = usr_Queue();
  for (;;) {
    ProcessSent(q);
    if (TakeMessage(q, msg, window, min, max, true)) return msg->message != WM_QUIT;
    std::unique_lock guard(q.lock);
    q.wake.wait_for(guard, kIdleWait, [&] { return !q.posted.empty() || !q.sent.empty() || q.quit; });
  }
}

WINBASEAPI BOOL PeekMessageW(LPMSG msg, HWND window, UINT min, UINT max, UINT remove) {
  if (msg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ThreadQueue& q = usr_Queue();
  ProcessSent(q);
  return TakeMessage(q, msg, window, min, max, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

WINBASEAPI BOOL TranslateMessage(const MSG* msg) {
  if (msg == nullptr || msg->message != WM_KEYDOWN) return FALSE;
  const UINT key = static_cast<UINT>(msg->wParam);
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  WCHAR c = 0;
  if (key >= 'A' && key <= 'Z') {
    c = static_cast<WCHAR>(shift ? key : key - 'A' + 'a');
  } else if ((key >= '0' && key <= '9') || key == VK_SPACE) {
    c = static_cast<WCHAR>(key);
  } else if (key == VK_RETURN || key == VK_BACK || key == VK_ESCAPE || key == VK_TAB) {
    c = static_cast<WCHAR>(key);
  }
  if (c == 0) return FALSE;
  return PostMessageW(msg->hwnd, WM_CHAR, c, msg->lParam);
}

WINBASEAPI LRESULT DispatchMessageW(const MSG* msg) {
  if (msg == nullptr) return 0;
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  if (msg->hwnd == nullptr) return 0;
  return usr_Call(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

WINBASEAPI BOOL InSendMessage() { return usr_Queue().inSendFromOtherThread > 0; }

WINBASEAPI DWORD InSendMessageEx(LPVOID) { return InSendMessage() ? ISMEX_SEND : ISMEX_NOSEND; }

WINBASEAPI LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (procedure == nullptr) return 0;
  return procedure(window, message, wParam, lParam);
}

WINBASEAPI SHORT GetKeyState(int key) {
  if (key < 0 || key > 255) return 0;
  return (usr_Queue().keys[key] & 0x80) ? static_cast<SHORT>(0x8000) : 0;
}

WINBASEAPI DWORD GetMessagePos() {
  const MSG& m = usr_Queue().last;
  return static_cast<DWORD>(MAKELONG(m.pt.x, m.pt.y));
}

WINBASEAPI LONG GetMessageTime() { return static_cast<LONG>(usr_Queue().last.time); }

// ---- Timers -------------------------------------------------------------------------------------------------

WINBASEAPI UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC procedure) {
  ThreadQueue& q = usr_Queue();
  if (window != nullptr) {
    auto w = usr_Get(window);
    if (!w) return 0;
    if (w->queue.get() != &q) {
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
  } else {
    id = g_nextThreadTimer++;
  }
  const ULONGLONG due = GetTickCount64() + elapse;
  for (Timer& t : q.timers) {
    if (t.window == window && t.id == id) {
      t = Timer{window, id, elapse, procedure, due};
      return window != nullptr ? 1 : id;
    }
  }
  q.timers.push_back(Timer{window, id, elapse, procedure, due});
  return window != nullptr ? (id != 0 ? id : 1) : id;
}

WINBASEAPI BOOL KillTimer(HWND window, UINT_PTR id) {
  ThreadQueue& q = usr_Queue();
  const auto removed = std::erase_if(q.timers, [&](const Timer& t) { return t.window == window && t.id == id; });
  return removed != 0;
}

// ---- Painting -----------------------------------------------------------------------------------------------

WINBASEAPI BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  auto w = usr_Get(window);
  if (!w) return FALSE;
  const RECT client{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  RECT added = rect != nullptr ? *rect : client;
  IntersectRect(&added, &added, &client);
  if (w->dirty) {
    UnionRect(&w->update, &w->update, &added);
  } else {
    w->update = added;
  }
  w->dirty = true;
  w->erase = w->erase || erase != FALSE;
  // Without WS_CLIPCHILDREN the parent paints over its children, so the visible children under the area
  // are invalidated with it (and repainted after it).
  if (w->style & WS_CLIPCHILDREN) return TRUE;
  const std::vector<HWND> children = w->children;
  w.reset();
  for (HWND child : children) {
    auto c = usr_Get(child);
    if (!c || !(c->style & WS_VISIBLE)) continue;
    RECT overlap{};
    if (!IntersectRect(&overlap, &added, &c->rect)) continue;
    OffsetRect(&overlap, -c->rect.left, -c->rect.top);
    c.reset();
    InvalidateRect(child, &overlap, erase);
  }
  return TRUE;
}

WINBASEAPI BOOL ValidateRect(HWND window, const RECT* rect) {
  auto w = usr_Get(window);
  if (!w) return FALSE;
  // The update area is kept as one rectangle: a part validated that does not cover it leaves it whole.
  RECT cover{};
  if (rect == nullptr || (UnionRect(&cover, rect, &w->update) && EqualRect(&cover, rect))) {
    w->dirty = false;
    w->erase = false;
    w->update = RECT{};
  }
  return TRUE;
}

std::vector<HWND> usr_PaintOrder(std::vector<HWND> children) {
  std::stable_partition(children.begin(), children.end(), [](HWND child) {
    auto c = usr_Get(child);
    return !(c && (c->exStyle & WS_EX_TRANSPARENT));
  });
  return children;
}

WINBASEAPI void plat_SetPainting(BOOL on) { g_painting.store(on != FALSE, std::memory_order_relaxed); }

// Paints the window when it has an update region, then its visible children that have one, parents before
// children, transparent children last. A hidden child draws nothing: it would paint over its parent where a person sees no control.

WINBASEAPI BOOL UpdateWindow(HWND window) {
  auto w = usr_Get(window);
  if (!w) return FALSE;
  const bool dirty = w->dirty;
  std::vector<HWND> children = w->children;
  w.reset();
  children = usr_PaintOrder(std::move(children));
  if (dirty) usr_Call(window, WM_PAINT, 0, 0);
  for (HWND child : children) {
    auto c = usr_Get(child);
    const bool shown = c && (c->style & WS_VISIBLE);
    c.reset();
    if (shown) UpdateWindow(child);
  }
  return TRUE;
}

WINBASEAPI BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase) {
  auto w = usr_Get(window);
  if (!w) return FALSE;
  if (rect != nullptr) *rect = w->dirty ? w->update : RECT{};
  return w->dirty ? TRUE : FALSE;
}

WINBASEAPI HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  auto w = usr_Get(window);
  if (!w || paint == nullptr) return nullptr;
  *paint = PAINTSTRUCT{};
  const bool erase = w->erase;
  paint->rcPaint = w->dirty ? w->update : RECT{};
  w->dirty = false;
  w->erase = false;
  w->update = RECT{};
  w.reset();
  // The window's own DC when the drawing side gives one, else a screen DC of the same kind; the attempt leaves
  // the caller's last error as it was.
  const DWORD keep = GetLastError();
  paint->hdc = GetDC(window);
  if (paint->hdc == nullptr) paint->hdc = GetDC(nullptr);
#if !MIREL_PLATFORM_NO_ENGINE
  // Drawing stays inside the update area.
  if (paint->hdc != nullptr) {
    IntersectClipRect(paint->hdc, paint->rcPaint.left, paint->rcPaint.top, paint->rcPaint.right, paint->rcPaint.bottom);
  }
#endif
  SetLastError(keep);
  if (erase) paint->fErase = usr_Call(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) == 0;
  return paint->hdc;
}

WINBASEAPI BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
  if (paint == nullptr || paint->hdc == nullptr) return FALSE;
  const DWORD keep = GetLastError();
  if (ReleaseDC(window, paint->hdc) == 0) ReleaseDC(nullptr, paint->hdc);
  SetLastError(keep);
  return TRUE;
}

// ---- Focus and activation -----------------------------------------------------------------------------------

WINBASEAPI HWND SetFocus(HWND window) {
  ThreadQueue& q = usr_Queue();
  const HWND previous = q.focus;
  if (window != nullptr) {
    auto w = usr_Get(window);
    if (!w) return nullptr;
    if (w->queue.get() != &q) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    for (HWND at = window; at != nullptr; at = GetAncestor(at, GA_PARENT)) {
      if (!IsWindowEnabled(at)) return nullptr;
    }
  }
  if (window == previous) return previous;
  // The focus moves first: a kill-focus handler that asks GetFocus finds the window getting it (the one its wParam
  // names). A handler may move the focus on; the window this call was for then hears nothing: no WM_SETFOCUS, and
  // from the handler's move no WM_KILLFOCUS of a focus it never had.
  const unsigned move = ++q.focusMoves;
  const bool heard = previous != q.focusArriving;
  q.focus = window;
  q.focusArriving = window;
  if (window != nullptr) {
    if (HWND dialog = usr_OwningDialog(GetAncestor(window, GA_PARENT))) {
      if (auto d = usr_Get(dialog); d && d->dialog) d->dialog->savedFocus = window;
    }
  }
  if (previous != nullptr && heard && IsWindow(previous)) {
    usr_Call(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  }
  if (q.focusMoves != move) return previous;
  q.focusArriving = nullptr;
  if (window != nullptr && IsWindow(window)) usr_Call(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  return previous;
}

WINBASEAPI HWND GetFocus() {
  ThreadQueue& q = usr_Queue();
  if (q.focus != nullptr && !IsWindow(q.focus)) q.focus = nullptr;
  return q.focus;
}

WINBASEAPI HWND GetCapture() { return usr_Queue().capture; }

WINBASEAPI HWND SetCapture(HWND window) {
  ThreadQueue& q = usr_Queue();
  const HWND previous = q.capture;
  q.capture = window;
  return previous;
}

WINBASEAPI BOOL ReleaseCapture() {
  usr_Queue().capture = nullptr;
  return TRUE;
}

// A host may set a window of its own making (not a record of this layer) with plat_SetActiveWindow; it is
// answered as given. A destroyed window of the layer stops being active.
WINBASEAPI HWND GetActiveWindow() { return usr_Queue().active; }

WINBASEAPI HWND plat_SetActiveWindow(HWND window) {
  ThreadQueue& q = usr_Queue();
  const HWND previous = q.active;
  q.active = window;
  return previous;
}

constexpr WPARAM kWaInactive = 0;
constexpr WPARAM kWaActive = 1;

WINBASEAPI HWND SetActiveWindow(HWND window) {
  if (window != nullptr && !usr_Get(window)) return nullptr;
  const HWND previous = GetActiveWindow();
  if (previous == window) return previous;
  if (previous != nullptr) usr_Call(previous, WM_ACTIVATE, kWaInactive, reinterpret_cast<LPARAM>(window));
  usr_Queue().active = window;
  if (window != nullptr) usr_Call(window, WM_ACTIVATE, kWaActive, reinterpret_cast<LPARAM>(previous));
  return previous;
}

// ---- The default window procedure ---------------------------------------------------------------------------

WINBASEAPI LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto w = usr_Get(window);
  if (!w) return 0;
  switch (message) {
    case WM_NCCREATE:
      return TRUE;
    case WM_SETTEXT:
      w->text = lParam != 0 ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string();
      return TRUE;
    case WM_GETTEXT:
      return usr_CopyText(w->text, reinterpret_cast<LPWSTR>(lParam), static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFF)));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_SETFONT:
      w->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(w->font);
    case WM_SETICON: {
      const std::size_t slot = wParam == ICON_SMALL ? 0 : 1;
      HICON previous = w->icons[slot];
      w->icons[slot] = reinterpret_cast<HICON>(lParam);
      return reinterpret_cast<LRESULT>(previous);
    }
    case WM_GETICON:
      return reinterpret_cast<LRESULT>(w->icons[wParam == ICON_SMALL ? 0 : 1]);
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
      // The list box does its own key handling.
      return -1;
    case WM_CLOSE:
      w.reset();
      DestroyWindow(window);
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        w.reset();
        SendMessageW(window, WM_CLOSE, 0, 0);
      }
      return 0;
    case WM_PAINT: {
      w.reset();
      PAINTSTRUCT paint;
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND: {
      // The class brush (a brush, or a system colour index plus one); dialogs take the face colour.
      HBRUSH brush = w->windowClass->background;
      const bool dialog = w->dialog != nullptr;
      w.reset();
      if (brush == nullptr && dialog) brush = reinterpret_cast<HBRUSH>(static_cast<UINT_PTR>(COLOR_3DFACE + 1));
      if (brush == nullptr) return 1;
#if MIREL_PLATFORM_NO_ENGINE
      return 1;
#else
      const bool system = reinterpret_cast<UINT_PTR>(brush) <= kSystemColourBrushes;
      if (system) brush = CreateSolidBrush(GetSysColor(static_cast<int>(reinterpret_cast<UINT_PTR>(brush) - 1)));
      RECT client{};
      GetClientRect(window, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
      if (system) DeleteObject(brush);
      return 1;
#endif
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      // A child passes help and context-menu requests up to its parent.
      if ((w->style & WS_CHILD) && w->parent != nullptr) {
        const HWND parent = w->parent;
        w.reset();
        return SendMessageW(parent, message, wParam, lParam);
      }
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_F1) {
        HELPINFO help{sizeof(HELPINFO), HELPINFO_WINDOW, static_cast<int>(w->id), window, 0, {}};
        w.reset();
        SendMessageW(window, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
      }
      return 0;
    default:
      return 0;
  }
}
