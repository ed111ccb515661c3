// The renderer's driver-level entry points and the exported wrappers as the engine calls them: the enable with
// its function table, locks and shared glyph set, the driver information query, the argument checks of the
// drawing exports, and the trace lines every export writes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "render/draw/font_glyphset.h"
#include "render/pipeline/driver_exports.h"
#include "settings/process_services.h"
#include "settings/services_fixture.h"
#include "settings/trace_log.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

constexpr ULONG kEngineVersion = 0x20000;
constexpr ULONG kEnableDataSize = 16;

template <typename Fn>
PFN AsPfn(Fn fn)
{
  return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(fn));
}

// Every enable of a test is matched by a disable, so the next test starts with no driver state.
class DriverEnable : public ::testing::Test {
 protected:
  void TearDown() override
  {
    plat_FailLockInitAfter(0xFFFFFFFF);
    plat_FailAllocationsAfter(0, 0);
    for (; enabled_ > 0; --enabled_) DrvDisableDriver();
    EXPECT_EQ(font_GetSharedGlyphSet(), nullptr);
  }
  BOOL Enable(DRVENABLEDATA* data, ULONG version = kEngineVersion, ULONG size = kEnableDataSize)
  {
    const BOOL ok = DrvEnableDriver(version, size, data);
    if (ok) ++enabled_;
    return ok;
  }
  int enabled_ = 0;
};

TEST_F(DriverEnable, ChecksTheEngineVersionAndTheRecordSize)
{
  struct Case {
    const char* name;
    ULONG version;
    ULONG size;
    BOOL ok;
  };
  const Case cases[] = {
      {"engine one below the interface version", 0x1FFFF, 16, FALSE},
      {"record of 15 bytes", 0x20000, 15, FALSE},
      {"record of no bytes", 0x20000, 0, FALSE},
      {"interface version and a 16-byte record", 0x20000, 16, TRUE},
      {"later engine, larger record", 0x30000, 64, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DRVENABLEDATA data{0xDEAD, 0xBEEF, nullptr};
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(Enable(&data, c.version, c.size), c.ok);
    if (c.ok) {
      EXPECT_EQ(data.iDriverVersion, 0x20000u);
      EXPECT_EQ(data.c, 25u);
      EXPECT_NE(data.pdrvfn, nullptr);
      EXPECT_NE(font_GetSharedGlyphSet(), nullptr);
    } else {
      EXPECT_EQ(GetLastError(), ERROR_BAD_DRIVER_LEVEL);
      // The table is not handed out.
      EXPECT_EQ(data.iDriverVersion, 0xDEADu);
      EXPECT_EQ(data.c, 0xBEEFu);
      EXPECT_EQ(data.pdrvfn, nullptr);
    }
  }
}

TEST_F(DriverEnable, HandsOutTheTwentyFiveFunctionsInTheirOrder)
{
  DRVENABLEDATA data{};
  ASSERT_TRUE(Enable(&data));
  const DRVFN expected[] = {
      {0, AsPfn(&DrvEnablePDEV)},          {7, AsPfn(&DrvResetPDEV)},          {1, AsPfn(&DrvCompletePDEV)},
      {2, AsPfn(&DrvDisablePDEV)},         {3, AsPfn(&DrvEnableSurface)},      {4, AsPfn(&DrvDisableSurface)},
      {18, AsPfn(&DrvBitBlt)},             {20, AsPfn(&DrvStretchBlt)},        {19, AsPfn(&DrvCopyBits)},
      {23, AsPfn(&DrvTextOut)},            {26, AsPfn(&DrvQueryFont)},         {27, AsPfn(&DrvQueryFontTree)},
      {28, AsPfn(&DrvQueryFontData)},      {53, AsPfn(&DrvQueryAdvanceWidths)}, {32, AsPfn(&DrvSendPage)},
      {14, AsPfn(&DrvStrokePath)},         {15, AsPfn(&DrvFillPath)},          {16, AsPfn(&DrvStrokeAndFillPath)},
      {12, AsPfn(&DrvRealizeBrush)},       {33, AsPfn(&DrvStartPage)},         {35, AsPfn(&DrvStartDoc)},
      {24, AsPfn(&DrvEscape)},             {34, AsPfn(&DrvEndDoc)},            {37, AsPfn(&DrvGetGlyphMode)},
      {69, AsPfn(&DrvStretchBltROP)},
  };
  ASSERT_EQ(data.c, std::size(expected));
  for (ULONG row = 0; row < data.c; ++row) {
    SCOPED_TRACE(row + 1);
    EXPECT_EQ(data.pdrvfn[row].iFunc, expected[row].iFunc);
    EXPECT_EQ(data.pdrvfn[row].pfn, expected[row].pfn);
  }
  // The three driver functions are called by name, never through the table.
  for (PFN byName : {AsPfn(&DrvEnableDriver), AsPfn(&DrvDisableDriver), AsPfn(&DrvQueryDriverInfo)}) {
    for (ULONG row = 0; row < data.c; ++row) EXPECT_NE(data.pdrvfn[row].pfn, byName) << row;
  }
  for (ULONG row = 0; row < data.c; ++row) EXPECT_NE(data.pdrvfn[row].iFunc, 8u) << "DrvDisableDriver's index";
}

TEST_F(DriverEnable, SharedGlyphSetHoldsTheCodes0To255)
{
  DRVENABLEDATA data{};
  ASSERT_TRUE(Enable(&data));
  const FD_GLYPHSET* set = font_GetSharedGlyphSet();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->cGlyphsSupported, 256u);
  ASSERT_GE(set->cRuns, 1u);
  EXPECT_EQ(set->awcrun[0].wcLow, 0);
  EXPECT_EQ(set->awcrun[0].phg['A'], static_cast<HGLYPH>('A'));
}

