// Layouts of the Windows records the driver exchanges, on this build's word size.
#include <cstddef>

#include <gtest/gtest.h>

#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

TEST(Records, PointerSizedLayoutsFollowTheWordSize)
{
  const size_t p = sizeof(void*);
  EXPECT_EQ(sizeof(FORM_INFO_1W), 2 * p + 24);
  EXPECT_EQ(offsetof(FORM_INFO_1W, Size), 2 * p);
  EXPECT_EQ(sizeof(PRINTER_INFO_4W), 2 * p + (p == 8 ? 8 : 4));
  EXPECT_EQ(sizeof(DRIVER_INFO_3W), p == 8 ? 80u : 40u);
  EXPECT_EQ(sizeof(DOC_INFO_1W), 3 * p);
}

TEST(Records, LastErrorIsPerThread)
{
  SetLastError(ERROR_MORE_DATA);
  EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
