// Expected message texts of the user-interface tests: a resource format of the driver's resource file with its
// "%s" filled in order, independently of the driver's own formatter.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "settings/process_services.h"
#include "win/windows.h"

namespace uitest {

inline std::u16string FillResourceString(UINT id, std::initializer_list<std::u16string> args)
{
  WCHAR format[512] = {};
  EXPECT_GT(LoadStringW(sys_GetResourceModule(), id, format, 512), 0) << id;
  std::u16string text = format;
  for (const std::u16string& arg : args) {
    const size_t at = text.find(u"%s");
    if (at == std::u16string::npos) break;
    text.replace(at, 2, arg);
  }
  return text;
}

}  // namespace uitest
