// Tests of the fax send list: packing a FaxSendBlock and back, checked loading, files, the entry accessors.
#include "joboutput/fax_send_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "win/files.h"
#include "win/handles.h"
#include "win/memory.h"

namespace { namespace MIREL_UNITY_ID {

// A text as long as the field leaves it unterminated, as capacity counts units and no room is kept
// for a zero.
void SetText(WCHAR* field, size_t capacity, const std::u16string& text) {
  std::memset(field, 0, capacity * sizeof(WCHAR));
  std::memcpy(field, text.data(), std::min(text.size(), capacity) * sizeof(WCHAR));
}

// The name serves as a label by which the tests recognise a recipient after packing, loading or
// unpacking.
FaxRecipient Recipient(const std::u16string& number, const std::u16string& name) {
  FaxRecipient r{};
  SetText(r.number, FAX_NUMBER_CHARS, number);
  SetText(r.name, FAX_NAME_CHARS, name);
  return r;
}

// A FaxSendBlock owning its records (global blocks), freed at the end of the test.
class FaxBlock {
 public:
  FaxBlock() { block_.recipients = lst_Create(); }
  ~FaxBlock() {
    // The list holds only pointers to the records, so they are freed while it can still hand them
    // out, before the list itself goes.
    for (LONG i = lst_GetCount(block_.recipients) - 1; i >= 0; --i) GlobalFree(lst_GetAt(block_.recipients, i));
    lst_Destroy(&block_.recipients);
  }
  // A copy would share the list pointer, and both destructors would free the same records.
  FaxBlock(const FaxBlock&) = delete;
  FaxBlock& operator=(const FaxBlock&) = delete;

  // The list keeps the pointer it is given, so the record is copied into a global block that the
  // destructor can free. Records are added at the head, yet a packed list shows them in the order
  // of the Add calls.
  void Add(const FaxRecipient& r) {
    void* copy = GlobalAlloc(GPTR, sizeof(r));
    std::memcpy(copy, &r, sizeof(r));
    ASSERT_EQ(lst_AddHead(block_.recipients, 0, LST_ANY_SUBKEY, copy), 1);
  }
  FaxSendBlock* get() { return &block_; }

