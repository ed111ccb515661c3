// Tests of the fax destination line: golden lines per recipient kind, limits, bad fields, the capacity, and
// the destination lines of a job header read from the settings.
#include "joboutput/fax_destination.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "joboutput/pjl_codes.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "settings/text_format.h"
#include "win/memory.h"

namespace { namespace MIREL_UNITY_ID {

// Capacity counts 16-bit units, not bytes. The field is zeroed first, so a shorter text ends in
// zeros. A text of capacity units or more fills the field and leaves no terminator.
void SetText(WCHAR* field, size_t capacity, const std::u16string& text) {
  std::memset(field, 0, capacity * sizeof(WCHAR));
  std::memcpy(field, text.data(), std::min(text.size(), capacity) * sizeof(WCHAR));
}

// Fields other than the kind and the number stay zero, which gives no prefix, no box or code list,
// no extra texts and send option 0. A test then sets just the fields it is about.
FaxRecipient Number(const std::u16string& number, WORD kind = FAX_KIND_NUMBER) {
  FaxRecipient r{};
  r.kind = kind;
  SetText(r.number, FAX_NUMBER_CHARS, number);
  return r;
}

// The options of A and B differ so that the routing group of a line shows which one was used:
// prefix A gives {21} and prefix B gives {20}. Without a prefix the third option counts, which
// gives {21} again.
DialPrefixRecord Prefixes() {
  DialPrefixRecord p{};
  SetText(p.prefixA, FAX_PREFIX_CHARS, u"0");
  p.optionA = 1;
  SetText(p.prefixB, FAX_PREFIX_CHARS, u"9#");
  p.optionB = 0;
  p.noPrefixOption = 1;
  return p;
}

// The scrambled base64 form the line writes for a protected text.
std::string Scrambled(const std::u16string& plain) {
  // The expected text comes from the same library call with the protect mode, so the golden lines
  // check where the scrambled text is placed and not the scrambling itself. The call allocates the
  // result, which has to go back through util_FreeBuffer.
  WCHAR* encoded = nullptr;
  EXPECT_EQ(util_Base64Text(B64TEXT_PROTECT, plain.c_str(), &encoded), 1);
  std::string out;
  // Base64 consists of ASCII characters, so cutting each unit down to a char loses nothing. The
  // null check lets a failed encoding yield an empty string after the EXPECT has reported it.
  for (const WCHAR* p = encoded; p && *p; ++p) out += static_cast<char>(*p);
  util_FreeBuffer(encoded);
  return out;
}

// The text is filled in only when rc is nonzero, so a refused line compares as an empty string.
struct Line {
  int rc;
  LONG length;
  std::string text;
};

// Formats into an exact-size heap buffer so that a write past the capacity is caught.
Line Format(WORD kind, const FaxRecipient& r, DWORD capacity = 512, int jobAttr = 0, int encoded = 0,
            int quote = 0) {
  const DialPrefixRecord p = Prefixes();
  // A capacity of 0 still gets a one-byte buffer, so that out.data() is usable. The filler is not
  // zero, hence the text can be cut out only by the reported length and not by a terminator that
  // happens to be there.
  std::vector<char> out(capacity ? capacity : 1, '\x7F');
  // A start value no line here has makes it visible when the call leaves the length untouched.
  LONG length = 12345;
  const int rc = fjob_FormatDestinationLine(kind, &r, &p, capacity, jobAttr, encoded, out.data(), &length, quote);
  return {rc, length, rc ? std::string(out.data(), static_cast<size_t>(length)) : std::string()};
}

// Each row compares the complete line, byte for byte with its line end. The line kind picks the
// tag: 1 gives @FANU, 2 gives @FAEN, 4 gives @SFNU and 5 gives @SFEN.
TEST(FaxDestinationLine, GoldenLinesForEachRecipientKind) {
  FaxRecipient prefixA = Number(u"0312345678");
  prefixA.prefixChoice = FAX_PREFIX_A;

  FaxRecipient box = Number(u"0312345678");
  box.prefixChoice = FAX_PREFIX_B;
  box.boxMode = FAX_BOX_MODE_BOX;
  // The box number is filled with zeros to four digits and the code follows it directly, so 12 and
  // 1234 become 00121234 after the leading 4 of the group.
  box.boxNumber = 12;
  SetText(box.boxCode, FAX_BOX_CODE_CHARS, u"1234");
  box.sendOption = 1;

  // The mode-1 text has 18 bytes: eight characters and the terminator, right up to the mode-2 code at 534.
  FaxRecipient longBox = box;
  SetText(longBox.boxCode, FAX_BOX_CODE_CHARS, u"AB123456");

  FaxRecipient list = Number(u"555");
  list.boxMode = FAX_BOX_MODE_CODE_LIST;
  list.codeListNumber = 5;
  list.codeListOption = 1;
  // The field separates its items by commas but the line has no separator. Each item is therefore
  // filled to four digits, so that 1,23 becomes 00010023.
  SetText(list.codeList, FAX_CODE_LIST_CHARS, u"1,23");
  SetText(list.extraText1, FAX_EXTRA_TEXT_CHARS, u"AB");
  SetText(list.extraText2, FAX_EXTRA_TEXT_CHARS, u"CD");
  list.sendOption = 2;

  FaxRecipient sip = Number(u"user@example.com", FAX_KIND_ADDRESS);
  sip.prefixChoice = FAX_PREFIX_A;  // an address never takes a prefix

  struct Case {
    const char* name;
    WORD kind;
    FaxRecipient recipient;
    int jobAttr;
    int encoded;
    // Despite its name, a value of 1 shows here as an abbreviated code filled to four digits; the
    // apostrophes around the code are written either way.
    int quote;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"abbreviated code", 1, Number(u"12", FAX_KIND_CODE), 0, 0, 0, "@FANU='12'\r\n"},
      {"abbreviated code filled to four", 1, Number(u"12", FAX_KIND_CODE), 0, 0, 1, "@FANU='0012'\r\n"},
      // prefix "0" + number, routing 1 (option A set), send option 0
      {"prefix A", 1, prefixA, 0, 0, 0, "@FANU=00312345678{21}{30}\r\n"},
      // prefix "9#", box {4 + 0012 + code}, routing 0, send option 1 -> 2
      {"prefix B with box", 1, box, 0, 0, 0, "@FANU=9#0312345678{400121234}{20}{32}\r\n"},
      {"box code of eight characters", 1, longBox, 0, 0, 0, "@FANU=9#0312345678{40012AB123456}{20}{32}\r\n"},
      {"box code scrambled", 2, box, 0, 0, 0, "@FAEN=9#0312345678{40012" + Scrambled(u"1234") + "}{20}{32}\r\n"},
      {"already encoded", 2, box, 0, 1, 0, "@FAEN=9#0312345678{400121234}{20}{32}\r\n"},
      // no prefix (routing from the no-prefix option), code list 0005 flag 1 items 0001 0023, option 2 -> 4
      {"code list and extras", 1, list, 0, 0, 0, "@FANU=555{10005100010023}{21}{34}{5AB}{6CD}\r\n"},
      {"second extra scrambled", 5, list, 0, 0, 0,
       "@SFEN=555{10005100010023}{21}{34}{5AB}{6" + Scrambled(u"CD") + "}\r\n"},
      {"SIP address", 4, sip, 0, 0, 0, "@SFNU=user@example.com{22}{30}\r\n"},
      {"JOBATTR wrap", 1, prefixA, 1, 0, 0, "@PJL SET JOBATTR=\"@FANU=00312345678{21}{30}\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The room of 512 bytes is far more than a golden line needs, so a failure here is never one
    // of capacity.
    const Line line = Format(c.kind, c.recipient, 512, c.jobAttr, c.encoded, c.quote);
    EXPECT_EQ(line.rc, 1);
    EXPECT_EQ(line.text, c.expected);
  }
}

// A null buffer with capacity 0 asks for a measurement. The length returned is then that of part A
// alone: the number with its prefix, the box or code list, and the routing and send option groups,
// without the tag, the extra texts and the line end.
TEST(FaxDestinationLine, MeasuresPartAAndEnforcesTheLimits) {
  const DialPrefixRecord p = Prefixes();
  FaxRecipient box = Number(u"0312345678");
  box.boxMode = FAX_BOX_MODE_BOX;
  box.boxNumber = 7;
  SetText(box.boxCode, FAX_BOX_CODE_CHARS, u"9999");
  LONG length = 0;
  // Part A counts the plain box code even for a scrambled line: 10 + 11 ("{40007" "9999" "}") + 4 + 4.
  ASSERT_EQ(fjob_FormatDestinationLine(FAX_LINE_ENCODED, &box, &p, 0, 0, 0, nullptr, &length, 0), 1);
  EXPECT_EQ(length, 29);

  struct Case {
    const char* name;
    FaxRecipient recipient;
    int rc;
    LONG length;
  };
  // The 8 added to the digits are the routing and send option groups of four characters each, {21}
  // and {30}.
  FaxRecipient longNumber = Number(std::u16string(120, u'1'));  // 120 + 8 = 128: at the limit
  FaxRecipient tooLong = Number(std::u16string(121, u'1'));     // 129
  // The address gives 128 + 8 = 136, a length that would be refused for a fax number.
  FaxRecipient longAddress = Number(std::u16string(128, u'a'), FAX_KIND_ADDRESS);
  // Part A is 1 + 4 + 4 = 9 here, which shows that the extra texts are not in the reported length.
  // Each of them costs three characters more than its text, for the braces and the leading 5 or 6.
  FaxRecipient fullExtras = Number(u"1");
  SetText(fullExtras.extraText1, FAX_EXTRA_TEXT_CHARS, std::u16string(20, u'E'));
  SetText(fullExtras.extraText2, FAX_EXTRA_TEXT_CHARS, std::u16string(20, u'F'));  // part B 23 + 23 = 46
  const std::vector<Case> cases = {
      {"part A at 128", longNumber, 1, 128},
      {"part A over 128", tooLong, 0, FAX_LENGTH_OVER_LIMIT},
      {"an address has no part A limit", longAddress, 1, 136},
      {"part B at 46", fullExtras, 1, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The length is cleared for each row so that a value left by the row before cannot satisfy the
    // check. A line over the limit returns 0 and puts FAX_LENGTH_OVER_LIMIT in the length, whereas
    // a bad field leaves 0 there.
    length = 0;
    EXPECT_EQ(fjob_FormatDestinationLine(FAX_LINE_NUMBER, &c.recipient, &p, 0, 0, 0, nullptr, &length, 0), c.rc);
    EXPECT_EQ(length, c.length);
  }
}

// Braces, quotation marks and line breaks delimit the groups and the line itself, so a field
// holding one could end its group early or start another command. Such a field has to fail the
// whole line instead of being cut or escaped.
TEST(FaxDestinationLine, RefusesFieldsThatWouldBreakTheLine) {
  struct Case {
    const char* name;
    FaxRecipient recipient;
    WORD kind;
  };
  // Starts from a recipient that formats without error and applies one change, so that the change
  // is the reason for the refusal.
  auto with = [](auto change) {
    FaxRecipient r = Number(u"0312345678");
    change(r);
    return r;
  };
  auto list = [&](const std::u16string& items) {
    return with([&](FaxRecipient& r) {
      r.boxMode = FAX_BOX_MODE_CODE_LIST;
      SetText(r.codeList, FAX_CODE_LIST_CHARS, items);
    });
  };
  // Twenty-one items of one digit fill up to 21 * 4 = 84 digits, over the limit of 80 that twenty
  // items would just reach.
  std::u16string twentyOne;
  for (int i = 0; i < 21; ++i) twentyOne += i ? u",1" : u"1";
  const std::vector<Case> cases = {
      {"quotation mark in the number", Number(u"03\"1"), 1},
      {"quote in a code", Number(u"1'2", FAX_KIND_CODE), 1},
      {"line break in the number", Number(u"03\r\n@PJL"), 1},
      {"double-byte character in the number", Number(u"03\u96fb"), 1},
      {"unterminated number", with([](FaxRecipient& r) { std::fill(std::begin(r.number), std::end(r.number), u'1'); }), 1},
      {"brace in the first extra text",
       with([](FaxRecipient& r) { SetText(r.extraText1, FAX_EXTRA_TEXT_CHARS, u"a}{6x"); }), 1},
      {"line break in a text to scramble",
       with([](FaxRecipient& r) { SetText(r.extraText2, FAX_EXTRA_TEXT_CHARS, u"a\r\n"); }), 2},
      {"brace in the box code", with([](FaxRecipient& r) {
         r.boxMode = FAX_BOX_MODE_BOX;
         SetText(r.boxCode, FAX_BOX_CODE_CHARS, u"12}4");
       }), 1},
      {"bad prefix text", with([](FaxRecipient& r) { r.prefixChoice = FAX_PREFIX_A; }), 0xFF},
      {"code list item of three", list(u"1,234"), 1},
      {"empty code list item", list(u"1,,2"), 1},
      {"trailing comma", list(u"1,"), 1},
      {"code list over 80 filled", list(twentyOne), 1},
      {"send option 3", with([](FaxRecipient& r) { r.sendOption = 3; }), 1},
      {"unknown line kind", Number(u"1"), 3},
      {"empty number", Number(u""), 1},
      {"empty code", Number(u"", FAX_KIND_CODE), 1},
      {"letters in a code", Number(u"ABC", FAX_KIND_CODE), 1},
      {"a code of five digits", Number(u"12345", FAX_KIND_CODE), 1},
      {"entry kind 3", Number(u"0312345678", 3), 1},
      {"entry kind 0xFFFF", Number(u"0312345678", 0xFFFF), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The prefixes are built anew for each row, so the bad prefix text of one row does not reach
    // the next.
    DialPrefixRecord p = Prefixes();
    WORD kind = c.kind;
    // The value 0xFF is a mark of this table and not a line kind. It puts a quotation mark into
    // prefix A and is then replaced by kind 1, since an unknown kind would be refused before the
    // prefix could matter.
    if (kind == 0xFF) {
      SetText(p.prefixA, FAX_PREFIX_CHARS, u"0\"");
      kind = 1;
    }
    char out[512];
    // A nonzero start value proves that a refusal really writes 0 to the length.
    LONG length = 77;
    EXPECT_EQ(fjob_FormatDestinationLine(kind, &c.recipient, &p, sizeof(out), 0, 0, out, &length, 0), 0);
    EXPECT_EQ(length, 0);
  }
}

// What is wrong with an entry is told by the field it lies in; codes with a * for a range of codes go through.
TEST(FaxDestinationLine, RecipientFaultNamesTheField) {
  struct Case {
    const char* name;
    FaxRecipient recipient;
    const char* fault;  // null: the entry makes a line
  };
  const std::vector<Case> cases = {
      {"a fax number", Number(u"0312345678"), nullptr},
      {"a range of codes", Number(u"12*", FAX_KIND_CODE), nullptr},
      {"a code of four digits", Number(u"0050", FAX_KIND_CODE), nullptr},
      {"empty number", Number(u""), "its number is empty"},
      {"letters in a code", Number(u"ABC", FAX_KIND_CODE),
       "its abbreviated-dial code is not 1 to 4 digits (a * standing for any digit)"},
      {"entry kind 3", Number(u"0312345678", 3),
       "its kind is other than 0 (a fax number), 1 (an abbreviated-dial code) or 2 (an address)"},
      {"send option 7", [] { FaxRecipient r = Number(u"0312345678"); r.sendOption = 7; return r; }(),
       "its send option code is other than 0, 1 or 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This check takes the recipient alone, without the line kind, prefixes or buffer, so it can
    // explain an entry before a line is made from it.
    const char* fault = fjob_RecipientFault(&c.recipient);
    // Null means that no fault was found. It is turned into the word none because a std::string
    // must not be built from a null pointer.
    EXPECT_EQ(fault == nullptr ? std::string("none") : std::string(fault),
              c.fault == nullptr ? std::string("none") : std::string(c.fault));
  }
}

// The capacity is held against the finished line, with tag, scrambled text, wrap and line end, and
// not against the part A length. No extra byte for a terminator is needed.
TEST(FaxDestinationLine, CapacityCountsTheBytesReallyWritten) {
  FaxRecipient r = Number(u"0312345678");
  SetText(r.extraText2, FAX_EXTRA_TEXT_CHARS, std::u16string(20, u'S'));
  const Line plain = Format(FAX_LINE_NUMBER, r);
  ASSERT_EQ(plain.rc, 1);
  // The plain line has 49 bytes: 6 for the tag, 10 for the number, 8 for the two groups, 23 for
  // the second extra text and 2 for the line end.
  const DWORD exact = static_cast<DWORD>(plain.length);
  EXPECT_EQ(Format(FAX_LINE_NUMBER, r, exact).text, plain.text) << "the exact size suffices";
  const Line shorter = Format(FAX_LINE_NUMBER, r, exact - 1);
  EXPECT_EQ(shorter.rc, 0);
  EXPECT_EQ(shorter.length, 0);

  // The scrambled text is longer than the plain one: the plain line's size is no longer enough.
  EXPECT_EQ(Format(FAX_LINE_ENCODED, r, exact).rc, 0);
  const Line scrambled = Format(FAX_LINE_ENCODED, r);
  ASSERT_EQ(scrambled.rc, 1);
  EXPECT_GT(scrambled.length, plain.length);
  EXPECT_EQ(Format(FAX_LINE_ENCODED, r, static_cast<DWORD>(scrambled.length)).text, scrambled.text);
  // The opening @PJL SET JOBATTR=" takes 18 bytes and the closing quotation mark one more. With
  // the plain line of 49 bytes, 67 are too few and 68 are enough.
  EXPECT_EQ(Format(FAX_LINE_NUMBER, r, exact + 18, 1).rc, 0) << "the JOBATTR wrap adds 19 bytes";
  EXPECT_EQ(Format(FAX_LINE_NUMBER, r, exact + 19, 1).rc, 1);
}

// Settings and PrinterData records with the fax job fields set, and a send list of three recipients.
class FaxDestinationLines : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = dmx_AllocSettingsBuffer(kBufferKindRecord);
    printerData_ = GlobalAlloc(GPTR, kPrinterDataSize);
    ASSERT_NE(settings_, nullptr);
    ASSERT_NE(printerData_, nullptr);
    // Setting 380 has to agree with the count in the list header, otherwise the writer refuses the
    // list.
    SetWord(380, DDM_USHORT, 3);
    // Settings 5141 and 5142 supply the prefix 0 and the routing digit 1 of the first expected
    // line. The other two options are 0, so a 1 in that place can come from 5142 only.
    SetText(5141, u"0");
    SetWord(5142, DDM_USHORT, 1);
    SetText(5143, u"9");
    SetWord(5144, DDM_USHORT, 0);
    SetWord(5145, DDM_USHORT, 0);

    list_.assign(fjob_SendListBytes(3), 0);
    FaxListHeader header{};
    std::memcpy(header.tag, kFaxListTag, sizeof(kFaxListTag));
    header.count = 3;
    std::memcpy(list_.data(), &header, sizeof(header));
    // The three entries cover one recipient kind each: a number with prefix A, an abbreviated code
    // and an address.
    FaxRecipient a = Number(u"111");
    a.prefixChoice = FAX_PREFIX_A;
    FaxRecipient b = Number(u"22", FAX_KIND_CODE);
    FaxRecipient c = Number(u"u@h", FAX_KIND_ADDRESS);
    PutEntry(0, a);
    PutEntry(1, b);
    PutEntry(2, c);
  }
  void TearDown() override {
    dmx_FreeSettingsBuffer(settings_);
    GlobalFree(printerData_);
  }

  void SetWord(WORD id, WORD type, DWORD value) {
    // The value is copied to the start of a zeroed eight-byte slot. On a little-endian machine its
    // low bytes come first, so the same slot serves BYTE, USHORT and BOOL settings, and the type's
    // own width is passed as the size.
    BYTE slot[8] = {};
    std::memcpy(slot, &value, 4);
    LONG size = 0;
    ASSERT_TRUE(ddm_GetTypeWidth(id, type, &size));
    ASSERT_EQ(ddm_SetSettingById(id, settings_, printerData_, type, size, slot), DDM_OK) << id;
  }
  // Inside the fixture this member hides the free function of the same name. For a string setting
  // the slot holds the pointer to the text and not the text, while the size is that of the text in
  // bytes with its terminator, 4 for "0".
  void SetText(WORD id, const std::u16string& text) {
    const WCHAR* p = text.c_str();
    BYTE slot[8] = {};
    std::memcpy(slot, &p, sizeof(p));
    ASSERT_EQ(ddm_SetSettingById(id, settings_, printerData_, DDM_WSTR,
                                 static_cast<LONG>((text.size() + 1) * 2), slot),
              DDM_OK)
        << id;
  }
  // The byte size of a list with i entries is also the offset of entry i, because the entries
  // follow the header without gaps.
  void PutEntry(DWORD i, const FaxRecipient& r) { std::memcpy(list_.data() + fjob_SendListBytes(i), &r, sizeof(r)); }

  struct Result {
    LONG rc;
    std::string text;
  };
  Result Write(DWORD first, DWORD last, DWORD flags, DWORD capacity = 4096) {
    std::vector<char> out(capacity ? capacity : 1);
    const LONG rc = pjl_WriteFaxDestinationLines(settings_, printerData_, list_.data(), list_.size(), first, last,
                                                 flags, out.data(), capacity);
    // A positive result is the number of bytes written. Any other result is a failure and leaves
    // the text empty.
    return {rc, rc > 0 ? std::string(out.data(), static_cast<size_t>(rc)) : std::string()};
  }

  void* settings_ = nullptr;
  void* printerData_ = nullptr;
  std::vector<BYTE> list_;
};

TEST_F(FaxDestinationLines, WritesEachEntryOfTheRange) {
  // The three lines have 20, 12 and 19 bytes, 51 together. The address still goes out as @FANU
  // because setting 4142 is not switched on yet.
  const std::string all = "@FANU=0111{21}{30}\r\n@FANU='22'\r\n@FANU=u@h{22}{30}\r\n";
  Result r = Write(0, 2, 0);
  EXPECT_EQ(r.rc, static_cast<LONG>(all.size()));
  EXPECT_EQ(r.text, all);
  EXPECT_EQ(pjl_WriteFaxDestinationLines(settings_, printerData_, list_.data(), list_.size(), 0, 2, 0, nullptr, 0),
            static_cast<LONG>(all.size()))
      << "without a buffer the bytes are measured";
  EXPECT_EQ(Write(1, 1, 0).text, "@FANU='22'\r\n");

  // Encoded lines, the SIP option for addresses, the JOBATTR wrap and the code filling of setting 4369.
  SetWord(4142, DDM_BOOL, 1);
  SetWord(4369, DDM_BYTE, 1);
  r = Write(0, 2, FAX_MODEL_ENCODED_LINES | FAX_MODEL_JOBATTR);
  EXPECT_EQ(r.text,
            "@PJL SET JOBATTR=\"@FAEN=0111{21}{30}\"\r\n@PJL SET JOBATTR=\"@FAEN='0022'\"\r\n"
            "@PJL SET JOBATTR=\"@SFEN=u@h{22}{30}\"\r\n");
  // The flags apply per call while the settings persist, so the line is plain and unwrapped again
  // but keeps the SIP tag.
  EXPECT_EQ(Write(2, 2, 0).text, "@SFNU=u@h{22}{30}\r\n");
}

// The range is inclusive at both ends and counts from 0, so with three entries the last valid
// index is 2. One bad entry or too little room fails the whole call, with no partial count
// returned.
TEST_F(FaxDestinationLines, FailsAsAWholeOnABadRangeListOrEntry) {
  struct Case {
    const char* name;
    DWORD first;
    DWORD last;
    WORD headerCount;   // written into the list
    WORD setting380;
    // In the row with 30 bytes the first line of 20 fits, but the second needs 12 more and makes
    // 32.
    DWORD capacity;
    LONG rc;
  };
  const Case cases[] = {
      {"first after last", 2, 1, 3, 3, 4096, FJOB_ERR_DESTINATION},
      {"last at the count", 0, 3, 3, 3, 4096, FJOB_ERR_DESTINATION},
      {"header count differs from setting 380", 0, 1, 2, 3, 4096, FJOB_ERR_DESTINATION},
      {"setting 380 differs from the header", 0, 1, 3, 2, 4096, FJOB_ERR_DESTINATION},
      // Lines that do not fit answer what every other header writer answers for that.
      {"no room for the lines", 0, 2, 3, 3, 30, PJL_ERR_COPY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The count lies at byte 16, behind the tag of eight two-byte units. Both counts are written
    // for each row since the list and the settings keep what the row before put there.
    std::memcpy(list_.data() + 16, &c.headerCount, 2);
    SetWord(380, DDM_USHORT, c.setting380);
    EXPECT_EQ(Write(c.first, c.last, 0, c.capacity).rc, c.rc);
  }
  // A sample job (setting 381 = 1) holds the one record it prints while setting 380 keeps the real count.
  const WORD one = 1;
  std::memcpy(list_.data() + 16, &one, 2);
  SetWord(380, DDM_USHORT, 2);
  SetWord(381, DDM_USHORT, 1);
  EXPECT_EQ(Write(0, 0, 0).text, "@FANU=0111{21}{30}\r\n");
  EXPECT_EQ(Write(0, 1, 0).rc, FJOB_ERR_DESTINATION) << "no more than the list holds";
  // With the sample setting off again, the header count of 1 against 2 in setting 380 is refused
  // as before.
  SetWord(381, DDM_USHORT, 0);
  EXPECT_EQ(Write(0, 0, 0).rc, FJOB_ERR_DESTINATION);
  const WORD three = 3;
  std::memcpy(list_.data() + 16, &three, 2);
  SetWord(380, DDM_USHORT, 3);
  // The counts agree again, and this call proves it. The refusals that follow are then due to the
  // list pointer, its size or the entry.
  ASSERT_GT(Write(0, 2, 0).rc, 0);
  EXPECT_EQ(pjl_WriteFaxDestinationLines(settings_, printerData_, nullptr, 0, 0, 0, 0, nullptr, 0),
            FJOB_ERR_DESTINATION);
  EXPECT_EQ(pjl_WriteFaxDestinationLines(settings_, printerData_, list_.data(), list_.size() - 1, 0, 0, 0, nullptr, 0),
            FJOB_ERR_DESTINATION)
      << "a list cut short";
  // The bad entry is the middle one, so the good line before it must not turn the result into a
  // success.
  FaxRecipient bad = Number(u"1\"2");
  PutEntry(1, bad);
  EXPECT_EQ(Write(0, 2, 0).rc, FJOB_ERR_DESTINATION);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
