// Bitmap, icon and menu records made from resources: LoadBitmapW, LoadIconW, LoadMenuW and their release.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "win/error.h"
#include "win/gdi.h"
#include "win/resource.h"

namespace {

// Turns resource bytes into heap records whose addresses serve as bitmap, icon and menu handles. A
// load locks the resource, checks its header through bounds-tested reads, copies what it needs and
// registers the record in one set shared by the three kinds. Queries look in that set before they
// touch the memory, then compare the signature to tell the kinds apart. A menu is a tree whose
// popups are registered as menus too, and freeing the root frees them.
constexpr LONG kPreferredIconSize = 32;
constexpr WORD kIconDirType = 1;
constexpr std::size_t kGroupHeaderBytes = 6;
constexpr UINT kMaxMenuDepth = 16;

// Every record handed out, so that a release or query of a foreign or freed handle is refused.
std::mutex g_objectsLock;
std::set<const void*> g_objects;

void Track(const void* p)
{
  std::lock_guard<std::mutex> guard(g_objectsLock);
  g_objects.insert(p);
}

// Test and removal happen under one lock, so of two threads releasing the same handle just one
// gets true.
bool Untrack(const void* p)
{
  std::lock_guard<std::mutex> guard(g_objectsLock);
  return g_objects.erase(p) == 1;
}

bool Tracked(const void* p)
{
  std::lock_guard<std::mutex> guard(g_objectsLock);
  return g_objects.count(p) == 1;
}

// The first test keeps size - offset from wrapping. With size 10 and offset 8, a four-byte read
// fails because 2 bytes remain. memcpy makes no demand on alignment, and value is left as it was
// on failure.
template <typename T>
bool ReadAt(const BYTE* data, DWORD size, std::uint64_t offset, T& value)
{
  if (offset > size || size - offset < sizeof(T)) return false;
  std::memcpy(&value, data + offset, sizeof(T));
  return true;
}

// The locked bytes of a resource; false with the last error of the find when it is missing.
bool LockedResource(HMODULE module, LPCWSTR name, LPCWSTR type, const BYTE*& data, DWORD& size)
{
  const HRSRC found = FindResourceW(module, name, type);
  if (found == nullptr) return false;
  size = SizeofResource(module, found);
  data = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
  return data != nullptr;
}

// The caller owns the copy and frees it with std::free. Empty input still allocates one byte, so
// null means that memory ran out.
BYTE* CopyBytes(const BYTE* data, DWORD size)
{
  auto* copy = static_cast<BYTE*>(std::malloc(size == 0 ? 1 : size));
  if (copy != nullptr && size != 0) std::memcpy(copy, data, size);
  return copy;
}

// ---- Menus ----

struct MenuSource {
  const BYTE* data;
  DWORD size;
  XRS_MENU_HEADER header;
};

bool ReadMenuItem(const MenuSource& src, DWORD index, XRS_MENU_ITEM& item)
{
  // The product is formed in 64 bits, so a large index fails the bounds test in ReadAt instead of
  // wrapping to a low offset.
  return ReadAt(src.data, src.size, src.header.itemsOffset + static_cast<std::uint64_t>(index) * sizeof(item), item);
}

// The text of a menu item as an owned copy; false when the offset is bad or the text runs off the resource.
bool CopyMenuText(const MenuSource& src, DWORD offset, WCHAR*& text)
{
  text = nullptr;
  // Offset 0 stands for no text: the item gets a null pointer and the call succeeds.
  if (offset == 0) return true;
  if (offset % 2 != 0) return false;
  std::vector<WCHAR> chars;
  for (std::uint64_t at = offset;; at += 2) {
    WCHAR c = 0;
    if (!ReadAt(src.data, src.size, at, c)) return false;
    chars.push_back(c);
    if (c == 0) break;
  }
  text = static_cast<WCHAR*>(std::malloc(chars.size() * sizeof(WCHAR)));
  if (text == nullptr) return false;
  std::memcpy(text, chars.data(), chars.size() * sizeof(WCHAR));
  return true;
}

// Frees popups and texts first, then the item array, then the record. It also cleans up half-built
// menus, which works because the array starts zeroed and itemCount covers just the slots in use.
void FreeMenu(PLAT_MENU* menu)
{
  if (menu == nullptr) return;
  for (UINT i = 0; i < menu->itemCount; ++i) {
    FreeMenu(reinterpret_cast<PLAT_MENU*>(menu->items[i].popup));
    std::free(const_cast<WCHAR*>(menu->items[i].text));
  }
  std::free(menu->items);
  // Must precede the delete: once freed, the address could go to a new record on another thread,
  // and a late erase would drop that record's entry.
  Untrack(menu);
  delete menu;
}

// Builds the menu of the items at `depth` starting at `next`; children follow their popup at depth + 1.
PLAT_MENU* BuildMenu(const MenuSource& src, DWORD& next, WORD depth)
{
  // Bounds the recursion, since the nesting comes from the resource: depths 0 to 16 are built, and
  // a popup that would open depth 17 fails the load.
  if (depth > kMaxMenuDepth) return nullptr;
  // The first pass counts this level's entries so that the array is allocated once at its final
  // size. Deeper entries are skipped and a shallower one ends the level. With depths 0, 1, 1, 0
  // the root call finds members 0 and 3.
  std::vector<DWORD> members;
  for (DWORD i = next; i < src.header.itemCount; ++i) {
    XRS_MENU_ITEM item{};
    if (!ReadMenuItem(src, i, item)) return nullptr;
    if (item.depth < depth) break;
    if (item.depth == depth) members.push_back(i);
  }
  auto* menu = new (std::nothrow) PLAT_MENU{PLAT_MENU_SIGNATURE, 0, nullptr};
  if (menu == nullptr) return nullptr;
  Track(menu);
  menu->items = static_cast<PLAT_MENU_ITEM*>(std::calloc(members.empty() ? 1 : members.size(), sizeof(PLAT_MENU_ITEM)));
  if (menu->items == nullptr) {
    FreeMenu(menu);
    return nullptr;
  }
  DWORD i = next;
  for (; i < src.header.itemCount; ++i) {
    XRS_MENU_ITEM item{};
    if (!ReadMenuItem(src, i, item)) break;
    if (item.depth < depth) break;
    if (item.depth > depth) {
      // A child without a popup before it at this level.
      FreeMenu(menu);
      return nullptr;
    }
    // The slot is counted before it is filled, so that FreeMenu reaches its text if a later step
    // fails.
    PLAT_MENU_ITEM& out = menu->items[menu->itemCount++];
    out.id = item.id;
    out.flags = item.flags;
    WCHAR* text = nullptr;
    if (!CopyMenuText(src, item.textOffset, text)) {
      FreeMenu(menu);
      return nullptr;
    }
    out.text = text;
    if ((item.flags & MF_POPUP) != 0) {
      // The recursive call consumes the children and leaves child at the first entry that is not
      // theirs. With depths 0, 1, 1, 0 and a popup at 0, child goes in as 1 and comes back as 3; i
      // becomes 2 and the loop's increment moves on to 3.
      DWORD child = i + 1;
      PLAT_MENU* popup = BuildMenu(src, child, static_cast<WORD>(depth + 1));
      if (popup == nullptr) {
        FreeMenu(menu);
        return nullptr;
      }
      out.popup = reinterpret_cast<HMENU>(popup);
      i = child - 1;
    }
  }
  next = i;
  return menu;
}

// ---- Icons ----

// The RT_ICON id of the group entry whose size is nearest 32 x 32 (0 counts as 256, as in .ico files).
bool PickIcon(const BYTE* data, DWORD size, WORD& id)
{
  WORD reserved = 0;
  WORD type = 0;
  WORD count = 0;
  if (!ReadAt(data, size, 0, reserved) || !ReadAt(data, size, 2, type) || !ReadAt(data, size, 4, count) ||
      reserved != 0 || type != kIconDirType || count == 0) {
    return false;
  }
  // -1 means nothing is chosen yet. Only the width is compared, and a tie keeps the earlier entry:
  // widths 16, 48 and 0 give distances 16, 16 and 224, so the first is taken.
  LONG best = -1;
  for (WORD i = 0; i < count; ++i) {
    GRPICONDIRENTRY e{};
    if (!ReadAt(data, size, kGroupHeaderBytes + static_cast<std::uint64_t>(i) * sizeof(e), e)) return false;
    const LONG w = e.bWidth == 0 ? 256 : e.bWidth;
    const LONG distance = w > kPreferredIconSize ? w - kPreferredIconSize : kPreferredIconSize - w;
    if (best < 0 || distance < best) {
      best = distance;
      id = e.nId;
    }
  }
  return true;
}

}  // namespace

