// The numbered registry lists of the fax pages: lists that end at a gap, writes that delete the entries past the
// new count, the two stored forms of a sender, values of the wrong type or size, and a low-integrity process
// that leaves the registry untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "settings/process_services.h"
#include "settings/trace_log.h"
#include "tests/ui/sheet_fixture.h"
#include "ui/fax/fax_registry_lists.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

// The test keys all lie under Software\MirelTest, so the single RegDeleteTreeW in SetUp and in
// TearDown clears them together, including the extra key that the low-integrity test tries to
// create.
constexpr WCHAR kKey[] = u"Software\\MirelTest\\Fendral\\Lists";
constexpr WCHAR kSenderKey[] = u"Software\\MirelTest\\Fendral\\SenderInfo";
// No call under test is given this key. The tests pass kSenderKey and then expect the second form
// of each sender to be read from, written to or deleted from here.
constexpr WCHAR kSenderKey2[] = u"Software\\MirelTest\\Fendral\\SenderInfo2";

// Builds the value name of entry n: the base followed by the plain decimal number, with no
// padding, so n = 10 appends "10". The numbers start at 1, and an empty base gives just the
// digits.
std::u16string Name(LPCWSTR base, int n)
{
  std::u16string name(base);
  for (char c : std::to_string(n)) name.push_back(static_cast<char16_t>(c));
  return name;
}

