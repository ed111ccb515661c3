// A stand-in of the browser's library for the protected-mode test: every process it is asked about runs in
// protected mode, so an answer of 1 shows that this file was loaded and run.
#include "win/types.h"

MIREL_EXPORT LONG IEIsProtectedModeProcess(BOOL* result)
{
  if (result != nullptr) *result = TRUE;
  return 0;
}
