// The fax block of the snapshots: copies in order, the send list saved to a file or the printer data byte for
// byte, failed writes that leave the old file whole, and the recipient entry settings.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/ui/sheet_fixture.h"
#include "ui/core/sheet_accessors.h"
#include "ui/fax/fax_send_block.h"

namespace { namespace MIREL_UNITY_ID {

FaxRecipient Recipient(char16_t tag)
{
  FaxRecipient r{};
  r.kind = FAX_KIND_NUMBER;
  const std::u16string number = u"0123-45" + std::u16string(3, tag);
  std::memcpy(r.number, number.c_str(), number.size() * sizeof(WCHAR));
  r.prefixChoice = FAX_PREFIX_A;
  r.name[0] = tag;
  r.company[0] = tag;
  r.company[1] = u'\r';
  r.company[2] = u'\n';
  r.company[3] = tag;
  r.sendOption = 1;
  r.boxMode = FAX_BOX_MODE_BOX;
  r.boxNumber = 42;
  std::memcpy(r.boxCode, u"1234", 4 * sizeof(WCHAR));
  r.codeListNumber = 3;
  r.codeListOption = 1;
  std::memcpy(r.codeList, u"A,BC", 4 * sizeof(WCHAR));
  r.extraText1[0] = tag;
  r.extraText2[0] = tag;
  return r;
}

// A block with full-length texts and the recipients added in the given order.
FaxSendBlock* MakeBlock(const std::u16string& recipients)
{
  FaxSendBlock* block = fax_CreateFaxBlock();
  if (block == nullptr) return nullptr;
  for (int i = 0; i < FAX_TITLE_CHARS - 1; ++i) block->title[i] = u'T';
  for (int i = 0; i < FAX_COMMENT_CHARS - 1; ++i) block->comment[i] = i % 50 == 49 ? u'\n' : u'c';
  for (char16_t tag : recipients) {
    auto* record = static_cast<FaxRecipient*>(GlobalAlloc(GPTR, sizeof(FaxRecipient)));
    *record = Recipient(tag);
    EXPECT_TRUE(lst_AddHead(block->recipients, 0, 0xFFFF, record));
  }
  return block;
}

// The send list as the format gives it, built field by field.
std::vector<BYTE> ExpectedSendList(const std::u16string& recipients)
{
  std::vector<BYTE> bytes(FAX_HEADER_BYTES + recipients.size() * FAX_RECIPIENT_BYTES, 0);
  std::memcpy(bytes.data(), u"FDRL001", 14);                            // tag, NUL at 14
  const WORD count = static_cast<WORD>(recipients.size());
  std::memcpy(bytes.data() + 16, &count, 2);                            // count
  for (int i = 0; i < FAX_TITLE_CHARS - 1; ++i) bytes[18 + 2 * i] = 'T';  // title, NUL in the last unit
  for (int i = 0; i < FAX_COMMENT_CHARS - 1; ++i) bytes[100 + 2 * i] = i % 50 == 49 ? '\n' : 'c';
  for (size_t i = 0; i < recipients.size(); ++i) {
    const FaxRecipient r = Recipient(recipients[i]);
    std::memcpy(bytes.data() + FAX_HEADER_BYTES + i * FAX_RECIPIENT_BYTES, &r, FAX_RECIPIENT_BYTES);
  }
  return bytes;
}

std::vector<BYTE> ReadHostFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The offset and both bytes of the first difference, for a readable failure.
std::string FirstDifference(const std::vector<BYTE>& a, const std::vector<BYTE>& b)
{
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] != b[i]) return "offset " + std::to_string(i) + ": " + std::to_string(a[i]) + " vs " + std::to_string(b[i]);
  }
  return a.size() == b.size() ? "" : "sizes " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
}

class FaxBlock : public uitest::SheetOnSample {
 protected:
  // An existing file in a folder of its own (as the fax job file of setting 375 is).
  std::u16string ExistingFile(const std::u16string& name, const std::string& content)
  {
    const std::u16string folder = u"C:\\FaxJob";
    const std::string host = driver_.HostPath(folder.c_str());
    std::filesystem::create_directories(host);
    std::ofstream(host + "/" + std::string(name.begin(), name.end()), std::ios::binary) << content;
    hostFolder_ = host;
    return folder + u"\\" + name;
  }
  size_t FilesInFolder() const
  {
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(hostFolder_)) ++n;
    return n;
  }
  std::string hostFolder_;
};