// A second enable hands out the same table and keeps the locks and the glyph set of the first; each
// disable gives back one enable, and the last one releases them.
TEST_F(DriverEnable, SecondEnableKeepsWhatTheFirstMade)
{
  DRVENABLEDATA first{};
  ASSERT_TRUE(Enable(&first));
  const FD_GLYPHSET* set = font_GetSharedGlyphSet();
  ASSERT_NE(set, nullptr);

  // Any lock or glyph-set memory the second enable tried to make would fail it.
  plat_FailLockInitAfter(0);
  plat_FailAllocations(1);
  DRVENABLEDATA second{};
  EXPECT_TRUE(Enable(&second));
  plat_FailLockInitAfter(0xFFFFFFFF);
  plat_FailAllocationsAfter(0, 0);
  EXPECT_EQ(second.pdrvfn, first.pdrvfn);
  EXPECT_EQ(second.c, first.c);
  EXPECT_EQ(font_GetSharedGlyphSet(), set);

  DrvDisableDriver();
  --enabled_;
  EXPECT_EQ(font_GetSharedGlyphSet(), set) << "the other enable still holds the driver";
  DrvDisableDriver();
  --enabled_;
  EXPECT_EQ(font_GetSharedGlyphSet(), nullptr);
  // A disable with no enable left changes nothing; a new enable makes everything again.
  DrvDisableDriver();
  DRVENABLEDATA again{};
  EXPECT_TRUE(Enable(&again));
  EXPECT_NE(font_GetSharedGlyphSet(), nullptr);
}

