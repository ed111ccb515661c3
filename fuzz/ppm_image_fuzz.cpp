// Fuzz target: arbitrary bytes as a PPM image the host's drawing script places, read as a DIB. An accepted image
// holds exactly its rows; the bytes a refused one claims are never allocated (the RSS limit catches that).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/layer_root_fuzz.h"
#include "host/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string path = fuzzroot::Root() + "/image.ppm";
  if (fuzzroot::WriteFile("image.ppm", data, size).empty()) return 0;
  HostDib dib;
  std::string error;
  if (!host_ReadPpm(path, dib, error)) {
    if (error.find(path) == std::string::npos) std::abort();
    return 0;
  }
  const BITMAPINFOHEADER& h = dib.info.bmiHeader;
  if (h.biWidth <= 0 || h.biHeight <= 0 || h.biBitCount != 24) std::abort();
  const std::size_t row = (static_cast<std::size_t>(h.biWidth) * 3 + 3) / 4 * 4;
  if (dib.bits.size() != row * static_cast<std::size_t>(h.biHeight)) std::abort();
  // A PPM's pixels are three bytes each: the file held at least that many.
  if (static_cast<std::size_t>(h.biWidth) * 3 * static_cast<std::size_t>(h.biHeight) > size) std::abort();
  return 0;
}