TEST_F(FaxBlock, CopiedSavedAndComparedByteForByte)
{
  for (const std::u16string& recipients : {std::u16string(), std::u16string(u"ABC")}) {
    SCOPED_TRACE(recipients.size());
    FaxSendBlock* block = MakeBlock(recipients);
    ASSERT_NE(block, nullptr);
    FaxSendBlock* copy = MakeBlock(u"XY");  // its own recipients are replaced
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(fax_CopyFaxBlock(copy, block), 1);
    ASSERT_EQ(lst_GetCount(copy->recipients), static_cast<LONG>(recipients.size()));
    for (LONG i = 0; i < lst_GetCount(copy->recipients); ++i) {
      EXPECT_NE(lst_GetAt(copy->recipients, i), lst_GetAt(block->recipients, i)) << "records are copied";
      EXPECT_EQ(static_cast<const FaxRecipient*>(lst_GetAt(copy->recipients, i))->name[0], recipients[i]);
    }
    const std::vector<BYTE> expected = ExpectedSendList(recipients);

    const std::u16string path = ExistingFile(u"QVF1.tmp", "old contents");
    ASSERT_EQ(fax_SaveRecipientList(nullptr, nullptr, path.c_str(), copy), FAX_SAVE_OK);
    const std::vector<BYTE> written = ReadHostFile(driver_.HostPath(path.c_str()));
    EXPECT_EQ(FirstDifference(written, expected), "");
    EXPECT_EQ(FilesInFolder(), 1u) << "no new file is left beside the list";

    ASSERT_EQ(fax_SaveRecipientList(driver_.Printer(), nullptr, nullptr, block), FAX_SAVE_OK);
    void* stored = nullptr;
    DWORD size = 0;
    ASSERT_TRUE(store_LoadFaxSendList(driver_.Printer(), &stored, &size));
    EXPECT_EQ(FirstDifference(std::vector<BYTE>(static_cast<BYTE*>(stored), static_cast<BYTE*>(stored) + size),
                              expected),
              "");
    GlobalFree(stored);
    EXPECT_EQ(fax_FreeFaxBlock(copy), 1);
    EXPECT_EQ(fax_FreeFaxBlock(block), 1);
  }
  EXPECT_EQ(fax_FreeFaxBlock(nullptr), 1);
}

// A write that fails at any step is reported and leaves the old list whole.
TEST_F(FaxBlock, FailedWritesAreReportedAndKeepTheOldFile)
{
  FaxSendBlock* block = MakeBlock(u"AB");
  ASSERT_NE(block, nullptr);
  struct Case {
    const char* name;
    DWORD fault;
    DWORD skip;
    DWORD value;
  };
  const Case cases[] = {
      {"the write fails", PLAT_WRITE_FAULT_FAIL, 0, ERROR_DISK_FULL},
      {"the write is short", PLAT_WRITE_FAULT_SHORT, 0, 100},
      {"the rename fails", PLAT_WRITE_FAULT_FAIL, 1, ERROR_ACCESS_DENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string path = ExistingFile(u"QVF2.tmp", "old list");
    plat_InjectFileWriteFault(c.fault, c.skip, c.value);
    EXPECT_EQ(fax_SaveRecipientList(nullptr, nullptr, path.c_str(), block), FAX_SAVE_FAILED);
    plat_InjectFileWriteFault(PLAT_WRITE_FAULT_NONE, 0, 0);
    const std::vector<BYTE> kept = ReadHostFile(driver_.HostPath(path.c_str()));
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "old list");
    EXPECT_EQ(FilesInFolder(), 1u);
  }
  // The file is never created, and a missing list is no list.
  EXPECT_EQ(fax_SaveRecipientList(nullptr, nullptr, u"C:\\FaxJob\\absent.tmp", block), FAX_SAVE_FAILED);
  EXPECT_EQ(GetFileAttributesW(u"C:\\FaxJob\\absent.tmp"), INVALID_FILE_ATTRIBUTES);
  FaxSendBlock broken{};
  EXPECT_EQ(fax_SaveRecipientList(nullptr, nullptr, nullptr, &broken), FAX_SAVE_FAILED);
  EXPECT_EQ(fax_SaveRecipientList(nullptr, nullptr, nullptr, nullptr), FAX_SAVE_FAILED);
  EXPECT_EQ(fax_CopyFaxBlock(block, &broken), 0);
  EXPECT_EQ(fax_FreeFaxBlock(block), 1);
}