 private:
  FaxSendBlock block_{};
};

struct Packed {
  BYTE* block = nullptr;
  DWORD bytes = 0;
  // GlobalFree accepts null, so a Packed whose packing was refused can be destroyed like any
  // other.
  ~Packed() { GlobalFree(block); }
};

// Reading stops at the capacity too, so a field without a terminator can be compared without
// running past its end.
std::u16string FieldText(const WCHAR* field, size_t capacity) {
  size_t n = 0;
  while (n < capacity && field[n]) ++n;
  return std::u16string(field, n);
}

// A well-formed list of `count` recipients as plain bytes (not a global block).
std::vector<BYTE> ListBytes(WORD count) {
  std::vector<BYTE> bytes(fjob_SendListBytes(count), 0);
  FaxListHeader header{};
  std::memcpy(header.tag, kFaxListTag, sizeof(kFaxListTag));
  header.count = count;
  std::memcpy(bytes.data(), &header, sizeof(header));
  for (WORD i = 0; i < count; ++i) {
    // The numbers are 01, 02 and so on, with the second digit made by adding the index to the
    // character 1. This gives digits for up to nine entries.
    const FaxRecipient r = Recipient(u"0" + std::u16string(1, static_cast<char16_t>(u'1' + i)), u"R");
    std::memcpy(bytes.data() + fjob_SendListBytes(i), &r, sizeof(r));
  }
  return bytes;
}

TEST(FaxSendList, PacksOldestFirstAndUnpacksToTheSameOrder) {
  FaxBlock fax;
  SetText(fax.get()->title, FAX_TITLE_CHARS, u"Quarterly report");
  SetText(fax.get()->comment, FAX_COMMENT_CHARS, u"Line one\r\nLine two");
  fax.Add(Recipient(u"0311111111", u"R1"));
  fax.Add(Recipient(u"0322222222", u"R2"));
  fax.Add(Recipient(u"0333333333", u"R3"));

  Packed packed;
  ASSERT_EQ(fjob_PackSendList(fax.get(), &packed.block, &packed.bytes), 1);
  // The header takes 1442 bytes and each recipient 742, so three recipients make 3668.
  ASSERT_EQ(packed.bytes, 1442u + 3 * 742u);
  FaxListHeader header;
  ASSERT_EQ(fjob_GetSendListHeader(packed.block, &header), 1);
  // The tag is seven characters and a terminator in a field of eight units.
  EXPECT_EQ(FieldText(header.tag, 8), u"FDRL001");
  EXPECT_EQ(header.count, 3);
  EXPECT_EQ(FieldText(header.title, FAX_TITLE_CHARS), u"Quarterly report");
  EXPECT_EQ(FieldText(header.comment, FAX_COMMENT_CHARS), u"Line one\r\nLine two");
  const char16_t* expected[] = {u"R1", u"R2", u"R3"};
  for (DWORD i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    FaxRecipient entry;
    ASSERT_EQ(fjob_GetSendListEntry(packed.block, i, &entry), 1);
    EXPECT_EQ(FieldText(entry.name, FAX_NAME_CHARS), expected[i]);
  }

  FaxBlock back;
  ASSERT_EQ(fjob_UnpackSendList(packed.block, packed.bytes, back.get()), 1);
  ASSERT_EQ(lst_GetCount(back.get()->recipients), 3);
  for (LONG i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Comparing whole records at equal positions shows that unpacking keeps both the contents and
    // the order, so a list can go back and forth without being reversed.
    EXPECT_EQ(std::memcmp(lst_GetAt(back.get()->recipients, i), lst_GetAt(fax.get()->recipients, i), 742), 0);
    EXPECT_EQ(lst_FindNode(back.get()->recipients, 0, 0xFFFF, nullptr)->subkey, 0xFFFFu);
  }
  EXPECT_EQ(FieldText(back.get()->title, FAX_TITLE_CHARS), u"Quarterly report");
  EXPECT_EQ(FieldText(back.get()->comment, FAX_COMMENT_CHARS), u"Line one\r\nLine two");

  // And once more: the repacked list is byte for byte the first.
  Packed again;
  // Packing the unpacked block again also covers the bytes that the field checks do not look at,
  // such as those behind a terminator.
  ASSERT_EQ(fjob_PackSendList(back.get(), &again.block, &again.bytes), 1);
  ASSERT_EQ(again.bytes, packed.bytes);
  EXPECT_EQ(std::memcmp(again.block, packed.block, packed.bytes), 0);
}

TEST(FaxSendList, EmptyListIsTheHeaderAndFullTextsKeepTheirTerminator) {
  FaxBlock fax;
  // Unterminated texts in the block (every unit set) are cut to 40 and 670 characters.
  for (WCHAR& c : fax.get()->title) c = u'T';
  for (WCHAR& c : fax.get()->comment) c = u'C';
  Packed packed;
  ASSERT_EQ(fjob_PackSendList(fax.get(), &packed.block, &packed.bytes), 1);
  // An empty list is valid and packs to the header alone, which is different from a missing list.
  ASSERT_EQ(packed.bytes, 1442u);
  FaxListHeader header;
  ASSERT_EQ(fjob_GetSendListHeader(packed.block, &header), 1);
  EXPECT_EQ(header.count, 0);
  EXPECT_EQ(FieldText(header.title, FAX_TITLE_CHARS), std::u16string(40, u'T'));
  EXPECT_EQ(FieldText(header.comment, FAX_COMMENT_CHARS), std::u16string(670, u'C'));
  FaxRecipient entry;
  // Index 0 is already past the end when the count is 0.
  EXPECT_EQ(fjob_GetSendListEntry(packed.block, 0, &entry), 0);
}

TEST(FaxSendList, PackRefusesAMissingOrShortList) {
  // Value initialization leaves the list pointer null, which is refused, unlike a list without
  // records.
  FaxSendBlock noList{};
  Packed packed;
  EXPECT_EQ(fjob_PackSendList(&noList, &packed.block, &packed.bytes), 0);

  FaxBlock fax;
  fax.Add(Recipient(u"1", u"A"));
  fax.get()->recipients->count = 2;  // a count the chain does not hold
  EXPECT_EQ(fjob_PackSendList(fax.get(), &packed.block, &packed.bytes), 0);
  // A refused pack hands out no block, so the caller has nothing to free.
  EXPECT_EQ(packed.block, nullptr);
  // The true count is put back before the destructor walks the list by its count, as there is no
  // second record to free.
  fax.get()->recipients->count = 1;
}

TEST(FaxSendList, LoadRefusesEveryCutAndBadHeader) {
  // The list has 1442 + 2 * 742 = 2926 bytes. Every shorter length is tried, so cuts fall inside
  // the header, at the entry boundaries and inside the entries.
  const std::vector<BYTE> good = ListBytes(2);
  for (size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(n);
    // A copy of exactly n bytes lets a memory checker notice any read beyond the given size, which
    // a pointer into the full list would hide.
    std::vector<BYTE> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));  // exact-size copy
    EXPECT_EQ(fjob_LoadSendList(nullptr, nullptr, static_cast<DWORD>(n), cut.data(), nullptr), nullptr);
    EXPECT_EQ(fjob_CheckSendList(cut.data(), n), 0);
  }