// Each test starts from an empty registry tree. Put and PutText store raw values without going
// through the fax_ writers, so a test can create entries that those writers would not produce.
class RegistryLists : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // A fatal failure here skips the test body, but gtest still runs TearDown.
    ASSERT_EQ(driver_.Missing(), "");
    (void)RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\MirelTest");
  }
  void TearDown() override
  {
    // The integrity level outlives the call that sets it, so it is put back here too, for a test
    // that ended before its own reset.
    plat_SetIntegrityLevel(SECURITY_MANDATORY_MEDIUM_RID);
    (void)RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\MirelTest");
  }
  static void Put(LPCWSTR key, const std::u16string& name, DWORD type, const void* data, DWORD bytes)
  {
    HKEY k = nullptr;
    // ASSERT_EQ returns from Put alone, not from the test that called it. The failure is recorded
    // and the test goes on, so a later mismatch may only be a consequence of this one.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(k, name.c_str(), 0, type, static_cast<const BYTE*>(data), bytes), ERROR_SUCCESS);
    RegCloseKey(k);
  }
  static void PutText(LPCWSTR key, const std::u16string& name, const std::u16string& text)
  {
    // The size is in bytes and includes the terminator: "40" is stored as (2 + 1) * 2 = 6 bytes.
    Put(key, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
  }
  static bool Exists(LPCWSTR key, const std::u16string& name)
  {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    // With no type, data or size requested, the query only tells whether the value is there. A key
    // that cannot be opened counts as a missing value.
    const bool found = RegQueryValueExW(k, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(k);
    return found;
  }
  // Reads `count` entries of 261 characters each.
  static std::vector<std::u16string> ReadTexts(int count, int* read)
  {
    // The buffers are filled with 'x' and not with zeros, so the terminator of each text has to
    // come from the reader.
    std::vector<std::vector<WCHAR>> storage(static_cast<size_t>(count), std::vector<WCHAR>(261, u'x'));
    std::vector<WCHAR*> buffers;
    // The pointers stay valid because storage is not resized after this point.
    for (auto& s : storage) buffers.push_back(s.data());
    *read = fax_ReadStringList(kKey, kFaxAddressBookBase, buffers.data(), FAX_ADDRESS_BOOK_PATH_BYTES, count);
    std::vector<std::u16string> texts;
    // Only the entries reported as read are converted. The buffers after them may still hold
    // nothing but the filler, with no terminator to stop at.
    for (int i = 0; i < *read; ++i) texts.emplace_back(storage[static_cast<size_t>(i)].data());
    return texts;
  }
  // Starts from a zeroed record and copies the texts without their terminators, so a text shorter
  // than its field ends at the zeros behind it. A text as long as its field is left unterminated.
  static FaxSenderInfo Sender(const std::u16string& name, const std::u16string& text1876, DWORD flag)
  {
    FaxSenderInfo s{};
    std::memcpy(s.name, name.c_str(), name.size() * sizeof(WCHAR));
    s.text1820[0] = u'A';
    // The 12 units are line1 (5), the line break (2) and line2 (5). The terminator is the zero
    // already in the record.
    std::memcpy(s.text1821, u"line1\r\nline2", 12 * sizeof(WCHAR));
    s.text1822[0] = u'C';
    s.text1823[0] = u'D';
    std::memcpy(s.text1876, text1876.c_str(), text1876.size() * sizeof(WCHAR));
    s.confirmed = flag;
    return s;
  }

  uitest::SampleDriver driver_;
};

TEST_F(RegistryLists, WritesDeleteTheEntriesPastTheNewCountAndReadsStopAtAGap)
{
  std::vector<std::u16string> ten;
  std::vector<const WCHAR*> pointers;
  for (int i = 1; i <= 10; ++i) ten.push_back(u"C:\\Books\\book" + Name(u"", i) + u".abk");
  // The pointers are taken in a second loop because ten may move its strings while it grows, which
  // would leave earlier pointers dangling.
  for (const auto& t : ten) pointers.push_back(t.c_str());
  ASSERT_EQ(fax_WriteStringList(kKey, kFaxAddressBookBase, pointers.data(), 10), 1);
  int read = 0;
  EXPECT_EQ(ReadTexts(10, &read), ten);

  // Books 8, 9 and 10 are now written as entries 1, 2 and 3. Entries 4 to 10 of the first write
  // must disappear, or a later read would run on into them.
  ASSERT_EQ(fax_WriteStringList(kKey, kFaxAddressBookBase, pointers.data() + 7, 3), 1);
  EXPECT_EQ(ReadTexts(10, &read), (std::vector<std::u16string>{ten[7], ten[8], ten[9]}));
  for (int n = 4; n <= 10; ++n) EXPECT_FALSE(Exists(kKey, Name(kFaxAddressBookBase, n))) << n;

  // A gap at value 2 ends the list although value 3 exists.
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_ALL_ACCESS, &k), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(k, Name(kFaxAddressBookBase, 2).c_str()), ERROR_SUCCESS);
  RegCloseKey(k);
  // Only entry 1, which holds book8.abk since the second write, comes before the gap.
  EXPECT_EQ(ReadTexts(10, &read), std::vector<std::u16string>{ten[7]});
  EXPECT_EQ(read, 1);
  // A missing key is an empty list.
  EXPECT_EQ(fax_ReadStringList(u"Software\\MirelTest\\None", kFaxAddressBookBase, nullptr, 2, 1), 0);
}

