// Stored entries: load, store and delete by name or position, entry names, UserSettingInfo of versions 1-4,
// the fax recipient count, and the widening of an old settings record against hostile blobs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dataaccess/stored_entries.h"
#include "dma_fixture.h"
#include "settings/printer_data_chunks.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "win/layer.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

using Bytes = std::vector<BYTE>;

// Fax recipients are addressed by number, and that number travels in the pointer argument that
// holds a name for other types. Positions start at 1, so Position(1) means Entry(0). The result
// must never be read as text.
LPCSTR Position(uintptr_t n) { return reinterpret_cast<LPCSTR>(n); }

// Entry and record fields are read by byte offset, so the value is copied out; a cast pointer
// could be misaligned for T.
template <typename T>
T At(const BYTE* p)
{
  T v{};
  std::memcpy(&v, p, sizeof v);
  return v;
}

// An entry list over vectors the test owns.
struct List {
  // One state byte per entry, kept apart from the entry data. They start at 0, the empty state.
  Bytes states;
  Bytes entries;
  DWORD size = 0;
  List(DWORD count, DWORD entrySize, BYTE fill = 0) : states(count, 0), entries(size_t{count} * entrySize, fill), size(entrySize) {}
  // The view points into the two vectors. The List must outlive its use, and replacing or growing
  // a vector afterwards calls for a new view.
  DmaEntryList View() { return {static_cast<DWORD>(states.size()), size, states.data(), entries.data()}; }
  BYTE* Entry(size_t i) { return entries.data() + i * size; }
};

using EntryTest = dma_test::DmaRecordsTest;

TEST_F(EntryTest, StampStoreLoadDeleteCycle)
{
  // Gives each stamp setting a recognizable value, so that the byte offsets checked after the
  // store tell which setting landed where.
  SetWide(299, u"CONFIDENTIAL");
  SetNumber(301, DDM_ULONG, 0x00112233);
  SetNumber(300, DDM_BYTE, 200);
  SetNumber(1287, DDM_BOOL, 1);
  SetNumber(302, DDM_BYTE, 7);
  SetNumber(303, DDM_USHORT, 0xBEEF);
  LOGFONTW font{};
  font.lfHeight = 40;
  std::memcpy(font.lfFaceName, u"Arial", 12);
  const LOGFONTW* fp = &font;
  ASSERT_EQ(ddm_SetSettingById(304, settings_.data(), printerData_.data(), DDM_LOGFONT, 92, &fp), DDM_OK);

  // Padding between the fields is filled so that a value written wider than its field shows.
  List stamps(2, 308, 0xCC);
  stamps.states[0] = kDmaEntryValid;
  std::memcpy(stamps.Entry(0), u"Old", 8);
  context_.stamps = stamps.View();

  // kDmaApplyLast writes to the last entry even though it is still empty, and takes the name from
  // the argument. Entry 0 is occupied by "Old", so a store to the wrong place would show.
  ASSERT_EQ(DMA_ApplyData(&context_, DMA_TYPE_STAMP, kDmaApplyLast, "Draft"), DMA_OK);
  const BYTE* e = stamps.Entry(1);
  EXPECT_EQ(stamps.states[1], kDmaEntryValid);
  EXPECT_EQ(WideAt(e, 66), u"Draft");
  EXPECT_EQ(WideAt(e + 66, 130), u"CONFIDENTIAL");
  EXPECT_EQ(At<DWORD>(e + 196), 0x00112233u);
  EXPECT_EQ(e[200], 200);
  EXPECT_EQ(At<DWORD>(e + 204), 1u);
  EXPECT_EQ(e[208], 7);
  EXPECT_EQ(At<WORD>(e + 210), 0xBEEF);
  EXPECT_EQ(At<LONG>(e + 216), 40);
  // A byte field is followed by padding up to the next field: 201 to 203 after the byte at 200,
  // and 209 after the byte at 208. Writing 200 as a DWORD would turn the first three into zeros.
  for (size_t pad : {201u, 202u, 203u, 209u}) EXPECT_EQ(e[pad], 0xCC) << pad;

  // Changes the current settings first; otherwise the load below could do nothing and the checks
  // would still pass.
  SetWide(299, u"x");
  SetNumber(303, DDM_USHORT, 1);
  SetNumber(300, DDM_BYTE, 0);
  ASSERT_EQ(DMA_AccessibleData(&context_, DMA_TYPE_STAMP, "Draft"), DMA_OK);
  EXPECT_EQ(Wide(299), u"CONFIDENTIAL");
  // The load also puts the entry's name into setting 297, which was not set before the store.
  EXPECT_EQ(Wide(297), u"Draft");
  EXPECT_EQ(GetNumber(303), 0xBEEFu);
  EXPECT_EQ(GetNumber(300), 200u);

  // Deleted: no longer loadable, but a store by name brings it back.
  ASSERT_EQ(DMA_DeleteData(&context_, DMA_TYPE_STAMP, "Draft"), DMA_OK);
  // Deleting marks the state and leaves the name findable for a store by name. That is why the
  // same name fails to load here and can still be stored into two lines later.
  EXPECT_EQ(stamps.states[1], kDmaEntryDeleted);
  EXPECT_EQ(DMA_AccessibleData(&context_, DMA_TYPE_STAMP, "Draft"), DMA_ERR_NO_ENTRY);
  ASSERT_EQ(DMA_ApplyData(&context_, DMA_TYPE_STAMP, kDmaApplyByName, "Draft"), DMA_OK);
  EXPECT_EQ(DMA_AccessibleData(&context_, DMA_TYPE_STAMP, "Draft"), DMA_OK);
  EXPECT_EQ(DMA_DeleteData(&context_, DMA_TYPE_STAMP, "Nope"), DMA_ERR_NO_ENTRY);
  EXPECT_EQ(DMA_ApplyData(&context_, DMA_TYPE_STAMP, kDmaApplyByName, "Nope"), DMA_ERR_NO_ENTRY);
  // The name must fit the 66-byte field with its terminator; the entry is left alone when it does not.
  const std::string tooLong(33, 'n');
  const Bytes before = stamps.entries;
  // 33 characters and a terminator take 68 bytes, two more than the field. The 32 characters used
  // below take exactly 66.
  EXPECT_EQ(DMA_ApplyData(&context_, DMA_TYPE_STAMP, kDmaApplyLast, tooLong.c_str()), DMA_ERR_FAILED);
  EXPECT_EQ(stamps.entries, before);
  EXPECT_EQ(DMA_ApplyData(&context_, DMA_TYPE_STAMP, kDmaApplyLast, std::string(32, 'n').c_str()), DMA_OK);
}

