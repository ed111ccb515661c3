// Window classes and window records: creation and destruction, the window tree, slots, texts and properties.
#include <algorithm>
#include <cstring>

#include "user_internal.h"
#include "win/error.h"

namespace {

// Class atoms are handed out upwards from here, one for each new class. Atoms and class names
// share one parameter type, so FindLocked has to tell the two apart before it compares anything.
constexpr ATOM kFirstClassAtom = 0xC000;
// As the first code unit of a window name, this says that the next unit is an image id and not
// text; CreateWindowExW stores the two cases in different fields.
constexpr WCHAR kImageMarker = 0xFFFF;

// One registry serves all threads. The lock guards both the list and nextAtom, so a lookup and the
// insertion that depends on it must happen under a single hold. Entries are shared pointers, which
// lets a window keep its class after the entry has been replaced or erased.
struct ClassRegistry {
  std::mutex lock;
  std::vector<std::shared_ptr<WindowClass>> classes;
  ATOM nextAtom = kFirstClassAtom;
};

// A function-local static is built on first use, so classes can be registered during static
// initialisation too, whatever order the source files start in.
ClassRegistry& Classes() {
  static ClassRegistry registry;
  return registry;
}

// The caller must already hold the registry lock, as nothing is locked here. An integer name is
// matched by atom; a string is matched by name after usr_Upper on both sides, so "button" finds
// "BUTTON". Null and unknown names give a null pointer, and no error code is set, which leaves
// that choice to the caller.
std::shared_ptr<WindowClass> FindLocked(ClassRegistry& registry, LPCWSTR className) {
  if (className == nullptr) return nullptr;
  if (IS_INTRESOURCE(className)) {
    const ATOM atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(className));
    for (auto& c : registry.classes) {
      if (c->atom == atom) return c;
    }
    return nullptr;
  }
  const std::u16string wanted = usr_Upper(className);
  for (auto& c : registry.classes) {
    if (usr_Upper(c->name) == wanted) return c;
  }
  return nullptr;
}

// Checks a filled-in class and adds it, returning its atom, or 0 with the last error set. Negative
// extra sizes are refused here because CreateWindowExW later casts windowExtra to an unsigned
// size. The upper limit is inclusive: 4096 extra bytes pass, 4097 do not.
ATOM Register(WindowClass added) {
  if (added.proc == nullptr || added.name.empty() || added.windowExtra < 0 || added.classExtra < 0 ||
      added.windowExtra > 4096) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // This must come before the guard below: registering a built-in takes the same mutex, which is
  // not recursive. It also has to come before the lookup, so that a clash with a built-in name is
  // seen.
  usr_EnsureBuiltins();
  ClassRegistry& registry = Classes();
  std::lock_guard guard(registry.lock);
  std::shared_ptr<WindowClass> existing = FindLocked(registry, added.name.c_str());
  if (existing && !existing->builtin) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  if (existing) {
    // A full control class takes the built-in's place; windows made before keep the built-in.
    added.atom = existing->atom;
    // The new record takes over both the list position and the atom, so code that refers to the
    // class by atom now reaches the replacement. The record is swapped and not edited in place,
    // because existing windows still point at the old one.
    std::replace(registry.classes.begin(), registry.classes.end(), existing, std::make_shared<WindowClass>(added));
    return added.atom;
  }
  added.atom = registry.nextAtom++;
  registry.classes.push_back(std::make_shared<WindowClass>(std::move(added)));
  return registry.classes.back()->atom;
}

// Finds a slot of width bytes in the window's extra memory, or null when it doesn't fit entirely.
// With 12 extra bytes and a width of 8, index 4 is the last that works (4 + 8 = 12) and 5 fails.
// The sign is tested first, since a negative index would turn into a huge unsigned number. The
// index needn't be a multiple of the width, so callers copy with memcpy and don't dereference the
// pointer.
LONG_PTR* ExtraSlot(Window& w, int index, std::size_t width) {
  if (index < 0 || static_cast<std::size_t>(index) + width > w.extra.size()) return nullptr;
  return reinterpret_cast<LONG_PTR*>(w.extra.data() + index);
}

