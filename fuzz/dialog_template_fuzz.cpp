// Fuzz target: arbitrary bytes as a dialog resource, read control by control and then made into a dialog with
// every control, which is destroyed again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fontconfig_leak_fuzz.h"
#include "win/windows.h"

namespace {

INT_PTR QuietProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  if (size > 0xFFFFFF) return 0;
  // Resource data is 4-byte aligned as LockResource gives it.
  std::vector<std::uint32_t> aligned((size + 3) / 4);
  if (size != 0) std::memcpy(aligned.data(), data, size);
  const DWORD length = static_cast<DWORD>(size);
  PLAT_DIALOG_INFO dialog;
  if (!plat_ReadDialogTemplate(aligned.data(), length, &dialog)) return 0;
  for (UINT i = 0; i <= dialog.controlCount; ++i) {
    PLAT_DIALOG_CONTROL_INFO control;
    (void)plat_ReadDialogControl(aligned.data(), length, i, &control);
  }
  HWND window = plat_CreateDialogFromResource(nullptr, aligned.data(), length, nullptr, QuietProc, 0);
  if (window != nullptr) {
    RECT r{0, 0, 4, 8};
    MapDialogRect(window, &r);
    plat_PressKey(nullptr, VK_TAB, FALSE);
    DestroyWindow(window);
  }
  plat_ClearUiFaults();
  return 0;
}
