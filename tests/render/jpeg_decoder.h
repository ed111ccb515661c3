// Decoding of JPEG streams with the library, and the library's own coding of a picture, for the tests of the
// compressors.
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

// The picture coded by the library alone with the compressor's settings (baseline, optimised tables, the given
// quality), written to memory: what the compressor's stream must equal byte for byte.
inline Bytes EncodeJpeg(const std::uint8_t* pixels, int width, int height, int components, int quality)
{
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  info.optimize_coding = TRUE;
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels + static_cast<size_t>(info.next_scanline) * width * components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes stream(out, out + size);
  std::free(out);
  return stream;
}

inline double MeanError(const Bytes& a, const Bytes& b)
{
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
  return a.empty() ? 0 : sum / static_cast<double>(a.size());
}

}  // namespace jpeg_reference
