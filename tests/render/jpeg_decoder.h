// Decoding of JPEG streams with the library, for the tests of the compressors.
#pragma once

#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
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

// Decodes a stream with the library loaded at run time and answers why it is not a sound JPEG: empty when the
// library read it without an error or a warning (corrupt entropy data, a premature end, markers where data
// should be are warnings the library would otherwise pass over, drawing grey).
struct StrictDecoder {
  jpeg_decompress_struct info;
  struct Errors {
    jpeg_error_mgr base;
    std::jmp_buf back;
    std::string problem;
  } errors;
};

inline std::string DecodeStrictly(const BYTE* data, DWORD length, Image& img)
{
  img = Image{};
  // Heap-held: the long jump leaves nothing of this frame's registers to be relied upon.
  auto* d = new StrictDecoder{};
  d->info.err = jpeg_std_error(&d->errors.base);
  d->errors.base.error_exit = [](j_common_ptr info) {
    auto* e = reinterpret_cast<StrictDecoder::Errors*>(info->err);
    char text[JMSG_LENGTH_MAX];
    e->base.format_message(info, text);
    e->problem = text;
    std::longjmp(e->back, 1);
  };
  d->errors.base.emit_message = [](j_common_ptr info, int level) {
    auto* e = reinterpret_cast<StrictDecoder::Errors*>(info->err);
    if (level < 0 && e->problem.empty()) {
      char text[JMSG_LENGTH_MAX];
      e->base.format_message(info, text);
      e->problem = std::string("warning: ") + text;
    }
  };
  std::string problem;
  if (setjmp(d->errors.back) == 0) {
    jpeg_create_decompress(&d->info);
    jpeg_mem_src(&d->info, const_cast<BYTE*>(data), length);
    if (jpeg_read_header(&d->info, TRUE) != JPEG_HEADER_OK) {
      d->errors.problem = "no image in the stream";
    } else {
      img.progressive = d->info.progressive_mode != 0;
      jpeg_start_decompress(&d->info);
      img.width = static_cast<int>(d->info.output_width);
      img.height = static_cast<int>(d->info.output_height);
      img.components = d->info.output_components;
      img.pixels.resize(static_cast<size_t>(img.width) * img.height * img.components);
      while (d->info.output_scanline < d->info.output_height) {
        JSAMPROW row =
            img.pixels.data() + static_cast<size_t>(d->info.output_scanline) * img.width * img.components;
        jpeg_read_scanlines(&d->info, &row, 1);
      }
      jpeg_finish_decompress(&d->info);
    }
  }
  problem = d->errors.problem;
  jpeg_destroy_decompress(&d->info);
  delete d;
  return problem;
}

inline double MeanError(const Bytes& a, const Bytes& b)
{
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
  return a.empty() ? 0 : sum / static_cast<double>(a.size());
}

// Peak signal-to-noise ratio of `a` against `b` in decibels (99 for equal bytes).
inline double Psnr(const Bytes& a, const Bytes& b)
{
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double e = static_cast<int>(a[i]) - static_cast<int>(b[i]);
    sum += e * e;
  }
  if (sum == 0 || a.empty()) return 99;
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / sum);
}

}  // namespace jpeg_reference