TEST_F(EntryTest, FaxSenderSecondFormCarriesItsExtraField)
{
  SetWide(1820, u"Sales");
  SetWide(1876, u"sales@example.test");
  List senders(1, 968);
  context_.faxSendersEx = senders.View();
  ASSERT_EQ(DMA_ApplyData(&context_, DMA_TYPE_FAX_SENDER_EX, kDmaApplyLast, "Office"), DMA_OK);
  // The extra text starts at 706, the full size of a type 3 entry, so the second form extends the
  // first without moving its fields.
  EXPECT_EQ(WideAt(senders.Entry(0) + 706, 258), u"sales@example.test");
  SetWide(1876, u"");
  ASSERT_EQ(DMA_AccessibleData(&context_, DMA_TYPE_FAX_SENDER_EX, "Office"), DMA_OK);
  EXPECT_EQ(Wide(1876), u"sales@example.test");
  EXPECT_EQ(Wide(1819), u"Office");
}

TEST_F(EntryTest, PaperMarginsFollowTheOrientation)
{
  SetNumber(7, DDM_SHORT, 1);  // portrait
  SetNumber(1825, DDM_LONG, 10);
  SetNumber(1826, DDM_LONG, 20);
  SetNumber(1827, DDM_LONG, 30);
  SetNumber(1828, DDM_LONG, 40);
  List margins(1, 20);
  context_.paperMargins = margins.View();

  struct Case {
    const char* name;
    LONG status;
  };
  // The name must begin with a number from 1 to 65535, since the id is kept in a WORD. 65536 would
  // wrap to 0, and an empty or non-numeric name gives no id. A refused name must also leave the
  // entry empty.
  const Case badNames[] = {{"0", DMA_ERR_FAILED}, {"65536", DMA_ERR_FAILED}, {"abc", DMA_ERR_FAILED},
                           {"123456", DMA_ERR_FAILED}, {"", DMA_ERR_FAILED}};
  for (const Case& c : badNames) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DMA_ApplyData(&context_, DMA_TYPE_PAPER_MARGIN, kDmaApplyLast, c.name), c.status);
    EXPECT_EQ(margins.states[0], kDmaEntryEmpty);
  }
  ASSERT_EQ(DMA_ApplyData(&context_, DMA_TYPE_PAPER_MARGIN, kDmaApplyLast, "297"), DMA_OK);
  const BYTE* e = margins.Entry(0);
  EXPECT_EQ(At<WORD>(e), 297);
  // Caller order (1827, 1828, 1826, 1825) = (30, 40, 20, 10); portrait stores (c1, c2, c4, c3).
  EXPECT_EQ(At<LONG>(e + 4), 30);
  EXPECT_EQ(At<LONG>(e + 8), 40);
  EXPECT_EQ(At<LONG>(e + 12), 10);
  EXPECT_EQ(At<LONG>(e + 16), 20);

  // Landscape reads the stored order as (c3, c4, c1, c2).
  SetNumber(7, DDM_SHORT, 2);
  ASSERT_EQ(DMA_AccessibleData(&context_, DMA_TYPE_PAPER_MARGIN, "297"), DMA_OK);
  // The entry holds 30, 40, 10, 20 in that order. Landscape takes the third and fourth values for
  // 1827 and 1828 and the first two for 1826 and 1825, which gives 10, 20, 30, 40.
  EXPECT_EQ(GetNumber(1827), 10u);
  EXPECT_EQ(GetNumber(1828), 20u);
  EXPECT_EQ(GetNumber(1826), 30u);
  EXPECT_EQ(GetNumber(1825), 40u);
  EXPECT_EQ(DMA_AccessibleData(&context_, DMA_TYPE_PAPER_MARGIN, "298"), DMA_ERR_NO_MARGIN);
  // Found by the decimal text of the id, byte for byte.
  EXPECT_EQ(DMA_ApplyData(&context_, DMA_TYPE_PAPER_MARGIN, kDmaApplyByName, "0297"), DMA_ERR_NO_MARGIN);

  char name[8] = {};
  DWORD length = 0;
  // The id is stored as a number, so its text is produced on request. "297" needs four bytes, and
  // the length left by this call is the capacity for the next one.
  EXPECT_EQ(DMA_GetNameFromInfo(e, DMA_TYPE_PAPER_MARGIN, &length, nullptr), DMA_ERR_BUFFER);
  EXPECT_EQ(length, 4u);
  ASSERT_EQ(DMA_GetNameFromInfo(e, DMA_TYPE_PAPER_MARGIN, &length, name), DMA_OK);
  EXPECT_STREQ(name, "297");

  // Leading digits name the paper.
  ASSERT_EQ(DMA_ApplyData(&context_, DMA_TYPE_PAPER_MARGIN, kDmaApplyLast, "29a"), DMA_OK);
  EXPECT_EQ(At<WORD>(e), 29);
}

