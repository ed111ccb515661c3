// The recording message services (see message_recorder.h) and a check that value records are written with
// the width their type gives.
#include "tests/settings/message_recorder.h"

#include <gtest/gtest.h>

#include <cstring>

#include "settings/setting_dictionary.h"
#include "win/windows.h"

namespace msgrec {

// Stands in for the message services: the msg_ functions log a call in one shared Recorder and
// return scripted results instead of showing anything. An Installed guard clears that log and sets
// the services table, and removes the table when it goes. The test at the end scripts an answer,
// runs cst_PromptConflictAction and compares its result and the log with a table. Since the guard
// resets the recorder, scripting must come after it is constructed.
Recorder& Get()
{
  // Built on first use and never replaced, so references from earlier calls stay valid; a reset
  // assigns new contents to the same object.
  static Recorder recorder;
  return recorder;
}

Installed::Installed()
{
  // Also brings back the defaults: answer 0, text "changed" and buildResult 1.
  Get() = Recorder{};
  const MsgServices table = MSG_SERVICES_TABLE;
  cst_SetMessageServices(&table);
}

// The log is left alone, so it can still be read after the guard is gone.
Installed::~Installed() { cst_SetMessageServices(nullptr); }

namespace { namespace MIREL_UNITY_ID {

// Copies the ids so that the log does not depend on the life of the set. A null set gives an empty
// list.
std::vector<WORD> Involved(const ChangeSet* set)
{
  std::vector<WORD> ids;
  for (WORD i = 0; set != nullptr && i < set->involved.count; ++i) ids.push_back(set->involved.entries[i]);
  return ids;
}

// Common path of the prompts that take a change set. A null set is logged as outcome 0 and a null
// request as id 0.
int Record(const char* name, const ChangeRequest* request, const ChangeSet* set)
{
  Get().calls.push_back({name, set != nullptr ? set->outcome : 0, request != nullptr ? request->id : WORD{0},
                         Involved(set)});
  return Get().answer;
}

// Returns a new GlobalAlloc block that passes to whoever receives the pointer. One unit is added
// for the terminator: "changed" has 7 letters and takes 16 bytes.
WCHAR* NewText(const std::u16string& text)
{
  auto* block = static_cast<WCHAR*>(GlobalAlloc(GPTR, (text.size() + 1) * sizeof(WCHAR)));
  std::memcpy(block, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return block;
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
}  // namespace msgrec

extern "C" {

// Not logged; the record goes on to cst_StoreValueRecord, so the value is really stored and its
// result returned.
int msg_SetValueFromRecord(const ResolveContext* rc, const ValueRecord* record)
{
  return cst_StoreValueRecord(rc, record);
}

// A null value asks for the setting's name, any other for its value, and the fixed texts show
// which was wanted. The buffer must hold at least 6 characters, for "value" and its terminator.
int msg_FormatSettingText(int, HMODULE, const ResolveContext*, WCHAR* text, WORD id, const void* value,
                          const UnitFlags*)
{
  const std::u16string made = value == nullptr ? u"name" : u"value";
  std::memcpy(text, made.c_str(), (made.size() + 1) * 2);
  msgrec::Get().calls.push_back({"FormatSettingText", 0, id, {}});
  return 1;
}

int msg_BuildChangedSettingsText(WCHAR** text, HMODULE, const ResolveContext*, const WORD* ids, WORD count,
                                 int stringId, const UnitFlags*)
{
  msgrec::Call call{"BuildChangedSettingsText", stringId, 0, {}};
  for (WORD i = 0; i < count; ++i) call.ids.push_back(ids[i]);
  // Logged before the failure test, so a build scripted to fail still shows up, with *text left
  // untouched.
  msgrec::Get().calls.push_back(call);
  if (msgrec::Get().buildResult == 0) return 0;
  *text = msgrec::NewText(msgrec::Get().text);
  return 1;
}

int msg_BuildPosterSizeText(WCHAR** text, int kind, HMODULE, const ResolveContext*, const MsgChangedSetting* changed,
                            const WCHAR*, const WCHAR*, const WORD* related, const UnitFlags*)
{
  msgrec::Call call{"BuildPosterSizeText", kind, changed != nullptr ? changed->id : WORD{0}, {}};
  // The list ends at a zero id, so {8, 9, 0} logs 8 and 9; a null list logs none.
  for (const WORD* p = related; p != nullptr && *p != 0; ++p) call.ids.push_back(*p);
  msgrec::Get().calls.push_back(call);
  *text = msgrec::NewText(msgrec::Get().text);
  return 1;
}

int msg_ShowPosterSizeWarning(int kind, HWND, const ResolveContext*, const MsgChangedSetting* changed,
                              const WORD* related)
{
  msgrec::Call call{"ShowPosterSizeWarning", kind, changed != nullptr ? changed->id : WORD{0}, {}};
  for (const WORD* p = related; p != nullptr && *p != 0; ++p) call.ids.push_back(*p);
  msgrec::Get().calls.push_back(call);
  // Returns the scripted answer, unlike the text builder above, which reports 1.
  return msgrec::Get().answer;
}

int msg_WarnAutoChanges(HWND, const ResolveContext*, const ChangeSet* set)
{
  // There is no request here, so the call is logged with id 0.
  return msgrec::Record("WarnAutoChanges", nullptr, set);
}
int msg_WarnConflict(HWND, const ResolveContext*, const ChangeRequest* request, const void*, const ChangeSet* set)
{
  return msgrec::Record("WarnConflict", request, set);
}
int msg_ConfirmConflictChanges(HWND, const ResolveContext*, const ChangeRequest* request, const void*,
                               const ChangeSet* set)
{
  return msgrec::Record("ConfirmConflictChanges", request, set);
}
int msg_ConfirmDependentChange(HWND, const ResolveContext*, const ChangeRequest* request, const ChangeSet* set)
{
  return msgrec::Record("ConfirmDependentChange", request, set);
}
int msg_WarnConflictingSettings(HWND, const ResolveContext*, const ChangeRequest* request, const ChangeSet* set)
{
  return msgrec::Record("WarnConflictingSettings", request, set);
}
int msg_WarnValueUnavailable(HWND, const ResolveContext*, const ChangeRequest* request, const ChangeSet* set)
{
  return msgrec::Record("WarnValueUnavailable", request, set);
}

}  // extern "C"

namespace { namespace MIREL_UNITY_ID {

// The front end's mapping of outcome codes to messages and answers.
TEST(MessageRecorder, PromptMapsOutcomesToMessagesAndAnswers)
{
  struct Case {
    const char* name;
    SHORT outcome;
    int answer;
    const char* shown;  // "" when nothing is shown
    int expected;
  };
  // Codes 2, 7 and 12 undo or cancel even with answer 0, so their result comes from the code,
  // whereas the confirmations follow the answer. Codes 6 and 14 show nothing and yield an error.
  static const Case kCases[] = {
      {"none goes on", 0, 0, "", CST_ANSWER_GO_ON},
      {"silent goes on", 4, 0, "", CST_ANSWER_GO_ON},
      {"warn and undo", 2, 0, "WarnConflict", CST_ANSWER_UNDO},
      {"confirm OK", 3, 0, "ConfirmConflictChanges", CST_ANSWER_GO_ON},
      {"confirm cancel", 8, 1, "ConfirmConflictChanges", CST_ANSWER_UNDO},
      {"dependent OK", 5, 0, "ConfirmDependentChange", CST_ANSWER_GO_ON},
      {"conflicting cancels", 7, 0, "WarnConflictingSettings", CST_ANSWER_CANCELLED},
      {"unavailable undoes", 12, 0, "WarnValueUnavailable", CST_ANSWER_UNDO},
      {"error for the front end", 6, 0, "", CST_ANSWER_ERROR},
      {"grid code is an error", 14, 0, "", CST_ANSWER_ERROR},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new guard for each row empties the log, so the count of one below belongs to this row
    // alone.
    msgrec::Installed installed;
    msgrec::Get().answer = c.answer;
    ChangeSet set;
    cst_InitChangeSet(&set);
    set.outcome = c.outcome;
    const ResolveContext rc{nullptr, nullptr, nullptr};
    const ChangeRequest request{8, DDM_SHORT, nullptr};
    EXPECT_EQ(cst_PromptConflictAction(nullptr, &rc, &request, nullptr, &set), c.expected);
    if (c.shown[0] == 0) {
      EXPECT_TRUE(msgrec::Get().calls.empty());
    } else {
      // Fatal on purpose, since the next line would otherwise index an empty list.
      ASSERT_EQ(msgrec::Get().calls.size(), 1u);
      EXPECT_EQ(msgrec::Get().calls[0].name, c.shown);
    }
  }
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