// A lock that cannot be made fails the enable (its code would otherwise run unguarded), and so does a glyph
// set that cannot be computed; nothing is left half made, and a later enable succeeds.
TEST_F(DriverEnable, FailsWhenALockOrTheGlyphSetCannotBeMade)
{
  struct Case {
    const char* name;
    DWORD lockFailsAfter;   // successful lock initialisations before the failing one
    DWORD memoryFailures;   // failing allocations
  };
  const Case cases[] = {
      {"numbered lock 0", 0, 0},
      {"numbered lock 4", 4, 0},
      {"numbered lock 7", 7, 0},
      {"glyph-set lock", 8, 0},
      {"glyph set memory", 0xFFFFFFFF, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat_FailLockInitAfter(c.lockFailsAfter);
    if (c.memoryFailures != 0) plat_FailAllocations(c.memoryFailures);
    DRVENABLEDATA data{};
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(Enable(&data));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(data.c, 25u) << "the record is filled in either case";
    EXPECT_EQ(font_GetSharedGlyphSet(), nullptr);
    plat_FailLockInitAfter(0xFFFFFFFF);
    plat_FailAllocationsAfter(0, 0);

    ASSERT_TRUE(Enable(&data));
    EXPECT_NE(font_GetSharedGlyphSet(), nullptr);
    DrvDisableDriver();
    --enabled_;
  }
}

TEST(DriverInfo, AnswersUserModeWithTheNeededSize)
{
  struct Case {
    const char* name;
    DWORD mode;
    DWORD bufferSize;
    bool withBuffer;
    BOOL ok;
    DWORD error;
    DWORD needed;  // 0xFFFF: left alone
  };
  const Case cases[] = {
      {"three bytes", DRVQUERY_USERMODE, 3, true, FALSE, ERROR_INSUFFICIENT_BUFFER, 4},
      {"four bytes", DRVQUERY_USERMODE, 4, true, TRUE, ERROR_SUCCESS, 4},
      {"eight bytes", DRVQUERY_USERMODE, 8, true, TRUE, ERROR_SUCCESS, 4},
      {"no buffer", DRVQUERY_USERMODE, 4, false, FALSE, ERROR_INSUFFICIENT_BUFFER, 4},
      {"another mode", 2, 4, true, FALSE, ERROR_INVALID_PARAMETER, 0xFFFF},
      {"mode 0", 0, 4, true, FALSE, ERROR_INVALID_PARAMETER, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DWORD buffer[2] = {0xAAAAAAAA, 0xAAAAAAAA};
    DWORD needed = 0xFFFF;
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(DrvQueryDriverInfo(c.mode, c.withBuffer ? buffer : nullptr, c.bufferSize, &needed), c.ok);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(needed, c.needed);
    EXPECT_EQ(buffer[0], c.ok ? 1u : 0xAAAAAAAAu);
    EXPECT_EQ(buffer[1], 0xAAAAAAAAu);
  }
}

// A device surface and a 24-bit engine bitmap of 4 x 2 pixels filled with a dark grey.
class Surfaces : public ::testing::Test {
 protected:
  void SetUp() override
  {
    deviceHandle_ = EngCreateDeviceSurface(nullptr, SIZEL{4, 2}, BMF_24BPP);
    device_ = EngLockSurface(deviceHandle_);
    bitmapHandle_ = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{4, 2}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr));
    bitmap_ = EngLockSurface(bitmapHandle_);
    otherHandle_ = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{4, 2}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr));
    other_ = EngLockSurface(otherHandle_);
    ASSERT_NE(device_, nullptr);
    ASSERT_NE(bitmap_, nullptr);
    ASSERT_NE(other_, nullptr);
    std::memset(bitmap_->pvBits, 0x40, bitmap_->cjBits);
  }
  void TearDown() override
  {
    for (HSURF h : {deviceHandle_, bitmapHandle_, otherHandle_}) EngDeleteSurface(h);
  }
  // The bytes of one row of the bitmap.
  std::vector<BYTE> Row(LONG y) const
  {
    const BYTE* row = static_cast<const BYTE*>(bitmap_->pvScan0) + y * bitmap_->lDelta;
    return std::vector<BYTE>(row, row + 12);
  }

  HSURF deviceHandle_ = nullptr, bitmapHandle_ = nullptr, otherHandle_ = nullptr;
  SURFOBJ* device_ = nullptr;
  SURFOBJ* bitmap_ = nullptr;
  SURFOBJ* other_ = nullptr;
};

// Reading back from the device surface gives white: the page's bits are not kept, and nothing is encoded.
TEST_F(Surfaces, CopyFromTheDeviceSurfaceErasesToWhite)
{
  RECTL rect{1, 1, 3, 2};
  POINTL from{0, 0};
  SetLastError(ERROR_SUCCESS);
  EXPECT_TRUE(DrvCopyBits(bitmap_, device_, nullptr, nullptr, &rect, &from));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "the blit body was not reached";
  EXPECT_EQ(Row(0), std::vector<BYTE>(12, 0x40));
  std::vector<BYTE> row1(12, 0x40);
  std::fill(row1.begin() + 3, row1.begin() + 9, 0xFF);
  EXPECT_EQ(Row(1), row1);
}