// The recipient travels through the entry settings of the snapshot and back unchanged.
TEST_F(FaxBlock, RecipientThroughTheEntrySettings)
{
  ItemContext context{};
  ASSERT_EQ(sheet_InitItemContext(&context, page_, nullptr, 0, 0, PAGE_KIND_SHEET), 1);
  const FaxRecipient written = Recipient(u'Q');
  ASSERT_EQ(fax_StoreCurrentRecipient(&context, &written), 1);
  FaxRecipient read{};
  ASSERT_EQ(fax_ReadCurrentRecipient(session_->current.settings, &read), 1);
  EXPECT_EQ(std::memcmp(&read, &written, sizeof read), 0);
  FaxRecipient built{};
  EXPECT_EQ(fax_BuildRecipientFromSettings(&context, &built), 1);

  // A box code longer than its setting holds stops the writes there; the settings before it stay written.
  FaxRecipient tooLong = Recipient(u'R');
  std::memcpy(tooLong.boxCode, u"12345678", 8 * sizeof(WCHAR));
  EXPECT_EQ(fax_StoreCurrentRecipient(&context, &tooLong), 0);
  ASSERT_EQ(fax_ReadCurrentRecipient(session_->current.settings, &read), 1);
  EXPECT_EQ(read.boxNumber, 42);
  EXPECT_EQ(read.name[0], u'R');
  EXPECT_EQ(read.extraText1[0], u'Q') << "written after the box code";

  FaxRecipient empty = Recipient(u'S');
  std::memset(empty.number, 0, sizeof empty.number);
  ASSERT_EQ(fax_StoreCurrentRecipient(&context, &empty), 1);
  EXPECT_EQ(fax_BuildRecipientFromSettings(&context, &built), 0) << "no destination";
  EXPECT_EQ(fax_StoreCurrentRecipient(nullptr, &empty), 0);
  EXPECT_EQ(fax_ReadCurrentRecipient(nullptr, &read), 0);
}

// Each snapshot of the fax build owns its block: commit and restore carry the recipients with the settings.
TEST_F(FaxBlock, SnapshotsCarryTheirBlocks)
{
  EXPECT_EQ(fax_GetSessionFaxBlock(page_), session_->current.fax);
  HWND bare = uitest::MakeWindow(u"bare", nullptr);
  EXPECT_EQ(fax_GetSessionFaxBlock(bare), nullptr);
  DestroyWindow(bare);

  FaxSendBlock* added = MakeBlock(u"AB");
  ASSERT_EQ(fax_CopyFaxBlock(session_->current.fax, added), 1);
  ASSERT_EQ(ui_CommitSessionSnapshot(session_), 1);
  ASSERT_NE(session_->applied.fax, session_->current.fax);
  EXPECT_EQ(lst_GetCount(session_->applied.fax->recipients), 2);
  FaxSendBlock* three = MakeBlock(u"ABC");
  ASSERT_EQ(fax_CopyFaxBlock(session_->current.fax, three), 1);
  ui_RestoreSessionSnapshot(session_, 0);
  EXPECT_EQ(lst_GetCount(session_->current.fax->recipients), 2);
  ui_RestoreSessionSnapshot(session_, 1);
  EXPECT_EQ(lst_GetCount(session_->current.fax->recipients), 0);
  EXPECT_EQ(fax_FreeFaxBlock(added), 1);
  EXPECT_EQ(fax_FreeFaxBlock(three), 1);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
