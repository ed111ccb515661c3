// The session of a sheet opened on the sample printer: Apply, Cancel and sub-dialog sequences, the TMBInfo and
// SPInfo sections of a copy, and the accessors of windows with and without a session. Built into the tests of
// both user-interface builds.
#include <cstring>
#include <string>
#include <vector>

#include "tests/ui/sheet_fixture.h"

namespace { namespace MIREL_UNITY_ID {

using uitest::SettingOf;
using uitest::SetSetting;

constexpr WORD kCopies = 12;

enum class Op {
  Edit,       // the page (or the open sub-dialog) sets copies to the value
  Apply,      // the Apply button: commit
  Cancel,     // Cancel: restore to the last Apply
  OpenSub,    // a push button opens a sub-dialog on the page's current settings
  SubApply,   // Apply inside a sub-sheet
  SubCancel,  // the sub-dialog's Cancel: its reset work restores it
  CloseSub,   // the sub-dialog closes and is merged back, whatever button closed it
};

struct Step {
  Op op;
  LONG value;
};

struct Expected {
  LONG current;
  LONG applied;  // -1: the page session has no applied snapshot
};

class SessionSteps : public uitest::SheetOnSample {
 protected:
  void Run(const std::vector<Step>& steps)
  {
    SheetSession* sub = nullptr;
    for (const Step& s : steps) {
      SheetSession* editing = sub != nullptr ? sub : session_;
      switch (s.op) {
        case Op::Edit: SetSetting(editing->current.settings, kCopies, s.value); break;
        case Op::Apply: ASSERT_EQ(ui_CommitSessionSnapshot(session_), 1); break;
        case Op::Cancel: ui_RestoreSessionSnapshot(session_, 0); break;
        case Op::OpenSub:
          sub = ui_CreateSheetSession(page_, state_, &session_->current, nullptr);
          ASSERT_NE(sub, nullptr);
          break;
        case Op::SubApply: ASSERT_EQ(ui_CommitSessionSnapshot(sub), 1); break;
        case Op::SubCancel: ui_RestoreSessionSnapshot(sub, 0); break;
        case Op::CloseSub:
          ASSERT_EQ(ui_MergeSubSession(session_, &sub), 1);
          EXPECT_EQ(sub, nullptr);
          break;
      }
    }
    ASSERT_EQ(sub, nullptr) << "a sub-dialog was left open";
  }
  Expected Now() const
  {
    const LONG applied = ui_SnapshotIsValid(&session_->applied) ? SettingOf(session_->applied.settings, kCopies) : -1;
    return {SettingOf(session_->current.settings, kCopies), applied};
  }
};

TEST_F(SessionSteps, ApplyCancelAndSubDialogSequences)
{
  const LONG start = SettingOf(session_->current.settings, kCopies);
  ASSERT_NE(start, 5);
  struct Case {
    const char* name;
    std::vector<Step> steps;
    Expected expected;
  };
  const std::vector<Case> cases = {
      {"cancel without apply gives the initial settings", {{Op::Edit, 5}, {Op::Cancel, 0}}, {start, -1}},
      {"apply then cancel gives the applied settings",
       {{Op::Edit, 5}, {Op::Apply, 0}, {Op::Edit, 7}, {Op::Cancel, 0}}, {5, 5}},
      {"OK keeps the current settings without a commit", {{Op::Edit, 6}}, {6, -1}},
      {"sub-dialog closed with OK", {{Op::Edit, 3}, {Op::OpenSub, 0}, {Op::Edit, 9}, {Op::CloseSub, 0}}, {9, -1}},
      {"sub-dialog closed with Cancel leaves the page as before",
       {{Op::Edit, 3}, {Op::OpenSub, 0}, {Op::Edit, 9}, {Op::SubCancel, 0}, {Op::CloseSub, 0}}, {3, -1}},
      {"apply inside a sub-sheet reaches the page's applied settings",
       {{Op::OpenSub, 0}, {Op::Edit, 8}, {Op::SubApply, 0}, {Op::Edit, 4}, {Op::CloseSub, 0}}, {4, 8}},
      {"after the sub-sheet's apply, the page's cancel goes back to it",
       {{Op::OpenSub, 0}, {Op::Edit, 8}, {Op::SubApply, 0}, {Op::CloseSub, 0}, {Op::Edit, 2}, {Op::Cancel, 0}},
       {8, 8}},
      {"a sub-sheet cancelled after its apply keeps that apply",
       {{Op::Edit, 5}, {Op::Apply, 0}, {Op::OpenSub, 0}, {Op::Edit, 8}, {Op::SubApply, 0}, {Op::Edit, 9},
        {Op::SubCancel, 0}, {Op::CloseSub, 0}},
       {8, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each sequence starts from a fresh session on the same source.
    uitest::SourceSnapshot source(state_->driver);
    ASSERT_TRUE(source.Ok());
    ASSERT_EQ(ui_FreeSheetSession(&session_), 1);
    session_ = ui_CreateSheetSession(nullptr, state_, source.Get(), nullptr);
    ASSERT_NE(session_, nullptr);
    ASSERT_TRUE(sheet_AttachSession(page_, session_));
    Run(c.steps);
    const Expected now = Now();
    EXPECT_EQ(now.current, c.expected.current);
    EXPECT_EQ(now.applied, c.expected.applied);
    // The initial snapshot never moves.
    EXPECT_EQ(SettingOf(session_->initial.settings, kCopies), start);
  }
}

TEST_F(SessionSteps, RestoreWithTheFlagGoesBackToTheInitialSettings)
{
  const LONG start = SettingOf(session_->current.settings, kCopies);
  Run({{Op::Edit, 5}, {Op::Apply, 0}, {Op::Edit, 7}});
  ui_RestoreSessionSnapshot(session_, 1);
  EXPECT_EQ(SettingOf(session_->current.settings, kCopies), start);
  EXPECT_EQ(SettingOf(session_->applied.settings, kCopies), 5);
}

TEST_F(SessionSteps, AThirdSourceBecomesTheAppliedSnapshot)
{
  uitest::SourceSnapshot applied(state_->driver);
  ASSERT_TRUE(applied.Ok());
  SetSetting(applied.Get()->settings, kCopies, 11);
  SheetSession* session = ui_CreateSheetSession(nullptr, state_, &session_->current, applied.Get());
  ASSERT_NE(session, nullptr);
  SetSetting(session->current.settings, kCopies, 2);
  ui_RestoreSessionSnapshot(session, 0);
  EXPECT_EQ(SettingOf(session->current.settings, kCopies), 11);
  EXPECT_EQ(ui_FreeSheetSession(&session), 1);
}

// The sections of the document-property blob are copied whole, replaced, or dropped with the source's length;
// a section pointer that is null carries length 0 whatever length the source names.
TEST_F(SessionSteps, CopyReplacesTheBlobSections)
{
  const std::vector<BYTE> old(9, 0xEE);
  const std::vector<BYTE> sp = {1, 2, 3, 4, 5};
  SessionSnapshot destination{};
  ASSERT_EQ(ui_InitSnapshot(&destination), 1);
  destination.tmbInfo = GlobalAlloc(GPTR, old.size());
  std::memcpy(destination.tmbInfo, old.data(), old.size());
  destination.tmbLength = static_cast<DWORD>(old.size());

  SessionSnapshot source = session_->current;  // a view: the stores of the session
  std::vector<BYTE> spCopy = sp;
  source.tmbInfo = nullptr;
  source.tmbLength = 12;  // a length without bytes
  source.spInfo = spCopy.data();
  source.spLength = static_cast<DWORD>(sp.size());
  ASSERT_EQ(ui_CopySnapshot(&destination, &source), 1);
  EXPECT_EQ(destination.tmbInfo, nullptr);
  EXPECT_EQ(destination.tmbLength, 0u);
  ASSERT_NE(destination.spInfo, nullptr);
  EXPECT_NE(destination.spInfo, spCopy.data());
  EXPECT_EQ(destination.spLength, sp.size());
  EXPECT_EQ(std::memcmp(destination.spInfo, sp.data(), sp.size()), 0);
  EXPECT_EQ(std::memcmp(destination.settings, source.settings, SESSION_SETTINGS_BYTES), 0);
  EXPECT_EQ(std::memcmp(destination.printerData, source.printerData, SESSION_PRINTER_DATA_BYTES), 0);
  EXPECT_EQ(ui_FreeSnapshot(&destination), 1);
  EXPECT_EQ(destination.settings, nullptr);
  EXPECT_EQ(destination.spLength, 0u);
}

TEST_F(SessionSteps, CreationRefusesAMissingStateOrAnInvalidSource)
{
  SessionSnapshot empty{};
  EXPECT_EQ(ui_CreateSheetSession(nullptr, nullptr, &session_->current, nullptr), nullptr);
  EXPECT_EQ(ui_CreateSheetSession(nullptr, state_, &empty, nullptr), nullptr);
  EXPECT_EQ(ui_CreateSheetSession(nullptr, state_, nullptr, nullptr), nullptr);
  SheetSession* none = nullptr;
  EXPECT_EQ(ui_FreeSheetSession(&none), 1);
  EXPECT_EQ(ui_FreeSheetSession(nullptr), 0);
  EXPECT_EQ(ui_CommitSessionSnapshot(nullptr), 0);
  ui_RestoreSessionSnapshot(nullptr, 0);
  EXPECT_EQ(ui_MergeSubSession(session_, nullptr), 0);
}

TEST_F(SessionSteps, AccessorsThroughTheWindowSlot)
{
  void* settings = nullptr;
  void* printerData = nullptr;
  EXPECT_EQ(sheet_GetSession(page_), session_);
  EXPECT_EQ(sheet_GetPageState(page_), state_);
  EXPECT_EQ(sheet_GetSettingsStores(page_, &settings, &printerData), 1);
  EXPECT_EQ(settings, session_->current.settings);
  EXPECT_EQ(printerData, session_->current.printerData);
  EXPECT_EQ(sheet_GetOriginalSettingsStores(page_, &settings, &printerData), 1);
  EXPECT_EQ(settings, session_->initial.settings);

  // A null second out still fills the first.
  settings = nullptr;
  EXPECT_EQ(sheet_GetSettingsStores(page_, &settings, nullptr), 0);
  EXPECT_EQ(settings, session_->current.settings);
  EXPECT_EQ(sheet_GetOriginalSettingsStores(page_, &settings, nullptr), 0);

  // A window before its initialisation, and no window at all.
  HWND bare = uitest::MakeWindow(u"bare", nullptr);
  ASSERT_NE(bare, nullptr);
  for (HWND w : {bare, static_cast<HWND>(nullptr)}) {
    SCOPED_TRACE(w == nullptr ? "no window" : "no session");
    settings = printerData = nullptr;
    EXPECT_EQ(sheet_GetSession(w), nullptr);
    EXPECT_EQ(sheet_GetPageState(w), nullptr);
    EXPECT_EQ(sheet_GetSettingsStores(w, &settings, &printerData), 0);
    EXPECT_EQ(settings, nullptr);
    EXPECT_EQ(sheet_GetOriginalSettingsStores(w, &settings, &printerData), 0);
  }
  DestroyWindow(bare);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
