// Message boxes (scripted, handled and unattended), MulDiv, short path names and the symbol code page.
#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

// Checks how message boxes are answered and recorded when nobody is there to click, and then the
// active window, MulDiv, short path names and the symbol code page. A box is offered to the
// handler first, then to the script, and then gets a declining default; accepted boxes are
// recorded and can be read back by index. That state is shared by the whole process, so this
// fixture resets it before and after each test, which the exact record counts rely on. The
// remaining tests need no fixture and compare results and last-error codes directly.
class MessageBoxes : public ::testing::Test {
 protected:
  void SetUp() override { plat_ResetMessageBoxes(); }
  void TearDown() override { plat_ResetMessageBoxes(); }
};

TEST_F(MessageBoxes, UnattendedBoxesDeclineAndNeverWait) {
  struct Case {
    const char* name;
    // Holds the button set together with icon and foreground flags, which must not affect the
    // answer.
    UINT style;
    // The declining button of the set: Cancel where there is one, otherwise No or Abort, and OK
    // where it is the sole button.
    int expected;
  };
  const Case cases[] = {
      {"ok", MB_OK | MB_ICONINFORMATION, IDOK},
      {"ok cancel", MB_OKCANCEL | MB_SETFOREGROUND, IDCANCEL},
      {"yes no cancel", MB_YESNOCANCEL, IDCANCEL},
      {"retry cancel", MB_RETRYCANCEL, IDCANCEL},
      {"cancel try continue", MB_CANCELTRYCONTINUE, IDCANCEL},
      {"yes no", MB_YESNO | MB_ICONQUESTION, IDNO},
      {"abort retry ignore", MB_ABORTRETRYIGNORE, IDABORT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MessageBoxW(nullptr, u"text", u"caption", c.style), c.expected);
  }
  EXPECT_EQ(plat_GetMessageBoxCount(), std::size(cases));
}

TEST_F(MessageBoxes, ScriptAnswersInOrderThenFallsBackAndRecordsEverything) {
  // Taken one per box in this order, so each answer has to be a button the matching box below
  // offers.
  const int script[] = {IDOK, IDRETRY};
  plat_SetMessageBoxScript(script, 2);
  // Not a real window; the value is merely compared when the record is read back.
  HWND owner = reinterpret_cast<HWND>(0x1234);
  EXPECT_EQ(MessageBoxW(owner, u"first", u"Title", MB_OKCANCEL | MB_ICONINFORMATION), IDOK);
  EXPECT_EQ(MessageBoxW(nullptr, u"second", nullptr, MB_RETRYCANCEL), IDRETRY);
  EXPECT_EQ(MessageBoxW(nullptr, nullptr, u"T", MB_OKCANCEL), IDCANCEL);  // script used up

  // Stops the test here on a mismatch, because the reads below use records 0 to 2.
  ASSERT_EQ(plat_GetMessageBoxCount(), 3u);
  WCHAR caption[8];
  WCHAR text[4];
  UINT style = 0;
  HWND shownOwner = nullptr;
  int answer = 0;
  ASSERT_TRUE(plat_GetMessageBox(0, caption, 8, text, 4, &style, &shownOwner, &answer));
  EXPECT_EQ(std::u16string(caption), u"Title");
  EXPECT_EQ(std::u16string(text), u"fir");  // cut to the capacity, terminated
  EXPECT_EQ(style, MB_OKCANCEL | MB_ICONINFORMATION);
  EXPECT_EQ(shownOwner, owner);
  EXPECT_EQ(answer, IDOK);
  // Outputs the caller does not want are passed as null with capacity 0, and the call still
  // succeeds.
  ASSERT_TRUE(plat_GetMessageBox(1, caption, 8, nullptr, 0, nullptr, nullptr, nullptr));
  EXPECT_EQ(std::u16string(caption), u"エラー");  // a Japanese Windows's default caption
  ASSERT_TRUE(plat_GetMessageBox(2, nullptr, 0, text, 4, nullptr, nullptr, &answer));
  EXPECT_EQ(std::u16string(text), u"");
  EXPECT_EQ(answer, IDCANCEL);
  // Index 3 is one past the last record and answers false.
  EXPECT_FALSE(plat_GetMessageBox(3, caption, 8, text, 4, nullptr, nullptr, nullptr));
}

TEST_F(MessageBoxes, HandlerAnswersBeforeTheScriptAndZeroPassesOn) {
  const int script[] = {IDOK};
  plat_SetMessageBoxScript(script, 1);
  // Passed to the handler as its context, since a lambda without captures cannot reach it
  // otherwise. It is a local, so the handler must not be called after this test ends.
  int calls = 0;
  plat_SetMessageBoxHandler(
      [](void* context, HWND, LPCWSTR text, LPCWSTR, UINT) -> int {
        ++*static_cast<int*>(context);
        return std::u16string(text) == u"handled" ? IDYES : 0;
      },
      &calls);
  EXPECT_EQ(MessageBoxW(nullptr, u"handled", u"c", MB_YESNO), IDYES);
  // The handler returns 0 here, so the script's IDOK is used. It is still available because the
  // handled box did not consume it; otherwise the fallback would give IDCANCEL.
  EXPECT_EQ(MessageBoxW(nullptr, u"other", u"c", MB_OKCANCEL), IDOK);
  EXPECT_EQ(calls, 2);
}

