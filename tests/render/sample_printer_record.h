// The sample printer's record in the spooler as the renderer's tests register it: the graphics module as its
// driver, the sample model's database as its data file and the print module as its configuration file.
#pragma once

#include "win/windows.h"

namespace rendertest {

inline BOOL AddSamplePrinter(LPCWSTR name)
{
  PLAT_PRINTER_SETUP setup{};
  setup.pPrinterName = name;
  setup.pDriverName = u"mirel sample driver";
  setup.pDriverPath = u"mirelrd.dll";
  setup.pDataFile = u"MIRELSMP.DDD";
  setup.pConfigFile = u"mirelpu.dll";
  return plat_AddPrinter(&setup);
}

}  // namespace rendertest