// Values of the wrong type, or too long for the caller's buffer, end the list there and are never written past
// the buffer.
TEST_F(RegistryLists, HostileStringValuesEndTheList)
{
  struct Case {
    const char* name;
    DWORD type;
    std::u16string data;  // stored as given, terminator only when part of the data
    // The number of entries read. Entries 1 and 3 are good in every case, so 3 means that entry 2
    // was accepted and 1 means that the list ended at it.
    int expected;
  };
  // The buffer takes 42 bytes, or 21 units. Twenty digits and a terminator fill it exactly, while
  // 21 digits and a terminator need 44 bytes. The binary and expandable cases hold short text that
  // would fit, so only their type can end the list.
  const Case cases[] = {
      {"fits with its terminator", REG_SZ, std::u16string(u"12345678901234567890") + u'\0', 3},
      {"fits without a terminator", REG_SZ, u"12345678901234567890", 3},
      {"one unit too long", REG_SZ, std::u16string(u"123456789012345678901") + u'\0', 1},
      {"binary", REG_BINARY, std::u16string(u"40") + u'\0', 1},
      {"expandable text", REG_EXPAND_SZ, std::u16string(u"40") + u'\0', 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    PutText(kKey, Name(kFaxColumnWidthBase, 1), u"40");
    // No unit is added for a terminator here, unlike in PutText, so the unterminated case really
    // is stored as 40 bytes.
    Put(kKey, Name(kFaxColumnWidthBase, 2), c.type, c.data.data(), static_cast<DWORD>(c.data.size() * 2));
    PutText(kKey, Name(kFaxColumnWidthBase, 3), u"50");
    // Each row has 22 units: the 21 that the reader is told about and one more for the guard at
    // index 21.
    WCHAR texts[3][FAX_COLUMN_WIDTH_BYTES / 2 + 1] = {};
    for (auto& t : texts) t[FAX_COLUMN_WIDTH_BYTES / 2] = u'#';  // a guard after each 42-byte buffer
    WCHAR* buffers[3] = {texts[0], texts[1], texts[2]};
    EXPECT_EQ(fax_ReadStringList(kKey, kFaxColumnWidthBase, buffers, FAX_COLUMN_WIDTH_BYTES, 3), c.expected);
    for (auto& t : texts) EXPECT_EQ(t[FAX_COLUMN_WIDTH_BYTES / 2], u'#');
    if (c.expected == 3) {
      // Holds for the value stored without a terminator as well, so the reader must have added
      // one.
      EXPECT_EQ(std::u16string(texts[1]), u"12345678901234567890");
    }
  }
}

TEST_F(RegistryLists, SendersInOneAndInTwoForms)
{
  struct Case {
    const char* name;
    bool secondForm;
    bool sameData;
    // Reaches the registry only through the second form, as does the flag below. The first form
    // ends before both.
    std::u16string text1876;
    DWORD storedFlag;
    std::u16string expectedText;
    DWORD expectedFlag;
  };
  // Without a second form the text is empty and the sender counts as confirmed. With one, its text
  // is used. If the shared data is equal, its flag is used too; if it differs, a sender with a
  // text reads as not confirmed, while one with an empty text still reads as confirmed.
  const Case cases[] = {
      {"first form only", false, true, u"", 1, u"", 1},
      {"equal data, confirmed", true, true, u"note", 1, u"note", 1},
      {"equal data, not confirmed", true, true, u"note", 0, u"note", 0},
      {"different data", true, false, u"note", 1, u"note", 0},
      {"different data, no text 1876", true, false, u"", 1, u"", 1},
      {"text 1876 cut to 127 characters", true, true, std::u16string(128, u'n'), 1, std::u16string(127, u'n'), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\MirelTest");
    // This sender never gets a second form, so it must read as confirmed in every case, whatever
    // is stored for the other one.
    const FaxSenderInfo other = Sender(u"Other", u"", 1);
    FaxSenderInfo stored = Sender(u"Sato", c.text1876, c.storedFlag);
    Put(kSenderKey, Name(kFaxSenderBase, 1), REG_BINARY, &other, FAX_SENDER_FIRST_FORM_BYTES);
    Put(kSenderKey, Name(kFaxSenderBase, 2), REG_BINARY, &stored, FAX_SENDER_FIRST_FORM_BYTES);
    if (c.secondForm) {
      FaxSenderInfo second = stored;
      // Changes a field inside the first-form part but leaves the name alone, so the two forms are
      // still matched and only their data differs.
      if (!c.sameData) second.text1823[0] = u'Z';
      // Stored under another number than the first form: senders are matched by name.
      Put(kSenderKey2, Name(kFaxSenderBase, 1), REG_BINARY, &second, sizeof second);
    }
    FaxSenderInfo read[10] = {};
    ASSERT_EQ(fax_ReadRecordList(kSenderKey, kFaxSenderBase, read, 10), 2);
    EXPECT_EQ(std::u16string(read[1].name), u"Sato");
    EXPECT_EQ(std::u16string(read[1].text1876), c.expectedText);
    EXPECT_EQ(read[1].confirmed, c.expectedFlag);
    // The shared fields come from the first form: even in the cases where the second form holds
    // 'Z', text1823 reads as the stored 'D'.
    EXPECT_EQ(std::memcmp(&read[1], &stored, FAX_SENDER_FIRST_FORM_BYTES), 0);
    EXPECT_EQ(read[0].confirmed, 1u);
  }
}

TEST_F(RegistryLists, SenderRoundTripAndHostileValues)
{
  FaxSenderInfo senders[3] = {Sender(u"A", u"one", 1), Sender(u"B", u"", 1), Sender(u"C", u"three", 0)};
  ASSERT_EQ(fax_WriteRecordList(kSenderKey, kFaxSenderBase, senders, 3), 1);
  FaxSenderInfo read[10] = {};
  ASSERT_EQ(fax_ReadRecordList(kSenderKey, kFaxSenderBase, read, 10), 3);
  // Compares whole records, including text 1876 and the flag, so it passes only if both forms were
  // written and joined again.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(std::memcmp(&read[i], &senders[i], sizeof read[i]), 0) << i;
  // Shrinking the list from three senders to one must clear the old entries under both keys.
  ASSERT_EQ(fax_WriteRecordList(kSenderKey, kFaxSenderBase, senders, 1), 1);
  EXPECT_FALSE(Exists(kSenderKey, Name(kFaxSenderBase, 2)));
  EXPECT_FALSE(Exists(kSenderKey2, Name(kFaxSenderBase, 3)));

  // A first form of another size gives its first 706 bytes (a longer one) or what it holds (a shorter one, the
  // rest zero); a first form of another type ends the list; a second form of another type is as good as none.
  ASSERT_EQ(fax_WriteRecordList(kSenderKey, kFaxSenderBase, senders, 3), 1);
  std::vector<BYTE> longer(FAX_SENDER_FIRST_FORM_BYTES + 2, 0);
  std::memcpy(longer.data(), &senders[1], FAX_SENDER_FIRST_FORM_BYTES);
  longer.back() = 0x41;
  Put(kSenderKey, Name(kFaxSenderBase, 2), REG_BINARY, longer.data(), static_cast<DWORD>(longer.size()));
  // Built with all its texts, but only its first 8 bytes are stored below. The 'D' of text1823 is
  // therefore lost, and the field must read as empty.
  const FaxSenderInfo shortened = Sender(u"C", u"", 1);
  Put(kSenderKey, Name(kFaxSenderBase, 3), REG_BINARY, &shortened, 8);  // the name "C" and its terminator
  // Replaces the second form of sender A, whose text was "one". The empty text and the confirmed
  // flag expected below are the values of a sender without a second form.
  Put(kSenderKey2, Name(kFaxSenderBase, 1), REG_SZ, u"x", 4);
  EXPECT_EQ(fax_ReadRecordList(kSenderKey, kFaxSenderBase, read, 10), 3);
  EXPECT_EQ(std::u16string(read[0].text1876), u"") << "the second form was not read";
  EXPECT_EQ(read[0].confirmed, 1u);
  EXPECT_EQ(std::memcmp(&read[1], &senders[1], FAX_SENDER_FIRST_FORM_BYTES), 0);
  EXPECT_EQ(std::u16string(read[2].name), u"C");
  EXPECT_EQ(std::u16string(read[2].text1823), u"");
  Put(kSenderKey, Name(kFaxSenderBase, 2), REG_SZ, u"x", 4);
  EXPECT_EQ(fax_ReadRecordList(kSenderKey, kFaxSenderBase, read, 10), 1);

  // Unterminated texts are terminated inside their fields.
  std::vector<BYTE> filled(FAX_SENDER_FIRST_FORM_BYTES, 0x41);
  // Every unit is 0x4141, so no field contains a terminator. The lengths checked below show that
  // the last unit of a field is given up for one.
  Put(kSenderKey, Name(kFaxSenderBase, 1), REG_BINARY, filled.data(), FAX_SENDER_FIRST_FORM_BYTES);
  ASSERT_EQ(fax_ReadRecordList(kSenderKey, kFaxSenderBase, read, 1), 1);
  EXPECT_EQ(std::char_traits<char16_t>::length(read[0].name), size_t{FAX_SENDER_NAME_CHARS - 1});
  EXPECT_EQ(std::char_traits<char16_t>::length(read[0].text1823), size_t{FAX_SENDER_TEXT1823_CHARS - 1});
  EXPECT_EQ(fax_ReadRecordList(u"Software\\MirelTest\\None", kFaxSenderBase, read, 1), 0);
}

TEST_F(RegistryLists, LowIntegrityWritesNothingAndReportsSuccess)
{
  const WCHAR* one[] = {u"C:\\kept.abk"};
  ASSERT_EQ(fax_WriteStringList(kKey, kFaxAddressBookBase, one, 1), 1);
  FaxSenderInfo kept = Sender(u"Kept", u"", 1);
  ASSERT_EQ(fax_WriteRecordList(kSenderKey, kFaxSenderBase, &kept, 1), 1);

  // From here to the reset the writers must return 1 and change nothing, whether the key already
  // exists or would have to be created.
  plat_SetIntegrityLevel(SECURITY_MANDATORY_LOW_RID);
  EXPECT_EQ(fax_RegistryWritesBlocked(), 1);
  const WCHAR* two[] = {u"C:\\a.abk", u"C:\\b.abk"};
  EXPECT_EQ(fax_WriteStringList(kKey, kFaxAddressBookBase, two, 2), 1);
  FaxSenderInfo others[2] = {Sender(u"X", u"", 1), Sender(u"Y", u"", 1)};
  EXPECT_EQ(fax_WriteRecordList(kSenderKey, kFaxSenderBase, others, 2), 1);
  EXPECT_EQ(fax_WriteStringList(u"Software\\MirelTest\\New", kFaxAddressBookBase, two, 2), 1);
  plat_SetIntegrityLevel(SECURITY_MANDATORY_MEDIUM_RID);

  int read = 0;
  EXPECT_EQ(ReadTexts(10, &read), std::vector<std::u16string>{u"C:\\kept.abk"});
  FaxSenderInfo back[10] = {};
  ASSERT_EQ(fax_ReadRecordList(kSenderKey, kFaxSenderBase, back, 10), 1);
  EXPECT_EQ(std::u16string(back[0].name), u"Kept");
  HKEY k = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\MirelTest\\New", 0, KEY_READ, &k), ERROR_SUCCESS);
}

// A skipped write leaves a trace line, so that a list that was not kept can be explained.
using RegistryListTrace = uitest::SheetOnSample;

TEST_F(RegistryListTrace, SkippedWriteIsTraced)
{
  WCHAR folder[SYS_MODULE_DIR_CHARS] = {};
  ASSERT_EQ(sys_GetModuleDirectory(folder, sizeof folder), 1);
  const std::string config = driver_.HostPath((std::u16string(folder) + u"mirel.cfg").c_str());
  // The stream is a temporary that is closed at the end of this statement, so the settings are on
  // disk before the reload reads them.
  std::ofstream(config, std::ios::binary) << "[LOG]\nLog=1\n";
  ASSERT_EQ(trc_ReloadSettings(), 1);
  ASSERT_EQ(trc_IsEnabled(), 1);
  plat_SetIntegrityLevel(SECURITY_MANDATORY_LOW_RID);
  const WCHAR* one[] = {u"C:\\a.abk"};
  EXPECT_EQ(fax_WriteStringList(kKey, kFaxAddressBookBase, one, 1), 1);
  plat_SetIntegrityLevel(SECURITY_MANDATORY_MEDIUM_RID);
  WCHAR tracePath[MAX_PATH] = {};
  // The path is fetched while tracing is still on. The settings file is then removed and the
  // settings reloaded, so that tracing does not stay on for later tests.
  EXPECT_EQ(trc_GetFilePath(tracePath, MAX_PATH), 1);
  std::remove(config.c_str());
  (void)trc_ReloadSettings();

  std::ifstream in(driver_.HostPath(tracePath), std::ios::binary);
  const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(trace.find("Software\\MirelTest\\Fendral\\Lists not saved"), std::string::npos) << trace;
  HKEY k = nullptr;
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &k), ERROR_SUCCESS);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