TEST_F(EntryTest, FaxRecipientsByPosition)
{
  SetNumber(1794, DDM_USHORT, 1);
  SetWide(1795, u"0123456789");
  SetWide(1797, u"Head office");
  SetNumber(1815, DDM_USHORT, 3);
  List recipients(2, 742);
  // Assigned before View() is taken, because assigning to the vector may move its storage.
  recipients.states = {kDmaEntryValid, kDmaEntryDeleted};
  context_.recipients = recipients.View();

  ASSERT_EQ(DMA_ApplyData(&context_, DMA_TYPE_FAX_RECIPIENT, kDmaApplyByName, Position(1)), DMA_OK);
  // Storing a recipient also writes the FDRL001 tag at the start of the fax list, which the
  // recipient count calls require.
  EXPECT_EQ(WideAt(faxList_.data(), 16), u"FDRL001");
  EXPECT_EQ(WideAt(recipients.Entry(0) + 2, 258), u"0123456789");
  EXPECT_EQ(At<WORD>(recipients.Entry(0) + 536), 3);

  SetWide(1795, u"");
  SetNumber(1815, DDM_USHORT, 0);
  ASSERT_EQ(DMA_AccessibleData(&context_, DMA_TYPE_FAX_RECIPIENT, Position(1)), DMA_OK);
  EXPECT_EQ(Wide(1795), u"0123456789");
  EXPECT_EQ(GetNumber(1815), 3u);

  // Position 0 lies below the first entry and 3 beyond the two that exist, while 2 exists but is
  // deleted. Loading answers the same status for the three of them.
  for (uintptr_t bad : {0u, 3u, 2u /* deleted */}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(DMA_AccessibleData(&context_, DMA_TYPE_FAX_RECIPIENT, Position(bad)), DMA_ERR_RECIPIENT);
  }
  // A deleted recipient may be stored into again; an empty one may not.
  EXPECT_EQ(DMA_ApplyData(&context_, DMA_TYPE_FAX_RECIPIENT, kDmaApplyByName, Position(2)), DMA_OK);
  EXPECT_EQ(recipients.states[1], kDmaEntryValid);
  recipients.states[1] = kDmaEntryEmpty;
  EXPECT_EQ(DMA_ApplyData(&context_, DMA_TYPE_FAX_RECIPIENT, kDmaApplyByName, Position(2)), DMA_ERR_RECIPIENT);
  // With no fax list the store fails even though position 1 is valid, and with the general status,
  // not the one for a bad recipient.
  context_.faxList = nullptr;
  EXPECT_EQ(DMA_ApplyData(&context_, DMA_TYPE_FAX_RECIPIENT, kDmaApplyByName, Position(1)), DMA_ERR_FAILED);
}

