// The photos of scripts/bench.sh's documents: makes them as BMP files (the stand-in application's seeded photo,
// its DIB rows as they lie), and times the driver's JPEG coder alone on them, as the job codes them.
//
//   mirelphotos make FILE WIDTH HEIGHT SEED   writes the photo as an uncompressed 24-bit BMP
//   mirelphotos code FILE...                   codes each BMP with the driver's coder into memory and prints
//                                              "photos N seconds S bytes B": the CPU seconds of the coding alone
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "host/script.h"
#include "render/draw/cmp_codes.h"
#include "render/draw/cmp_jpeg.h"
#include "render/draw/img_sink.h"

namespace {

constexpr long kMaxSide = 16384;

void PutLe(std::string& out, std::uint32_t value, int bytes)
{
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

int Make(const char* file, long width, long height, long seed)
{
  if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide || seed < 0) {
    std::fprintf(stderr, "mirelphotos: make FILE WIDTH HEIGHT SEED, sides 1-%ld\n", kMaxSide);
    return 2;
  }
  std::string bits;
  host_MakePhoto(static_cast<int>(width), static_cast<int>(height), static_cast<unsigned>(seed), bits);
  // BITMAPFILEHEADER and BITMAPINFOHEADER, then the DIB's rows as host_MakePhoto lays them out.
  constexpr std::uint32_t kHeaders = 14 + 40;
  std::string head = "BM";
  PutLe(head, static_cast<std::uint32_t>(kHeaders + bits.size()), 4);
  PutLe(head, 0, 4);
  PutLe(head, kHeaders, 4);
  PutLe(head, 40, 4);
  PutLe(head, static_cast<std::uint32_t>(width), 4);
  PutLe(head, static_cast<std::uint32_t>(height), 4);
  PutLe(head, 1, 2);
  PutLe(head, 24, 2);
  PutLe(head, 0, 4);  // BI_RGB
  PutLe(head, static_cast<std::uint32_t>(bits.size()), 4);
  PutLe(head, 0, 16);  // resolutions and colour counts
  std::ofstream out(file, std::ios::binary);
  out << head << bits;
  if (!out.flush()) {
    std::fprintf(stderr, "mirelphotos: cannot write %s\n", file);
    return 1;
  }
  return 0;
}

double CpuSeconds()
{
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct Rows {
  const HostDib* dib;
  std::size_t row;
};

// The job's coder reads a bottom-up surface's rows from the top of the picture down.
const BYTE* RowAt(void* context, DWORD y)
{
  const auto* r = static_cast<const Rows*>(context);
  const auto height = static_cast<std::size_t>(r->dib->info.bmiHeader.biHeight);
  return reinterpret_cast<const BYTE*>(r->dib->bits.data()) + (height - 1 - y) * r->row;
}

int Code(int count, char** files)
{
  double seconds = 0;
  std::uint64_t bytes = 0;
  JpegMemory memory{};
  HostDib dib;
  std::vector<BYTE> stream;
  for (int i = 0; i < count; ++i) {
    std::string error;
    if (!host_ReadBmp(files[i], dib, error)) {
      std::fprintf(stderr, "mirelphotos: %s\n", error.c_str());
      return 1;
    }
    const auto width = static_cast<DWORD>(dib.info.bmiHeader.biWidth);
    const auto height = static_cast<DWORD>(dib.info.bmiHeader.biHeight);
    Rows rows{&dib, (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4};
    // The stream is never larger than the pixels it replaces in the job; the coder's memory is kept from picture
    // to picture as the document keeps it.
    stream.resize(static_cast<std::size_t>(width) * 3 * height);
    ImageMemorySink sink{stream.data(), static_cast<DWORD>(stream.size()), 0};
    DWORD length = 0;
    const double start = CpuSeconds();
    const int rc = cmp_JpegEncodeRows(kColourRgb, width, height, RowAt, &rows, img_MemorySink(&sink), &length, &memory);
    seconds += CpuSeconds() - start;
    if (rc != kCmpCompressed) {
      std::fprintf(stderr, "mirelphotos: the coder refused %s (%d)\n", files[i], rc);
      return 1;
    }
    bytes += length;
  }
  cmp_FreeJpegMemory(&memory);
  std::printf("photos %d seconds %.3f bytes %llu\n", count, seconds, static_cast<unsigned long long>(bytes));
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  const std::string verb = argc > 1 ? argv[1] : "";
  if (verb == "make" && argc == 6) {
    return Make(argv[2], std::strtol(argv[3], nullptr, 10), std::strtol(argv[4], nullptr, 10),
                std::strtol(argv[5], nullptr, 10));
  }
  if (verb == "code" && argc > 2) return Code(argc - 2, argv + 2);
  std::fprintf(stderr, "usage: mirelphotos make FILE WIDTH HEIGHT SEED | code FILE...\n");
  return 2;
}
