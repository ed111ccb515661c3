// The call recorder and the page transform on a printer DC: the same GDI calls as on raster DCs, recorded as
// the application made them and reaching the driver in device units.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "gdi_test_printer.h"
#include "win/gdi_raster.h"

namespace { namespace MIREL_UNITY_ID {

class PrinterRecordTest : public GdiPageTest {};

void AddLine(void* context, const char* line)
{
  static_cast<std::vector<std::string>*>(context)->push_back(line);
}

TEST_F(PrinterRecordTest, RecordsCallsAndMapsThemToDevicePixels)
{
  std::vector<std::string> recorded;
  ASSERT_TRUE(plat_SetDcRecorder(dc_, &AddLine, &recorded));
  SetMapMode(dc_, MM_ANISOTROPIC);
  SetWindowExtEx(dc_, 10, 10, nullptr);
  SetViewportExtEx(dc_, 1, 1, nullptr);
  SetViewportOrgEx(dc_, 2, 2, nullptr);
  SelectObject(dc_, GetStockObject(NULL_PEN));
  EXPECT_TRUE(Rectangle(dc_, 10, 10, 50, 40));
  plat_SetDcRecorder(dc_, nullptr, nullptr);
  const std::vector<std::string> expected = {"SetMapMode 8",         "SetWindowExtEx 10 10", "SetViewportExtEx 1 1",
                                             "SetViewportOrgEx 2 2", "SelectObject pen",     "Rectangle 10 10 50 40"};
  EXPECT_EQ(recorded, expected);
  // The path reaches the driver in device 28.4: (10, 10) logical is (3, 3) device.
  const std::string log = TakeLog();
  EXPECT_NE(log.find(" pd f 4 48,48 112,48 112,96 48,96"), std::string::npos) << log;
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
