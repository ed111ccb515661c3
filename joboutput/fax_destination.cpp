// The per-destination PJL line of a fax job and the destination lines of a job header.
#include "joboutput/fax_destination.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "joboutput/pjl_codes.h"
#include "settings/setting_dictionary.h"
#include "settings/text_format.h"

namespace {

constexpr char kJobAttrOpen[] = "@PJL SET JOBATTR=\"";
constexpr char kLineEnd[] = "\r\n";
constexpr DWORD kKeyBytes = 6;      // every key has six characters
constexpr DWORD kJobAttrExtra = 19;  // the JOBATTR opening (18) and the closing quotation mark
constexpr WORD kRoutingAddress = 2;

struct LineKey {
  WORD kind;
  const char* key;
};
static constexpr LineKey kLineKeys[] = {
    {FAX_LINE_NUMBER, "@FANU="},
    {FAX_LINE_ENCODED, "@FAEN="},
    {FAX_LINE_SIP_NUMBER, "@SFNU="},
    {FAX_LINE_SIP_ENCODED, "@SFEN="},
};

const char* KeyOf(WORD kind) {
  for (const LineKey& row : kLineKeys) {
    if (row.kind == kind) return row.key;
  }
  return nullptr;
}

// A text field as ASCII, checked against the dial and address set; false for an unterminated field or a
// character outside the set.
bool FieldText(const WCHAR* field, size_t capacity, std::string* text) {
  text->clear();
  for (size_t i = 0; i < capacity; ++i) {
    if (field[i] == 0) return true;
    if (!fjob_IsDialAddressChar(field[i])) return false;
    text->push_back(static_cast<char>(field[i]));
  }
  return false;
}

// The scrambled base64 form of a plain text that FieldText accepted.
bool ScrambledText(const WCHAR* field, std::string* text) {
  if (field[0] == 0) return true;  // nothing to scramble; the empty text stays empty
  WCHAR* encoded = nullptr;
  if (!util_Base64Text(B64TEXT_PROTECT, field, &encoded) || !encoded) return false;
  std::string out;
  for (const WCHAR* p = encoded; *p; ++p) {
    if (!fjob_IsDialAddressChar(*p)) {
      util_FreeBuffer(encoded);
      return false;
    }
    out.push_back(static_cast<char>(*p));
  }
  util_FreeBuffer(encoded);
  *text = std::move(out);
  return true;
}

std::string FourDigits(unsigned value) {
  char digits[16];
  std::snprintf(digits, sizeof(digits), "%04u", value);
  return digits;
}

std::string ZeroFilled(const std::string& item, size_t width) {
  return item.size() >= width ? item : std::string(width - item.size(), '0') + item;
}

// "{1" code, flag, each item filled to four characters, "}"; false for an item of another length than 1-2 or
// a filled list over its limit.
bool CodeListField(const FaxRecipient& r, const std::string& list, std::string* field) {
  std::string items;
  size_t start = 0;
  while (!list.empty() && start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    const size_t n = comma - start;
    if (n < 1 || n > 2) return false;
    items += ZeroFilled(list.substr(start, n), 4);
    start = comma + 1;
  }
  if (items.size() > FAX_CODE_LIST_FILLED_LIMIT) return false;
  *field = "{1" + FourDigits(r.codeListNumber) + (r.codeListOption == 1 ? "1" : "0") + items + "}";
  return true;
}

struct LineBody {
  std::string text;   // as written
  DWORD plainA = 0;   // part A counted with plain texts
  DWORD plainB = 0;
};

// What a field that cannot be written is told as.
constexpr char kBadNumber[] = "its number holds a character no destination line takes, or is not ended in its field";
constexpr char kBadPrefix[] = "the job's dial prefix holds a character no destination line takes";
constexpr char kBadCodeList[] =
    "its list of box codes is not items of 1 or 2 characters between commas of at most 80 filled characters";
constexpr char kBadBoxCode[] = "its box code holds a character no destination line takes, or is not ended in its field";
constexpr char kBadSendOption[] = "its send option code is other than 0, 1 or 2";
constexpr char kBadExtraText[] =
    "its option 5 or 6 text holds a character no destination line takes, or is not ended in its field";
constexpr char kBadScramble[] = "its box code or option 6 text cannot be scrambled";

constexpr char kBadKind[] = "its kind is other than 0 (a fax number), 1 (an abbreviated-dial code) or 2 (an address)";
constexpr char kEmptyNumber[] = "its number is empty";
constexpr char kBadCode[] = "its abbreviated-dial code is not 1 to 4 digits (a * standing for any digit)";

constexpr size_t kLongestCode = 4;  // the device's abbreviated-dial codes have at most four digits

// An abbreviated-dial code as the device takes it: digits, or a range of codes with * for the last ones.
bool IsDialCode(const std::string& code) {
  if (code.empty() || code.size() > kLongestCode) return false;
  for (const char c : code) {
    if ((c < '0' || c > '9') && c != '*') return false;
  }
  return true;
}

// Steps 1-2 of the line: false for a field that cannot be written, with what is wrong in *fault. An entry of a
// kind the line does not know, an empty number or a code that is no code would reach the device as a plain
// number (or none): it is refused as the damage it is.
bool BuildBody(WORD lineKind, const FaxRecipient& r, const DialPrefixRecord& prefixes, bool encoded,
               bool quoted, LineBody* body, const char** fault) {
  *fault = kBadKind;
  if (r.kind != FAX_KIND_NUMBER && r.kind != FAX_KIND_CODE && r.kind != FAX_KIND_ADDRESS) return false;
  std::string number;
  *fault = kBadNumber;
  if (!FieldText(r.number, FAX_NUMBER_CHARS, &number)) return false;
  *fault = kEmptyNumber;
  if (number.empty()) return false;
  if (r.kind == FAX_KIND_CODE) {
    *fault = kBadCode;
    if (!IsDialCode(number)) return false;
    body->text = "'" + (quoted ? ZeroFilled(number, 4) : number) + "'";
    body->plainA = static_cast<DWORD>(body->text.size());
    return true;
  }

  std::string prefix;
  WORD routing = 0;
  *fault = kBadPrefix;
  if (r.kind == FAX_KIND_ADDRESS) {
    routing = kRoutingAddress;
  } else if (r.prefixChoice == FAX_PREFIX_A) {
    if (!FieldText(prefixes.prefixA, FAX_PREFIX_CHARS, &prefix)) return false;
    routing = prefixes.optionA ? 1 : 0;
  } else if (r.prefixChoice == FAX_PREFIX_B) {
    if (!FieldText(prefixes.prefixB, FAX_PREFIX_CHARS, &prefix)) return false;
    routing = prefixes.optionB ? 1 : 0;
  } else {
    routing = prefixes.noPrefixOption ? 1 : 0;
  }

  const bool scramble = (lineKind == FAX_LINE_ENCODED || lineKind == FAX_LINE_SIP_ENCODED) && !encoded;
  std::string partA = prefix + number;
  DWORD plainA = static_cast<DWORD>(partA.size());

  if (r.boxMode == FAX_BOX_MODE_CODE_LIST) {
    std::string list;
    std::string field;
    *fault = kBadCodeList;
    if (!FieldText(r.codeList, FAX_CODE_LIST_CHARS, &list) || !CodeListField(r, list, &field)) return false;
    partA += field;
    plainA += static_cast<DWORD>(field.size());
  } else if (r.boxMode == FAX_BOX_MODE_BOX) {
    std::string code;
    *fault = kBadBoxCode;
    if (!FieldText(r.boxCode, FAX_BOX_CODE_CHARS, &code)) return false;
    std::string written = code;
    *fault = kBadScramble;
    if (scramble && !ScrambledText(r.boxCode, &written)) return false;
    const std::string head = "{4" + FourDigits(r.boxNumber);
    partA += head + written + "}";
    plainA += static_cast<DWORD>(head.size() + code.size() + 1);
  }

  static constexpr char kSendOptionDigits[] = {'0', '2', '4'};
  *fault = kBadSendOption;
  if (r.sendOption > 2) return false;
  const std::string tail = std::string("{2") + static_cast<char>('0' + routing) + "}{3" +
                           kSendOptionDigits[r.sendOption] + "}";
  partA += tail;
  plainA += static_cast<DWORD>(tail.size());

  std::string extra1;
  std::string extra2;
  *fault = kBadExtraText;
  if (!FieldText(r.extraText1, FAX_EXTRA_TEXT_CHARS, &extra1) ||
      !FieldText(r.extraText2, FAX_EXTRA_TEXT_CHARS, &extra2)) {
    return false;
  }
  std::string partB;
  DWORD plainB = 0;
  if (!extra1.empty()) {
    partB += "{5" + extra1 + "}";
    plainB += static_cast<DWORD>(extra1.size() + 3);
  }
  if (!extra2.empty()) {
    std::string written = extra2;
    *fault = kBadScramble;
    if (scramble && !ScrambledText(r.extraText2, &written)) return false;
    partB += "{6" + written + "}";
    plainB += static_cast<DWORD>(extra2.size() + 3);
  }
  body->text = partA + partB;
  body->plainA = plainA;
  body->plainB = plainB;
  *fault = nullptr;
  return true;
}

bool ReadWord(WORD id, void* settings, void* printerData, WORD* out) {
  BYTE slot[kDdmValueSlotBytes] = {};
  WORD type = 0;
  LONG size = 0;
  if (ddm_GetSettingById(id, settings, printerData, &type, &size, slot) != DDM_OK) return false;
  switch (size) {
    case 1: *out = slot[0]; return true;
    case 2: std::memcpy(out, slot, 2); return true;
    case 4: {
      DWORD value = 0;
      std::memcpy(&value, slot, 4);
      *out = static_cast<WORD>(value);
      return true;
    }
    default: return false;
  }
}

bool ReadPrefix(WORD id, void* settings, void* printerData, WCHAR* field) {
  BYTE slot[kDdmValueSlotBytes] = {};
  WORD type = 0;
  LONG size = 0;
  if (ddm_GetSettingById(id, settings, printerData, &type, &size, slot) != DDM_OK || type != DDM_WSTR) {
    return false;
  }
  const BYTE* text = nullptr;
  std::memcpy(&text, slot, sizeof(text));
  if (!text) return false;
  // The setting's field is exactly the record's; its size is that of the text and terminator.
  const size_t bytes = size < 0 ? 0 : static_cast<size_t>(size);
  std::memset(field, 0, FAX_PREFIX_CHARS * sizeof(WCHAR));
  std::memcpy(field, text, bytes < FAX_PREFIX_CHARS * sizeof(WCHAR) ? bytes : FAX_PREFIX_CHARS * sizeof(WCHAR));
  return true;
}

}  // namespace

