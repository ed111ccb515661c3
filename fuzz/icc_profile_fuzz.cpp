// Fuzz target: arbitrary bytes as an ICC profile file read by clr_LoadIccProfile; an object that loads is
// applied to every grey and a few colours so that its curves and table are exercised as well.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/draw/clr_object.h"
#include "win/layer.h"

namespace {

constexpr const WCHAR* kProfilePath = u"C:\\fuzz.icc";

std::string g_root;

void RemoveMachine()
{
  std::error_code ignored;
  if (!g_root.empty()) std::filesystem::remove_all(g_root, ignored);
}

bool SetUpMachine()
{
  char pattern[] = "/tmp/mirel-icc-fuzz-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return false;
  g_root = pattern;
  atexit(RemoveMachine);
  if (!plat_SetRoot(pattern)) return false;
  std::filesystem::create_directories(g_root + "/c");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const bool ready = SetUpMachine();
  if (!ready) abort();
  {
    std::ofstream file(g_root + "/c/fuzz.icc", std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  ColourObject object{};
  if (clr_LoadIccProfile(&object, kProfilePath) == kIccLoadOk) {
    std::vector<BYTE> pixels;
    for (int v = 0; v < 256; ++v) pixels.insert(pixels.end(), {BYTE(v), BYTE(v), BYTE(v)});
    pixels.insert(pixels.end(), {0, 0, 255, 0, 255, 0, 255, 0, 0, 17, 200, 99});
    clr_ApplyColourObject(&object, pixels.data(), pixels.data(), pixels.size() / 3);
  }
  clr_ReleaseColourObject(&object);
  return 0;
}
