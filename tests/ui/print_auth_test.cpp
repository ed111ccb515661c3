// Print-time authentication through the outside component: a stand-in component registered under the
// component's class answers the prompt; the reply's values land in the job's settings, the password protected.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "settings/setting_dictionary.h"
#include "settings/text_format.h"
#include "tests/ui/sheet_fixture.h"
#include "ui/core/print_auth.h"
#include "ui/core/setting_io.h"

namespace {

using namespace std::string_literals;

// The stand-in component: records the calls it gets and answers the prompt with a scripted reply.
struct StandIn {
  AuthComponent object{};
  std::vector<std::string> calls;
  std::string reply;
  HRESULT promptAnswer = S_OK;
  ULONG references = 0;
};

StandIn* Self(AuthComponent* component) { return reinterpret_cast<StandIn*>(component); }

HRESULT StandInQuery(AuthComponent* self, const IID* iid, void** object)
{
  if (!IsEqualGUID(*iid, kAuthComponentIid)) return E_NOINTERFACE;
  *object = self;
  ++Self(self)->references;
  return S_OK;
}
ULONG StandInAddRef(AuthComponent* self) { return ++Self(self)->references; }
ULONG StandInRelease(AuthComponent* self) { return --Self(self)->references; }
HRESULT StandInReserved(AuthComponent* self)
{
  Self(self)->calls.push_back("reserved");
  return E_FAIL;
}
HRESULT StandInDescribe(AuthComponent* self, const char* name, const char* description)
{
  std::string triple;
  for (const char* at = description; *at != 0; at += std::strlen(at) + 1) triple += std::string(at) + "|";
  Self(self)->calls.push_back("describe " + std::string(name) + ": " + triple);
  return S_OK;
}
HRESULT StandInPrompt(AuthComponent* self, HWND, const char* names, char* reply, LONG replyBytes)
{
  std::string list;
  for (const char* at = names; *at != 0; at += std::strlen(at) + 1) list += std::string(at) + "|";
  StandIn* standIn = Self(self);
  standIn->calls.push_back("prompt " + list + " " + std::to_string(replyBytes));
  std::memcpy(reply, standIn->reply.data(), std::min<size_t>(standIn->reply.size(), static_cast<size_t>(replyBytes)));
  return standIn->promptAnswer;
}
constexpr AuthComponentVtbl kStandInVtbl = {StandInQuery,   StandInAddRef,   StandInRelease, StandInReserved,
                                            StandInReserved, StandInDescribe, StandInPrompt};

HRESULT StandInFactory(void* context, const IID* iid, void** object)
{
  return StandInQuery(&static_cast<StandIn*>(context)->object, iid, object);
}

class PrintAuthentication : public uitest::SheetOnSample {
 protected:
  void SetUp() override
  {
    uitest::SheetOnSample::SetUp();
    source_ = std::make_unique<uitest::SourceSnapshot>(state_->driver);
    ASSERT_TRUE(source_->Ok());
    standIn_.object.vtbl = &kStandInVtbl;
  }
  void TearDown() override
  {
    plat_RegisterComFactory(&kAuthComponentClsid, nullptr, nullptr);
    source_.reset();
    uitest::SheetOnSample::TearDown();
  }
  void* Settings() { return source_->Get()->settings; }
  void* PrinterData() { return source_->Get()->printerData; }
  // A text setting wherever it is kept.
  std::u16string Text(WORD id)
  {
    WORD type = 0;
    LONG size = 0;
    BYTE slot[kDdmValueSlotBytes] = {};
    if (ddm_GetSettingById(id, Settings(), PrinterData(), &type, &size, slot) != DDM_OK || type != DDM_WSTR) return {};
    const WCHAR* text = nullptr;
    std::memcpy(&text, slot, sizeof text);
    return text != nullptr ? text : u"";
  }
  std::u16string Password()
  {
    const std::u16string stored = Text(5175);
    WCHAR* plain = nullptr;
    if (util_Base64Text(2, stored.c_str(), &plain) != 1) return u"<not protected: " + stored + u">";
    std::u16string text = plain;
    util_FreeBuffer(plain);
    return text;
  }

