// Fuzz target: arbitrary bytes as the host's drawing script, run on a memory DC over a small bitmap through the
// layer's drawing calls. The script may name images: an input naming a path is passed over, so that no device
// file is read, and the name "a.ppm" stands for a small PPM in the target's own folder.
// Scripts that ask for large work by design (photos over 256 x 256 pixels, repeats over 64 cells) are passed
// over too: their cost is the benchmarks' business, not a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fontconfig_leak_fuzz.h"
#include "fuzz/layer_root_fuzz.h"
#include "host/script.h"
#include "host/script_reader.h"
#include "win/gdi.h"

namespace {

constexpr int kBitmapSide = 160;
constexpr double kMaxPhotoPixels = 256.0 * 256.0;
constexpr double kMaxRepeatCells = 64;
constexpr char kImageName[] = "a.ppm";

double NumberAt(const std::vector<std::string>& words, std::size_t i)
{
  return i < words.size() ? std::strtod(words[i].c_str(), nullptr) : 0;
}

bool Bounded(const std::string& text)
{
  if (text.find('/') != std::string::npos) return false;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> words;
    std::string error;
    if (!script_Tokenize(line, words, error)) continue;
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (words[i] == "photo" && NumberAt(words, i + 1) * NumberAt(words, i + 2) > kMaxPhotoPixels) return false;
      if (words[i] == "repeat" && NumberAt(words, i + 1) * NumberAt(words, i + 2) > kMaxRepeatCells) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  static const std::uint8_t kImage[] = "P6 2 2 255\n\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\xFF\xFF\xFF";
  if (fuzzroot::WriteFile(kImageName, kImage, sizeof kImage - 1).empty()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  std::string text(reinterpret_cast<const char*>(data), size);
  if (!Bounded(text)) return 0;
  const std::string image = fuzzroot::Root() + "/" + kImageName;
  for (size_t at = text.find(kImageName); at != std::string::npos; at = text.find(kImageName, at + image.size())) {
    text.replace(at, std::strlen(kImageName), image);
  }
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return 0;
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), kBitmapSide, -kBitmapSide, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = bitmap != nullptr ? SelectObject(dc, bitmap) : nullptr;
  std::string error;
  unsigned refused = 0;
  if (!host_RunScript(dc, text, error, &refused) && error.compare(0, 5, "line ") != 0) std::abort();
  if (previous != nullptr) SelectObject(dc, previous);
  if (bitmap != nullptr) DeleteObject(bitmap);
  DeleteDC(dc);
  return 0;
}
