// Fuzz target: arbitrary bytes as a resource container file, loaded as a data file and walked as the driver's
// modules walk their resource files: every resource of the usual types found, loaded and sized, the strings of
// the first blocks read, bitmaps, icons and menus made from their records and dialogs read control by control.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/layer_root_fuzz.h"
#include "win/resource.h"
#include "win/windows.h"

namespace {

// Hands the input to the container checker, then writes it to a file and loads that file whatever
// the checker answered. For each listed type the names are first gathered in a Names by the
// enumeration callback, and only then does Use look up and load each resource. Strings are read
// last, by id, and the module is freed once every lookup is done.
constexpr int kMaxNames = 64;
// String resources are stored in blocks of 16, so ids 0 to 63 cover the first four blocks.
constexpr UINT kStringIds = 64;
constexpr WORD kTypes[] = {2, 3, 4, 5, 6, 10, 14, 256};

struct Names {
  std::vector<std::u16string> named;
  std::vector<WORD> ordinals;
};

BOOL CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param)
{
  auto* names = reinterpret_cast<Names*>(param);
  // An ordinal arrives in the pointer value itself and must not be read as text. A string name is
  // copied, so it outlives the callback's buffer.
  if (IS_INTRESOURCE(name)) names->ordinals.push_back(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)));
  else names->named.push_back(name);
  // Answering FALSE ends the enumeration: the 64th name makes the test 64 < 64, so a type yields
  // at most 64 names however many the file claims.
  return names->named.size() + names->ordinals.size() < kMaxNames;
}

void Use(HMODULE module, WORD type, LPCWSTR name)
{
  const LPCWSTR typeName = MAKEINTRESOURCEW(type);
  if (HRSRC found = FindResourceW(module, name, typeName)) {
    const DWORD size = SizeofResource(module, found);
    HGLOBAL loaded = LoadResource(module, found);
    const void* bytes = LockResource(loaded);
    if (bytes != nullptr && type == 5) {
      PLAT_DIALOG_INFO dialog;
      if (plat_ReadDialogTemplate(bytes, size, &dialog)) {
        // The bound is inclusive on purpose of coverage: with 3 controls the indexes run 0 to 3,
        // so the reader is also asked for one past the last.
        for (UINT i = 0; i <= dialog.controlCount; ++i) {
          PLAT_DIALOG_CONTROL_INFO control;
          (void)plat_ReadDialogControl(bytes, size, i, &control);
        }
      }
    }
    if (loaded != nullptr) FreeResource(loaded);
  }
  if (type == 2) {
    if (HBITMAP bitmap = LoadBitmapW(module, name)) {
      (void)plat_GetBitmapRecord(bitmap);
      plat_DeleteBitmap(bitmap);
    }
  } else if (type == 14) {
    if (HICON icon = LoadIconW(module, name)) {
      (void)plat_GetIconRecord(icon);
      DestroyIcon(icon);
    }
  } else if (type == 4) {
    if (HMENU menu = LoadMenuW(module, name)) {
      (void)plat_GetMenuRecord(menu);
      DestroyMenu(menu);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  (void)fuzzroot::Root();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  (void)plat_CheckResourceContainer(data, static_cast<DWORD>(size));
  const std::u16string path = fuzzroot::WriteFile("fuzz.xrs", data, size);
  if (path.empty()) return 0;
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return 0;
  for (WORD type : kTypes) {
    Names names;
    (void)EnumResourceNamesW(module, MAKEINTRESOURCEW(type), CollectName, reinterpret_cast<LONG_PTR>(&names));
    for (WORD id : names.ordinals) Use(module, type, MAKEINTRESOURCEW(id));
    for (const std::u16string& name : names.named) Use(module, type, name.c_str());
  }
  for (UINT id = 0; id < kStringIds; ++id) {
    WCHAR wide[32];
    char narrow[32];
    (void)LoadStringW(module, id, wide, 32);
    (void)LoadStringA(module, id, narrow, 32);
    // With a buffer length of 0, LoadStringW stores a pointer to the string inside the module
    // instead of copying it, so the address of this variable is passed as the buffer.
    const WCHAR* pointer = nullptr;
    (void)LoadStringW(module, id, reinterpret_cast<LPWSTR>(&pointer), 0);
  }
  FreeLibrary(module);
  return 0;
}
