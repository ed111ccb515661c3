// Numbers, texts, fax header texts and protected texts through the DMA_ exports of the loaded library.
#include <string>
#include <vector>

#include "dataaccess/external_ids.h"
#include "dma_fixture.h"
#include "settings/scramble_codec.h"

namespace { namespace MIREL_UNITY_ID {

using dma_test::DmaTest;

// One row of the read test. The value is written under the internal setting number and read back
// under the external id, so a wrong mapping shows up as a wrong value. The two numbers can
// coincide (0x0112 is 274) or differ: 0x01C4 is 452 but reaches setting 1284.
struct NumberCase {
  const char* name;
  DWORD externalId;
  WORD setting;
  WORD type;        // the type the reference write uses
  LONG stored;
  // Signed values differ by width: a short of -5 is answered as 0xFFFB with the upper half clear,
  // while the 32-bit font member of -12 fills all four bytes, 0xFFFFFFF4.
  DWORD expected;   // what DMA_GetValue answers
};

// Values written through the dictionary come back widened into 32 bits with clear upper bytes.
TEST_F(DmaTest, GetValueAnswersTheDictionaryValueInItsWidth)
{
  const NumberCase cases[] = {
      {"u8 setting holding 200", 0x01B5, 437, DDM_BYTE, 200, 200},
      {"byte exchanged as ushort", 0x0108, 264, DDM_USHORT, 7, 7},
      {"negative short keeps 16 bits", 0x0112, 274, DDM_SHORT, -5, 0xFFFB},
      {"ulong", 0x0111, 273, DDM_ULONG, 0x12345678, 0x12345678},
      {"inverted bit flag", 0x01C4, 1284, DDM_ULONG, 1, 1},
      {"byte lane keeps its place", 0x0189, 393, DDM_ULONG, 0x500, 0x500},
      {"resolution pair", 0x000E, 14, DDM_ULONG, (600 << 16) | 400, (600u << 16) | 400},
      {"font member", 0x0132, 306, DDM_FLONG, -12, 0xFFFFFFF4},
      {"extension block ushort", 0x0220, 1824, DDM_USHORT, 297, 297},
      {"PrinterData ushort", 0x0403, 5123, DDM_USHORT, 0xBEEF, 0xBEEF},
      {"0x0402 reads bit flag 1333", 0x0402, 1333, DDM_BOOL, 1, 1},
      {"0x0120 reads 288", 0x0120, 288, DDM_USHORT, 3, 3},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetNumber(c.setting, c.type, c.stored);
    // The preset pattern exposes a partial write. If GetValue stored just the one byte of 200, the
    // result would be 0xAAAAAAC8 instead of 200.
    DWORD value = 0xAAAAAAAA;
    EXPECT_EQ(X().GetValue(&context_, c.externalId, &value), DMA_OK);
    EXPECT_EQ(value, c.expected);
  }
}

// Writes go in through the export and are checked through the dictionary, the reverse of the read
// test, so a mistake shared by GetValue and SetValue cannot cancel itself out.
TEST_F(DmaTest, SetValueWritesTheSettingInItsOwnWidth)
{
  struct Case {
    const char* name;
    DWORD externalId;
    WORD setting;
    DWORD value;
    DWORD expected;  // read back through the dictionary
  };
  // The expected column follows the dictionary's reading, not GetValue's. Writing 0xFFFB to the
  // short 274 reads back sign-extended as 0xFFFFFFFB, where GetValue would answer 0xFFFB. For the
  // byte, 0x1C8 loses its upper part and leaves 0xC8; for flag 1281 a value of 0x100 counts as
  // zero because its low byte is clear.
  const Case cases[] = {
      {"byte takes the low byte", 0x01B5, 437, 0x1C8, 0xC8},
      {"short", 0x0112, 274, 0xFFFB, 0xFFFFFFFB},
      {"bit flag 1284 stored inverted", 0x01C4, 1284, 1, 1},
      {"bit flag with a clear low byte", 0x01C1, 1281, 0x100, 0},
      {"PrinterData ulong", 0x051E, 8207, 0xCAFEF00D, 0xCAFEF00D},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(X().SetValue(&context_, c.externalId, c.value), DMA_OK);
    EXPECT_EQ(GetNumber(c.setting), c.expected);
  }
  // 1284's bit is clear after writing 1.
  EXPECT_EQ(settings_[288] & 0x8, 0);
  // The follow-up of 267 runs: 7 gives edge position 4 in 325.
  EXPECT_EQ(X().SetValue(&context_, 0x010B, 7), DMA_OK);
  EXPECT_EQ(GetNumber(325), 4u);
}

TEST_F(DmaTest, NumericCallsRefuseOtherKindsOfIds)
{
  struct Case {
    const char* name;
    DWORD externalId;
    bool nullOutput;
    bool noPrinterData;
    LONG expected;
  };
  // The error code tells the caller which kind of id was passed: text, font record or unmapped.
  // DMA_ERR_FAILED covers ids of the right kind that cannot be served, such as a setting without a
  // slot or a missing PrinterData record.
  const Case cases[] = {
      {"fax header text", 0xA001, false, false, DMA_ERR_TEXT_ID},
      {"id in a range but not in its list", 0x0502, false, false, DMA_ERR_UNMAPPED},
      {"id in no range", 0x7777, false, false, DMA_ERR_UNMAPPED},
      {"text setting 1832", 0x0121, false, false, DMA_ERR_TEXT_ID},
      {"font record", 0x0130, false, false, DMA_ERR_FONT_ID},
      {"no output", 0x0111, true, false, DMA_ERR_FAILED},
      {"mapped to 2490, which has no slot", 0x09BA, false, false, DMA_ERR_FAILED},
      {"PrinterData setting without the record", 0x0403, false, true, DMA_ERR_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row works on its own copy of the context, so clearing the PrinterData pointer for one
    // row does not carry over to the next or to the checks after the loop.
    DmaContext context = context_;
    if (c.noPrinterData) context.printerData = nullptr;
    DWORD value = 0;
    EXPECT_EQ(X().GetValue(&context, c.externalId, c.nullOutput ? nullptr : &value), c.expected);
    // SetValue has no output pointer, so the null-output row has no counterpart there. The
    // remaining rows must be refused with the same code for reading and writing.
    if (!c.nullOutput) {
      EXPECT_EQ(X().SetValue(&context, c.externalId, 1), c.expected);
    }
  }
  DWORD value = 0;
  EXPECT_EQ(X().GetValue(nullptr, 0x0111, &value), DMA_ERR_FAILED);
  // A follow-up that fails reports the failure; the main write stays.
  EXPECT_EQ(X().SetValue(&context_, 0x010B, 9), DMA_ERR_FAILED);
  EXPECT_EQ(GetNumber(267), 9u);
}

// ---------------------------------------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------------------------------------

constexpr DWORD kIdRecipientName = 0x0205;  // setting 1797, 82 bytes: 40 characters
constexpr DWORD kIdModelName = 0x0103;      // setting 259, 64 bytes
constexpr DWORD kIdAnsiText = 0x0149;       // setting 329, 49 ANSI bytes

TEST_F(DmaTest, TextRoundTripKeepsTheTerminatorAndClearsTheRestOfTheField)
{
  LONG max = 0;
  BYTE* field = Field(1797, &max);
  ASSERT_EQ(max, 82);
  // The filler makes leftovers visible. "Alice" takes five wide characters, bytes 0 to 9, so bytes
  // 10 to 81 must be zero afterwards: the terminator first, then the cleared rest.
  std::memset(field, 0xEE, 82);
  ASSERT_EQ(X().SetStringData(&context_, kIdRecipientName, "Alice", 6), DMA_OK);
  EXPECT_EQ(WideAt(field, 82), u"Alice");
  for (int i = 10; i < 82; ++i) ASSERT_EQ(field[i], 0) << "byte " << i;

  char buffer[64] = {};
  DWORD length = sizeof buffer;
  EXPECT_EQ(X().GetStringData(&context_, kIdRecipientName, buffer, &length), DMA_OK);
  EXPECT_STREQ(buffer, "Alice");
  // The buffer is wiped between the two getters, otherwise the text left by the first would let
  // the second pass without writing anything.
  std::memset(buffer, 0, sizeof buffer);
  length = sizeof buffer;
  EXPECT_EQ(X().GetStringDataStrLength(&context_, kIdRecipientName, buffer, &length), DMA_OK);
  EXPECT_STREQ(buffer, "Alice");

  // Only the bytes the caller counted are taken.
  ASSERT_EQ(X().SetStringData(&context_, kIdRecipientName, "ABCDEFGH", 3), DMA_OK);
  // The count of 3 includes no terminator, so the setter has to supply it; the longer "Alice"
  // stored before must not show through behind "ABC".
  EXPECT_EQ(WideAt(field, 82), u"ABC");

  ASSERT_EQ(X().SetStringDataStrLength(&context_, kIdModelName, "Model X"), DMA_OK);
  EXPECT_EQ(WideAt(Field(259), 64), u"Model X");
}

TEST_F(DmaTest, TextsTooLongForTheirFieldAreRefusedAndLeaveItUnchanged)
{
  const std::string forty(40, 'a');
  const std::string fortyOne(41, 'b');
  const std::string fortyEight(48, 'c');
  const std::string fortyNine(49, 'd');
  // This is the longest text that fits: 40 characters and the terminator make 41 wide characters,
  // exactly 82 bytes. It also gives the field contents that a refused write could damage.
  ASSERT_EQ(X().SetStringData(&context_, kIdRecipientName, forty.c_str(), 41), DMA_OK);
  struct Case {
    const char* name;
    DWORD externalId;
    const std::string* text;
    // Since zero selects the StrLength setter, a row cannot be used to test SetStringData with a
    // count of zero.
    DWORD length;   // 0: the StrLength form
    LONG expected;
  };
  // The counted length decides as well as the text. The 48-byte text would fit the 49-byte ANSI
  // field with its terminator, yet a count of 50 is refused. A count of 41 for the wide field
  // fails because 41 characters fill all 82 bytes and leave no place for a terminator.
  const Case cases[] = {
      {"41 characters counted with the terminator", kIdRecipientName, &fortyOne, 42, DMA_ERR_TOO_LONG},
      {"41 characters without a terminator in the counted bytes", kIdRecipientName, &fortyOne, 41,
       DMA_ERR_TOO_LONG},
      {"StrLength form, 41 characters", kIdRecipientName, &fortyOne, 0, DMA_ERR_TOO_LONG},
      {"ANSI field, 49 bytes leave no terminator", kIdAnsiText, &fortyNine, 49, DMA_ERR_TOO_LONG},
      {"ANSI field, length above the field", kIdAnsiText, &fortyEight, 50, DMA_ERR_TOO_LONG},
      {"ANSI field, StrLength form, 49 bytes", kIdAnsiText, &fortyNine, 0, DMA_ERR_TOO_LONG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole settings block is compared, not just the target field, so a refused call that
    // spills into a neighbouring setting is caught too.
    const std::vector<BYTE> before = settings_;
    const LONG result = c.length == 0
                            ? static_cast<LONG>(X().SetStringDataStrLength(&context_, c.externalId, c.text->c_str()))
                            : static_cast<LONG>(X().SetStringData(&context_, c.externalId, c.text->c_str(), c.length));
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(settings_, before);
  }
  // The ANSI field takes 48 bytes and its terminator, and answers them as they are.
  ASSERT_EQ(X().SetStringData(&context_, kIdAnsiText, fortyEight.c_str(), 49), DMA_OK);
  char buffer[64] = {};
  DWORD length = sizeof buffer;
  EXPECT_EQ(X().GetStringData(&context_, kIdAnsiText, buffer, &length), DMA_OK);
  EXPECT_EQ(std::string(buffer), fortyEight);
}

TEST_F(DmaTest, TextSizeQueriesFollowTheSizeProtocol)
{
  ASSERT_NO_FATAL_FAILURE(SetWide(1797, u"Alice"));
  struct Case {
    const char* name;
    bool strLength;
    DWORD externalId;
    DWORD expected;
  };
  // The plain getter reports the field's capacity whatever it holds: 82 bytes are 41 wide
  // characters. The StrLength form reports the current text with its terminator: 5 + 1 for
  // "Alice", and 1 for an empty field.
  const Case cases[] = {
      {"wide field: its characters", false, kIdRecipientName, 41},
      {"ANSI field: its bytes", false, kIdAnsiText, 49},
      {"StrLength: the text and terminator", true, kIdRecipientName, 6},
      {"StrLength, empty ANSI field", true, kIdAnsiText, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DWORD length = 0;
    const auto get = c.strLength ? X().GetStringDataStrLength : X().GetStringData;
    EXPECT_EQ(get(&context_, c.externalId, nullptr, &length), DMA_ERR_BUFFER);
    EXPECT_EQ(length, c.expected);
    // A buffer one byte short is refused with the size needed; no buffer with a length is a bad call.
    std::vector<char> small(c.expected - 1 + 1, 'x');
    // For the empty ANSI field this gives a length of 0 together with a real buffer, which must
    // still be answered with the needed size of 1.
    length = c.expected - 1;
    EXPECT_EQ(get(&context_, c.externalId, small.data(), &length), DMA_ERR_BUFFER);
    EXPECT_EQ(length, c.expected);
    length = 5;
    EXPECT_EQ(get(&context_, c.externalId, nullptr, &length), DMA_ERR_FAILED);
    EXPECT_EQ(get(&context_, c.externalId, small.data(), nullptr), DMA_ERR_FAILED);
  }
}

// All four text calls must agree on the error for a given id. The null texts at the end use a
// valid text id, so the refusal there comes from the argument and not from the mapping.
TEST_F(DmaTest, TextCallsRefuseOtherKindsOfIds)
{
  struct Case {
    const char* name;
    DWORD externalId;
    LONG expected;
  };
  const Case cases[] = {
      {"unmapped", 0x0502, DMA_ERR_UNMAPPED},
      {"font record", 0x0130, DMA_ERR_FONT_ID},
      {"number", 0x0111, DMA_ERR_NOT_TEXT},
  };
  char buffer[600] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DWORD length = sizeof buffer;
    EXPECT_EQ(X().GetStringData(&context_, c.externalId, buffer, &length), c.expected);
    EXPECT_EQ(X().GetStringDataStrLength(&context_, c.externalId, buffer, &length), c.expected);
    EXPECT_EQ(X().SetStringData(&context_, c.externalId, "x", 2), c.expected);
    EXPECT_EQ(X().SetStringDataStrLength(&context_, c.externalId, "x"), c.expected);
  }
  EXPECT_EQ(X().SetStringData(&context_, kIdRecipientName, nullptr, 2), DMA_ERR_FAILED);
  EXPECT_EQ(X().SetStringDataStrLength(&context_, kIdRecipientName, nullptr), DMA_ERR_FAILED);
}

// A field that lost its terminator is read only up to its end and answered terminated.
TEST_F(DmaTest, UnterminatedFieldsAreReadWithinTheirBounds)
{
  // Fills all 41 wide characters, one more than the setter accepts, so no terminator remains
  // inside the field and the reader has to stop at byte 82 by itself.
  BYTE* field = Field(1797);
  for (int i = 0; i < 82; i += 2) {
    field[i] = 'A';
    field[i + 1] = 0;
  }
  char buffer[128] = {};
  DWORD length = sizeof buffer;
  ASSERT_EQ(X().GetStringData(&context_, kIdRecipientName, buffer, &length), DMA_OK);
  EXPECT_EQ(std::string(buffer), std::string(41, 'A'));

  // The fax list's second header text ends at the end of the list.
  for (size_t i = kDmaFaxHeader2Offset; i < kDmaFaxListHeaderSize; i += 2) faxList_[i] = 'B';
  length = 0;
  EXPECT_EQ(X().GetStringData(&context_, 0xA002, nullptr, &length), DMA_ERR_BUFFER);
  // The second header text has 1342 bytes, or 671 wide characters. The size answered is one more,
  // because the terminator the field lacks is still needed in the caller's buffer.
  EXPECT_EQ(length, 672u);
}

// ---------------------------------------------------------------------------------------------------------
// Fax header texts
// ---------------------------------------------------------------------------------------------------------

TEST_F(DmaTest, FaxHeaderTextsLiveInTheFaxList)
{
  ASSERT_EQ(X().SetStringData(&context_, 0xA001, "Head office", 12), DMA_OK);
  ASSERT_EQ(X().SetStringData(&context_, 0xA002, "Second line", 12), DMA_OK);
  // The checks below pin the layout of the list: the tag in bytes 0 to 13, its terminator at 14,
  // the first header text at 18 with 82 bytes, and the second directly after it at 100.
  std::u16string tag(7, u'\0');
  std::memcpy(tag.data(), faxList_.data(), 14);
  EXPECT_EQ(tag, u"FDRL001");
  EXPECT_EQ(faxList_[14] | faxList_[15], 0);
  EXPECT_EQ(WideAt(faxList_.data() + 18, 82), u"Head office");
  EXPECT_EQ(WideAt(faxList_.data() + 100, 1342), u"Second line");

  DWORD length = 0;
  EXPECT_EQ(X().GetStringData(&context_, 0xA001, nullptr, &length), DMA_ERR_BUFFER);
  EXPECT_EQ(length, 12u);
  char buffer[16] = {};
  length = 11;
  EXPECT_EQ(X().GetStringData(&context_, 0xA001, buffer, &length), DMA_ERR_BUFFER);
  EXPECT_EQ(length, 12u);
  // The refused call has just raised the length from 11 to 12, so the same variable can be passed
  // again and now describes enough room.
  EXPECT_EQ(X().GetStringData(&context_, 0xA001, buffer, &length), DMA_OK);
  EXPECT_STREQ(buffer, "Head office");

  // The limits: 40 and 670 characters.
  struct Case {
    DWORD id;
    size_t characters;
    LONG expected;
  };
  // Each limit is the field's wide characters less the terminator: 82 bytes give 41 - 1 = 40, and
  // 1342 bytes give 671 - 1 = 670.
  const Case cases[] = {
      {0xA001, 40, DMA_OK}, {0xA001, 41, DMA_ERR_TOO_LONG}, {0xA002, 670, DMA_OK}, {0xA002, 671, DMA_ERR_TOO_LONG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.id << std::dec << " with " << c.characters);
    const std::vector<BYTE> before = faxList_;
    const std::string text(c.characters, 'h');
    EXPECT_EQ(X().SetStringData(&context_, c.id, text.c_str(), static_cast<DWORD>(text.size() + 1)), c.expected);
    if (c.expected != DMA_OK) {
      EXPECT_EQ(faxList_, before);
    }
  }

  // Numeric and font calls refuse them; without a fax list they map to nothing.
  DWORD value = 0;
  EXPECT_EQ(X().GetValue(&context_, 0xA002, &value), DMA_ERR_TEXT_ID);
  // This has to stay at the end of the test, since the fixture's context has no fax list from here
  // on.
  context_.faxList = nullptr;
  length = sizeof buffer;
  EXPECT_EQ(X().GetStringData(&context_, 0xA001, buffer, &length), DMA_ERR_UNMAPPED);
  EXPECT_EQ(X().SetStringData(&context_, 0xA002, "x", 2), DMA_ERR_UNMAPPED);
}

// ---------------------------------------------------------------------------------------------------------
// Protected texts
// ---------------------------------------------------------------------------------------------------------

struct Protected {
  WORD setting;
  // The size in bytes with the terminator counted: 13 admits 12 characters, 21 admits 20. It is
  // also what a size query answers.
  DWORD limit;
};
constexpr Protected kProtected[] = {
    {5159, 13}, {5160, 13}, {5161, 13}, {5175, 13}, {1858, 21}, {5181, 13}, {5182, 13}, {5185, 13},
};

// Every external id that names a protected setting, with the setting's limit.
std::vector<std::pair<DWORD, Protected>> ProtectedIds()
{
  // The ids come from the library's own mapping table, so a newly mapped id for a protected
  // setting joins the test by itself and changes the count the test expects.
  std::vector<std::pair<DWORD, Protected>> ids;
  for (const DmaIdRange& range : g_dmaIdRanges) {
    for (WORD i = 0; i < range.pairCount; ++i) {
      for (const Protected& p : kProtected) {
        if (range.pairs[i].settingId == p.setting) ids.emplace_back(range.pairs[i].externalId, p);
      }
    }
  }
  return ids;
}

// Reverses the stored form: wide base64 text, decoded, then unscrambled.
std::string Reveal(const std::u16string& stored)
{
  // Narrowing each wide character to one byte loses nothing, because base64 text is plain ASCII.
  std::string b64(stored.begin(), stored.end());
  if (b64.empty()) return {};
  BYTE decoded[64] = {};
  BYTE plain[64] = {};
  // Carries the decoded length into the second step and then receives the plain length. Applying
  // the XOR scramble again undoes it, so no separate reverse function is needed.
  DWORD n = 0;
  if (scr_Base64Decode(reinterpret_cast<const BYTE*>(b64.data()), static_cast<int>(b64.size()), decoded, &n,
                       sizeof decoded) != SCR_OK ||
      scr_XorScramble(decoded, static_cast<int>(n), plain, &n, sizeof plain) != SCR_OK) {
    // A visible marker keeps undecodable contents from passing as an empty text.
    return "<undecodable>";
  }
  // Built from the length, not up to a zero byte, so a terminator encoded along with the text
  // would make the comparison fail.
  return std::string(reinterpret_cast<const char*>(plain), n);
}

TEST_F(DmaTest, ProtectedTextsAreStoredScrambledAndNeverReadBackThroughAnyId)
{
  const auto ids = ProtectedIds();
  ASSERT_EQ(ids.size(), 16u);  // each protected setting has its own id and one in the general ranges
  for (const auto& [id, p] : ids) {
    SCOPED_TRACE(testing::Message() << std::hex << "external 0x" << id << std::dec << ", setting " << p.setting);
    LONG max = 0;
    BYTE* field = Field(p.setting, &max);

    ASSERT_EQ(X().SetStringData(&context_, id, "1234", 5), DMA_OK);
    const std::u16string stored = WideAt(field, static_cast<size_t>(max));
    EXPECT_NE(stored, u"1234");
    EXPECT_EQ(Reveal(stored), "1234");

    char buffer[128] = {};
    DWORD length = sizeof buffer;
    EXPECT_EQ(X().GetStringData(&context_, id, buffer, &length), DMA_ERR_FAILED);
    EXPECT_EQ(X().GetStringDataStrLength(&context_, id, buffer, &length), DMA_ERR_FAILED);
    EXPECT_EQ(buffer[0], 0);
    length = 0;
    EXPECT_EQ(X().GetStringData(&context_, id, nullptr, &length), DMA_ERR_BUFFER);
    // Reading is refused, but the size query still works. It gives the setting's limit, which says
    // nothing about how long the stored text is.
    EXPECT_EQ(length, p.limit);

    // The StrLength setter stores the protected form too.
    ASSERT_EQ(X().SetStringDataStrLength(&context_, id, "abc"), DMA_OK);
    EXPECT_EQ(Reveal(WideAt(field, static_cast<size_t>(max))), "abc");

    // Longest allowed text, one more, and an empty text.
    const std::string longest(p.limit - 1, '7');
    ASSERT_EQ(X().SetStringData(&context_, id, longest.c_str(), p.limit), DMA_OK);
    EXPECT_EQ(Reveal(WideAt(field, static_cast<size_t>(max))), longest);
    // One character over the longest text: for a limit of 13 this is 13 characters, counted as 14
    // with the terminator. The refusal must leave the longest text from before in place.
    const std::string tooLong(p.limit, '8');
    EXPECT_EQ(X().SetStringData(&context_, id, tooLong.c_str(), p.limit + 1), DMA_ERR_TOO_LONG);
    EXPECT_EQ(X().SetStringDataStrLength(&context_, id, tooLong.c_str()), DMA_ERR_TOO_LONG);
    EXPECT_EQ(Reveal(WideAt(field, static_cast<size_t>(max))), longest);
    ASSERT_EQ(X().SetStringData(&context_, id, "", 1), DMA_OK);
    // An empty text is stored as an empty field with nothing encoded, which makes it the way to
    // clear a protected setting.
    EXPECT_EQ(WideAt(field, static_cast<size_t>(max)), u"");
  }
}

TEST_F(DmaTest, ProtectedTextsEncodeOnlyTheCountedBytesAndMustFitTheirSlot)
{
  // Only the counted bytes are encoded, however long the text runs on.
  ASSERT_EQ(X().SetStringData(&context_, 0x9001, "123456789", 4), DMA_OK);
  EXPECT_EQ(Reveal(WideAt(Field(5159), 34)), "1234");
  // Thirteen counted bytes without a terminator encode to 20 characters: more than the 34-byte slot holds.
  const std::vector<BYTE> before = printerData_;
  // The 34-byte slot holds 17 wide characters, so 16 of base64 and a terminator, which is room for
  // 12 plain bytes. The count of 13 needs a fifth group of four.
  EXPECT_EQ(X().SetStringData(&context_, 0x9001, "ABCDEFGHIJKLMNOP", 13), DMA_ERR_TOO_LONG);
  EXPECT_EQ(printerData_, before);
  // The extension block's protected text takes 21 bytes exactly.
  const std::string longest(21, 'z');
  // The count covers no terminator here. 21 bytes encode to 28 base64 characters, and with a
  // terminator these fill the 58-byte field completely: 29 times 2.
  ASSERT_EQ(X().SetStringData(&context_, 0x9005, longest.c_str(), 21), DMA_OK);
  EXPECT_EQ(Reveal(WideAt(Field(1858), 58)), longest);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