TEST_F(EntryTest, RefusedCalls)
{
  List stamps(1, 308);
  // The list holds a valid entry named "A", so the refusals below can't be explained by a name
  // that was not found.
  stamps.states[0] = kDmaEntryValid;
  std::memcpy(stamps.Entry(0), u"A", 4);
  List empty(0, 308);
  struct Case {
    const char* name;
    std::function<DMARESULT(DmaContext*)> call;
    LONG status;
  };
  const Case cases[] = {
      {"no context", [](DmaContext*) { return DMA_AccessibleData(nullptr, DMA_TYPE_STAMP, "A"); }, DMA_ERR_FAILED},
      {"load type 1", [](DmaContext* c) { return DMA_AccessibleData(c, 1, "A"); }, DMA_ERR_ENTRY_TYPE},
      {"store type 6", [](DmaContext* c) { return DMA_ApplyData(c, DMA_TYPE_FAX_LIST, 0, "A"); }, DMA_ERR_ENTRY_TYPE},
      {"delete recipient", [](DmaContext* c) { return DMA_DeleteData(c, DMA_TYPE_FAX_RECIPIENT, Position(1)); },
       DMA_ERR_ENTRY_TYPE},
      {"mode 2", [](DmaContext* c) { return DMA_ApplyData(c, DMA_TYPE_STAMP, 2, "A"); }, DMA_ERR_APPLY_MODE},
      {"load null name", [](DmaContext* c) { return DMA_AccessibleData(c, DMA_TYPE_STAMP, nullptr); }, DMA_ERR_FAILED},
      {"entry size of another type",
       [&](DmaContext* c) {
         // 706 is the size of a fax sender entry. Stepping through stamps with it would read
         // fields at the wrong places, so a mismatched size is refused before the search.
         c->stamps.entrySize = 706;
         return DMA_AccessibleData(c, DMA_TYPE_STAMP, "A");
       },
       DMA_ERR_FAILED},
      {"entries without states",
       [&](DmaContext* c) {
         c->stamps.states = nullptr;
         return DMA_ApplyData(c, DMA_TYPE_STAMP, kDmaApplyByName, "A");
       },
       DMA_ERR_FAILED},
      {"last entry of an empty list",
       [&](DmaContext* c) {
         c->stamps = empty.View();
         return DMA_ApplyData(c, DMA_TYPE_STAMP, kDmaApplyLast, "A");
       },
       DMA_ERR_FAILED},
      {"last recipient of an empty list",
       [](DmaContext* c) { return DMA_ApplyData(c, DMA_TYPE_FAX_RECIPIENT, kDmaApplyLast, Position(0)); },
       DMA_ERR_RECIPIENT},
      {"name of type 5",
       [&](DmaContext*) {
         DWORD n = 0;
         return DMA_GetNameFromInfo(stamps.Entry(0), DMA_TYPE_FAX_RECIPIENT, &n, nullptr);
       },
       DMA_ERR_ENTRY_TYPE},
      {"name without length",
       [&](DmaContext*) { return DMA_GetNameFromInfo(stamps.Entry(0), DMA_TYPE_STAMP, nullptr, nullptr); },
       DMA_ERR_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case may have changed the size, the states pointer or the whole list in the
    // context, so the views are rebuilt for each case.
    context_.stamps = stamps.View();
    context_.recipients = List(0, 742).View();
    EXPECT_EQ(c.call(&context_), c.status);
    EXPECT_EQ(stamps.states[0], kDmaEntryValid);
  }
}

TEST_F(EntryTest, StampNameSizeProtocol)
{
  List stamps(1, 308);
  std::memcpy(stamps.Entry(0), u"Draft", 12);
  // Three bytes are too few for "Draft", so the call reports 6, five characters and a terminator.
  // The next call passes that value back as its capacity.
  DWORD length = 3;
  char small[3] = {};
  EXPECT_EQ(DMA_GetNameFromInfo(stamps.Entry(0), DMA_TYPE_STAMP, &length, small), DMA_ERR_BUFFER);
  EXPECT_EQ(length, 6u);
  char name[6] = {};
  ASSERT_EQ(DMA_GetNameFromInfo(stamps.Entry(0), DMA_TYPE_STAMP, &length, name), DMA_OK);
  EXPECT_STREQ(name, "Draft");
  // A name field without terminator is read no further than the field.
  std::memset(stamps.Entry(0), 'A', 66);
  length = 0;
  // The 66 bytes form 33 wide characters with no zero among them. Each counts as one ANSI byte,
  // and the terminator brings the size to 34.
  EXPECT_EQ(DMA_GetNameFromInfo(stamps.Entry(0), DMA_TYPE_STAMP, &length, nullptr), DMA_ERR_BUFFER);
  EXPECT_EQ(length, 34u);
}

// ---- UserSettingInfo ------------------------------------------------------------------------------------------------

TEST_F(EntryTest, UserSettingInfoFromPrinterData)
{
  DWORD length = 0;
  EXPECT_EQ(DMA_GetUserSettingInfo(&context_, nullptr, &length), DMA_ERR_BUFFER);
  EXPECT_EQ(length, 984u);
  length = 5;
  // A null record is a size query only while the length is 0. With another length it is an error,
  // and the size is not offered again.
  EXPECT_EQ(DMA_GetUserSettingInfo(&context_, nullptr, &length), DMA_ERR_FAILED);
  Bytes record(984, 0xEE);
  length = 983;
  EXPECT_EQ(DMA_GetUserSettingInfo(&context_, record.data(), &length), DMA_ERR_BUFFER);

  SetNumber(8203, DDM_USHORT, 8656);
  SetNumber(8204, DDM_USHORT, 21016);
  SetWide(5129, u"Alice");
  SetNumber(5146, DDM_USHORT, 77);
  SetWide(5176, u"Dept");
  SetNumber(5169, DDM_BOOL, 1);
  SetNumber(5183, DDM_BYTE, 9);
  // The model name is taken from the context, while the neighbouring values come from settings.
  std::strcpy(context_.modelName, "MIREL C500");
  length = 984;
  ASSERT_EQ(DMA_GetUserSettingInfo(&context_, record.data(), &length), DMA_OK);
  const BYTE* r = record.data();
  EXPECT_EQ(At<WORD>(r), 4);
  EXPECT_EQ(At<WORD>(r + 2), 8656);
  EXPECT_EQ(At<WORD>(r + 4), 21016);
  EXPECT_EQ(WideAt(r + 8, 64), u"MIREL C500");
  EXPECT_EQ(At<WORD>(r + 72), 7);
  EXPECT_EQ(WideAt(r + 76, 50), u"Alice");
  EXPECT_EQ(At<WORD>(r + 136), 77);
  EXPECT_EQ(At<DWORD>(r + 628), 1u);
  EXPECT_EQ(WideAt(r + 830, 66), u"Dept");
  EXPECT_EQ(r[980], 9);

  // Round trip: what is set comes back, the header is not written.
  std::memset(record.data() + 76, 0, 50);
  std::memcpy(record.data() + 76, u"Bob", 8);
  record[980] = 3;
  // Damages the header word at offset 2, turning 8656 (0x21D0) into 8448 (0x2100). Setting 8203
  // still reading 8656 below proves that the header was ignored.
  record[2] = 0;
  ASSERT_EQ(DMA_SetUserSettingInfo(&context_, record.data()), DMA_OK);
  EXPECT_EQ(Wide(5129), u"Bob");
  EXPECT_EQ(GetNumber(5183), 3u);
  EXPECT_EQ(GetNumber(8203), 8656u);
}

// The passcodes and passwords of the record are stored in a reversible form: the record handed out never carries
// them, and handing that record back keeps the stored ones.
TEST_F(EntryTest, UserSettingInfoNeverHandsOutSecrets)
{
  // The settings that must come back blank, each with its byte offset and field size in a version
  // 4 record.
  struct Secret {
    WORD settingId;
    size_t at;
    size_t bytes;
  };
  const Secret secrets[] = {{5159, 396, 34}, {5161, 524, 34}, {5175, 796, 34}, {5182, 692, 34}, {5185, 946, 34}};
  for (const Secret& s : secrets) SetWide(s.settingId, u"c2VjcmV0");
  // An ordinary text is set beside them, so that a getter which blanked every text would fail too.
  SetWide(5150, u"Visible");
  Bytes record(984, 0xEE);
  DWORD length = 984;
  ASSERT_EQ(DMA_GetUserSettingInfo(&context_, record.data(), &length), DMA_OK);
  for (const Secret& s : secrets) {
    SCOPED_TRACE(s.settingId);
    // The record was filled with 0xEE, so zeros across the full field mean it was cleared on
    // purpose and not just skipped.
    EXPECT_EQ(Bytes(record.begin() + s.at, record.begin() + s.at + s.bytes), Bytes(s.bytes, 0));
  }
  EXPECT_EQ(WideAt(record.data() + 432, 66), u"Visible");

  // A blank field means "keep what is stored". Without that rule, reading the record and writing
  // it straight back would erase these five settings.
  ASSERT_EQ(DMA_SetUserSettingInfo(&context_, record.data()), DMA_OK);
  for (const Secret& s : secrets) EXPECT_EQ(Wide(s.settingId), u"c2VjcmV0") << s.settingId;
  // A value the caller does give replaces the stored one.
  std::memcpy(record.data() + 396, u"bmV3", 10);
  ASSERT_EQ(DMA_SetUserSettingInfo(&context_, record.data()), DMA_OK);
  EXPECT_EQ(Wide(5159), u"bmV3");
}

TEST_F(EntryTest, UserSettingInfoOlderVersions)
{
  struct Case {
    const char* name;
    WORD version;
    size_t bytes;
    size_t textAt;   // where the version keeps the text that lands in the setting
    WORD settingId;
  };
  // The same text sits at a different offset in each version, and version 3 is probed through
  // setting 5180 instead of 5129. The sizes are the full record length of each version.
  const Case cases[] = {
      {"version 1", 1, 484, 164, 5129},
      {"version 2", 2, 556, 74, 5129},
      {"version 3", 3, 978, 808, 5180},
      {"version 4", 4, 984, 76, 5129},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetNumber(5183, DDM_BYTE, 9);  // carried by version 3 and 4 records only
    Bytes record(c.bytes, 0);
    std::memcpy(record.data(), &c.version, 2);
    std::memcpy(record.data() + c.textAt, u"Carol", 12);
    ASSERT_EQ(DMA_SetUserSettingInfo(&context_, record.data()), DMA_OK);
    EXPECT_EQ(Wide(c.settingId), u"Carol");
    // The record is zero at this field, so versions 3 and 4 overwrite the 9 with 0. Versions 1 and
    // 2 don't carry the field and must leave the 9 alone.
    EXPECT_EQ(GetNumber(5183), c.version >= 3 ? 0u : 9u);
  }

  // Versions 1 and 2 take 5178 = 7 when setting 5163 asks for the conversion.
  SetNumber(5163, DDM_BYTE, 1);
  // Starts at a value other than 7, so the conversion is visible.
  SetNumber(5178, DDM_USHORT, 1);
  Bytes v1(484, 0);
  v1[0] = 1;
  ASSERT_EQ(DMA_SetUserSettingInfo(&context_, v1.data()), DMA_OK);
  EXPECT_EQ(GetNumber(5178), 7u);

  // The records have the full version 4 length, so the version word alone causes the refusal.
  for (WORD bad : {0, 5}) {
    Bytes record(984, 0);
    std::memcpy(record.data(), &bad, 2);
    EXPECT_EQ(DMA_SetUserSettingInfo(&context_, record.data()), DMA_ERR_FAILED) << bad;
  }
  EXPECT_EQ(DMA_SetUserSettingInfo(&context_, nullptr), DMA_ERR_FAILED);
}

// ---- Fax recipient count --------------------------------------------------------------------------------------------

TEST_F(EntryTest, FaxAddressCount)
{
  WORD count = 0;
  EXPECT_EQ(DMA_GetFaxAddressNum(faxList_.data(), &count), DMA_ERR_FAILED);  // no tag yet
  List recipients(3, 742);
  context_.recipients = recipients.View();
  std::memcpy(faxList_.data(), u"FDRL001", 16);

  // The last argument selects the mode: 0 sets the count, 1 adds to it. From 2, adding 1 gives 3,
  // which is the limit set by the three recipients in the list.
  ASSERT_EQ(DMA_SetFaxAddressNum(&context_, 2, 0), DMA_OK);
  EXPECT_EQ(GetNumber(380), 2u);
  ASSERT_EQ(DMA_GetFaxAddressNum(faxList_.data(), &count), DMA_OK);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(DMA_SetFaxAddressNum(&context_, 1, 1), DMA_OK);
  EXPECT_EQ(GetNumber(380), 3u);

  struct Case {
    const char* name;
    LONG count;
    DWORD relative;
  };
  // The count stands at 3, so the relative cases would reach 4 and -1. Both ends are checked, and
  // the stored count must stay at 3.
  const Case refused[] = {
      {"beyond the recipients", 1, 1}, {"negative", -4, 1}, {"negative absolute", -1, 0}, {"far beyond", 70000, 0}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DMA_SetFaxAddressNum(&context_, c.count, c.relative), DMA_ERR_FAILED);
    EXPECT_EQ(GetNumber(380), 3u);
  }
  SetNumber(380, DDM_USHORT, 0);
  // 0 - 1 has to be refused as negative. Stored into the 16-bit setting, it would become 65535.
  EXPECT_EQ(DMA_SetFaxAddressNum(&context_, -1, 1), DMA_ERR_FAILED);
  context_.faxList = nullptr;
  EXPECT_EQ(DMA_SetFaxAddressNum(&context_, 0, 0), DMA_ERR_FAILED);
}