  struct Case {
    const char* name;
    size_t offset;
    BYTE value;
  };
  // Offset 14 is the last of the eight two-byte units of the tag, and the count follows at 16 with
  // its low byte first. A 3 at 16 claims one entry too many, and 0xFF at 17 turns the count of 2
  // into 0xFF02, or 65282.
  const Case cases[] = {
      {"tag letter", 0, 'X'},
      {"tag terminator", 14, '1'},
      {"count one too big", 16, 3},
      {"count far too big", 17, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> bad = good;
    bad[c.offset] = c.value;
    EXPECT_EQ(fjob_LoadSendList(nullptr, nullptr, static_cast<DWORD>(bad.size()), bad.data(), nullptr), nullptr);
  }

  std::vector<BYTE> longer = good;
  longer.resize(good.size() + 10);  // spare bytes after the entries are allowed
  WORD count = 0;
  BYTE* block = fjob_LoadSendList(nullptr, nullptr, static_cast<DWORD>(longer.size()), longer.data(), &count);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(count, 2);
  FaxRecipient entry;
  EXPECT_EQ(fjob_GetSendListEntry(block, 1, &entry), 1);
  EXPECT_EQ(FieldText(entry.number, FAX_NUMBER_CHARS), u"02");
  // The count stays 2 in spite of the spare bytes, so index 2 is past the end.
  EXPECT_EQ(fjob_GetSendListEntry(block, 2, &entry), 0);
  EXPECT_EQ(fjob_FreeSendList(block), 1);
  // Freeing null counts as success, so a caller can free the result of a failed load without a
  // check.
  EXPECT_EQ(fjob_FreeSendList(nullptr), 1);
}

TEST(FaxSendList, AccessorsAndUnpackCheckTheBlockSize) {
  // A global block whose header claims more entries than it holds.
  std::vector<BYTE> bytes = ListBytes(1);
  // Five entries would need 1442 + 5 * 742 = 5152 bytes, while the block has 2184.
  bytes[16] = 5;
  BYTE* block = static_cast<BYTE*>(GlobalAlloc(GPTR, bytes.size()));
  std::memcpy(block, bytes.data(), bytes.size());
  FaxListHeader header;
  FaxRecipient entry;
  EXPECT_EQ(fjob_GetSendListHeader(block, &header), 0);
  // Entry 0 does lie inside the block but is refused as well, because the whole block is checked
  // against its header before an entry is handed out.
  EXPECT_EQ(fjob_GetSendListEntry(block, 0, &entry), 0);
  FaxBlock fax;
  EXPECT_EQ(fjob_UnpackSendList(block, GlobalSize(block), fax.get()), 0);
  // A refused unpack adds no records, so the target list stays as it was.
  EXPECT_EQ(lst_GetCount(fax.get()->recipients), 0);
  GlobalFree(block);

  // Plain memory is not a send-list block: its size cannot be known.
  const std::vector<BYTE> plain = ListBytes(1);
  EXPECT_EQ(fjob_GetSendListEntry(plain.data(), 0, &entry), 0);
  EXPECT_EQ(fjob_GetSendListHeader(nullptr, &header), 0);

  FaxSendBlock noList{};
  // The bytes and their size are valid here, since unpacking takes the size as an argument. The
  // refusal comes from the target, which has no list to receive the records.
  EXPECT_EQ(fjob_UnpackSendList(plain.data(), plain.size(), &noList), 0);
}

// A temporary file of the Windows layer holding older, longer contents.
class FaxSendListFile : public ::testing::Test {
 protected:
  void SetUp() override {
    WCHAR folder[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, folder), 0u);
    // With 0 as its number argument, GetTempFileNameW picks a free name and also creates the file.
    // Saving depends on that, as it opens existing files only.
    ASSERT_NE(GetTempFileNameW(folder, u"fsl", 0, path_), 0u);
    // The 5000 old bytes are more than the 2926 of the list saved later, so a save that does not
    // truncate would leave a tail behind.
    Write(std::string(5000, 'x'));
  }
  void TearDown() override { DeleteFileW(path_); }

