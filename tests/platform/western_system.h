// Plays a Western Windows (code page 1252, locale 0x0409) for one scope; the layer's default, a Japanese Windows,
// comes back when the scope ends.
#pragma once

#include <gtest/gtest.h>

#include "win/layer.h"

namespace platformtest {

class WesternSystem {
 public:
  WesternSystem() { EXPECT_TRUE(plat_SelectLocale(0x0409)); }
  ~WesternSystem() { EXPECT_TRUE(plat_SelectLocale(0x0411)); }
  WesternSystem(const WesternSystem&) = delete;
  WesternSystem& operator=(const WesternSystem&) = delete;
};

}  // namespace platformtest
