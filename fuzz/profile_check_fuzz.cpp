// Fuzz target: the colour-profile page's check of a chosen file. The first byte sets the length of the file's
// name (so paths on both sides of the check's 128-byte ANSI buffer are tried), the rest is the file's content.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "ui/pages/colour_profile_page.h"
#include "win/layer.h"
#include "win/user.h"

namespace {

std::string g_root;

void RemoveMachine()
{
  std::error_code ignored;
  if (!g_root.empty()) std::filesystem::remove_all(g_root, ignored);
}

bool SetUpMachine()
{
  char pattern[] = "/tmp/mirel-profile-check-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return false;
  g_root = pattern;
  atexit(RemoveMachine);
  if (!plat_SetRoot(pattern)) return false;
  std::filesystem::create_directories(g_root + "/c/p");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const bool ready = SetUpMachine();
  if (!ready) abort();
  if (size == 0) return 0;
  const std::string name = std::string(data[0] % 160 + 1, 'a') + ".icm";
  std::filesystem::remove_all(g_root + "/c/p");
  std::filesystem::create_directories(g_root + "/c/p");
  {
    std::ofstream file(g_root + "/c/p/" + name, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  const std::u16string path = u"C:\\p\\" + std::u16string(name.begin(), name.end());
  (void)dlg_CheckProfileFile(nullptr, nullptr, path.c_str());
  plat_ResetMessageBoxes();
  return 0;
}
