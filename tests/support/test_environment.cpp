// Gives every test program the folders of its build as environment variables, so that a test run by hand finds
// the driver folder, the build and the sources just as one run by ctest does.
#include <cstdlib>

namespace { namespace MIREL_UNITY_ID {

const bool g_environmentSet = [] {
  // An existing value wins: a caller may point a test at another driver folder.
  setenv("MIREL_DRIVER_DIR", MIREL_TEST_DRIVER_DIR, 0);
  setenv("MIREL_BUILD_DIR", MIREL_TEST_BUILD_DIR, 0);
  setenv("MIREL_SOURCE_DIR", MIREL_TEST_SOURCE_DIR, 0);
  return true;
}();

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace

// fontconfig keeps a few bytes of its parsed configuration out of reach for the life of the process (the
// engine's font matching reads it); the leak checker is told so, and still watches every other library.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
  return "leak:libfontconfig.so\n";
}