bool fjob_IsDialAddressChar(WCHAR c) {
  return c >= 0x20 && c <= 0x7E && c != u'"' && c != u'\'' && c != u'{' && c != u'}';
}

int fjob_FormatDestinationLine(WORD lineKind, const FaxRecipient* recipient, const DialPrefixRecord* prefixes,
                               DWORD capacity, int jobAttr, int encoded, char* out, LONG* length,
                               int quoteFlag) {
  if (!length) return 0;
  *length = 0;
  const char* key = KeyOf(lineKind);
  if (!recipient || !prefixes || !key) return 0;
  LineBody body;
  const char* fault = nullptr;
  if (!BuildBody(lineKind, *recipient, *prefixes, encoded != 0, quoteFlag == 1, &body, &fault)) return 0;
  if ((body.plainA > FAX_PART_A_LIMIT && recipient->kind != FAX_KIND_ADDRESS) || body.plainB > FAX_PART_B_LIMIT) {
    *length = FAX_LENGTH_OVER_LIMIT;
    return 0;
  }
  if (!out) {
    *length = static_cast<LONG>(body.plainA);
    return 1;
  }
  // The room needed is what is really written: scrambled texts are longer than their plain form.
  const size_t total = kKeyBytes + body.text.size() + 2 + (jobAttr ? kJobAttrExtra : 0);
  if (total > capacity) return 0;
  std::string line;
  if (jobAttr) line += kJobAttrOpen;
  line += key;
  line += body.text;
  if (jobAttr) line += '"';
  line += kLineEnd;
  std::memcpy(out, line.data(), line.size());
  if (line.size() < capacity) out[line.size()] = 0;
  *length = static_cast<LONG>(line.size());
  return 1;
}