  std::unique_ptr<uitest::SourceSnapshot> source_;
  StandIn standIn_;
};

TEST_F(PrintAuthentication, CharsetTextsJoinSingleBytesAndLeadByteRanges)
{
  std::string text;
  constexpr UINT kWideSingle[] = {9235, 9220, 9221, 0};
  constexpr UINT kWideDouble[] = {9222, 0};
  ASSERT_EQ(ui_AuthBuildCharsetText(&text, kWideSingle, kWideDouble), 1);
  EXPECT_EQ(text, "Characters: 30,39,41,5A,61,7A,21,2F,3A,40,5B,60,7B,7E,81-9F,E0-FC");
  constexpr UINT kNarrowSingle[] = {9235, 9220, 0};
  constexpr UINT kNarrowDouble[] = {9233, 0};
  ASSERT_EQ(ui_AuthBuildCharsetText(&text, kNarrowSingle, kNarrowDouble), 1);
  EXPECT_EQ(text, "Characters: 30,39,41,5A,61,7A,0");
  constexpr UINT kNone[] = {0};
  ASSERT_EQ(ui_AuthBuildCharsetText(&text, kNarrowSingle, kNone), 1);
  EXPECT_EQ(text, "Characters: 30,39,41,5A,61,7A");
  constexpr UINT kMissing[] = {9235, 39999, 0};
  EXPECT_EQ(ui_AuthBuildCharsetText(&text, kMissing, kNone), 0);
}

TEST_F(PrintAuthentication, RepliesAreStoredOnlyWhenWholeAndWithinTheirFields)
{
  ASSERT_EQ(ui_AuthStoreReply("UserID=u\0AccountID=x\0Password=p\0", 32, Settings(), PrinterData(), nullptr), 1);
  EXPECT_EQ(Text(5174), u"u");
  EXPECT_EQ(Text(5176), u"x");
  EXPECT_NE(Text(5175), u"p");  // never in the clear
  EXPECT_EQ(Password(), u"p");

  struct Case {
    const char* name;
    std::string reply;
  };
  const Case cases[] = {
      {"last item cut", "UserID=a\0AccountID=b\0Password=c"s},
      {"item without =", "UserID=a\0AccountID\0Password=c\0"s},
      {"password of 13 characters", "UserID=a\0AccountID=b\0Password=1234567890123\0"s},
      {"user ID of 33 characters", "UserID="s + std::string(33, 'u') + "\0AccountID=b\0Password=c\0"s},
      {"beyond 1024 bytes", "UserID="s + std::string(1020, 'u') + "\0AccountID=b\0Password=c\0"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ui_AuthStoreReply(c.reply.data(), static_cast<int>(c.reply.size()), Settings(), PrinterData(), nullptr),
              0);
  }
  // A refused reply changes none of the three.
  EXPECT_EQ(Text(5174), u"u");
  EXPECT_EQ(Text(5176), u"x");
  EXPECT_EQ(Password(), u"p");
}

TEST_F(PrintAuthentication, ComponentIsAskedInOrderAndItsReplyStored)
{
  EXPECT_EQ(ui_QueryAuthComponent(nullptr, Settings(), PrinterData(), nullptr), 0);  // not registered
  plat_RegisterComFactory(&kAuthComponentClsid, StandInFactory, &standIn_);
  standIn_.reply = "UserID=alice\0AccountID=77\0Password=secret\0"s;
  ASSERT_EQ(ui_QueryAuthComponent(nullptr, Settings(), PrinterData(), nullptr), 1);
  const std::vector<std::string> expected = {
      "describe UserID: Characters: 30,39,41,5A,61,7A,21,2F,3A,40,5B,60,7B,7E,81-9F,E0-FC|"
      "User ID (up to 32 characters)|1-32|",
      "describe AccountID: Characters: 30,39,41,5A,61,7A,0|Account ID (up to 32 characters)|0-32|",
      "describe Password: Characters: 30,39,41,5A,61,7A,0|Password (up to 12 characters)|0-12|",
      "prompt UserID|AccountID|Password| 1024",
  };
  EXPECT_EQ(standIn_.calls, expected);
  EXPECT_EQ(standIn_.references, 0u);
  EXPECT_EQ(Text(5174), u"alice");
  EXPECT_EQ(Text(5176), u"77");
  EXPECT_EQ(Password(), u"secret");

  standIn_.promptAnswer = static_cast<HRESULT>(0x80004004u);  // the user gave nothing
  standIn_.reply = "UserID=bob\0AccountID=1\0Password=2\0"s;
  EXPECT_EQ(ui_QueryAuthComponent(nullptr, Settings(), PrinterData(), nullptr), 0);
  EXPECT_EQ(Text(5174), u"alice");
}

TEST_F(PrintAuthentication, WhenAJobAsksForAuthentication)
{
  struct Case {
    const char* name;
    LONG asked, accountMode, popupAdmin, popupUser, request, mode;
    int expected;
  };
  // A job that needs the driver's own dialog stops; the others go on without asking.
  const Case cases[] = {
      {"not asked for", 0, 1, 1, 1, 1, 1, 1},
      {"account mode 0, admin switch off", 1, 0, 0, 1, 1, 1, 1},
      {"account mode 1, user switch off", 1, 1, 1, 0, 1, 1, 1},
      {"account mode 1, user switch on", 1, 1, 0, 1, 2, 1, 0},
      {"account mode 0, admin switch on", 1, 0, 1, 0, 2, 1, 0},
      {"nothing the device takes", 1, 1, 0, 1, 0, 3, 1},
  };
  plat_RegisterComFactory(&kAuthComponentClsid, StandInFactory, &standIn_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::pair<WORD, LONG> values[] = {{5203, c.asked},     {5163, c.accountMode}, {5164, c.popupAdmin},
                                            {5165, c.popupUser}, {5204, c.request},     {4367, c.mode},
                                            {5186, 1}};
    for (const auto& [id, value] : values) ASSERT_TRUE(ui_WriteSettingOwnType(Settings(), PrinterData(), id, value)) << id;
    EXPECT_EQ(ui_PromptPrintAuthentication(driver_.Printer(), Settings(), PrinterData(), state_->driver, 1),
              c.expected);
  }
  // The component is asked only where the model can have it; the sample model cannot.
  EXPECT_TRUE(standIn_.calls.empty());
  EXPECT_EQ(ui_PromptPrintAuthentication(nullptr, Settings(), PrinterData(), state_->driver, 1), 0);
}

}  // namespace