  void Write(const std::string& bytes) {
    HANDLE f = CreateFileW(path_, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    CloseHandle(f);
  }
  std::vector<BYTE> Contents() const {
    // The buffer is larger than the 5000 bytes the file starts with, so one read gets the whole
    // file and an old tail would show in the size.
    std::vector<BYTE> out(8000);
    HANDLE f = CreateFileW(path_, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A file that cannot be opened gives an empty vector, which then fails the size check of the
    // caller. A fatal assertion is not possible in a function that returns a value.
    if (f == INVALID_HANDLE_VALUE) return {};
    DWORD read = 0;
    ReadFile(f, out.data(), static_cast<DWORD>(out.size()), &read, nullptr);
    CloseHandle(f);
    out.resize(read);
    return out;
  }
  std::u16string WidePath() const { return path_; }
  WCHAR path_[MAX_PATH] = {};
};

TEST_F(FaxSendListFile, SavesIntoAnExistingFileAndLoadsBack) {
  FaxBlock fax;
  fax.Add(Recipient(u"0311111111", u"R1"));
  fax.Add(Recipient(u"0322222222", u"R2"));
  Packed packed;
  ASSERT_EQ(fjob_PackSendList(fax.get(), &packed.block, &packed.bytes), 1);
  ASSERT_EQ(fjob_SaveSendList(nullptr, nullptr, WidePath().c_str(), packed.block, packed.bytes), 1);
  const std::vector<BYTE> saved = Contents();
  ASSERT_EQ(saved.size(), packed.bytes) << "the old contents are truncated";
  EXPECT_EQ(std::memcmp(saved.data(), packed.block, packed.bytes), 0);

  WORD count = 0;
  BYTE* loaded = fjob_LoadSendList(nullptr, nullptr, static_cast<DWORD>(saved.size()), saved.data(), &count);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(count, 2);
  FaxBlock back;
  EXPECT_EQ(fjob_UnpackSendList(loaded, saved.size(), back.get()), 1);
  // Index 1 gives R2, the record added last of the two, so positions run from the oldest record
  // although records are added at the head.
  EXPECT_EQ(FieldText(static_cast<FaxRecipient*>(lst_GetAt(back.get()->recipients, 1))->name, FAX_NAME_CHARS),
            u"R2");
  fjob_FreeSendList(loaded);
}

TEST_F(FaxSendListFile, NeverCreatesAFileAndNeedsItsArguments) {
  const std::u16string missing = WidePath() + u".missing";
  // A list without entries is a valid one, so the refusal below is due to the absent file and not
  // to the contents.
  const std::vector<BYTE> list = ListBytes(0);
  EXPECT_EQ(fjob_SaveSendList(nullptr, nullptr, missing.c_str(), list.data(), static_cast<DWORD>(list.size())), 0);
  // The refused save must not leave an empty file behind either.
  EXPECT_EQ(GetFileAttributesW(missing.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(fjob_SaveSendList(nullptr, nullptr, WidePath().c_str(), nullptr, 10), 0);

  // Saving and loading with the blocks need a printer or a file, and the extension block.
  BYTE extension[4256] = {};
  // The extension block is present here, but there is neither a printer nor a path.
  EXPECT_EQ(fjob_SaveBlocksWithSendList(nullptr, nullptr, nullptr, 2, nullptr, extension, nullptr, 0, nullptr, 0), 0);
  // Here it is the other way round: a path is given and the extension block is null.
  EXPECT_EQ(fjob_SaveBlocksWithSendList(nullptr, nullptr, WidePath().c_str(), 1, nullptr, nullptr, nullptr, 0,
                                        nullptr, 0),
            0);
  EXPECT_EQ(fjob_LoadBlocksWithSendList(nullptr, nullptr, WidePath().c_str(), 1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr),
            0);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
