// The templates command: every dialog template of the installed driver's resource file laid out on its own (no
// driver behind it: lists stay empty and values unset) and written as TEMPLATE.png, so that a person can look
// over the layout of the dialogs no sheet page opens by itself.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/sheets.h"
#include "host/wide_text.h"
#include "win/layer.h"
#include "win/spooler.h"
#include "win/ui_driver.h"
#include "win/user.h"
#include "win/windows.h"

namespace {

// Draws each numbered dialog template of the driver's resource file into a PNG in the snapshot
// folder. That folder is first mounted under a path of the layer, because the pictures are written
// through layer paths. The resource file is then loaded as data, its template ids are gathered by
// an enumeration callback, and each dialog is created under one unseen owner window, written and
// destroyed. A failure during the setup ends the run with a message on stderr; the answer is true
// only when each gathered template was written.
constexpr char16_t kTemplatesMount[] = u"C:\\mirelhost\\templates";
constexpr char16_t kResourceFile[] = u"\\3\\mirelres.xrs";
constexpr int kOwnerWidth = 1600;  // room for the largest dialog
constexpr int kOwnerHeight = 1200;

// FALSE tells the dialog manager that the message was not handled, so its default handling applies
// and the controls stay as the template defines them.
INT_PTR CALLBACK LeaveAlone(HWND, UINT, WPARAM, LPARAM)
{
  return FALSE;
}

// `param` carries the address of the caller's vector. A numbered resource has its id in the
// pointer value itself; one named by a string is passed over, since the id is needed for the file
// name. TRUE keeps the enumeration going.
BOOL CollectTemplate(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param)
{
  if (IS_INTRESOURCE(name)) {
    reinterpret_cast<std::vector<UINT>*>(param)->push_back(static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name)));
  }
  return TRUE;
}

}  // namespace

bool host_RunTemplates(const HostOptions& options)
{
  std::error_code ec;
  std::filesystem::create_directories(options.snapshot, ec);
  // A successful call of absolute would clear `ec` and hide a failure of create_directories, so it
  // is made only while `ec` is clear. The test below then covers both steps.
  const std::string absolute = ec ? std::string() : std::filesystem::absolute(options.snapshot, ec).string();
  if (ec || !plat_Mount(kTemplatesMount, absolute.c_str())) {
    std::fprintf(stderr, "mirelhost: cannot use the snapshot folder %s\n", options.snapshot.c_str());
    return false;
  }
  WCHAR folder[MAX_PATH] = {};
  DWORD needed = 0;
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(folder), sizeof folder, &needed)) {
    std::fprintf(stderr, "mirelhost: the driver folder is not known\n");
    return false;
  }
  const std::u16string file = std::u16string(folder) + kResourceFile;
  HMODULE module = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  std::vector<UINT> ids;
  if (module == nullptr || !EnumResourceNamesW(module, RT_DIALOG, CollectTemplate, reinterpret_cast<LONG_PTR>(&ids))) {
    std::fprintf(stderr, "mirelhost: the resource file %s holds no dialog templates\n", host_Narrow(file.c_str()).c_str());
    if (module != nullptr) FreeLibrary(module);
    return false;
  }
  // Without WS_VISIBLE the owner never appears on the screen.
  HWND owner = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, kOwnerWidth, kOwnerHeight, nullptr, nullptr,
                               nullptr, nullptr);
  bool ok = owner != nullptr;
  for (UINT id : ids) {
    const std::string name = std::to_string(id) + ".png";
    HWND dialog = ok ? CreateDialogParamW(module, MAKEINTRESOURCEW(id), owner, LeaveAlone, 0) : nullptr;
    const std::u16string path = std::u16string(kTemplatesMount) + u"\\" + host_Widen(name, CP_UTF8);
    if (dialog != nullptr && plat_WriteWindowPng(dialog, path.c_str())) {
      std::printf("snapshot: %s/%s\n", options.snapshot.c_str(), name.c_str());
    } else {
      std::printf("fault: template %u could not be drawn\n", id);
      ok = false;
    }
    if (dialog != nullptr) DestroyWindow(dialog);
  }
  // The windows go before the module whose templates they were built from is released.
  if (owner != nullptr) DestroyWindow(owner);
  FreeLibrary(module);
  return ok;
}
