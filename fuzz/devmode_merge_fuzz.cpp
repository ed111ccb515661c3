// Fuzz target: arbitrary bytes as an application's DEVMODE, of any declared size, merged into the sample
// printer's defaults (both operations, with and without the trace and emulation path) and brought up to date.
//
// Input: the whole input is the DEVMODE. The merge is told the real byte count; the conversion, which like
// Windows trusts the DEVMODE's own sizes, gets a zero-padded buffer that holds what the DEVMODE declares.
#include <sanitizer/asan_interface.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "settings/default_settings.h"
#include "settings/devmode_merge.h"
#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/settings_records.h"
#include "settings/version_conversion.h"
#include "fuzz/sample_defaults_fuzz.h"

namespace {

constexpr size_t kMaxDeclaredBytes = 0x20000;  // two 16-bit sizes add up to less than this

using fuzzsample::Sample;

Sample* g_sample = nullptr;

// The input zero-padded to `paddedSize` at the start of a buffer kept between inputs, with the rest of the buffer
// poisoned so that a read past the padded size is caught as with an exact-size block: a fresh block of up to
// 128 KB for each input, zeroed and faulted in, cost more than the code under test.
const BYTE* PaddedCopy(const uint8_t* data, size_t size, size_t paddedSize)
{
  static std::vector<BYTE> buffer(kMaxDeclaredBytes);
  ASAN_UNPOISON_MEMORY_REGION(buffer.data(), buffer.size());
  std::memcpy(buffer.data(), data, size);
  std::memset(buffer.data() + size, 0, paddedSize - size);
  ASAN_POISON_MEMORY_REGION(buffer.data() + paddedSize, buffer.size() - paddedSize);
  return buffer.data();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  g_sample = fuzzsample::Load(u"Fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  Sample& s = *g_sample;
  // An exact-size copy, so that any read past the input is caught.
  std::vector<BYTE> input(data, data + size);
  // Exact-size blocks kept between inputs (their contents are set again below), so that an input costs no
  // allocations of its own beyond the code under test's.
  static std::vector<BYTE> output(kSettingsRecordSize);
  static std::vector<BYTE> printerData(kPrinterDataSize);
  static std::vector<BYTE> converted(kDriverDevmodeSize);
  printerData = s.printerData;
  for (WORD op : {DDM_MERGE_OP_VALIDATE, DDM_MERGE_OP_STRICT}) {
    for (int logged = 0; logged < 2; ++logged) {
      output = s.defaults;
      (void)ddm_MergeDevmodeBytes(&s.context, reinterpret_cast<SettingsRecord*>(output.data()), input.data(),
                                  input.size(), printerData.data(), nullptr, op, logged);
    }
  }
  // The entries without a byte count rely on the DEVMODE's own sizes, as Windows callers guarantee them.
  if (size >= DDM_MERGE_HEADER_BYTES) {
    const size_t declared = ddm_DeclaredDevmodeBytes(reinterpret_cast<const DEVMODEW*>(input.data()));
    const size_t paddedSize = std::max({size, declared, size_t{kPublicDevmodeSize}});
    if (paddedSize <= kMaxDeclaredBytes) {
      const auto* devmode = reinterpret_cast<const DEVMODEW*>(PaddedCopy(data, size, paddedSize));
      output = s.defaults;
      (void)ddm_MergeDevmodeLogged(&s.context, reinterpret_cast<SettingsRecord*>(output.data()), devmode,
                                   printerData.data(), nullptr, DDM_MERGE_OP_STRICT);
      // Converted onto the defaults built once at start: building them does not depend on the input, and
      // rebuilt for every input it took more than half of the run.
      std::fill(converted.begin(), converted.end(), BYTE{0});
      if (s.defaultsBuilt)
        (void)dmx_UpgradeDevModeOnDefaults(devmode, converted.data(), u"Fuzz", &s.context, s.defaults.data(),
                                           s.printerData.data());
    }
  }
  return 0;
}