TEST_F(MessageBoxes, UnknownButtonsAreRefusedAndNotRecorded) {
  SetLastError(0);
  // The button set sits in the low four bits, where 6 (MB_CANCELTRYCONTINUE) is the highest
  // defined value.
  EXPECT_EQ(MessageBoxW(nullptr, u"t", u"c", 0x7), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(plat_GetMessageBoxCount(), 0u);
}

TEST(ActiveWindow, NoneUntilSetAndPerThread) {
  EXPECT_EQ(GetActiveWindow(), nullptr);
  HWND w = reinterpret_cast<HWND>(0x40);
  // Returns the window that was active before: null here, and w in the last call, which also
  // leaves none set for later tests.
  EXPECT_EQ(plat_SetActiveWindow(w), nullptr);
  EXPECT_EQ(GetActiveWindow(), w);
  EXPECT_EQ(plat_SetActiveWindow(nullptr), w);
}

TEST(MulDiv, RoundsToNearestAndFailsOnOverflow) {
  struct Case {
    int number, numerator, denominator, expected;
  };
  // Halves round away from zero, whichever operands carry the sign: -10 * -3 / -4 is 30 / -4 =
  // -7.5, giving -8. Failure is reported as -1. With INT_MIN three times, 2^62 / -2^31 is -2^31,
  // which fits.
  const Case cases[] = {
      {12, 600, 72, 100},
      {10, 3, 4, 8},          // 7.5 rounds up
      {-10, 3, 4, -8},        // -7.5 rounds away from zero
      {10, -3, 4, -8},
      {10, 3, -4, -8},
      {-10, -3, -4, -8},
      {7, 1, 3, 2},           // 2.33
      {8, 1, 3, 3},           // 2.67
      {5, 1, 0, -1},          // no denominator
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX},   // the intermediate needs 62 bits
      {INT_MAX, 2, 1, -1},    // result too large
      {INT_MIN, 1, 1, INT_MIN},
      {INT_MIN, -1, 1, -1},   // 2^31 does not fit
      {INT_MIN, INT_MIN, INT_MIN, INT_MIN},
      {0, 5, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.number << " * " << c.numerator << " / " << c.denominator);
    EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected);
  }
}

TEST(ShortPath, ExistingPathIsItsOwnShortFormWithTheSizeProtocol) {
  WCHAR temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  WCHAR file[MAX_PATH];
  // A unique number of 0 makes the call create the file, so the path exists for the lookups below.
  ASSERT_NE(GetTempFileNameW(temp, u"SPN", 0, file), 0u);
  const std::u16string path(file);

  WCHAR out[MAX_PATH];
  // On success the length excludes the terminator; when the buffer is too small, the answer is the
  // size needed with it. A capacity of exactly path.size() is therefore one unit short and returns
  // path.size() + 1.
  EXPECT_EQ(GetShortPathNameW(file, out, MAX_PATH), path.size());
  EXPECT_EQ(std::u16string(out), path);
  EXPECT_EQ(GetShortPathNameW(file, out, static_cast<DWORD>(path.size())), path.size() + 1);
  EXPECT_EQ(GetShortPathNameW(file, nullptr, 0), path.size() + 1);
  WCHAR same[MAX_PATH];
  std::copy(path.begin(), path.end() + 1, same);
  // Input and output may be the same buffer.
  EXPECT_EQ(GetShortPathNameW(same, same, MAX_PATH), path.size());
  EXPECT_EQ(std::u16string(same), path);

  // With the file gone, the same path must fail, which shows that the call looks at the disk and
  // does not just copy its input.
  ASSERT_TRUE(DeleteFileW(file));
  SetLastError(0);
  EXPECT_EQ(GetShortPathNameW(file, out, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(SymbolCodePage, MapsIntoThePrivateAreaAndBack) {
  // Byte 01 keeps its value, while the other three are added to F000: 41 becomes F041.
  const char bytes[] = {'\x01', 'A', '\xB7', '\xFF'};
  WCHAR wide[4];
  ASSERT_EQ(MultiByteToWideChar(CP_SYMBOL, 0, bytes, 4, wide, 4), 4);
  // Neither array is terminated, so lengths are given explicitly throughout.
  EXPECT_EQ(std::u16string(wide, 4), std::u16string(u"\u0001\uF041\uF0B7\uF0FF"));
  char back[4];
  ASSERT_EQ(WideCharToMultiByte(CP_SYMBOL, 0, wide, 4, back, 4, nullptr, nullptr), 4);
  EXPECT_EQ(std::string(back, 4), std::string(bytes, 4));
  EXPECT_EQ(MultiByteToWideChar(CP_SYMBOL, 0, bytes, 4, nullptr, 0), 4);

  struct Case {
    const char* name;
    std::u16string input;
    DWORD flags;
    // Passes a pointer for the "default character used" answer, which this code page refuses even
    // if the text would convert.
    bool withDefault;
    DWORD error;
  };
  const Case failures[] = {
      {"plain letter has no symbol byte", u"A", 0, false, ERROR_NO_UNICODE_TRANSLATION},
      {"flags", u"\uF041", WC_NO_BEST_FIT_CHARS, false, ERROR_INVALID_FLAGS},
      {"default character", u"\uF041", 0, true, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.name);
    BOOL used = FALSE;
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_SYMBOL, c.flags, c.input.c_str(), static_cast<int>(c.input.size()), back, 4,
                                  nullptr, c.withDefault ? &used : nullptr),
              0);
    EXPECT_EQ(GetLastError(), c.error);
  }
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_SYMBOL, MB_PRECOMPOSED, bytes, 4, wide, 4), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
  // Four characters into three units fail outright; no partial count is returned.
  EXPECT_EQ(MultiByteToWideChar(CP_SYMBOL, 0, bytes, 4, wide, 3), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
