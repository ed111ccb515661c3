// Decoding of JPEG streams with the library, for the tests of the compressors.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "win/types.h"

namespace jpeg_reference {

using Bytes = std::vector<std::uint8_t>;

struct Image {
  int width = 0, height = 0, components = 0;
  Bytes pixels;
  bool progressive = false;
};

// Decodes a JPEG stream with the library.
inline Image DecodeJpeg(const BYTE* data, DWORD length)
{
  Image img;
  jpeg_decompress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, const_cast<BYTE*>(data), length);
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return img;
  }
  img.progressive = info.progressive_mode != 0;
  jpeg_start_decompress(&info);
  img.width = static_cast<int>(info.output_width);
  img.height = static_cast<int>(info.output_height);
  img.components = info.output_components;
  img.pixels.resize(static_cast<size_t>(img.width) * img.height * img.components);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = img.pixels.data() + static_cast<size_t>(info.output_scanline) * img.width * img.components;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return img;
}

inline double MeanError(const Bytes& a, const Bytes& b)
{
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
  return a.empty() ? 0 : sum / static_cast<double>(a.size());
}

}  // namespace jpeg_reference