int fjob_ReadDialPrefixes(void* settings, void* printerData, DialPrefixRecord* prefixes) {
  if (!prefixes) return 0;
  *prefixes = DialPrefixRecord{};
  return (ReadPrefix(5141, settings, printerData, prefixes->prefixA) &&
          ReadWord(5142, settings, printerData, &prefixes->optionA) &&
          ReadPrefix(5143, settings, printerData, prefixes->prefixB) &&
          ReadWord(5144, settings, printerData, &prefixes->optionB) &&
          ReadWord(5145, settings, printerData, &prefixes->noPrefixOption))
             ? 1
             : 0;
}

LONG pjl_WriteFaxDestinationLines(void* settings, void* printerData, const void* sendList, SIZE_T listBytes,
                                  DWORD first, DWORD last, DWORD modelFlags, char* out, DWORD capacity) {
  WORD recipients = 0;
  WORD sample = 0;
  if (!ReadWord(380, settings, printerData, &recipients) || first > last) return FJOB_ERR_DESTINATION;
  // A setting 381 that cannot be read is no sample job.
  if (!ReadWord(381, settings, printerData, &sample)) sample = 0;
  DialPrefixRecord prefixes;
  WORD sipFax = 0;
  WORD quote = 0;
  if (!fjob_ReadDialPrefixes(settings, printerData, &prefixes) || !ReadWord(4142, settings, printerData, &sipFax) ||
      !ReadWord(4369, settings, printerData, &quote)) {
    return FJOB_ERR_DESTINATION;
  }
  FaxListHeader header;
  if (!fjob_CheckSendList(sendList, listBytes)) return FJOB_ERR_DESTINATION;
  std::memcpy(&header, sendList, sizeof(header));
  // A sample job's list holds only the record it prints, while setting 380 keeps the real job's count: the
  // list names its own recipients. Any other list that disagrees with the job's recipient count would send a
  // job without destinations.
  if (sample == 1) recipients = header.count;
  if (header.count != recipients || last >= recipients) return FJOB_ERR_DESTINATION;

  DWORD total = 0;
  for (DWORD i = first; i <= last; ++i) {
    FaxRecipient entry;
    std::memcpy(&entry, static_cast<const BYTE*>(sendList) + fjob_SendListBytes(i), sizeof(entry));
    WORD kind = (modelFlags & FAX_MODEL_ENCODED_LINES) ? FAX_LINE_ENCODED : FAX_LINE_NUMBER;
    if (sipFax && entry.kind == FAX_KIND_ADDRESS) kind = static_cast<WORD>(kind + 3);
    char line[FAX_LINE_CAPACITY];
    LONG length = 0;
    if (!fjob_FormatDestinationLine(kind, &entry, &prefixes, FAX_LINE_CAPACITY,
                                    (modelFlags & FAX_MODEL_JOBATTR) ? 1 : 0, 0, line, &length, quote == 1 ? 1 : 0) ||
        length <= 0) {
      return FJOB_ERR_DESTINATION;
    }
    if (out) {
      if (static_cast<DWORD>(length) > capacity - total) return PJL_ERR_COPY;
      std::memcpy(out + total, line, static_cast<size_t>(length));
    }
    total += static_cast<DWORD>(length);
  }
  return static_cast<LONG>(total);
}

const char* fjob_RecipientFault(const FaxRecipient* recipient) {
  if (!recipient) return "it is missing";
  const DialPrefixRecord noPrefixes{};
  LineBody body;
  const char* fault = nullptr;
  if (!BuildBody(FAX_LINE_NUMBER, *recipient, noPrefixes, false, false, &body, &fault)) return fault;
  if (body.plainA > FAX_PART_A_LIMIT && recipient->kind != FAX_KIND_ADDRESS) {
    return "its number and box fields take more than the 128 characters a destination line allows";
  }
  if (body.plainB > FAX_PART_B_LIMIT) return "its option 5 and 6 texts take more than the 46 characters a line allows";
  return nullptr;
}
