// The renderer as the engine finds it: loaded by file name from its driver folder, enabled through its
// DrvEnableDriver, with its 25 table functions being its own exports in their order.
#include <gtest/gtest.h>

#include <string>

#include "win/ddi.h"
#include "win/ddi_services.h"
#include "win/error.h"
#include "win/module.h"

namespace { namespace MIREL_UNITY_ID {

constexpr char16_t kRenderer[] = u"mirelrd.dll";

// The table in its order: index and the export it must be.
struct Row {
  ULONG index;
  const char* name;
};
constexpr Row kTable[] = {
    {0, "DrvEnablePDEV"},         {7, "DrvResetPDEV"},       {1, "DrvCompletePDEV"},      {2, "DrvDisablePDEV"},
    {3, "DrvEnableSurface"},      {4, "DrvDisableSurface"},  {18, "DrvBitBlt"},           {20, "DrvStretchBlt"},
    {19, "DrvCopyBits"},          {23, "DrvTextOut"},        {26, "DrvQueryFont"},        {27, "DrvQueryFontTree"},
    {28, "DrvQueryFontData"},     {53, "DrvQueryAdvanceWidths"}, {32, "DrvSendPage"},     {14, "DrvStrokePath"},
    {15, "DrvFillPath"},          {16, "DrvStrokeAndFillPath"}, {12, "DrvRealizeBrush"},  {33, "DrvStartPage"},
    {35, "DrvStartDoc"},          {24, "DrvEscape"},         {34, "DrvEndDoc"},           {37, "DrvGetGlyphMode"},
    {69, "DrvStretchBltROP"},
};

PFN Export(HMODULE module, const char* name)
{
  return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

TEST(RendererModule, EnablesThroughTheLoaderWithItsTable)
{
  PLAT_DRIVER* driver = plat_LoadGraphicsDriver(kRenderer);
  ASSERT_NE(driver, nullptr) << GetLastError();
  HMODULE module = LoadLibraryW(kRenderer);  // the same module, one more use
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(plat_GetDriverVersion(driver), 0x20000u);
  ULONG reachable = 0;
  for (ULONG index = 0; index <= INDEX_LAST; ++index) {
    if (plat_GetDriverFunction(driver, index) != nullptr) ++reachable;
  }
  EXPECT_EQ(reachable, std::size(kTable));
  for (const Row& row : kTable) {
    SCOPED_TRACE(row.name);
    EXPECT_NE(Export(module, row.name), nullptr);
    EXPECT_EQ(plat_GetDriverFunction(driver, row.index), Export(module, row.name));
  }

  // The record itself, row by row; a second enable in the process hands out the same table.
  auto enable = reinterpret_cast<PFN_DrvEnableDriver>(reinterpret_cast<void (*)()>(Export(module, "DrvEnableDriver")));
  auto disable = reinterpret_cast<PFN_DrvDisableDriver>(reinterpret_cast<void (*)()>(Export(module, "DrvDisableDriver")));
  ASSERT_NE(enable, nullptr);
  ASSERT_NE(disable, nullptr);
  DRVENABLEDATA data{};
  ASSERT_TRUE(enable(0x20000, sizeof data, &data));
  ASSERT_EQ(data.c, std::size(kTable));
  for (ULONG i = 0; i < data.c; ++i) {
    SCOPED_TRACE(kTable[i].name);
    EXPECT_EQ(data.pdrvfn[i].iFunc, kTable[i].index);
    EXPECT_EQ(data.pdrvfn[i].pfn, Export(module, kTable[i].name));
  }
  for (const char* byName : {"DrvEnableDriver", "DrvDisableDriver", "DrvQueryDriverInfo"}) {
    for (ULONG i = 0; i < data.c; ++i) EXPECT_NE(data.pdrvfn[i].pfn, Export(module, byName)) << byName;
  }
  disable();
  plat_UnloadGraphicsDriver(driver);
  EXPECT_TRUE(FreeLibrary(module));
}

TEST(RendererModule, RefusesAnOlderEngine)
{
  HMODULE module = LoadLibraryW(kRenderer);
  ASSERT_NE(module, nullptr);
  auto enable = reinterpret_cast<PFN_DrvEnableDriver>(reinterpret_cast<void (*)()>(Export(module, "DrvEnableDriver")));
  ASSERT_NE(enable, nullptr);
  DRVENABLEDATA data{};
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(enable(0x1FFFF, sizeof data, &data));
  EXPECT_EQ(GetLastError(), ERROR_BAD_DRIVER_LEVEL);
  EXPECT_EQ(data.pdrvfn, nullptr);
  EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
