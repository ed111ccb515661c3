// A stand-in driver module for the module tests: an entry that records its calls, and two exports that also
// have ordinals (test_module.exports).
#include <cstdlib>
#include <string>

#include "win/module.h"

// Each call appends a letter to $PLRES_ENTRY_LOG (A attach, D detach); $PLRES_ENTRY_FAIL=1 refuses the attach.
extern "C" BOOL plres_TestEntry(HINSTANCE module, DWORD reason, LPVOID reserved)
{
  const char* log = std::getenv("PLRES_ENTRY_LOG");
  std::string next = log != nullptr ? log : "";
  next += reason == DLL_PROCESS_ATTACH ? "A" : reason == DLL_PROCESS_DETACH ? "D" : "?";
  setenv("PLRES_ENTRY_LOG", next.c_str(), 1);
  const char* fail = std::getenv("PLRES_ENTRY_FAIL");
  return reason == DLL_PROCESS_ATTACH && fail != nullptr && fail[0] == '1' ? FALSE : TRUE;
}

MIREL_EXPORT int TestModule_Answer()
{
  return 42;
}

MIREL_EXPORT int TestModule_Other()
{
  return 9;
}
