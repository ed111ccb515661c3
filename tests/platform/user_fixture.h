// Shared fixture of the window, dialog and sheet tests: the dialog templates loaded as a data file, queued UI
// steps made short, and every script fault reported as a test failure unless the test expects it.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "win/windows.h"
#include "win/ui_driver.h"

namespace usrtest {

inline std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

inline std::string Narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

inline std::vector<std::string> Faults() {
  std::vector<std::string> out;
  for (DWORD i = 0; i < plat_GetUiFaultCount(); ++i) {
    WCHAR text[256];
    plat_GetUiFault(i, text, 256);
    out.push_back(Narrow(text));
  }
  return out;
}

inline std::string Text(HWND window) {
  WCHAR text[256] = {};
  GetWindowTextW(window, text, 256);
  return Narrow(text);
}

inline void Click(int id, LPCWSTR templateName = nullptr) {
  PLAT_UI_STEP step{PLAT_UI_CLICK, templateName, id, nullptr, 0, nullptr, nullptr};
  plat_QueueUiStep(&step);
}

inline void Type(int id, LPCWSTR text) {
  PLAT_UI_STEP step{PLAT_UI_TYPE, nullptr, id, text, 0, nullptr, nullptr};
  plat_QueueUiStep(&step);
}

inline void Select(int id, int index) {
  PLAT_UI_STEP step{PLAT_UI_SELECT, nullptr, id, nullptr, index, nullptr, nullptr};
  plat_QueueUiStep(&step);
}

// Runs a function on the innermost modal window when the step comes up.
template <typename F>
void Call(F* function) {
  PLAT_UI_STEP step{PLAT_UI_CALL, nullptr, 0, nullptr, 0,
                    [](void* context, HWND window) { (*static_cast<F*>(context))(window); }, function};
  plat_QueueUiStep(&step);
}

class UserTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = LoadLibraryExW(Wide(PLUSR_DIALOGS_XRS).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module_, nullptr) << GetLastError();
  }
  static void TearDownTestSuite() { FreeLibrary(module_); }
  void SetUp() override { Reset(); }
  void TearDown() override {
    if (!expectFaults_) {
      EXPECT_EQ(Faults(), std::vector<std::string>{});
    }
    EXPECT_EQ(plat_GetPendingUiSteps(), 0u) << "steps left over";
    Reset();
  }
  static void Reset() {
    plat_ClearUiSteps();
    plat_ClearUiFaults();
    plat_ResetMessageBoxes();
  }

  static HMODULE module_;
  bool expectFaults_ = false;
};

inline HMODULE UserTest::module_ = nullptr;

}  // namespace usrtest
