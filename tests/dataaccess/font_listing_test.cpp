// Fonts, double-byte text under code page 932, the id listing, record sizes, the context layout and the
// renderer's get/set pair, through the exports of the loaded library.
#include <set>
#include <string>
#include <vector>

#include "dataaccess/external_ids.h"
#include "dma_fixture.h"
#include "win/text.h"

namespace { namespace MIREL_UNITY_ID {

using dma_test::DmaTest;

// The 0x01xx ids used in these tests equal their setting number, so 0x0130 is 304 and 0x0133 is
// 307. Other ranges are shifted: 0x0205 reaches setting 1797 (0x0705) and 0x0403 reaches 5123
// (0x1403), so an external id can't be passed to Field() as it stands.
constexpr DWORD kIdFont1 = 0x0130;  // setting 304
constexpr DWORD kIdFont2 = 0x0165;  // setting 357

// The members get distinct, mostly nonzero values so that a swapped or dropped one shows in a
// comparison. strncpy pads a short face with zeros up to 32 bytes, which makes the whole record
// comparable with memcmp; a face of 32 characters or more would be left without a terminator.
LOGFONTA SampleFont(const char* face)
{
  LOGFONTA f = {};
  f.lfHeight = -12;
  f.lfWidth = 5;
  f.lfEscapement = 900;
  f.lfOrientation = 900;
  f.lfWeight = 700;
  f.lfItalic = 1;
  f.lfUnderline = 1;
  f.lfStrikeOut = 0;
  f.lfCharSet = 128;
  f.lfOutPrecision = 3;
  f.lfClipPrecision = 2;
  f.lfQuality = 4;
  f.lfPitchAndFamily = 0x31;
  std::strncpy(f.lfFaceName, face, sizeof f.lfFaceName);
  return f;
}

// Copies the 92 bytes out instead of casting, because a field inside a byte record need not be
// aligned for a LOGFONTW.
LOGFONTW StoredFont(const BYTE* field)
{
  LOGFONTW f;
  std::memcpy(&f, field, sizeof f);
  return f;
}

TEST_F(DmaTest, FontRoundTripThroughTheRecord)
{
  for (const DWORD id : {kIdFont1, kIdFont2}) {
    SCOPED_TRACE(id);
    const LOGFONTA in = SampleFont("Arial");
    ASSERT_EQ(X().SetLogFontData(&context_, id, &in, sizeof in), DMA_OK);
    const LOGFONTW stored = StoredFont(Field(id == kIdFont1 ? 304 : 357));
    EXPECT_EQ(stored.lfHeight, -12);
    EXPECT_EQ(stored.lfEscapement, 900);
    EXPECT_EQ(stored.lfWeight, 700);
    EXPECT_EQ(stored.lfCharSet, 128);
    EXPECT_EQ(stored.lfPitchAndFamily, 0x31);
    EXPECT_EQ(std::u16string(stored.lfFaceName), u"Arial");

    LOGFONTA out;
    // The filler makes a byte that the getter leaves unwritten differ from the input. With a
    // zeroed record, an untouched face name tail would pass unnoticed.
    std::memset(&out, 0x5A, sizeof out);
    DWORD length = sizeof out;
    ASSERT_EQ(X().GetLogFontData(&context_, id, &out, &length), DMA_OK);
    // Compares the full 60 bytes, so the 26 bytes after "Arial" and its terminator must come back
    // as zeros too, just as strncpy left them in the input.
    EXPECT_EQ(std::memcmp(&out, &in, sizeof out), 0);
  }
  // The font members read as numbers agree with the record.
  DWORD weight = 0;
  // Setting 307 lies inside the font of setting 304, so a value stored through the font call has
  // to be visible through the plain number call.
  EXPECT_EQ(X().GetValue(&context_, 0x0133, &weight), DMA_OK);  // 307, lfWeight
  EXPECT_EQ(weight, 700u);
}

TEST_F(DmaTest, FontFaceNamesKeepTheirTerminator)
{
  const std::string face(32, 'F');
  LOGFONTA in = SampleFont("");
  std::memcpy(in.lfFaceName, face.data(), 32);  // no terminator in the caller's record
  // The setter has to stop at the 32nd byte by itself, since no terminator ends the name. It keeps
  // 31 characters and gives the last place to the terminator, and the getter then returns the same
  // 31.
  ASSERT_EQ(X().SetLogFontData(&context_, kIdFont1, &in, sizeof in), DMA_OK);
  const LOGFONTW stored = StoredFont(Field(304));
  EXPECT_EQ(std::u16string(stored.lfFaceName), std::u16string(31, u'F'));

  LOGFONTA out = {};
  DWORD length = sizeof out;
  ASSERT_EQ(X().GetLogFontData(&context_, kIdFont1, &out, &length), DMA_OK);
  EXPECT_EQ(std::string(out.lfFaceName), std::string(31, 'F'));
}

TEST_F(DmaTest, FontCallsFollowTheSizeProtocolAndRefuseOtherIds)
{
  const LOGFONTA in = SampleFont("Arial");
  LOGFONTA out = {};
  DWORD length = 0;
  // A null buffer with length 0 is a size query and answers 60, the size of a LOGFONTA. Once the
  // length claims enough room, a null buffer is an error instead, and a real buffer that is one
  // byte short gets the needed size again.
  EXPECT_EQ(X().GetLogFontData(&context_, kIdFont1, nullptr, &length), DMA_ERR_BUFFER);
  EXPECT_EQ(length, 60u);
  length = 60;
  EXPECT_EQ(X().GetLogFontData(&context_, kIdFont1, nullptr, &length), DMA_ERR_FAILED);
  length = 59;
  EXPECT_EQ(X().GetLogFontData(&context_, kIdFont1, &out, &length), DMA_ERR_BUFFER);
  EXPECT_EQ(length, 60u);
  EXPECT_EQ(X().GetLogFontData(&context_, kIdFont1, &out, nullptr), DMA_ERR_FAILED);

  // A record shorter than a LOGFONTA would be read past its end.
  const std::vector<BYTE> before = settings_;
  EXPECT_EQ(X().SetLogFontData(&context_, kIdFont1, &in, 59), DMA_ERR_BUFFER);
  EXPECT_EQ(X().SetLogFontData(&context_, kIdFont1, &in, 61), DMA_ERR_TOO_LONG);
  EXPECT_EQ(X().SetLogFontData(&context_, kIdFont1, nullptr, 60), DMA_ERR_FAILED);
  // Checked once after the three refused stores, so none of them may have written part of the font
  // before failing.
  EXPECT_EQ(settings_, before);

  struct Case {
    const char* name;
    DWORD externalId;
    LONG expected;
  };
  // Each id is refused for its own reason, and the getter and setter must agree on the status. The
  // sizes passed are correct here, so the id alone decides the outcome.
  const Case cases[] = {
      {"fax header text", 0xA001, DMA_ERR_TEXT_ID},
      {"unmapped", 0x0502, DMA_ERR_UNMAPPED},
      {"text setting", 0x0103, DMA_ERR_TEXT_ID},
      {"number", 0x0111, DMA_ERR_NOT_TEXT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    length = sizeof out;
    EXPECT_EQ(X().GetLogFontData(&context_, c.externalId, &out, &length), c.expected);
    EXPECT_EQ(X().SetLogFontData(&context_, c.externalId, &in, sizeof in), c.expected);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Double-byte text under code page 932
// ---------------------------------------------------------------------------------------------------------

class DmaCodePage932Test : public DmaTest {
 protected:
  // The probe converts the two bytes 0x93 0xFA and expects the single character 0x65E5. Checking
  // the result as well as the call catches a system that accepts the code page number but converts
  // byte by byte. The early return keeps a skip raised by the base fixture from being followed by
  // more set-up.
  void SetUp() override
  {
    DmaTest::SetUp();
    if (IsSkipped()) return;
    // The 932 tables come from the system's converters, which a 32-bit run may lack.
    WCHAR probe[2] = {};
    if (!plat_SetACP(932) || MultiByteToWideChar(CP_ACP, 0, "\x93\xFA", 2, probe, 2) != 1 || probe[0] != 0x65E5) {
      plat_SetACP(1252);
      GTEST_SKIP() << "code page 932 is not available";
    }
  }
  // googletest also runs this after a skipped SetUp. Code page 1252 is put back so that 932 does
  // not carry over into the tests that follow.
  void TearDown() override { plat_SetACP(1252); }
};

constexpr char16_t kSun = 0x65E5;        // one character, two bytes 0x93 0xFA in 932
constexpr const char* kSunAnsi = "\x93\xFA";

// The count is in repetitions, not bytes: Repeat(kSunAnsi, 31) is 62 bytes long.
std::string Repeat(const char* s, size_t n)
{
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST_F(DmaCodePage932Test, SizeQueriesAnswerTheRealAnsiSize)
{
  // 31 double-byte characters fill the 64-byte model name: 62 ANSI bytes and a terminator.
  ASSERT_NO_FATAL_FAILURE(SetWide(259, std::u16string(31, kSun)));
  const std::string expected = Repeat(kSunAnsi, 31);
  // Both getters go through the same steps, because a size counted in characters would be wrong in
  // either: 31 characters plus a terminator is 32, while the bytes needed are 63.
  for (const bool strLength : {false, true}) {
    SCOPED_TRACE(strLength ? "StrLength" : "plain");
    const auto get = strLength ? X().GetStringDataStrLength : X().GetStringData;
    DWORD length = 0;
    EXPECT_EQ(get(&context_, 0x0103, nullptr, &length), DMA_ERR_BUFFER);
    EXPECT_EQ(length, 63u);
    std::vector<char> buffer(80, 'x');
    length = 32;  // the field's characters are not enough for its bytes
    EXPECT_EQ(get(&context_, 0x0103, buffer.data(), &length), DMA_ERR_BUFFER);
    EXPECT_EQ(length, 63u);
    // The length still holds the 63 reported by the refused call, so this also proves that the
    // reported size is exactly enough.
    EXPECT_EQ(get(&context_, 0x0103, buffer.data(), &length), DMA_OK);
    EXPECT_EQ(std::string(buffer.data()), expected);
  }
}

TEST_F(DmaCodePage932Test, DoubleByteTextRoundTrips)
{
  const std::string ten = Repeat(kSunAnsi, 10);
  // The length argument counts ANSI bytes with the terminator, here 20 + 1 = 21, although the
  // stored text has ten characters.
  ASSERT_EQ(X().SetStringData(&context_, 0x0205, ten.c_str(), static_cast<DWORD>(ten.size() + 1)), DMA_OK);
  EXPECT_EQ(WideAt(Field(1797), 82), std::u16string(10, kSun));
  ASSERT_EQ(X().SetStringDataStrLength(&context_, 0x0103, ten.c_str()), DMA_OK);
  EXPECT_EQ(WideAt(Field(259), 64), std::u16string(10, kSun));
  ASSERT_EQ(X().SetStringData(&context_, 0xA001, ten.c_str(), static_cast<DWORD>(ten.size() + 1)), DMA_OK);
  char buffer[64] = {};
  DWORD length = sizeof buffer;
  ASSERT_EQ(X().GetStringData(&context_, 0xA001, buffer, &length), DMA_OK);
  EXPECT_EQ(std::string(buffer), ten);
}

TEST_F(DmaCodePage932Test, DoubleByteFaceNamesAreCutAtACharacterBoundary)
{
  // 20 double-byte characters take 40 ANSI bytes; the face name holds 31 and its terminator.
  LOGFONTW wide = {};
  for (int i = 0; i < 20; ++i) wide.lfFaceName[i] = kSun;
  const LOGFONTW* record = &wide;
  // The font goes straight into the dictionary because the library's setter could not produce it:
  // a LOGFONTA face has 32 bytes, room for 16 such characters at most. The dictionary expects the
  // address of a pointer to the record, hence &record, with the record's size of 92.
  ASSERT_EQ(ddm_SetSettingById(304, settings_.data(), printerData_.data(), DDM_LOGFONT, 92, &record), DDM_OK);
  LOGFONTA out = {};
  DWORD length = sizeof out;
  ASSERT_EQ(X().GetLogFontData(&context_, 0x0130, &out, &length), DMA_OK);
  // 31 usable bytes hold 15 whole characters in 30 bytes. The 31st byte stays unused, since
  // filling it would leave the first half of a character at the end of the name.
  EXPECT_EQ(std::string(out.lfFaceName), Repeat(kSunAnsi, 15));

  // And back: 16 characters (32 bytes, no terminator) become 16 wide characters.
  LOGFONTA in = out;
  const std::string sixteen = Repeat(kSunAnsi, 16);
  std::memcpy(in.lfFaceName, sixteen.data(), 32);
  ASSERT_EQ(X().SetLogFontData(&context_, 0x0130, &in, sizeof in), DMA_OK);
  EXPECT_EQ(std::u16string(StoredFont(Field(304)).lfFaceName), std::u16string(16, kSun));
}

// ---------------------------------------------------------------------------------------------------------
// Listing, record sizes, context layout and the renderer's pair
// ---------------------------------------------------------------------------------------------------------

std::vector<DmaIdInfo> List(const dma_test::Exports& x, DmaContext* context, DWORD target)
{
  // Follows the two-call protocol: a null array answers the needed count, then a second call fills
  // an array of that size. The checks are EXPECT because googletest's ASSERT macros can't be used
  // in a function that returns a value.
  WORD count = 0;
  EXPECT_EQ(x.EnumIds(context, target, &count, nullptr), DMA_ERR_BUFFER);
  std::vector<DmaIdInfo> ids(count);
  EXPECT_EQ(x.EnumIds(context, target, &count, ids.data()), DMA_OK);
  EXPECT_EQ(count, ids.size());
  return ids;
}

TEST_F(DmaTest, ListingOfAnEntryTypeFollowsItsFieldList)
{
  struct Case {
    const char* name;
    DWORD target;
    std::vector<std::pair<DWORD, DWORD>> expected;  // {external id, kind}
  };
  // The vectors are compared in order, and that order is not numeric: 0x012D stands before 0x012C
  // in a stamp. Kind 0 is a number, 1 a text and 2 a font.
  const Case cases[] = {
      {"stamp", 2,
       {{0x0129, 1}, {0x012B, 1}, {0x012D, 0}, {0x012C, 0}, {0x01C7, 0}, {0x012E, 0}, {0x012F, 0},
        {0x01C8, 0}, {0x0130, 2}}},
      {"fax sender", 3, {{0x021B, 1}, {0x021C, 1}, {0x021D, 1}, {0x021E, 1}, {0x021F, 1}}},
      {"paper margins", 4, {{0x0223, 0}, {0x0224, 0}, {0x0222, 0}, {0x0221, 0}}},
      {"fax sender, second form", 7,
       {{0x021B, 1}, {0x021C, 1}, {0x021D, 1}, {0x021E, 1}, {0x021F, 1}, {0x0238, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<DmaIdInfo> ids = List(X(), &context_, c.target);
    std::vector<std::pair<DWORD, DWORD>> got;
    for (const DmaIdInfo& info : ids) got.emplace_back(info.externalId, info.flags);
    EXPECT_EQ(got, c.expected);
  }
  // Fax recipients: 14 fields, ids 0x0202-0x0206 then 0x0211-0x021A.
  const std::vector<DmaIdInfo> recipients = List(X(), &context_, 5);
  ASSERT_EQ(recipients.size(), 14u);
  EXPECT_EQ(recipients.front().externalId, 0x0202u);
  EXPECT_EQ(recipients[1].flags, 1u);
  EXPECT_EQ(recipients.back().externalId, 0x021Au);
}

TEST_F(DmaTest, ListingOfTheDictionaryNamesEachSettingOnceWithItsKind)
{
  const std::vector<DmaIdInfo> ids = List(X(), &context_, 1);
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids.front().externalId, 0x0101u);  // row 0 comes first
  EXPECT_EQ(ids.back().externalId, 0x0019u);   // the public ids last
  std::set<DWORD> seen;
  for (const DmaIdInfo& info : ids) {
    SCOPED_TRACE(testing::Message() << std::hex << info.externalId);
    // insert() reports false for an id that is already in the set, which is how a setting listed
    // twice would show.
    EXPECT_TRUE(seen.insert(info.externalId).second);
    const WORD setting = dma_SettingIdFromExternal(info.externalId);
    ASSERT_NE(setting, 0);
    WORD type = 0, exchange = 0, area = 0;
    LONG width = 0, max = 0;
    BYTE* field = nullptr;
    ULONGLONG offset = 0;
    ASSERT_EQ(ddm_LookupSetting(setting, &type, &exchange, &width, &max, settings_.data(), printerData_.data(),
                                &field, &offset, &area),
              DDM_OK);
    // The expected kind is derived from the dictionary's own type for the setting, so the listing
    // is checked against its source and not against a second table.
    EXPECT_EQ(info.flags, type == DDM_WSTR ? 1u : type == DDM_LOGFONT ? 2u : 0u);
  }
  // Every setting with an external id is listed: the text of 0x0121 and the protected alias 0x0427 among them.
  EXPECT_TRUE(seen.count(0x0121));
  EXPECT_TRUE(seen.count(0x0427));
  EXPECT_FALSE(seen.count(0x9001));  // the protected ids are the second names of settings listed already
}

TEST_F(DmaTest, ListingKeepsTheCallersOtherFlagBitsAndStopsAtTheCapacity)
{
  // The low two bits start as 3 so that the kind has to replace them, not be OR-ed in. For a text,
  // 0xF0F0F0F3 becomes 0xF0F0F0F1.
  std::vector<DmaIdInfo> ids(9, DmaIdInfo{0, 0xF0F0F0F3});
  WORD count = 3;
  // With room for three, the call fills three entries, fails, and still reports the full count of
  // nine for the retry.
  EXPECT_EQ(X().EnumIds(&context_, 2, &count, ids.data()), DMA_ERR_BUFFER);
  EXPECT_EQ(count, 9);
  EXPECT_EQ(ids[2].externalId, 0x012Du);
  EXPECT_EQ(ids[3].externalId, 0u);  // nothing written past the capacity
  count = 9;
  ASSERT_EQ(X().EnumIds(&context_, 2, &count, ids.data()), DMA_OK);
  EXPECT_EQ(ids[0].flags, 0xF0F0F0F1u);  // text
  EXPECT_EQ(ids[2].flags, 0xF0F0F0F0u);  // number
  EXPECT_EQ(ids[8].flags, 0xF0F0F0F2u);  // font

  struct Case {
    const char* name;
    DWORD target;
    bool withContext;
    bool withCount;
    LONG expected;
  };
  // Target 6 is refused here although QueryStructSize answers 1442 for it: the type has a record
  // size but no field list to enumerate.
  const Case cases[] = {
      {"fax list header is no entry list", 6, true, true, DMA_ERR_ENTRY_TYPE},
      {"target 0", 0, true, true, DMA_ERR_ENTRY_TYPE},
      {"target 8", 8, true, true, DMA_ERR_ENTRY_TYPE},
      {"no context", 1, false, true, DMA_ERR_FAILED},
      {"no count", 1, true, false, DMA_ERR_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    count = 0;
    EXPECT_EQ(X().EnumIds(c.withContext ? &context_ : nullptr, c.target, c.withCount ? &count : nullptr, nullptr),
              c.expected);
  }
}

TEST_F(DmaTest, QueryStructSizeAnswersEachEntryType)
{
  const std::pair<DWORD, LONG_PTR> cases[] = {{0, 0},   {1, 0},    {2, 308}, {3, 706}, {4, 20},
                                              {5, 742}, {6, 1442}, {7, 968}, {8, 0},   {0xFFFFFFFF, 0}};
  for (const auto& [type, size] : cases) EXPECT_EQ(X().QueryStructSize(type), size) << type;
}

// A context built from raw bytes at the published offsets is read where the layout says.
TEST_F(DmaTest, ContextIsReadAtThePublishedOffsets)
{
#if UINTPTR_MAX > 0xFFFFFFFFu
  constexpr size_t kSize = 680, kSettings = 528, kPrinterData = 536, kFaxList = 552;
#else
  constexpr size_t kSize = 624, kSettings = 524, kPrinterData = 528, kFaxList = 540;
#endif
  // Breaks the build if a change to DmaContext moves its size away from the layout that callers
  // with raw records rely on.
  static_assert(sizeof(DmaContext) == kSize);
  alignas(8) BYTE raw[kSize];
  std::memset(raw, 0xCC, sizeof raw);  // the parts the library does not read hold anything
  BYTE* settings = settings_.data();
  BYTE* printerData = printerData_.data();
  BYTE* faxList = faxList_.data();
  // These copies place the pointer values themselves into the raw context, not the records they
  // point to.
  std::memcpy(raw + kSettings, &settings, sizeof settings);
  std::memcpy(raw + kPrinterData, &printerData, sizeof printerData);
  std::memcpy(raw + kFaxList, &faxList, sizeof faxList);
  DmaContext context;
  std::memcpy(&context, raw, sizeof context);

  ASSERT_NO_FATAL_FAILURE(SetNumber(437, DDM_BYTE, 200));
  ASSERT_NO_FATAL_FAILURE(SetNumber(5123, DDM_USHORT, 4242));
  DWORD value = 0;
  EXPECT_EQ(X().GetValue(&context, 0x01B5, &value), DMA_OK);
  EXPECT_EQ(value, 200u);
  EXPECT_EQ(X().GetValue(&context, 0x0403, &value), DMA_OK);
  EXPECT_EQ(value, 4242u);
  // The text must appear at byte 18 of faxList_, which shows that the third pointer was taken from
  // its own offset. The length 4 is "fax" with its terminator.
  EXPECT_EQ(X().SetStringData(&context, 0xA001, "fax", 4), DMA_OK);
  EXPECT_EQ(WideAt(faxList_.data() + 18, 82), u"fax");
}

// The renderer binds the dictionary's own get and set; through the library they answer as the dictionary does.
TEST_F(DmaTest, RendererPairAnswersTheDictionaryResults)
{
  // Stops the test before a missing export would be called through its pointer.
  ASSERT_TRUE(X().missingPair.empty()) << "not exported:" << X().missingPair;
  const auto get = X().DictionaryGet;
  const auto set = X().DictionarySet;
  BYTE slot[8] = {};
  // One 32-bit value carries two 16-bit numbers: 600 in the high word and 400 in the low one,
  // 0x02580190 together. Setting 20 reads back the high word.
  const DWORD pair = (600u << 16) | 400u;
  std::memcpy(slot, &pair, 4);
  EXPECT_EQ(set(14, settings_.data(), printerData_.data(), DDM_ULONG, 4, slot), DDM_OK);
  EXPECT_EQ(GetNumber(20), 600u);

  WORD type = 0, area = 0;
  LONG size = 0;
  std::memset(slot, 0xFF, sizeof slot);
  EXPECT_EQ(get(20, settings_.data(), printerData_.data(), &type, &size, slot, &area), DDM_OK);
  EXPECT_EQ(type, DDM_SHORT);
  EXPECT_EQ(size, 2);
  // Texts answer their field's offset in its area.
  ASSERT_NO_FATAL_FAILURE(SetWide(5121, u"Printer"));
  EXPECT_EQ(get(5121, settings_.data(), printerData_.data(), &type, &size, slot, &area), DDM_OK);
  // Zeroed first because only sizeof(ULONG_PTR) bytes are copied in. In a 32-bit run that is four,
  // and the upper half must be zero for the comparison with 18.
  ULONGLONG offset = 0;
  std::memcpy(&offset, slot, sizeof(ULONG_PTR));
  EXPECT_EQ(area, DDM_AREA_PRINTERDATA);
  EXPECT_EQ(offset, 18u);
  EXPECT_EQ(size, 16);
  // Statuses as the dictionary gives them.
  EXPECT_EQ(get(26, settings_.data(), printerData_.data(), &type, &size, slot, &area), DDM_ERR_NO_RANGE);
  EXPECT_EQ(get(289, settings_.data(), printerData_.data(), &type, &size, slot, &area), DDM_ERR_FAILED);
  EXPECT_EQ(set(264, settings_.data(), printerData_.data(), DDM_USHORT, 1, slot), DDM_ERR_SIZE);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