WINBASEAPI HBITMAP LoadBitmapW(HINSTANCE module, LPCWSTR name)
{
  const BYTE* data = nullptr;
  DWORD size = 0;
  if (!LockedResource(module, name, RT_BITMAP, data, size)) return nullptr;
  BITMAPINFOHEADER bih{};
  // biSize may exceed the plain header, as longer header versions do, but must fit the resource. A
  // negative height passes, since it marks a top-down DIB.
  if (!ReadAt(data, size, 0, bih) || bih.biSize < sizeof(bih) || bih.biSize > size || bih.biWidth <= 0 ||
      bih.biHeight == 0 || bih.biPlanes != 1) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  auto* bitmap = new (std::nothrow) PLAT_BITMAP{PLAT_BITMAP_SIGNATURE, bih.biWidth, bih.biHeight, bih.biPlanes,
                                                bih.biBitCount, size, CopyBytes(data, size)};
  if (bitmap == nullptr || bitmap->dib == nullptr) {
    delete bitmap;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Track(bitmap);
  return reinterpret_cast<HBITMAP>(bitmap);
}

WINBASEAPI HICON LoadIconW(HINSTANCE module, LPCWSTR name)
{
  const BYTE* group = nullptr;
  DWORD groupSize = 0;
  if (!LockedResource(module, name, RT_GROUP_ICON, group, groupSize)) return nullptr;
  WORD id = 0;
  if (!PickIcon(group, groupSize, id)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  const BYTE* image = nullptr;
  DWORD imageSize = 0;
  if (!LockedResource(module, MAKEINTRESOURCEW(id), RT_ICON, image, imageSize)) return nullptr;
  LONG width = 0;
  LONG height = 0;
  WORD bitCount = 0;
  BITMAPINFOHEADER bih{};
  constexpr BYTE kPng[4] = {0x89, 'P', 'N', 'G'};
  if (imageSize >= sizeof(kPng) && std::memcmp(image, kPng, sizeof(kPng)) == 0) {
    // A PNG image: the width and height are big-endian words at 16 and 20.
    BYTE w[4]{};
    BYTE h[4]{};
    if (!ReadAt(image, imageSize, 16, w) || !ReadAt(image, imageSize, 20, h)) {
      SetLastError(ERROR_INVALID_DATA);
      return nullptr;
    }
    width = static_cast<LONG>((w[0] << 24) | (w[1] << 16) | (w[2] << 8) | w[3]);
    height = static_cast<LONG>((h[0] << 24) | (h[1] << 16) | (h[2] << 8) | h[3]);
    bitCount = 32;
  } else if (ReadAt(image, imageSize, 0, bih) && bih.biSize >= sizeof(bih) && bih.biWidth > 0 && bih.biHeight > 0) {
    // The DIB of an icon holds the colour image and its mask: half the height is the icon.
    width = bih.biWidth;
    // A stored height of 64 gives an icon 32 high.
    height = bih.biHeight / 2;
    bitCount = bih.biBitCount;
  } else {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  auto* icon = new (std::nothrow) PLAT_ICON{PLAT_ICON_SIGNATURE, width, height, bitCount, 0, imageSize,
                                            CopyBytes(image, imageSize)};
  if (icon == nullptr || icon->image == nullptr) {
    delete icon;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Track(icon);
  return reinterpret_cast<HICON>(icon);
}

WINBASEAPI HMENU LoadMenuW(HINSTANCE module, LPCWSTR name)
{
  MenuSource src{};
  if (!LockedResource(module, name, RT_MENU, src.data, src.size)) return nullptr;
  if (!ReadAt(src.data, src.size, 0, src.header) || src.header.signature != XRS_MENU_SIGNATURE) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  DWORD next = 0;
  PLAT_MENU* menu = BuildMenu(src, next, 0);
  // The root call has to use up the items, so stopping short of itemCount rejects the resource.
  // FreeMenu accepts null, which lets both cases share this branch.
  if (menu == nullptr || next != src.header.itemCount) {
    FreeMenu(menu);
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return reinterpret_cast<HMENU>(menu);
}

WINBASEAPI BOOL DestroyMenu(HMENU menu)
{
  if (menu == nullptr || !Tracked(menu)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  FreeMenu(reinterpret_cast<PLAT_MENU*>(menu));
  return TRUE;
}

WINBASEAPI BOOL DestroyIcon(HICON icon)
{
  if (plat_DestroyGdiIcon(icon)) return TRUE;  // an icon made by CreateIcon / CreateIconIndirect
  if (icon == nullptr || !Untrack(icon)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto* record = reinterpret_cast<PLAT_ICON*>(icon);
  std::free(record->image);
  delete record;
  return TRUE;
}

WINBASEAPI BOOL plat_DeleteBitmap(HBITMAP bitmap)
{
  if (bitmap == nullptr || !Untrack(bitmap)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto* record = reinterpret_cast<PLAT_BITMAP*>(bitmap);
  std::free(record->dib);
  delete record;
  return TRUE;
}

WINBASEAPI const PLAT_BITMAP* plat_GetBitmapRecord(HBITMAP bitmap)
{
  // The signature is read only after the set confirms that the record is live. The caller gets the
  // record itself, not a copy, so the pointer ends with plat_DeleteBitmap.
  if (bitmap == nullptr || !Tracked(bitmap) ||
      reinterpret_cast<const PLAT_BITMAP*>(bitmap)->signature != PLAT_BITMAP_SIGNATURE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return reinterpret_cast<const PLAT_BITMAP*>(bitmap);
}

WINBASEAPI const PLAT_ICON* plat_GetIconRecord(HICON icon)
{
  if (icon == nullptr || !Tracked(icon) || reinterpret_cast<const PLAT_ICON*>(icon)->signature != PLAT_ICON_SIGNATURE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return reinterpret_cast<const PLAT_ICON*>(icon);
}

// Popup handles inside a menu pass as well, because BuildMenu registers those too.
WINBASEAPI const PLAT_MENU* plat_GetMenuRecord(HMENU menu)
{
  if (menu == nullptr || !Tracked(menu) || reinterpret_cast<const PLAT_MENU*>(menu)->signature != PLAT_MENU_SIGNATURE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return reinterpret_cast<const PLAT_MENU*>(menu);
}
