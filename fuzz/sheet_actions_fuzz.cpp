// Fuzz target: arbitrary bytes as the host's sheets actions file, read into actions; an accepted file's actions
// keep the limits the reader promises (control ids, positions, only answers after OK or Cancel).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/sheets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<SheetAction> actions;
  std::string error;
  if (!host_ReadSheetActions(text, actions, error)) {
    // A refusal names its line and stays readable whatever the input held.
    if (error.compare(0, 5, "line ") != 0 || error.size() > 512) std::abort();
    return 0;
  }
  bool closed = false;
  for (const SheetAction& a : actions) {
    if (a.line <= 0 || a.control < 0 || a.control > 0xFFFF || a.index < -1 || a.index > 32767) std::abort();
    if (closed && a.kind != SheetActionKind::Answer) std::abort();
    closed = closed || a.kind == SheetActionKind::Ok || a.kind == SheetActionKind::Cancel;
  }
  return 0;
}