// Property names compare without case; an atom name is kept as "#" and its value.
std::u16string PropKey(LPCWSTR name) {
  if (IS_INTRESOURCE(name)) return u"#" + std::u16string(1, static_cast<char16_t>(reinterpret_cast<ULONG_PTR>(name)));
  return usr_Upper(name);
}

// Unlinks a handle from the list that holds it: the parent's children, or the calling thread's
// window list when parent is null. A parent that no longer exists is ignored. Only the list
// changes; the child's own parent field stays as it was.
void RemoveChild(HWND parent, HWND child) {
  if (parent == nullptr) {
    auto& list = usr_Queue().windows;
    list.erase(std::remove(list.begin(), list.end(), child), list.end());
    return;
  }
  if (auto p = usr_Get(parent)) {
    p->children.erase(std::remove(p->children.begin(), p->children.end(), child), p->children.end());
  }
}

// Sends WM_DESTROY from the top down, so a parent hears of it while its children still exist. The
// children are copied after the parent's handler has run: those it destroyed itself are already
// gone from the list, and later handlers can change the list without upsetting the loop.
void SendDestroy(HWND window) {
  auto w = usr_Get(window);
  if (!w) return;
  usr_Call(window, WM_DESTROY, 0, 0);
  const std::vector<HWND> children = w->children;
  for (HWND child : children) SendDestroy(child);
}

// Second pass of DestroyWindow, from the bottom up: a window gets WM_NCDESTROY after its children
// have been removed. Its handle is taken out last, so the procedure can still read its own record,
// such as user data or extra bytes, while handling that message.
void SendNcDestroyAndRemove(HWND window) {
  auto w = usr_Get(window);
  if (!w) return;
  const std::vector<HWND> children = w->children;
  for (HWND child : children) SendNcDestroyAndRemove(child);
  usr_Call(window, WM_NCDESTROY, 0, 0);
  usr_DropBacking(*w);
  ThreadQueue& q = usr_Queue();
  // The thread's queue refers to windows by plain handle. Timers, focus, active window and capture
  // are cleared here so that none of them goes on naming a window that is gone.
  std::erase_if(q.timers, [&](const Timer& t) { return t.window == window; });
  if (q.focus == window) q.focus = nullptr;
  if (q.active == window) q.active = nullptr;
  if (q.capture == window) q.capture = nullptr;
  hdl_Remove(reinterpret_cast<HANDLE>(window), kHandleKindWindow);
}

}  // namespace

// Raises only a to z; every other character is left alone. Names that differ in the case of an
// accented letter therefore count as different, and the result doesn't depend on the locale.
std::u16string usr_Upper(std::u16string_view text) {
  std::u16string out(text);
  for (auto& c : out) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return out;
}

// The capacity includes the terminator, the returned count doesn't. "Button" copied with capacity
// 4 leaves "But" and returns 3. A null buffer or a capacity below 1 writes nothing and returns 0.
int usr_CopyText(const std::u16string& text, LPWSTR buffer, int capacity) {
  if (buffer == nullptr || capacity <= 0) return 0;
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(capacity - 1));
  text.copy(buffer, n);
  buffer[n] = u'\0';
  return static_cast<int>(n);
}