// A failed check answers FALSE with ERROR_INVALID_PARAMETER, before any body runs.
TEST_F(Surfaces, DrawingExportsRefuseMissingArguments)
{
  RECTL rect{0, 0, 2, 2};
  POINTL point{0, 0};
  LINEATTRS geometric{};
  geometric.fl = LA_GEOMETRIC;
  auto* path = reinterpret_cast<PATHOBJ*>(&point);  // never read: the checks fail first
  struct Case {
    const char* name;
    std::function<BOOL()> call;
  };
  const Case cases[] = {
      {"copy from a bitmap to a bitmap", [&] { return DrvCopyBits(other_, bitmap_, nullptr, nullptr, &rect, &point); }},
      {"copy without a rectangle", [&] { return DrvCopyBits(device_, bitmap_, nullptr, nullptr, nullptr, &point); }},
      {"copy without a source", [&] { return DrvCopyBits(device_, nullptr, nullptr, nullptr, &rect, &point); }},
      {"blit without a rectangle",
       [&] {
         return DrvBitBlt(device_, bitmap_, nullptr, nullptr, nullptr, nullptr, &point, nullptr, nullptr, nullptr,
                          0xCCCC);
       }},
      {"stretch without a source rectangle",
       [&] {
         return DrvStretchBlt(device_, bitmap_, nullptr, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, 3);
       }},
      {"stretch with a ROP without a target",
       [&] {
         return DrvStretchBltROP(nullptr, bitmap_, nullptr, nullptr, nullptr, nullptr, nullptr, &rect, &rect, nullptr, 3,
                                 nullptr, 0xCCCC);
       }},
      {"geometric stroke without a transform",
       [&] { return DrvStrokePath(device_, path, nullptr, nullptr, nullptr, nullptr, &geometric, R2_COPYPEN); }},
      {"stroke and fill without line attributes",
       [&] {
         return DrvStrokeAndFillPath(device_, path, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, R2_COPYPEN, 0);
       }},
      {"fill without a path", [&] { return DrvFillPath(device_, nullptr, nullptr, nullptr, nullptr, R2_COPYPEN, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
}

// Every export writes its entry and result lines when the trace asks for them.
class ExportTrace : public svc_test::DriverModuleTest {
 protected:
  void SetUp() override { LoadDriverModule(u"C:\\drv\\mirelrd.dll"); }
  std::string Trace() const
  {
    WCHAR path[MAX_PATH] = {};
    if (trc_GetFilePath(path, MAX_PATH) == 0) return {};
    return svc_test::ReadFile(root_.Host(path));
  }
};

TEST_F(ExportTrace, WritesEntryAndResultLines)
{
  WriteConfig("[LOG]\nLog=3\n");
  DWORD info = 0, needed = 0;
  EXPECT_TRUE(DrvQueryDriverInfo(DRVQUERY_USERMODE, &info, sizeof info, &needed));
  EXPECT_EQ(DrvEnableSurface(nullptr), nullptr);
  DrvDisableSurface(nullptr);
  // The trace writes its file between the body and the caller; the body's last error survives it.
  RECTL rect{0, 0, 1, 1};
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(DrvBitBlt(nullptr, nullptr, nullptr, nullptr, nullptr, &rect, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Trace(),
            "IN <<DrvQueryDriverInfo\n"
            "OUT>>DrvQueryDriverInfo RetValue = 1\n\n"
            "IN <<DrvEnableSurface\n"
            "OUT>>DrvEnableSurface RetValue = 0x00000000\n\n"
            "IN <<DrvDisableSurface\n"
            "OUT>>DrvDisableSurface\n\n"
            "IN <<DrvBitBlt\n"
            "OUT>>DrvBitBlt RetValue = 0\n\n");
}

// A new device context reads the trace configuration again: tracing switched on after the process started
// shows from that PDEV enable on.
TEST_F(ExportTrace, PdevEnableReadsTheConfigurationAgain)
{
  WriteConfig("[LOG]\nLog=0\n");
  DWORD info = 0, needed = 0;
  EXPECT_TRUE(DrvQueryDriverInfo(DRVQUERY_USERMODE, &info, sizeof info, &needed));
  WriteConfig("[LOG]\nLog=3\n");
  EXPECT_TRUE(DrvQueryDriverInfo(DRVQUERY_USERMODE, &info, sizeof info, &needed));
  EXPECT_EQ(Trace(), "") << "the configuration is read once until a PDEV enable";
  (void)DrvEnablePDEV(nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr);
  const std::string trace = Trace();
  EXPECT_NE(trace.find("OUT>>DrvEnablePDEV RetValue = 0x"), std::string::npos) << trace;
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