// ---- Widening an old record -----------------------------------------------------------------------------------------

constexpr DWORD kOldLength = 3000;

class NonDevTest : public EntryTest {
 public:  // the case table's set-up steps reach in
  void SetUp() override
  {
    EntryTest::SetUp();
    // mkdtemp writes the generated name over the X characters, so the pattern has to be a writable
    // array.
    char pattern[] = "/tmp/mirel-nondev-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_TRUE(plat_SetRoot(root_.c_str()));
    plat_SetAdministrator(TRUE);
    PLAT_PRINTER_SETUP setup{};
    setup.pPrinterName = u"NonDev";
    setup.pDriverName = u"mirel sample driver";
    setup.pDriverPath = u"mirelrd.dll";
    setup.pDataFile = u"MIRELSMP.DDD";
    setup.pConfigFile = u"mirelpu.dll";
    ASSERT_TRUE(plat_AddPrinter(&setup));
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(u"NonDev", &printer_, &all));

    // An old record whose extension part holds kOldLength bytes, and its blob with a fax list after the block.
    record_ = static_cast<BYTE*>(GlobalAlloc(GPTR, kSettingsRecordSize));
    // The old record holds 0x10 to 0x16, the old blob block 0x55 and the stored value 0xA7. The
    // ranges don't overlap, so each byte of the result shows where it came from.
    for (size_t i = 0; i < kSettingsRecordSize; ++i) record_[i] = static_cast<BYTE>(0x10 + i % 7);
    const WORD oldVersion = 20484;
    std::memcpy(record_ + 1592, &oldVersion, 2);
    context_.settings = record_;
    // The blob is a 24-byte header (tag, version at 16, block length at 20), the block, and a fax
    // list of 1442 bytes: 24 + 3000 + 1442 = 4466.
    blobSize_ = 24 + kOldLength + 1442;
    blob_ = static_cast<BYTE*>(GlobalAlloc(GPTR, blobSize_));
    std::memcpy(blob_, u"NDEV001", 16);
    const DWORD version = 20484, length = kOldLength;
    std::memcpy(blob_ + 16, &version, 4);
    std::memcpy(blob_ + 20, &length, 4);
    for (DWORD i = 24; i < 24 + kOldLength; ++i) blob_[i] = 0x55;
    std::memcpy(blob_ + 24 + kOldLength, u"FDRL001", 16);
  }
  // Frees whatever record_ and blob_ point to now. A test in which the update replaced the record
  // has to refresh record_ first, or the old block would be freed twice.
  void TearDown() override
  {
    if (printer_ != nullptr) ClosePrinter(printer_);
    GlobalFree(record_);
    GlobalFree(blob_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  // Writes the printer's stored copy of a block. The arguments change the header's version and
  // length while the size stays at 4380 bytes, so a test can make the header disagree with the
  // data.
  void StoreValue(DWORD version = 21016, DWORD length = 4256)
  {
    Bytes value(24 + 4256 + 100, 0);
    std::memcpy(value.data(), u"NDEV001", 16);
    std::memcpy(value.data() + 16, &version, 4);
    std::memcpy(value.data() + 20, &length, 4);
    for (size_t i = 24; i < value.size(); ++i) value[i] = 0xA7;
    ASSERT_EQ(store_SaveChunked(printer_, value.data(), static_cast<DWORD>(value.size()), u"N_Dev", u"N_DevSize"), 1);
  }
  // The blob pointer and its size go in by address, because a successful update replaces both. The
  // record is replaced through context_.settings.
  DMARESULT Run() { return DMA_CheckAndUpdateNonDev(printer_, &context_, &blob_, &blobSize_); }

  std::string root_;
  HANDLE printer_ = nullptr;
  BYTE* record_ = nullptr;
  BYTE* blob_ = nullptr;
  DWORD blobSize_ = 0;
};

TEST_F(NonDevTest, WidensRecordAndBlobWithTheStoredBlock)
{
  StoreValue();
  // Copies are taken before the run, since the old blocks no longer exist afterwards.
  const Bytes oldRecord(record_, record_ + kSettingsRecordSize);
  const Bytes oldBlob(blob_, blob_ + blobSize_);
  ASSERT_EQ(Run(), DMA_OK);
  record_ = context_.settings;  // the old blocks were freed and replaced

  ASSERT_EQ(blobSize_, 24u + 4256u + 1442u);
  // The stored block begins with 0xA7A7, so the version word here can't simply be copied from it;
  // it has to be written on its own.
  EXPECT_EQ(At<WORD>(record_ + 1592), 21016);
  // Old values are kept up to byte 4592 (1592 + 3000), apart from the version word. Beyond that
  // the old record's bytes give way to the stored value.
  EXPECT_TRUE(std::equal(record_ + 1594, record_ + 1592 + kOldLength, oldRecord.begin() + 1594));
  EXPECT_TRUE(std::equal(record_, record_ + 1592, oldRecord.begin()));
  EXPECT_TRUE(std::all_of(record_ + 1592 + kOldLength, record_ + kSettingsRecordSize, [](BYTE b) { return b == 0xA7; }));

  EXPECT_EQ(At<DWORD>(blob_ + 16), 21016u);
  EXPECT_EQ(At<DWORD>(blob_ + 20), 4256u);
  EXPECT_EQ(At<WORD>(blob_ + 24), 21016);
  EXPECT_TRUE(std::all_of(blob_ + 26, blob_ + 24 + kOldLength, [](BYTE b) { return b == 0x55; }));
  EXPECT_TRUE(std::all_of(blob_ + 24 + kOldLength, blob_ + 4280, [](BYTE b) { return b == 0xA7; }));
  // The fax list follows the block, so it moves from 3024 to 4280 as the block grows, with its
  // content unchanged.
  EXPECT_TRUE(std::equal(blob_ + 4280, blob_ + blobSize_, oldBlob.begin() + 24 + kOldLength));

  // Now current: nothing more to do, not even with no printer.
  EXPECT_EQ(DMA_CheckAndUpdateNonDev(nullptr, &context_, &blob_, &blobSize_), DMA_OK);
}

TEST_F(NonDevTest, HostileBlobsAndStoresChangeNothing)
{
  struct Case {
    const char* name;
    std::function<void(NonDevTest*)> setup;
    LONG status;
  };
  const Case cases[] = {
      {"no stored value", [](NonDevTest*) {}, DMA_ERR_FAILED},
      {"stored value of an older version", [](NonDevTest* t) { t->StoreValue(20484); }, DMA_ERR_FAILED},
      {"stored block shorter than current", [](NonDevTest* t) { t->StoreValue(21016, 4000); }, DMA_ERR_FAILED},
      {"stored size too small",
       [](NonDevTest* t) {
         t->StoreValue();
         // Overwrites just the recorded total size; the chunks themselves stay complete.
         const DWORD size = 100;
         SetPrinterDataW(t->printer_, u"N_DevSize", REG_DWORD, reinterpret_cast<const BYTE*>(&size), 4);
       },
       DMA_ERR_FAILED},
      {"stored chunk missing",
       [](NonDevTest* t) {
         t->StoreValue();
         // Removes one chunk from the middle of the saved value while N_DevSize still announces
         // the full size.
         DeletePrinterDataW(t->printer_, u"N_Dev3");
       },
       DMA_ERR_FAILED},
      {"blob shorter than 4280",
       [](NonDevTest* t) {
         t->StoreValue();
         // Lowers the claimed size without touching the allocation. 4279 is one less than 24 +
         // 4256.
         t->blobSize_ = 4279;
       },
       DMA_ERR_FAILED},
      {"block length above 4256",
       [](NonDevTest* t) {
         t->StoreValue();
         const DWORD length = 4257;
         std::memcpy(t->blob_ + 20, &length, 4);
       },
       DMA_ERR_FAILED},
      {"block length wraps",
       [](NonDevTest* t) {
         t->StoreValue();
         // Added to the 24-byte header in 32 bits this gives 8, which would pass a check made on
         // the sum. The length has to be judged by itself.
         const DWORD length = 0xFFFFFFF0u;
         std::memcpy(t->blob_ + 20, &length, 4);
       },
       DMA_ERR_FAILED},
      {"block already current",
       [](NonDevTest* t) {
         // No value is stored in this case and the version still reads 20484, yet the call
         // succeeds: a block of 4256 bytes counts as current and the printer is not needed.
         const DWORD length = 4256;
         std::memcpy(t->blob_ + 20, &length, 4);
       },
       DMA_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs an untouched printer, record and blob. The first TearDown pairs with the
    // framework's SetUp, and the last SetUp is undone by the framework's own TearDown.
    TearDown();
    SetUp();
    c.setup(this);
    const BYTE* record = record_;
    const BYTE* blob = blob_;
    const DWORD size = blobSize_;
    const Bytes before(blob_, blob_ + 24);
    EXPECT_EQ(Run(), c.status);
    // A refused or unnecessary update must leave the same blocks in place, so the pointers are
    // compared as well as the size and the header bytes.
    EXPECT_EQ(context_.settings, record);
    EXPECT_EQ(blob_, blob);
    EXPECT_EQ(blobSize_, size);
    EXPECT_EQ(Bytes(blob_, blob_ + 24), before);
  }
  BYTE* none = nullptr;
  EXPECT_EQ(DMA_CheckAndUpdateNonDev(printer_, &context_, &none, &blobSize_), DMA_ERR_FAILED);
  EXPECT_EQ(DMA_CheckAndUpdateNonDev(printer_, &context_, nullptr, &blobSize_), DMA_ERR_FAILED);
  EXPECT_EQ(DMA_CheckAndUpdateNonDev(printer_, nullptr, &blob_, &blobSize_), DMA_ERR_FAILED);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
