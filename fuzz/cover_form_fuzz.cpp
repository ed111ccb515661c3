// Fuzz target: arbitrary bytes as the fax cover form file (.FRM), copied into a job beside the reference that
// names it, as the cover sheet's job carries it, and the job read back by the job reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/layer_root_fuzz.h"
#include "render/draw/pdl_writer.h"
#include "render/pipeline/rfax_cover.h"
#include "tools/jobdump/job_reader.h"

namespace {

struct Recorder {
  std::vector<unsigned char> bytes;
  PdlWriter writer{Take, this};
  static int Take(void* self, DWORD length, const BYTE* data)
  {
    auto* r = static_cast<Recorder*>(self);
    r->bytes.insert(r->bytes.end(), data, data + length);
    return static_cast<int>(length);
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  (void)fuzzroot::Root();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::u16string path = fuzzroot::WriteFile("COVER.FRM", data, size);
  if (path.empty()) return 0;
  Recorder job;
  if (rfax_BuildFormReference(path.c_str(), &job.writer) < 0 || rfax_CopyFormFile(path.c_str(), &job.writer) != 0) {
    return 0;
  }
  std::string dump;
  (void)jobdump_DumpStream(job.bytes, dump);
  return 0;
}
