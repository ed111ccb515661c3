// Fuzz target: sequences of 4210 image chunks on one PDEV with the protocol on. Each chunk is built from the
// input's fields (so that most chunks pass the record checks and reach the sequence rules) or taken raw. After
// the sequence the images still open are completed with zeros, and the job's bytes must read back whole: a
// refused or dropped chunk may never leave an image header without its data.
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/esc_fuzz_pdev.h"
#include "render/pipeline/drv_bodies.h"
#include "render/pipeline/esc_state.h"
#include "tools/jobdump/job_reader.h"

namespace {

using Bytes = std::vector<BYTE>;

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  template <typename T>
  T Take()
  {
    T v{};
    if (size - at >= sizeof v) {
      std::memcpy(&v, data + at, sizeof v);
      at += sizeof v;
    } else {
      at = size;
    }
    return v;
  }
  bool More() const { return at < size; }
};

template <typename T>
void Put(Bytes& b, size_t at, T v)
{
  std::memcpy(b.data() + at, &v, sizeof v);
}

// A chunk from 11 bytes of fields: flags, image length, offset, id, rotation, size, data length.
Bytes BuildChunk(Reader& r)
{
  const BYTE flags = r.Take<BYTE>();
  const DWORD imageBytes = r.Take<std::uint16_t>();
  const DWORD offset = r.Take<std::uint16_t>();
  const WORD id = r.Take<BYTE>();
  const WORD rotation = static_cast<WORD>((r.Take<BYTE>() % 5) * 90);
  const WORD width = r.Take<BYTE>();
  const WORD height = r.Take<BYTE>();
  const DWORD length = r.Take<std::uint16_t>() % 2048;
  const DWORD compression = (flags & 1) != 0 ? 5 : 4;
  const WORD bits = (flags & 2) != 0 ? 8 : 24;
  const DWORD table = bits == 8 ? 16 * 4 : 0;
  const DWORD dataAt = 112 + table;
  Bytes b(dataAt + length, 0);
  Put<DWORD>(b, 0, (flags & 4) != 0 ? static_cast<DWORD>(b.size() + 1) : static_cast<DWORD>(b.size()));
  Put<DWORD>(b, 8, (flags & 8) != 0 ? 0 : 40);
  Put<DWORD>(b, 12, imageBytes);
  Put<DWORD>(b, 16, offset);
  Put<DWORD>(b, 20, length);
  Put<WORD>(b, 24, id);
  Put<WORD>(b, 26, (flags & 16) != 0 ? 45 : rotation);
  Put<WORD>(b, 40 + 8, width);
  Put<WORD>(b, 40 + 10, height);
  Put<WORD>(b, 40 + 16, 8);
  Put<WORD>(b, 40 + 18, 8);
  Put<DWORD>(b, 40 + 20, dataAt);
  Put<DWORD>(b, 40 + 24, 72);
  Put<DWORD>(b, 40 + 28, (flags & 32) != 0 ? 0 : 0xCC0020);
  Put<DWORD>(b, 72, 40);
  Put<LONG>(b, 76, 8);
  Put<LONG>(b, 80, 8);
  Put<WORD>(b, 86, bits);
  Put<DWORD>(b, 88, compression);
  if (bits == 8) Put<DWORD>(b, 104, 16);
  for (DWORD i = 0; i < length; ++i) b[dataAt + i] = static_cast<BYTE>(i * 31 + offset);
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  escfuzz::FuzzPdev fuzz;
  RenderPdev* pdev = fuzz.Pdev();
  pdev->appEscape.protocolOn = 1;
  Reader r{data, size};
  while (r.More()) {
    const BYTE kind = r.Take<BYTE>();
    Bytes payload;
    if ((kind & 0x80) != 0) {
      payload.assign(data + r.at, data + r.at + std::min<size_t>(kind & 0x7F, size - r.at));
      r.at += payload.size();
    } else {
      payload = BuildChunk(r);
      if ((kind & 0x40) != 0 && !payload.empty()) payload.resize(payload.size() - (kind & 0x3F) % payload.size());
    }
    (void)esc_Escape(fuzz.Surface(), ESC_APP_IMAGE, static_cast<ULONG>(payload.size()),
                     payload.empty() ? nullptr : payload.data(), 0, nullptr);
  }
  if (fuzz.WriteFailed()) return 0;  // a cut job need not read back
  // The image still open gets the rest of its declared bytes, as the next page's work would.
  Bytes job = fuzz.Bytes();
  const AppEscapeArea& area = pdev->appEscape;
  if (area.currentImage != 0 && area.receivedBytes < area.expectedBytes) {
    job.resize(job.size() + (area.expectedBytes - area.receivedBytes), 0);
  }
  std::string error;
  const std::vector<unsigned char> bytes(job.begin(), job.end());
  if (jobdump_ReadStream(bytes, [](const JobItem&) {}, &error) != 0) {
    std::fprintf(stderr, "the job does not read back: %s\n", error.c_str());
    std::abort();
  }
  return 0;
}