// Turns a handle into its record, or returns null with ERROR_INVALID_WINDOW_HANDLE. The shared
// pointer keeps the record's memory alive while it is held, even if the window is destroyed
// meanwhile, so a non-null result doesn't prove that the window still exists after a message has
// been sent.
std::shared_ptr<Window> usr_Get(HWND window) {
  if (window == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  auto w = hdl_GetAs<Window>(reinterpret_cast<HANDLE>(window), kHandleKindWindow);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// Calls the window procedure directly. An unknown window or a missing procedure gives 0, which
// CreateWindowExW reads as a refusal when the message is WM_NCCREATE.
LRESULT usr_Call(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto w = usr_Get(window);
  if (!w || w->proc == nullptr) return 0;
  WNDPROC proc = w->proc;
  w.reset();  // the procedure may destroy the window
  return proc(window, message, wParam, lParam);
}

// The result stays valid after the lock is released because the caller shares ownership of it. It
// is the registry's own record and not a copy, which RegisterClassExW relies on.
std::shared_ptr<WindowClass> usr_FindClass(LPCWSTR className) {
  usr_EnsureBuiltins();
  ClassRegistry& registry = Classes();
  std::lock_guard guard(registry.lock);
  return FindLocked(registry, className);
}

// Does nothing if the name is already taken, so a repeated call can't undo a class that has
// replaced the built-in.
void usr_RegisterBuiltinClass(LPCWSTR name, WNDPROC proc, int windowExtra) {
  ClassRegistry& registry = Classes();
  std::lock_guard guard(registry.lock);
  if (FindLocked(registry, name)) return;
  WindowClass c;
  c.name = name;
  c.proc = proc;
  c.windowExtra = windowExtra;
  c.builtin = true;
  c.style = CS_GLOBALCLASS;
  // The dialog class keeps the atom Windows gives it, so that WC_DIALOG names it.
  c.atom = usr_Upper(name) == u"#32770" ? DIALOG_CLASS_ATOM : registry.nextAtom++;
  registry.classes.push_back(std::make_shared<WindowClass>(std::move(c)));
}

// Climbs through parents until it meets a window that has no WS_CHILD style or no parent; for a
// button in a group inside a dialog that is the dialog. A window that already is top-level returns
// itself, and a null or broken chain returns null.
HWND usr_TopLevel(HWND window) {
  HWND at = window;
  while (auto w = usr_Get(at)) {
    if (!(w->style & WS_CHILD) || w->parent == nullptr) return at;
    at = w->parent;
  }
  return nullptr;
}

// The class name must be a string, since an atom can't name a class that doesn't exist yet. The
// remaining checks are made in Register. The menu name is not stored.
WINBASEAPI ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (wc == nullptr || wc->lpszClassName == nullptr || IS_INTRESOURCE(wc->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WindowClass c;
  c.name = wc->lpszClassName;
  c.proc = wc->lpfnWndProc;
  c.style = wc->style;
  c.classExtra = wc->cbClsExtra;
  c.windowExtra = wc->cbWndExtra;
  c.instance = wc->hInstance;
  c.icon = wc->hIcon;
  c.cursor = wc->hCursor;
  c.background = wc->hbrBackground;
  return Register(std::move(c));
}

WINBASEAPI ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (wc == nullptr || wc->cbSize != sizeof(WNDCLASSEXW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSW plain{wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance,
                  wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName};
  // The smaller structure has no field for the small icon, so it is written afterwards into the
  // record that has just been registered.
  const ATOM atom = RegisterClassW(&plain);
  if (atom != 0 && wc->hIconSm != nullptr) {
    if (auto c = usr_FindClass(wc->lpszClassName)) c->smallIcon = wc->hIconSm;
  }
  return atom;
}

// Built-in classes can't be removed and are reported as if they didn't exist. Windows of the
// removed class keep working, as each holds its own reference to the class record.
WINBASEAPI BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  ClassRegistry& registry = Classes();
  std::lock_guard guard(registry.lock);
  auto c = FindLocked(registry, className);
  if (!c || c->builtin) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  std::erase(registry.classes, c);
  return TRUE;
}

WINBASEAPI BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* out) {
  auto c = usr_FindClass(className);
  if (!c || out == nullptr) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // The caller's size is saved before the whole structure is overwritten, then put back. The name
  // returned is the caller's own pointer, and the atom serves as the non-zero success value.
  const UINT size = out->cbSize;
  *out = WNDCLASSEXW{size, c->style, c->proc, c->classExtra, c->windowExtra, c->instance, c->icon, c->cursor,
                     c->background, nullptr, className, c->smallIcon};
  return c->atom;
}

WINBASEAPI int GetClassNameW(HWND window, LPWSTR buffer, int capacity) {
  auto w = usr_Get(window);
  if (!w) return 0;
  return usr_CopyText(w->windowClass->name, buffer, capacity);
}

// Builds the record, links it into the window tree, and only then sends the creation messages, so
// the procedure can already use the handle and find its parent. After each message the window may
// have gone, which is why the later steps work with the handle and not the record.
WINBASEAPI HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                                int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  auto windowClass = usr_FindClass(className);
  if (!windowClass) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  // A message-only window is treated as one created without a parent.
  if (parent == HWND_MESSAGE) parent = nullptr;
  std::shared_ptr<Window> parentRecord;
  if (parent != nullptr) {
    parentRecord = usr_Get(parent);
    if (!parentRecord) return nullptr;
  }
  if ((style & WS_CHILD) && !parentRecord) {
    SetLastError(ERROR_TLW_WITH_WSCHILD);
    return nullptr;
  }
  usr_EnsureWindowDcs();
  auto w = std::make_shared<Window>();
  w->windowClass = windowClass;
  // Ties the window to the creating thread; DestroyWindow compares this queue with the caller's
  // and refuses other threads.
  w->queue = usr_QueueShared();
  w->proc = windowClass->proc;
  w->instance = instance;
  w->style = style;
  w->exStyle = exStyle;
  // The menu argument has two meanings: for a child window it is the control id. For other windows
  // the given parent becomes an owner, and a control passed as parent is replaced by its top-level
  // window.
  if (style & WS_CHILD) {
    w->parent = parent;
    w->id = reinterpret_cast<UINT_PTR>(menu);
  } else if (parent != nullptr) {
    w->owner = usr_TopLevel(parent);
  }
  // A default x also discards y, and a default width also discards height, so all of these become
  // 0.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) width = height = 0;
  // Negative sizes become 0, which keeps right and bottom from falling below left and top: x 10
  // with width -5 gives left 10 and right 10.
  w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
  if (windowName != nullptr && windowName[0] == kImageMarker) {
    w->imageId = windowName[1];
  } else if (windowName != nullptr) {
    w->text = windowName;
  }
  w->extra.assign(static_cast<std::size_t>(windowClass->windowExtra), 0);
  const HWND handle = reinterpret_cast<HWND>(hdl_Add(w));
  w->handle = handle;
  if (parentRecord) {
    parentRecord->children.push_back(handle);
  } else {
    usr_Queue().windows.push_back(handle);
  }
  // Both references are dropped before any message goes out, so that a procedure which destroys
  // the window can really free the record.
  w.reset();
  parentRecord.reset();

  CREATESTRUCTW create{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style), windowName,
                       className, exStyle};
  // The two messages refuse in different ways: WM_NCCREATE with 0, WM_CREATE with -1. After the
  // first refusal WM_CREATE isn't sent. The error is set after DestroyWindow, because the calls
  // made in there can change it.
  if (usr_Call(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) == 0 ||
      usr_Call(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(handle);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A procedure can destroy its window and still report success, so the handle is tested again.
  if (!IsWindow(handle)) return nullptr;
  if (style & WS_VISIBLE) {
    usr_Call(handle, WM_SHOWWINDOW, TRUE, 0);
    InvalidateRect(handle, nullptr, TRUE);
  }
  if ((style & WS_CHILD) && !(exStyle & WS_EX_NOPARENTNOTIFY)) {
    SendMessageW(parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, static_cast<WORD>(reinterpret_cast<UINT_PTR>(menu))),
                 reinterpret_cast<LPARAM>(handle));
  }
  return handle;
}

// Tears a window down in a fixed order: owned windows, WM_DESTROY downwards, WM_NCDESTROY upwards
// with removal of the handles, then the link from the parent. Only the thread that created the
// window may do this.
WINBASEAPI BOOL DestroyWindow(HWND window) {
  auto w = usr_Get(window);
  if (!w) return FALSE;
  if (w->queue.get() != &usr_Queue()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A handler may call DestroyWindow again on the same window while it is going; the flag turns
  // that into a harmless success and stops endless recursion.
  if (w->destroying) return TRUE;
  w->destroying = true;
  const HWND parent = w->parent;
  w.reset();
  // Owned top-level windows go first, as Windows destroys them before their owner.
  const std::vector<HWND> topLevel = usr_Queue().windows;
  // The loop runs over a copy, since each nested call edits the thread's list. Handles that died
  // on the way fail the lookup and are skipped.
  for (HWND other : topLevel) {
    if (auto o = usr_Get(other); o && o->owner == window) DestroyWindow(other);
  }
  ThreadQueue& q = usr_Queue();
  // This has to come before the handles are removed, because IsChild finds its answer by walking
  // up through live parents.
  if (q.focus != nullptr && (q.focus == window || IsChild(window, q.focus))) q.focus = nullptr;
  SendDestroy(window);
  SendNcDestroyAndRemove(window);
  RemoveChild(parent, window);
  std::erase(usr_ModalStack(), window);
  return TRUE;
}

// Asks the handle table directly instead of using usr_Get, with the desktop handled as a special
// case.
WINBASEAPI BOOL IsWindow(HWND window) {
  if (window == nullptr) return FALSE;
  if (window == usr_Desktop()) return TRUE;
  return hdl_Get(reinterpret_cast<HANDLE>(window), kHandleKindWindow) != nullptr;
}

// Walks upwards from the window, so a descendant at any depth counts, but a window is not its own
// child. Ownership doesn't count: the walk ends at the first window without WS_CHILD.
WINBASEAPI BOOL IsChild(HWND parent, HWND window) {
  auto w = usr_Get(window);
  while (w && (w->style & WS_CHILD) && w->parent != nullptr) {
    if (w->parent == parent) return TRUE;
    w = usr_Get(w->parent);
  }
  return FALSE;
}

// Returns the owner for a window that isn't a child, unlike GetAncestor with GA_PARENT, which
// returns null there.
WINBASEAPI HWND GetParent(HWND window) {
  auto w = usr_Get(window);
  if (!w) return nullptr;
  return (w->style & WS_CHILD) ? w->parent : w->owner;
}

WINBASEAPI HWND SetParent(HWND window, HWND parent) {
  auto w = usr_Get(window);
  if (!w) return nullptr;
  const HWND previous = w->parent;
  // The new parent is checked before anything is unlinked, so a failed call leaves the tree
  // unchanged.
  if (parent != nullptr && !usr_Get(parent)) return nullptr;
  RemoveChild(previous, window);
  // The window goes to the end of its new list. Its WS_CHILD style isn't touched, though the
  // upward walks here need both the style and the parent to go on climbing.
  w->parent = parent;
  if (parent != nullptr) {
    usr_Get(parent)->children.push_back(window);
  } else {
    usr_Queue().windows.push_back(window);
  }
  return previous;
}

// Sibling relations are answered from a copy of the list that holds the window, in list order.
// With siblings 1, 2, 3, GW_HWNDNEXT of 2 is 3 and of 3 is null. Only GW_OWNER and GW_CHILD are
// answered from the record alone.
WINBASEAPI HWND GetWindow(HWND window, UINT relation) {
  auto w = usr_Get(window);
  if (!w) return nullptr;
  if (relation == GW_OWNER) return (w->style & WS_CHILD) ? nullptr : w->owner;
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  std::vector<HWND> siblings;
  if ((w->style & WS_CHILD) && w->parent != nullptr) {
    if (auto p = usr_Get(w->parent)) siblings = p->children;
  } else {
    siblings = usr_Queue().windows;
  }
  auto at = std::find(siblings.begin(), siblings.end(), window);
  if (at == siblings.end()) return nullptr;
  switch (relation) {
    case GW_HWNDFIRST: return siblings.front();
    case GW_HWNDLAST: return siblings.back();
    case GW_HWNDNEXT: return at + 1 == siblings.end() ? nullptr : *(at + 1);
    case GW_HWNDPREV: return at == siblings.begin() ? nullptr : *(at - 1);
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

WINBASEAPI HWND GetAncestor(HWND window, UINT flags) {
  auto w = usr_Get(window);
  if (!w) return nullptr;
  switch (flags) {
    case GA_PARENT: return (w->style & WS_CHILD) ? w->parent : nullptr;
    case GA_ROOT: return usr_TopLevel(window);
    // Alternates between climbing to the top-level window and stepping to its owner, until there
    // is no owner. A button in a dialog owned by a main window leads to that main window.
    case GA_ROOTOWNER: {
      HWND at = usr_TopLevel(window);
      while (auto t = usr_Get(at)) {
        if (t->owner == nullptr) return at;
        at = usr_TopLevel(t->owner);
      }
      return nullptr;
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

// Visits descendants depth first, each child before its own children. The list is copied and the
// record released, so the callback may create or destroy windows; children destroyed in the
// meantime are skipped.
WINBASEAPI BOOL EnumChildWindows(HWND parent, WNDENUMPROC procedure, LPARAM lParam) {
  auto w = usr_Get(parent);
  if (!w || procedure == nullptr) return FALSE;
  const std::vector<HWND> children = w->children;
  w.reset();
  for (HWND child : children) {
    if (!IsWindow(child)) continue;
    if (!procedure(child, lParam)) return FALSE;
    if (!EnumChildWindows(child, procedure, lParam) && GetLastError() != ERROR_INVALID_WINDOW_HANDLE) return FALSE;
  }
  return TRUE;
}

// Every window reports process id 1; the thread id is that of the thread that created the window.
WINBASEAPI DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId) {
  auto w = usr_Get(window);
  if (!w) return 0;
  if (processId != nullptr) *processId = 1;
  return w->queue->threadId;
}

WINBASEAPI LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  auto w = usr_Get(window);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) ? w->parent : w->owner);
    case GWLP_ID: return static_cast<LONG_PTR>(w->id);
    // The cast through LONG keeps the sign: a style with the top bit set, such as WS_POPUP, comes
    // back negative when LONG_PTR is 64 bits wide.
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWLP_USERDATA: return w->userData;
    default: break;
  }
  // Any index not named above is taken as an offset into the extra bytes; unknown negative ones
  // fail in ExtraSlot. As 0 is also a legal value, only the last error tells a failure apart.
  LONG_PTR* slot = ExtraSlot(*w, index, sizeof(LONG_PTR));
  if (slot == nullptr) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  LONG_PTR value;
  std::memcpy(&value, slot, sizeof(value));
  return value;
}

WINBASEAPI LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  auto w = usr_Get(window);
  if (!w) return 0;
  LONG_PTR previous = 0;
  switch (index) {
    case GWLP_WNDPROC:
      // A null procedure is refused, because usr_Call would then drop every message to this window
      // without a sign.
      if (value == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      previous = reinterpret_cast<LONG_PTR>(w->proc);
      w->proc = reinterpret_cast<WNDPROC>(value);
      return previous;
    case GWLP_HINSTANCE:
      previous = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return previous;
    case GWLP_HWNDPARENT:
      previous = reinterpret_cast<LONG_PTR>(w->owner);
      if (!(w->style & WS_CHILD)) w->owner = reinterpret_cast<HWND>(value);
      return previous;
    case GWLP_ID:
      previous = static_cast<LONG_PTR>(w->id);
      w->id = static_cast<UINT_PTR>(value);
      return previous;
    case GWL_STYLE:
      previous = static_cast<LONG>(w->style);
      // Only the record changes: no message is sent and nothing is repainted or moved in the tree.
      w->style = static_cast<DWORD>(value);
      return previous;
    case GWL_EXSTYLE:
      previous = static_cast<LONG>(w->exStyle);
      w->exStyle = static_cast<DWORD>(value);
      return previous;
    case GWLP_USERDATA:
      previous = w->userData;
      w->userData = value;
      return previous;
    default: break;
  }
  LONG_PTR* slot = ExtraSlot(*w, index, sizeof(LONG_PTR));
  if (slot == nullptr) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  std::memcpy(&previous, slot, sizeof(previous));
  std::memcpy(slot, &value, sizeof(value));
  return previous;
}

// Reads the 32-bit extra slot at index and, when `value` is given, writes it; the previous value, 0 with
// ERROR_INVALID_INDEX for a slot beyond the class's extra bytes.
static LONG ExtraLong(HWND window, int index, const LONG* value) {
  auto w = usr_Get(window);
  if (!w) return 0;
  // Both callers pass only indexes of 0 and above, which the cast relies on.
  if (static_cast<std::size_t>(index) + sizeof(LONG) > w->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  LONG previous;
  std::memcpy(&previous, w->extra.data() + index, sizeof(previous));
  if (value != nullptr) std::memcpy(w->extra.data() + index, value, sizeof(*value));
  return previous;
}

// Extra bytes are read as a 32-bit slot, so a class with just 4 extra bytes can use index 0, where
// a 64-bit read would not fit. Negative indexes share the GetWindowLongPtrW cases.
WINBASEAPI LONG GetWindowLongW(HWND window, int index) {
  if (index >= 0) return ExtraLong(window, index, nullptr);
  return static_cast<LONG>(GetWindowLongPtrW(window, index));
}

WINBASEAPI LONG SetWindowLongW(HWND window, int index, LONG value) {
  if (index >= 0) return ExtraLong(window, index, &value);
  return static_cast<LONG>(SetWindowLongPtrW(window, index, value));
}

// Only child windows have a control id here; others give 0, even if GWLP_ID was set on them.
WINBASEAPI int GetDlgCtrlID(HWND window) {
  auto w = usr_Get(window);
  return w && (w->style & WS_CHILD) ? static_cast<int>(w->id) : 0;
}

// The text travels as a message, so a control's own procedure decides how to store it and whether
// the call succeeded.
WINBASEAPI BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  if (!usr_Get(window)) return FALSE;
  return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) != 0;
}

WINBASEAPI int GetWindowTextW(HWND window, LPWSTR buffer, int capacity) {
  // Emptied first, so the caller finds a valid empty string even if the window is unknown or its
  // procedure writes nothing.
  if (buffer != nullptr && capacity > 0) buffer[0] = u'\0';
  if (!usr_Get(window)) return 0;
  return static_cast<int>(SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(std::max(capacity, 0)),
                                       reinterpret_cast<LPARAM>(buffer)));
}

WINBASEAPI int GetWindowTextLengthW(HWND window) {
  if (!usr_Get(window)) return 0;
  return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
}

// Setting a name again replaces its value. The handle is merely stored; whoever set it remains
// responsible for releasing it.
WINBASEAPI BOOL SetPropW(HWND window, LPCWSTR name, HANDLE data) {
  auto w = usr_Get(window);
  if (!w || name == nullptr) return FALSE;
  const std::u16string key = PropKey(name);
  w->props[key] = data;
  return TRUE;
}

WINBASEAPI HANDLE GetPropW(HWND window, LPCWSTR name) {
  auto w = usr_Get(window);
  if (!w || name == nullptr) return nullptr;
  const std::u16string key = PropKey(name);
  auto it = w->props.find(key);
  return it == w->props.end() ? nullptr : it->second;
}

// Hands the stored handle back to the caller and forgets the entry; the object behind it is not
// closed.
WINBASEAPI HANDLE RemovePropW(HWND window, LPCWSTR name) {
  HANDLE data = GetPropW(window, name);
  if (data == nullptr) return nullptr;
  auto w = usr_Get(window);
  const std::u16string key = PropKey(name);
  w->props.erase(key);
  return data;
}
