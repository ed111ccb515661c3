// Tests of the settings buffers, the DrvConvertDevMode size protocol and the DEVMODE header check.
#include "settings/settings_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "settings/driver_context.h"
#include "tests/settings/data/config/ctx_fixture.h"
#include "tests/settings/sample_printer_fixture.h"
#include "win/error.h"
#include "win/memory.h"

namespace { namespace MIREL_UNITY_ID {

// Kind 1 is the only one in the table with the 1592-byte size; 0, 2 and the negative -1 must all
// fall back to the 5848-byte record, so an unknown kind gets the larger buffer.
TEST(SettingsBuffers, SizesByKind) {
  struct Case {
    SHORT kind;
    size_t size;
  };
  static constexpr Case kCases[] = {{1, 1592}, {0, 5848}, {2, 5848}, {-1, 5848}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(dmx_GetSettingsBufferSize(c.kind), static_cast<LONG>(c.size));
    void* buffer = dmx_AllocSettingsBuffer(c.kind);
    // Has to stop the test on null, because the lines below read through the pointer.
    ASSERT_NE(buffer, nullptr);
    // Asking the global heap for the size ties the buffer to that allocator and to the exact byte
    // count, not just to the number reported above.
    EXPECT_EQ(GlobalSize(buffer), c.size);
    const BYTE* bytes = static_cast<const BYTE*>(buffer);
    EXPECT_TRUE(std::all_of(bytes, bytes + c.size, [](BYTE b) { return b == 0; }));
    dmx_FreeSettingsBuffer(buffer);
  }
  // Freeing null must be harmless, so callers can release a buffer that was never allocated.
  dmx_FreeSettingsBuffer(nullptr);
}

TEST(SettingsBuffers, CopyAndClearTouchOnlyTheirKind) {
  // Both vectors span a full record even for the shorter copy, so one byte too many shows up as
  // 0xAB at index 1592 instead of running off the end. Index 1591 is the last byte of the DEVMODE
  // kind.
  std::vector<BYTE> source(kSettingsRecordSize, 0xAB);
  std::vector<BYTE> target(kSettingsRecordSize, 0x11);
  dmx_CopySettingsBuffer(target.data(), source.data(), kBufferKindDevmode);
  EXPECT_EQ(target[1591], 0xAB);
  EXPECT_EQ(target[1592], 0x11);
  dmx_CopySettingsBuffer(target.data(), source.data(), kBufferKindRecord);
  EXPECT_EQ(target[5847], 0xAB);
  // The record copy above left 0xAB on both sides of the 1592 boundary, which is what makes the
  // end of this shorter clear visible.
  dmx_ClearSettingsBuffer(target.data(), kBufferKindDevmode);
  EXPECT_EQ(target[1591], 0);
  EXPECT_EQ(target[1592], 0xAB);
  dmx_ClearSettingsBuffer(target.data(), kBufferKindRecord);
  EXPECT_EQ(target[5847], 0);
  // A null target must be ignored by both functions; the test passes here simply by returning.
  dmx_CopySettingsBuffer(nullptr, source.data(), kBufferKindRecord);
  dmx_ClearSettingsBuffer(nullptr, kBufferKindRecord);
}

// The conversion runs against the sample printer's driver context: its default path builds real settings.
class ConvertDevmode : public sampletest::SamplePrinterTest {
 protected:
  // The printer with the model configuration file, without defaults built: the conversion builds its own.
  void SetUp() override
  {
    ASSERT_TRUE(folder_.ModuleLoaded());
    // A skip in SetUp also keeps the test body from running, so the tests can use the printer and
    // context without checking them.
    if (!InstallSample(u"Sample printer", true)) GTEST_SKIP() << sampletest::kNotBuilt;
    ASSERT_NE(printer_, nullptr);
    ASSERT_NE(context_.p, nullptr);
  }
  DriverContext* Context() { return context_.p; }
  std::vector<BYTE> input = std::vector<BYTE>(kDriverDevmodeSize);
  // Larger than the 1592 bytes the driver may write, so an overrun lands in the 0xCC filling,
  // where OutputUntouched finds it.
  std::vector<BYTE> output = std::vector<BYTE>(4000, 0xCC);
  DEVMODEW* In() { return reinterpret_cast<DEVMODEW*>(input.data()); }
  DEVMODEW* Out() { return reinterpret_cast<DEVMODEW*>(output.data()); }
  bool OutputUntouched(size_t from) {
    return std::all_of(output.begin() + static_cast<long>(from), output.end(), [](BYTE b) { return b == 0xCC; });
  }
};

TEST_F(ConvertDevmode, SizeProtocolAndLastErrors) {
  // Resets the last error so that the value checked below must come from this call.
  SetLastError(0);
  EXPECT_EQ(dmx_ConvertDevmode(u"P", Context(), In(), Out(), nullptr, kConvertModeConvert), -2);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  LONG size = 1000;
  // With a null context even a size that is too small stays at 1000: this check comes before the
  // size answer.
  EXPECT_EQ(dmx_ConvertDevmode(u"P", nullptr, In(), Out(), &size, kConvertModeConvert), -2);
  EXPECT_EQ(size, 1000);

  for (LONG mode : {kConvertModeConvert, kConvertModeDriverDefault}) {
    SCOPED_TRACE(mode);
    // Set again on each pass because the call replaces it with the needed size, 1592, and the
    // second mode would then no longer be too small.
    size = 1000;
    SetLastError(0);
    EXPECT_EQ(dmx_ConvertDevmode(u"P", Context(), In(), Out(), &size, mode), -1);
    EXPECT_EQ(size, 1592);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_TRUE(OutputUntouched(0));
  }

  // The size answer comes before the check of the output.
  size = 1592;
  EXPECT_EQ(dmx_ConvertDevmode(u"P", Context(), In(), nullptr, &size, kConvertModeDriverDefault), -2);
  EXPECT_EQ(size, 1592);
  size = 1592;
  // Convert mode needs an input DEVMODE, so null fails even though the size is sufficient.
  EXPECT_EQ(dmx_ConvertDevmode(u"P", Context(), nullptr, Out(), &size, kConvertModeConvert), -2);

  for (LONG mode : {kConvertModeConvert351, 3, 0, 8}) {
    SCOPED_TRACE(mode);
    // An accepted mode would change 4000 to 1592, so an unchanged size shows that the mode is
    // rejected before the size is answered.
    size = 4000;
    EXPECT_EQ(dmx_ConvertDevmode(u"P", Context(), In(), Out(), &size, mode), -2);
    EXPECT_EQ(size, 4000) << "nothing is written for another mode";
    EXPECT_TRUE(OutputUntouched(0));
  }
}

TEST_F(ConvertDevmode, NeverWritesPastTheDriverDevmode) {
  for (LONG mode : {kConvertModeConvert, kConvertModeDriverDefault}) {
    SCOPED_TRACE(mode);
    LONG size = 4000;
    const LONG result = dmx_ConvertDevmode(u"P", Context(), In(), Out(), &size, mode);
    // Either a failure or a result from 1 to 3 is accepted, since this test is about bounds; -1 is
    // excluded because 4000 bytes are enough.
    EXPECT_TRUE(result == -2 || (result >= 1 && result <= 3)) << result;
    EXPECT_EQ(size, 1592);
    EXPECT_TRUE(OutputUntouched(kDriverDevmodeSize));
  }
}

// The sample printer was installed without a DEVMODE: its default is the driver defaults made for its name.
TEST_F(ConvertDevmode, PrinterWithoutDevmodeGetsTheDriverDefaultsForItsName) {
  LONG size = kDriverDevmodeSize;
  // Starts at a value that is not expected, so the 1 below must have been written by the call.
  LONG converted = -1;
  PRINTER_INFO_2W* info = dmx_GetPrinterDefaultDevmode(printer_, Context(), Out(), &size, &converted);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(converted, 1);
  // The returned info points into the caller's output buffer, so the GlobalFree below releases
  // only the info block and the settings stay in the vector.
  EXPECT_EQ(info->pDevMode, Out());
  DEVMODEW header;
  std::memcpy(&header, output.data(), sizeof header);
  EXPECT_EQ(std::u16string(header.dmDeviceName), u"Sample printer");
  EXPECT_EQ(header.dmDriverExtra, kPrivateDevmodeSize);
  EXPECT_EQ(dmx_CheckDevmodeHeader(Out()), 1);
  EXPECT_TRUE(OutputUntouched(kDriverDevmodeSize));
  GlobalFree(info);

  // A non-zero start proves that the failing call resets the flag to 0.
  converted = 5;
  EXPECT_EQ(dmx_GetPrinterDefaultDevmode(nullptr, Context(), Out(), &size, &converted), nullptr);
  EXPECT_EQ(converted, 0);
  EXPECT_EQ(dmx_GetPrinterDefaultDevmode(printer_, Context(), nullptr, &size, &converted), nullptr);
}

// A DEVMODE of exactly the bytes its header declares, so a read past its end is caught: dmSize + dmDriverExtra,
// or 220 + dmDriverExtra when dmSize is the whole DriverDevmode (its private part lies inside, at 220).
std::vector<BYTE> MakeDevmode(WORD headerVersion, WORD size, WORD extra, WORD privateVersion, size_t versionAt) {
  // For dmSize 1592 and extra 1372 this gives 220 + 1372 = 1592 bytes, not 2964; for dmSize 212 it
  // gives 212 + 1372 = 1584.
  const size_t publicBytes = size == kDriverDevmodeSize ? kPublicDevmodeSize : size;
  std::vector<BYTE> dm(publicBytes + extra, 0);
  auto put = [&](size_t at, WORD v) {
    // Fields that don't fit are skipped: with dmSize 220 and extra 0, a version at 220 would need
    // 222 bytes, so it is left out.
    if (at + 2 <= dm.size()) std::memcpy(dm.data() + at, &v, 2);
  };
  put(offsetof(DEVMODEW, dmSpecVersion), headerVersion);
  put(offsetof(DEVMODEW, dmDriverVersion), kDriverVersion);
  put(offsetof(DEVMODEW, dmSize), size);
  put(offsetof(DEVMODEW, dmDriverExtra), extra);
  // Written last, at an offset the caller picks, so a test can put the version where the check
  // should not look for it.
  put(versionAt, privateVersion);
  return dm;
}

TEST(DevmodeHeader, AcceptsOnlyThisDriversHeader) {
  struct Case {
    const char* name;
    WORD headerVersion;
    WORD size;
    WORD extra;
    WORD version;
    size_t versionAt;
    BOOL expected;
  };
  // The version is looked up where the private part starts. With dmSize 212 that is 212, so a
  // version at 220 is rejected; with dmSize 1592 it is 220, so one in the last two bytes, at 1590,
  // is rejected too. An extra of 1371 is one byte short, while the larger 5652 passes.
  static constexpr Case kCases[] = {
      {"current", 0x0401, 220, 1372, kDriverVersion, 220, 1},
      {"212-byte public part", 0x0401, 212, 1372, kDriverVersion, 212, 1},
      {"212 with the version at 220 only", 0x0401, 212, 1372, kDriverVersion, 220, 0},
      {"whole DriverDevmode, version at 220", 0x0401, 1592, 1372, kDriverVersion, 220, 1},
      {"whole DriverDevmode, nothing at 220", 0x0401, 1592, 1372, kDriverVersion, 1590, 0},
      {"hand-over extra", 0x0401, 220, 5652, kDriverVersion, 220, 1},
      {"dmSize 200", 0x0401, 200, 1372, kDriverVersion, 200, 0},
      {"dmSize 188", 0x0401, 188, 1372, kDriverVersion, 188, 0},
      {"version 0x0400", 0x0400, 220, 1372, kDriverVersion, 220, 0},
      {"extra 1371", 0x0401, 220, 1371, kDriverVersion, 220, 0},
      {"extra 0", 0x0401, 220, 0, kDriverVersion, 220, 0},
      {"older driver", 0x0401, 220, 1372, 20736, 220, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<BYTE> dm = MakeDevmode(c.headerVersion, c.size, c.extra, c.version, c.versionAt);
    EXPECT_EQ(dmx_CheckDevmodeHeader(reinterpret_cast<const DEVMODEW*>(dm.data())), c.expected);
  }
  EXPECT_EQ(dmx_CheckDevmodeHeader(nullptr), 0);
}

TEST(DevmodeHeader, PrivatePartStartsAtDmSizeOrInsideAWholeDriverDevmode) {
  const std::vector<BYTE> dm = MakeDevmode(0x0401, 212, 1372, kDriverVersion, 212);
  const BYTE* part = nullptr;
  size_t bytes = 0;
  ASSERT_TRUE(dmx_GetPrivatePart(reinterpret_cast<const DEVMODEW*>(dm.data()), &part, &bytes));
  EXPECT_EQ(part, dm.data() + 212);
  EXPECT_EQ(bytes, 1372u);
  const std::vector<BYTE> whole = MakeDevmode(0x0401, kDriverDevmodeSize, kPrivateDevmodeSize, kDriverVersion, 220);
  // Confirms that the helper did not add the private part a second time, which the pointer check
  // below relies on.
  ASSERT_EQ(whole.size(), size_t{kDriverDevmodeSize});
  ASSERT_TRUE(dmx_GetPrivatePart(reinterpret_cast<const DEVMODEW*>(whole.data()), &part, &bytes));
  EXPECT_EQ(part, whole.data() + kPublicDevmodeSize) << "a whole DriverDevmode keeps its private part at 220";
  EXPECT_EQ(bytes, size_t{kPrivateDevmodeSize});
  // A dmSize of 70 ends just before dmDriverExtra, so the helper leaves that field out. Padding to
  // 80 bytes lets the function read it as zero within the vector, and the header must still be
  // refused.
  const std::vector<BYTE> tiny = MakeDevmode(0x0401, 70, 0, 0, 0);
  std::vector<BYTE> padded(tiny);
  padded.resize(80);
  EXPECT_FALSE(dmx_GetPrivatePart(reinterpret_cast<const DEVMODEW*>(padded.data()), &part, &bytes));
  EXPECT_FALSE(dmx_GetPrivatePart(nullptr, &part, &bytes));
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
