// Fuzz target: arbitrary bytes as a favourites export file, read and checked as an import reads it against the
// sample printer's default settings (the store itself is not touched).
//
// Input: the whole input is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/layer_root_fuzz.h"
#include "fuzz/sample_defaults_fuzz.h"
#include "ui/print/favorites_file.h"
#include "ui/print/favorites_store.h"
#include "win/files.h"
#include "win/layer.h"

namespace {

constexpr const char16_t* kFile = u"C:\\fav\\fuzz.fav";

using fuzzsample::Sample;

Sample* g_sample = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  (void)fuzzroot::Root();  // a root of the target's own, removed when the process ends
  (void)CreateDirectoryW(u"C:\\fav", nullptr);
  g_sample = fuzzsample::Load(u"Fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  Sample& s = *g_sample;
  HANDLE file = CreateFileW(kFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  DWORD written = 0;
  const bool ok = size == 0 || WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(file);
  if (!ok) return 0;
  std::vector<BYTE> settings = s.defaults;
  const FavoriteFileScope scope{nullptr, &s.context, s.defaults.data(), s.printerData.data(), 26, nullptr, 0};
  WCHAR name[FAV_FILE_NAME_CHARS] = {};
  WCHAR comment[FAV_FILE_COMMENT_CHARS] = {};
  (void)fav_CheckFavoriteFile(&scope, kFile, settings.data(), name, comment);
  return 0;
}
