// The walk of the edit boxes a person types into on the sample printer: the pages and sub-dialogs of both builds'
// sheets listed in kWindows (reached as the sample walk reaches them, and the job-type details dialogs of the first
// page), every field typed into as a person types and left with Tab. A valid value that differs from the shown one must
// survive leaving the field, the dialog's OK and its reopening, and the sheet's OK and its reopening, and reach the job
// printed with the sheet's DEVMODE where the job carries it. Each kind of bad input (empty, letters in a number, below
// and above the range, one character too many, symbols, half-width katakana, full-width digits, a character code page
// 932 lacks) must be kept or refused as the field's rule says: a refusal shows one message naming the field and what it
// takes (the characters it takes where a character broke its rule), puts back the last good value, empties nothing
// else and keeps the focus in the field, and Cancel still closes the dialog. One host process a sheet plays the walk
// and the reopening as two runs of one list.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host_fixture.h"
#include "win/resource.h"
#include "win/windows.h"

namespace { namespace MIREL_UNITY_ID {

using hostfx::Outcome;

// ---- Characters ------------------------------------------------------------------------------------------------

// The single-byte characters the fields' rules take, as the resource file's classes give them: digits (9219,
// 9235); digits and letters (9279, or 9235 with 9220); those and the symbols (with 9221); the printable characters
// (9229, or those with the blank of 9234); and those with the line break, CR LF, of the texts typed over several
// lines (with 9231).
constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kAlnum = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kNameChars =
    "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
constexpr std::string_view kPrintable =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
constexpr std::string_view kLines =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~\r\n";

// The code points of a UTF-8 text (the scripts and the host's report are UTF-8).
std::u32string Decode(std::string_view text)
{
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k <= extra && i + k < text.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out += cp;
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

std::string Encode(const std::u32string& text)
{
  std::string out;
  for (const char32_t cp : text) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

bool IsHalfWidthKana(char32_t cp) { return cp >= 0xFF61 && cp <= 0xFF9F; }

// The bytes of a character in code page 932: 1 for ASCII and half-width katakana, 2 for the double-byte
// characters the walk types (kana, kanji, full-width forms), 0 for one the code page lacks.
int Cp932Bytes(char32_t cp)
{
  if (cp < 0x80 || IsHalfWidthKana(cp)) return 1;
  if ((cp >= 0x3000 && cp <= 0x30FF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xFF01 && cp <= 0xFF5E)) return 2;
  return 0;
}

int Cp932Length(const std::u32string& text)
{
  int n = 0;
  for (const char32_t cp : text) n += Cp932Bytes(cp);
  return n;
}

// ---- Rules -----------------------------------------------------------------------------------------------------

// What a field takes, from the Parts: the edit class's limits, the field's range and its character rule.
struct Rule {
  bool number = false;
  int maxChars = 0;  // the characters the field takes while typing
  // A number: its decimals, whether a sign is taken, and its range in the shown form times 10^digits (90.0 to
  // 304.8 with one decimal is 900 to 3048); no range when the model gives it none the walk relies on.
  int digits = 0;
  bool sign = false;
  long minimum = 0;
  long maximum = 0;
  bool ranged = true;
  bool twoDigits = false;  // shown with a leading zero below 10 ("07")
  // A text: its single-byte characters, whether double-byte ones are taken, its length in bytes.
  std::string_view singles;
  bool doubles = false;
  int minBytes = 0;
  int maxBytes = 0;
  bool emptyOk = false;
  bool blankRefused = false;
  // The edit class holds the text to its limit in bytes while typing and undoes what the code page lacks; a field
  // with a handler of its own only refuses it when left.
  bool typingLimit = true;
};

constexpr Rule Number(int maxChars, long minimum, long maximum, int digits = 0, bool sign = false)
{
  Rule r;
  r.number = true;
  r.maxChars = maxChars;
  r.minimum = minimum;
  r.maximum = maximum;
  r.digits = digits;
  r.sign = sign;
  return r;
}

constexpr Rule Text(int maxChars, std::string_view singles, bool doubles, int minBytes, int maxBytes, bool emptyOk,
                    bool blankRefused = false)
{
  Rule r;
  r.maxChars = maxChars;
  r.singles = singles;
  r.doubles = doubles;
  r.minBytes = minBytes;
  r.maxBytes = maxBytes;
  r.emptyOk = emptyOk;
  r.blankRefused = blankRefused;
  return r;
}

constexpr Rule Unranged(Rule r)
{
  r.ranged = false;
  return r;
}

constexpr Rule TwoDigits(Rule r)
{
  r.twoDigits = true;
  return r;
}

constexpr Rule OwnHandler(Rule r)
{
  r.typingLimit = false;
  return r;
}

// The kinds of bad input a person types, and the valid value.
enum class Input { Empty, Letters, Below, Above, TooLong, Symbols, Kana, FullWidth, Foreign, Count };

constexpr const char* kInputNames[] = {
    "empty", "letters", "below the range", "above the range", "one character too many", "symbols",
    "half-width katakana", "full-width digits", "a character code page 932 lacks",
};
constexpr const char* kValidName = "a valid value";
constexpr const char* kCancelName = "Cancel";
constexpr const char* kReopenName = "the dialog's OK and reopening";
constexpr const char* kAgainName = "the sheet's OK and reopening";

// A value of a number field in its shown form.
std::string FormatNumber(const Rule& rule, long value)
{
  if (rule.digits == 0) {
    const std::string text = std::to_string(value);
    return rule.twoDigits && value >= 0 && value < 10 ? "0" + text : text;
  }
  long scale = 1;
  for (int i = 0; i < rule.digits; ++i) scale *= 10;
  const long whole = (value < 0 ? -value : value) / scale;
  std::string fraction = std::to_string((value < 0 ? -value : value) % scale);
  fraction.insert(0, static_cast<size_t>(rule.digits) - fraction.size(), '0');
  return std::string(value < 0 ? "-" : "") + std::to_string(whole) + "." + fraction;
}

// A character the text rule takes, for texts of a given length.
std::string TakenCharacter(const Rule& rule)
{
  for (const char c : rule.singles) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) return std::string(1, c);
  }
  return rule.doubles ? "あ" : "1";
}

// What the walk types for an input kind; nothing when the field cannot be given such an input.
std::optional<std::string> Typed(const Rule& rule, Input input)
{
  switch (input) {
    case Input::Empty: return "";
    case Input::Letters: return rule.number ? "1a" : "abc";
    case Input::Below:
      if (rule.number) {
        if (!rule.ranged) return std::nullopt;
        const long below = rule.minimum - (rule.digits > 0 ? 1 : 1);
        return below < 0 && !rule.sign ? "-1" : FormatNumber(rule, below);
      }
      if (rule.minBytes <= 1) return std::nullopt;
      {
        std::string t;
        for (int i = 0; i + 1 < rule.minBytes; ++i) t += TakenCharacter(rule);
        return t;
      }
    case Input::Above: {
      if (!rule.number || !rule.ranged) return std::nullopt;
      const std::string above = FormatNumber(rule, rule.maximum + 1);
      if (static_cast<int>(above.size()) > rule.maxChars) return std::nullopt;  // the field cannot take it
      return above;
    }
    case Input::TooLong: {
      if (rule.number && !rule.ranged) return std::nullopt;  // in or out of a range the walk does not know
      std::string t;
      const std::string c = rule.number ? "1" : TakenCharacter(rule);
      for (int i = 0; i <= rule.maxChars; ++i) t += c;
      return t;
    }
    case Input::Symbols: return rule.number ? "1#" : "#!";
    case Input::Kana: return "ｶﾅ";
    case Input::FullWidth: return "１２";
    case Input::Foreign: return "€";
    default: return std::nullopt;
  }
}

// ---- Fields and windows ----------------------------------------------------------------------------------------

// What happens to an effective text: kept (shown as `shown`) or refused with the message.
struct Verdict {
  bool valid = false;
  std::string shown;
  std::string message;
  // Refused as it is typed: the text is undone with the message, and the Tab after it moves on.
  bool whileTyping = false;
};

// A rule of its own, where the field's Part adds one to the class's: decides or leaves it to the class (nullopt).
using SpecialRule = std::optional<Verdict> (*)(const std::string& text);

struct Field {
  const char* window;
  int control;
  Rule rule;
  const char* valid;    // a value the rule takes, other than the one shown at first
  const char* refusal;  // the message of a refusal
  // The message of a text refused for a character it does not take, where it differs from the refusal's (a
  // warning of lengths says which characters the field takes instead).
  const char* characters = nullptr;
  const char* prepare = nullptr;  // what a person does first so that the field takes input
  SpecialRule special = nullptr;
  // The typed value is what the window shows after the sheet's OK and its reopening (not where a later window
  // sets the same setting, or the page empties the field when it is left).
  bool keeps = true;
};

// A window of the walk: how a person opens it from the sheet, closes it keeping what was typed, cancels it and
// opens it again to look. A page of the sheet has no closing: its values are looked at after the sheet's OK.
struct Window {
  const char* name;
  const char* sheet;  // "document-print", "document-fax", "device-print", "device-fax"
  const char* open;   // actions, one a line
  const char* close = nullptr;
  const char* cancel = nullptr;
  const char* reopen = nullptr;  // when it differs from `open`
  // The dialog checks nothing while the focus is on its Cancel: Cancel closes it without a word.
  bool quietCancel = false;
};

// Box codes of the recipient details: empty or four characters.
std::optional<Verdict> BoxCode(const std::string& text)
{
  const size_t n = Decode(text).size();
  if (n >= 1 && n <= 3) return Verdict{false, {}, {}};
  return std::nullopt;
}

// The cover sheet's number: a text of zeros alone stands for no number.
std::optional<Verdict> CoverNumber(const std::string& text)
{
  if (!text.empty() && text.find_first_not_of('0') == std::string::npos) return Verdict{true, " ", {}};
  return std::nullopt;
}

// The lines a multi-line field of `width` bytes a line makes of a text: each line the person ended with Enter (CR
// LF), and a line longer than the width flowed on over as many lines as its bytes need.
int FlowedLines(const std::string& text, int width)
{
  int lines = 0;
  for (size_t start = 0;;) {
    const size_t end = text.find("\r\n", start);
    const std::u32string line = Decode(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    int bytes = 0;
    ++lines;
    for (const char32_t cp : line) {
      const int n = std::max(Cp932Bytes(cp), 1);
      if (bytes + n > width) {
        ++lines;
        bytes = 0;
      }
      bytes += n;
    }
    if (end == std::string::npos) return lines;
    start = end + 2;
  }
}

// The recipient's company: two lines of 40 bytes; what does not fit is undone with the reason.
std::optional<Verdict> CompanyLines(const std::string& text)
{
  if (FlowedLines(text, 40) > 2) return Verdict{false, {}, "会社名は1行40文字(全角20文字)、2行まで入力できます。", true};
  return std::nullopt;
}

// The cover comment: sixteen lines of 40 bytes; what does not fit is undone with the reason.
std::optional<Verdict> CoverComment(const std::string& text)
{
  if (FlowedLines(text, 40) > 16) return Verdict{false, {}, "コメントは1行40文字(全角20文字)、16行まで入力できます。", true};
  return std::nullopt;
}

// The sender's address: five lines of 40 bytes; what does not fit is undone with the reason.
std::optional<Verdict> AddressLines(const std::string& text)
{
  if (FlowedLines(text, 40) > 5) return Verdict{false, {}, "住所は1行40文字(全角20文字)、5行まで入力できます。", true};
  return std::nullopt;
}

// The sender's numbers and mail address take any character of the code page.
std::optional<Verdict> AnyCharacter(const std::string& text)
{
  const std::u32string chars = Decode(text);
  if (std::any_of(chars.begin(), chars.end(), [](char32_t cp) { return Cp932Bytes(cp) == 0; })) return std::nullopt;
  return Verdict{true, text, {}};
}

// Box numbers of stored jobs: 1 to 500, or empty.
std::optional<Verdict> BoxNumber(const std::string& text)
{
  if (text.empty()) return Verdict{true, "", {}};
  if (text.find_first_not_of(kDigits) == std::string::npos && text.size() <= 3) {
    const int n = std::stoi(text);
    if (n >= 1 && n <= 500) return Verdict{true, text, {}};
  }
  return Verdict{false, {}, {}};
}

// Cases of a field's own rule, typed besides the kinds of input, and what each gives: kept (shown as typed) or
// refused with the message. A kind of input whose text is a case's is judged by the case too.
struct OwnCase {
  const char* window;
  int control;
  const char* typed;
  bool valid;
  const char* message = nullptr;
};

// The code list of the recipient details: items of one or two characters separated by commas, twenty at most; "#"
// starts an item and comes before a digit other than 0; a 0 that starts an item has a digit other than 0 after it;
// "*" ends an item.
constexpr const char* kCodeListWrong = "コードの入力が正しくありません。1～2文字のコードを「,」で区切って入力してください。";
constexpr const char* kCodeListFull = "コードは20件まで入力できます。";
const OwnCase kOwnCases[] = {
    {"fax-details-list", 4409, "12,34,#5,*,05", true},
    {"fax-details-list", 4409, "12,,34", false, kCodeListWrong},  // an empty item
    {"fax-details-list", 4409, ",12", false, kCodeListWrong},
    {"fax-details-list", 4409, "123", false, kCodeListWrong},  // an item of three characters
    {"fax-details-list", 4409, "#0", false, kCodeListWrong},
    {"fax-details-list", 4409, "0", false, kCodeListWrong},
    {"fax-details-list", 4409, "1,2,3,4,5,6,7,8,9,1,2,3,4,5,6,7,8,9,1,2", true},  // twenty items
    {"fax-details-list", 4409, "1,2,3,4,5,6,7,8,9,1,2,3,4,5,6,7,8,9,1,2,3", false, kCodeListFull},
    // The one character too many the walk pastes: fifty-nine zeros.
    {"fax-details-list", 4409, "00000000000000000000000000000000000000000000000000000000000", false, kCodeListWrong},
    {"fax-details-list", 4409, "12,34,#5", true},
};

// clang-format off
const Window kWindows[] = {
    // The document sheet of the print build.
    {"first-page", "document-print", "tab 0"},
    {"favourite-save", "document-print", "tab 0\nclick 1355", "click 1092", "click 1091", nullptr, true},
    {"favourite-edit", "document-print", "tab 0\nclick 1356", "click 1092", "key escape", nullptr, true},
    {"custom-size", "document-print", "tab 0\nclick 1816", "click 1092", "click 1091"},
    {"page-setup-binding", "document-print", "tab 0\nclick 1354\ntab 0", "click 1", "click 2"},
    {"page-setup-offsets", "document-print", "tab 0\nclick 1354\ntab 1", "click 1", "click 2"},
    {"page-setup-margins", "document-print", "tab 0\nclick 1354\ntab 2", "click 1", "click 2"},
    {"colour-adjustment", "document-print", "tab 2\nclick 1087\ntab 0", "click 1", "click 2"},
    {"new-stamp", "document-print", "tab 3\nclick 1358", "click 1408", "click 1091", "tab 3\nclick 1359"},
    {"units", "document-print", "tab 4\nclick 3313", "click 1092", "click 1091"},
    {"feature-page", "document-print", "tab 4"},
    {"colour-balance", "document-print", "tab 2\nclick 1091", "click 1", "click 2"},
    {"secure-print", "document-print", "tab 0\nselect 1699 1\nclick 3833", "click 1092", "click 1091"},
    {"stored-print", "document-print", "tab 0\nselect 1699 2\nclick 3833", "click 1092", "click 1091"},
    {"box-print", "document-print", "tab 0\nselect 1699 3\nclick 3833", "click 1092", "click 1091"},
    {"delayed-print", "document-print", "tab 0\nselect 1699 4\nclick 3833", "click 1092", "click 1091"},
    // The save-copy group of the stamp tab, and the job split of the feature list with its two limits.
    {"stamp-page", "document-print", "tab 3"},
    {"feature-split", "document-print", "tab 4\nselect 3300 2"},
    // The document sheet of the fax build.
    {"fax-page", "document-fax", "tab 0"},
    {"fax-details-box", "document-fax", "tab 0\nclick 4022", "click 1092", "click 1091"},
    {"fax-details-list", "document-fax", "tab 0\nclick 4022", "click 1092", "click 1091"},
    // The cover sheet box is left off behind each of its windows, which turn it on as they open.
    {"cover-sheet", "document-fax", "tab 0\nclick 4023\nclick 4024", "click 1092\nclick 4023", "click 1091\nclick 4023"},
    // The sender is saved as it is closed; opened again, the saved sender is edited (saving it again).
    {"fax-sender", "document-fax", "tab 0\nclick 4023\nclick 4024\nclick 4106", "click 4320\nclick 1092\nclick 1092\nclick 4023",
     "click 1091\nclick 1091\nclick 4023", "tab 0\nclick 4023\nclick 4024\nclick 4106\nclick 4321"},
    {"fax-first-page", "document-fax", "tab 1"},
    {"fax-page-setup-offsets", "document-fax", "tab 1\nclick 1354\ntab 1", "click 1", "click 2"},
    {"fax-new-stamp", "document-fax", "tab 3\nclick 1358", "click 1408", "click 1091", "tab 3\nclick 1359"},
    // The device sheets.
    {"user-paper-sizes", "device-print", "tab 0\nclick 1065", "click 1306", "click 1305"},
    {"device-options", "device-print", "tab 1"},
    {"device-identity", "device-fax", "tab 0"},
    {"print-device-identity", "device-print", "tab 0"},
    {"fax-device-options", "device-fax", "tab 1"},
};

// The sample model has the capability of long user ids and document names: 24 bytes of letters, digits and
// double-byte characters.
constexpr const char* kUserIdRule = "ユーザーIDは1～24文字で入力してください。(半角24文字、全角12文字まで)";
constexpr const char* kUserIdCharacters = "ユーザーIDには半角英数字、全角文字のみ入力できます。";
constexpr const char* kDocumentNameRule = "文書名は0～24文字で入力してください。(半角24文字、全角12文字まで)";
constexpr const char* kDocumentNameCharacters = "文書名には半角英数字、全角文字のみ入力できます。";
// Names and comments of favourites and stamps: printable and double-byte characters, the comments over lines.
constexpr const char* kNameCharacters = "名前には半角英数字、記号、スペース、全角文字のみ入力できます。";
constexpr const char* kCommentCharacters = "コメントには半角英数字、記号、スペース、改行、全角文字のみ入力できます。";
// The fax fields whose warning names neither the field nor a length.
constexpr const char* kBadCharacters = "入力した文字列に使用できない文字が含まれています。";

// The rule of every field, from its Part (the messages are the system's texts of the strings the Part names): the
// message of a refusal and, where a character breaks the rule and the warning names lengths, the one naming the
// characters the field takes.
const Field kFields[] = {
    // Print build, first page: copies 1-999 (three characters, the digits of the maximum); the zoom typed with the
    // manual zoom on, 25-400 %.
    {"first-page", 1011, Number(3, 1, 999), "7", "部数 は 1 から 999 の範囲で指定してください。"},
    {"first-page", 1010, Number(3, 25, 400), "150", "倍率(%) は 25 から 400 の範囲で指定してください。", nullptr,
     "click 1184"},
    // Save-favourite dialog: the name (32 bytes of printable and double-byte characters, no preset's name) and the
    // comment (255 bytes, may be empty, over several lines).
    // Both are renamed and commented again by the manage dialog the walk opens next, which the reopening shows.
    {"favourite-save", 1698, Text(32, kPrintable, true, 0, 32, true), "Walk 1",
     "名前は1～32文字で入力してください。(半角32文字、全角16文字まで)", kNameCharacters, nullptr, nullptr, false},
    {"favourite-save", 1700, Text(255, kLines, true, 0, 255, true), "walked\r\ncomment",
     "コメントは0～255文字で入力してください。(半角255文字、全角127文字まで)", kCommentCharacters, nullptr, nullptr,
     false},
    // Manage-favourites dialog, on the user favourite the walk saved: its name may not be empty, its comment may.
    {"favourite-edit", 1705, Text(32, kPrintable, true, 1, 32, false, true), "Walk 2",
     "名前は1～32文字で入力してください。(半角32文字、全角16文字まで)", kNameCharacters},
    {"favourite-edit", 1702, Text(255, kLines, true, 0, 255, true), "second\r\ncomment",
     "コメントは0～255文字で入力してください。(半角255文字、全角127文字まで)", kCommentCharacters},
    // Custom paper size, 0.1 mm steps in millimetres; a width below the range leaves no printable area (728).
    {"custom-size", 3791, Number(5, 900, 3048, 1), "200.5", "幅 は 90.0 から 304.8 の範囲で指定してください。"},
    {"custom-size", 3792, Number(5, 1480, 4572, 1), "300.5", "長さ は 148.0 から 457.2 の範囲で指定してください。"},
    // Binding margins (shown in millimetres, 0-30, writable once an edge to bind on is chosen) and print shifts
    // (-50.0 to 50.0 mm, writable once a position of the person's own is chosen).
    {"page-setup-binding", 1204, Number(3, 0, 30), "12", "とじしろ(おもて面) は 0 から 30 の範囲で指定してください。",
     nullptr, "select 1006 1"},
    {"page-setup-binding", 1010, Number(3, 0, 30), "9", "とじしろ(うら面) は 0 から 30 の範囲で指定してください。",
     nullptr, "select 1006 1"},
    {"page-setup-offsets", 2774, Number(5, -500, 500, 1, true), "-12.5",
     "横方向の移動量 は -50.0 から 50.0 の範囲で指定してください。", nullptr, "click 2786"},
    {"page-setup-offsets", 2778, Number(5, -500, 500, 1, true), "7.5",
     "縦方向の移動量 は -50.0 から 50.0 の範囲で指定してください。", nullptr, "click 2786"},
    // Margins of the chosen paper, 0.0 to 50.0 mm, writable once the user's own margins are on.
    {"page-setup-margins", 1666, Number(4, 0, 500, 1), "10.5", "上余白 は 0.0 から 50.0 の範囲で指定してください。",
     nullptr, "click 1658"},
    {"page-setup-margins", 1681, Number(4, 0, 500, 1), "11.5", "右余白 は 0.0 から 50.0 の範囲で指定してください。",
     nullptr, "click 1658"},
    {"page-setup-margins", 1676, Number(4, 0, 500, 1), "12.5", "下余白 は 0.0 から 50.0 の範囲で指定してください。",
     nullptr, "click 1658"},
    {"page-setup-margins", 1686, Number(4, 0, 500, 1), "13.5", "左余白 は 0.0 から 50.0 の範囲で指定してください。",
     nullptr, "click 1658"},
    // Colour adjustment: signed numbers of four characters, -100 to 100.
    {"colour-adjustment", 1094, Number(4, -100, 100, 0, true), "1", "明るさ は -100 から 100 の範囲で指定してください。"},
    {"colour-adjustment", 1099, Number(4, -100, 100, 0, true), "1", "彩度 は -100 から 100 の範囲で指定してください。"},
    {"colour-adjustment", 1103, Number(4, -100, 100, 0, true), "1",
     "コントラスト は -100 から 100 の範囲で指定してください。"},
    // New stamp: name (32) and text (64) of printable and double-byte characters, the angle -90 to 90 degrees
    // and the size in points.
    {"new-stamp", 1369, Text(32, kPrintable, true, 1, 32, false), "歩く印",
     "スタンプ名は1～32文字で入力してください。(半角32文字、全角16文字まで)",
     "スタンプ名には半角英数字、記号、スペース、全角文字のみ入力できます。"},
    {"new-stamp", 1388, Text(64, kPrintable, true, 1, 64, false), "WALKED",
     "文字列は1～64文字で入力してください。(半角64文字、全角32文字まで)",
     "文字列には半角英数字、記号、スペース、全角文字のみ入力できます。"},
    {"new-stamp", 1397, Number(3, -90, 90, 0, true), "30", "角度 は -90 から 90 の範囲で指定してください。"},
    {"new-stamp", 1390, Number(3, 7, 600), "33", "文字サイズ は 7 から 600 の範囲で指定してください。"},
    // Units dialog: the number of sheets a unit, 1-999, and the size of a unit of the user's own (1.0 to 200.0 mm,
    // writable once that unit is chosen).
    {"units", 4831, Number(3, 1, 999), "5", "枚数 は 1 から 999 の範囲で指定してください。"},
    {"units", 3821, Number(4, 10, 2000, 1), "12.5", "ユーザー単位の大きさ は 1.0 から 200.0 の範囲で指定してください。",
     nullptr, "select 4835 2"},
    // Feature page: the memo asked for at printing, writable once it is asked for (128 letters, no blank text).
    {"feature-page", 3294, Text(128, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", false, 0, 128, true, true),
     "Memo", "メモ内容は半角1～128文字(全角文字は2文字分)で入力してください。", "メモ内容には半角英字のみ入力できます。",
     "click 3292"},
    // Colour balance: the level of each density row of the colour chosen (cyan), writable once the balance is on;
    // the message names the row and the colour.
    {"colour-balance", 2600, Number(2, -4, 3, 0, true), "1", "ハイライト(シアン) は -4 から 3 の範囲で指定してください。",
     nullptr, "click 1227\nselect 1226 1"},
    {"colour-balance", 2601, Number(2, -4, 3, 0, true), "2", "中間調(シアン) は -4 から 3 の範囲で指定してください。",
     nullptr, "click 1227\nselect 1226 1"},
    {"colour-balance", 2602, Number(2, -4, 3, 0, true), "-2", "シャドウ(シアン) は -4 から 3 の範囲で指定してください。",
     nullptr, "click 1227\nselect 1226 1"},
    // Job-type details: user id, passcode (digits), document name, box number 1-500 with its passcode, and the
    // release time.
    {"secure-print", 1549, Text(24, kAlnum, true, 1, 24, true, true), "suzuki", kUserIdRule, kUserIdCharacters, nullptr,
     nullptr, false},
    {"secure-print", 1550, Text(4, kDigits, false, 0, 4, true), "1234", "暗証番号には4文字の半角数字を入力してください。"},
    {"secure-print", 1552, Text(24, kAlnum, true, 0, 24, true), "report", kDocumentNameRule, kDocumentNameCharacters,
     nullptr, nullptr, false},
    {"stored-print", 1549, Text(24, kAlnum, true, 1, 24, true, true), "tanaka", kUserIdRule, kUserIdCharacters},
    {"stored-print", 1552, Text(24, kAlnum, true, 0, 24, true), "monthly", kDocumentNameRule, kDocumentNameCharacters,
     nullptr, nullptr, false},
    {"box-print", 1557, Text(3, kDigits, false, 0, 3, true), "12", "ボックス番号は1～500の範囲で入力してください。", nullptr,
     nullptr, BoxNumber},
    {"box-print", 1558, Text(4, kDigits, false, 0, 4, true), "9876", "暗証番号には1～4文字の半角数字を入力してください。"},
    {"box-print", 1552, Text(24, kAlnum, true, 1, 24, true), "boxdoc",
     "文書名は1～24文字で入力してください。(半角24文字、全角12文字まで)", kDocumentNameCharacters, nullptr, nullptr,
     false},
    {"delayed-print", 3371, TwoDigits(Number(2, 0, 23)), "14", "印刷時刻(時) は 0 から 23 の範囲で指定してください。"},
    {"delayed-print", 3374, TwoDigits(Number(2, 0, 59)), "30", "印刷時刻(分) は 0 から 59 の範囲で指定してください。"},
    {"delayed-print", 1552, Text(24, kAlnum, true, 0, 24, true), "night", kDocumentNameRule, kDocumentNameCharacters},
    // Fax page: the destination (a fax number: the digits and letters of classes 9235 and 9220, 128
    // characters), name (40) and company of the recipient being entered (two lines; its entry fields become a list
    // entry when the page is left, and are emptied), the address book's file, and the time of a delayed send.
    {"fax-page", 4018, Text(128, kAlnum, false, 0, 128, true), "0312345678", "ファクス番号に使用できない文字が含まれています。",
     nullptr, nullptr, nullptr, false},
    {"fax-page", 4019, Text(40, kPrintable, true, 0, 40, true), "Sato", kBadCharacters, nullptr, nullptr, nullptr,
     false},
    {"fax-page", 4021, Text(82, kLines, true, 0, 82, true), "Mirel\r\nTokyo", kBadCharacters, nullptr, nullptr,
     CompanyLines, false},
    // The address book's file (a path of 260 bytes), offered once a book was browsed for.
    {"fax-page", 4008, Text(260, kPrintable, true, 0, 260, true), "D:/books/other.mab",
     "アドレス帳ファイル名に使用できない文字が含まれています。", nullptr,
     "choose \"C:\\\\books\\\\office.mab\"\nclick 4009"},
    {"fax-page", 4011, TwoDigits(Number(2, 0, 23)), "7", "送信時刻(時) は 0 から 23 の範囲で指定してください。", nullptr,
     "click 4010"},
    {"fax-page", 4015, TwoDigits(Number(2, 0, 59)), "45", "送信時刻(分) は 0 から 59 の範囲で指定してください。"},
    // Recipient details: box number and code (box mode 1), list number and code list (box mode 2), two texts. They
    // are the options of the destination being entered: leaving the page adds it with them to the list and empties
    // them, so they reach the job (the fax host test reads each there), not the reopened sheet.
    {"fax-details-box", 4404, Number(3, 0, 999), "12", "ボックス番号 は 0 から 999 の範囲で指定してください。", nullptr,
     "click 4403", nullptr, false},
    {"fax-details-box", 4405, Text(4, kDigits, false, 0, 4, true), "1234",
     "ボックスのパスワードは、空欄にするか4桁の数字で入力してください。", nullptr, "click 4403", BoxCode, false},
    {"fax-details-box", 4411, Text(20, kPrintable, false, 0, 20, true), "memo 1",
     "テキスト1には20文字以内の半角英数字と記号を入力してください。", nullptr, nullptr, nullptr, false},
    {"fax-details-box", 4412, Text(20, kPrintable, false, 0, 20, true), "memo 2",
     "テキスト2には20文字以内の半角英数字と記号を入力してください。", nullptr, nullptr, nullptr, false},
    {"fax-details-list", 4407, Number(2, 0, 99), "3", "リスト番号 は 0 から 99 の範囲で指定してください。", nullptr,
     "click 4406", nullptr, false},
    {"fax-details-list", 4409, Text(59, "#*,0123456789", false, 0, 59, true), "12,34,#5", kCodeListWrong, nullptr,
     "click 4406", nullptr, false},
    // Cover sheet: title (40 bytes) and comment (sixteen lines of 40 bytes), and the number of the cover.
    {"cover-sheet", 4107, OwnHandler(Text(40, kPrintable, true, 0, 40, true)), "Monthly report", kBadCharacters},
    {"cover-sheet", 4108, OwnHandler(Text(670, kLines, true, 0, 670, true)), "Please read\r\nThank you", kBadCharacters,
     nullptr, nullptr, CoverComment},
    {"cover-sheet", 4114, Text(4, kDigits, false, 0, 4, true), "1234", "番号には4文字以内の半角数字を入力してください。",
     nullptr, nullptr, CoverNumber},
    // The text that stands for hidden recipients, written while their box (379) is on.
    {"cover-sheet", 4110, Text(28, kPrintable, true, 0, 28, true), "All staff", kBadCharacters, nullptr, "click 4109"},
    // The sender of the cover sheet, entered as a new sender and saved: name and company (40 bytes), the address
    // (five lines of 40 bytes), the numbers (30) and the mail address (128), which take any character.
    {"fax-sender", 4302, Text(40, kPrintable, true, 0, 40, true), "Walker", kBadCharacters, nullptr, "click 4319"},
    {"fax-sender", 4303, Text(40, kPrintable, true, 0, 40, true), "Mirel Co", kBadCharacters},
    {"fax-sender", 4304, Text(208, kLines, true, 0, 208, true), "Tokyo\r\nChiyoda", kBadCharacters, nullptr, nullptr,
     AddressLines},
    {"fax-sender", 4305, Text(30, kPrintable, true, 0, 30, true), "03-1111-2222", kBadCharacters, nullptr, nullptr,
     AnyCharacter},
    {"fax-sender", 4306, Text(30, kPrintable, true, 0, 30, true), "03-1111-3333", kBadCharacters, nullptr, nullptr,
     AnyCharacter},
    {"fax-sender", 4317, Text(128, kPrintable, true, 0, 128, true), "walker@example.jp", kBadCharacters, nullptr,
     nullptr, AnyCharacter},
    // Fax build, first page and offsets.
    {"fax-first-page", 1010, Number(3, 25, 400), "150", "倍率(%) は 25 から 400 の範囲で指定してください。", nullptr,
     "click 1184"},
    {"fax-page-setup-offsets", 2774, Number(5, -500, 500, 1, true), "-12.5",
     "横方向の移動量 は -50.0 から 50.0 の範囲で指定してください。", nullptr, "click 2786"},
    {"fax-page-setup-offsets", 2778, Number(5, -500, 500, 1, true), "7.5",
     "縦方向の移動量 は -50.0 から 50.0 の範囲で指定してください。", nullptr, "click 2786"},
    {"fax-new-stamp", 1369, Text(32, kPrintable, true, 1, 32, false), "歩く印",
     "スタンプ名は1～32文字で入力してください。(半角32文字、全角16文字まで)",
     "スタンプ名には半角英数字、記号、スペース、全角文字のみ入力できます。"},
    {"fax-new-stamp", 1388, Text(64, kPrintable, true, 1, 64, false), "WALKED",
     "文字列は1～64文字で入力してください。(半角64文字、全角32文字まで)",
     "文字列には半角英数字、記号、スペース、全角文字のみ入力できます。"},
    {"fax-new-stamp", 1397, Number(3, -90, 90, 0, true), "30", "角度 は -90 から 90 の範囲で指定してください。"},
    // User-defined paper sizes: width and length of the chosen slot, checked when left; its name (14 bytes of
    // letters, digits, symbols and double-byte characters, held to its bytes while typing: only a character is
    // refused).
    {"user-paper-sizes", 1010, OwnHandler(Number(5, 900, 3048, 1)), "200.0",
     "幅 は 90.0 から 304.8 の範囲で指定してください。"},
    {"user-paper-sizes", 1011, OwnHandler(Number(5, 1480, 4572, 1)), "300.0",
     "長さ は 148.0 から 457.2 の範囲で指定してください。"},
    {"user-paper-sizes", 1204, Text(14, kNameChars, true, 0, 14, true), "WalkSize",
     "用紙名は0～14文字で入力してください。(半角14文字、全角7文字まで)",
     "用紙名には半角英数字、記号、全角文字のみ入力できます。"},
    // Device options: the name of a second media of the user's own, the third in its list (24 bytes of letters,
    // digits, symbols and double-byte characters; no blank); its message names the field.
    {"device-options", 5056, Text(24, kNameChars, true, 0, 24, true, true), "Glossy2",
     "名前は1～24文字で入力してください。(半角24文字、全角12文字まで)", "名前には半角英数字、記号、全角文字のみ入力できます。",
     "select 5055 2"},
    {"fax-device-options", 5056, Text(24, kNameChars, true, 0, 24, true, true), "Glossy2",
     "名前は1～24文字で入力してください。(半角24文字、全角12文字まで)", "名前には半角英数字、記号、全角文字のみ入力できます。",
     "select 5055 2"},
    // Dial prefixes of the sample model's dial mode 0: five characters of digits, "*", "#", each with its own
    // warning (the model's dial mode 1 would take the same characters with the warnings that name them).
    {"device-identity", 4610, Text(5, "#*0123456789", false, 0, 5, true), "9",
     "外線発信番号Aに使用できない文字が含まれています。"},
    {"device-identity", 4611, Text(5, "#*0123456789", false, 0, 5, true), "0",
     "外線発信番号Bに使用できない文字が含まれています。"},
    // The passcode of the user identification of both builds (12 digits, may be empty), shown once the kind of
    // identification asks for one.
    {"device-identity", 1347, Text(12, kDigits, false, 0, 12, true), "1234",
     "パスワードには1～12文字の半角数字を入力してください。", nullptr, "select 1061 1"},
    {"print-device-identity", 1347, Text(12, kDigits, false, 0, 12, true), "1234",
     "パスワードには1～12文字の半角数字を入力してください。", nullptr, "select 1061 1"},
    // The user id of the print build's identification, writable once the user information is sent with each job
    // and a user id is asked for: 31 bytes of letters, digits and double-byte characters, not empty or blank.
    {"print-device-identity", 1343, Text(31, kAlnum, true, 1, 31, false, true), "tanaka",
     "ユーザーIDは1～31文字で入力してください。(半角31文字、全角15文字まで)", kUserIdCharacters,
     "click 3484\ntype 1343 \"suzuki\"\nkey tab"},
    // The save-copy group, with both boxes on and every field filled first: the folder (127 bytes of printable and
    // double-byte characters) and the two file names (8 letters or digits).
    {"stamp-page", 1539, Text(127, kPrintable, true, 1, 127, false), "D:/saved",
     "フォルダーは1～127文字で入力してください。(半角127文字、全角63文字まで)",
     "フォルダーには半角英数字、記号、スペース、全角文字のみ入力できます。",
     "click 1537\nclick 1544\ntype 1539 \"C:/copies\"\nkey tab\ntype 1542 \"copy1\"\nkey tab\ntype 1546 \"copy2\"\nkey tab"},
    {"stamp-page", 1542, Text(8, kAlnum, false, 1, 8, false), "walk1", "ファイルには1～8文字の半角英数字を入力してください。"},
    {"stamp-page", 1546, Text(8, kAlnum, false, 1, 8, false), "walk2", "名前は1～8文字で入力してください。",
     "名前には半角英数字のみ入力できます。"},
    // The job split's number of pages (1-999) and size in kilobytes (1-99999), shown once it splits by both.
    {"feature-split", 3315, Number(4, 1, 999), "12", "分割ページ数 は 1 から 999 の範囲で指定してください。", nullptr,
     "select 3303 3"},
    {"feature-split", 3317, Number(5, 1, 99999), "2048", "分割サイズ(KB) は 1 から 99999 の範囲で指定してください。"},
};
// clang-format on

// Fields whose typing changes another field as their Part says: the new stamp's name follows its text.
struct Follower {
  const char* window;
  int control;
  int follower;
};
constexpr Follower kFollowers[] = {
    {"new-stamp", 1388, 1369},
    {"fax-new-stamp", 1388, 1369},
};

// Where a valid value reaches the job: the line of the job listing that carries it when the document sheet's
// DEVMODE after the walk is printed. The colour balance sends the levels of every colour while it is on, each as its
// lane's bit: level L of a lane with lowest bit b is b << (L + 3).
struct JobLine {
  const char* window;
  int control;
  const char* line;
};
constexpr JobLine kJobLines[] = {
    {"colour-balance", 2600, "PJL \"@PJL SET CYANHIGHLIGHT=16\""},  // 1 << 4
    {"colour-balance", 2601, "PJL \"@PJL SET CYANMIDTONE=8192\""},  // 0x100 << 5
    {"colour-balance", 2602, "PJL \"@PJL SET CYANSHADOW=131072\""},  // 0x10000 << 1
};

// A page to print the walked DEVMODE with.
constexpr char kJobPage[] = "brush solid 128 128 128\npen none\nrect 48 30 200 50\n";

// Edit boxes of the walked windows that the walk leaves alone, each with its reason; any other enabled edit box
// of a walked window without a rule is a finding.
struct NotWalked {
  const char* window;
  int control;
  const char* reason;
};
constexpr NotWalked kNotWalked[] = {
    {"cover-sheet", 4104, "the form's file, chosen with its Browse button and checked as a path"},
    {"device-options", 1750, "the device address: filled by the device search and never checked from the page"},
    {"fax-device-options", 1750, "the device address: filled by the device search and never checked from the page"},
    {"fax-details-box", 4407, "the list mode's fields, walked in fax-details-list"},
    {"fax-details-box", 4409, "the list mode's fields, walked in fax-details-list"},
    {"fax-details-list", 4404, "the box mode's fields, walked in fax-details-box"},
    {"fax-details-list", 4405, "the box mode's fields, walked in fax-details-box"},
    {"fax-details-list", 4411, "the texts, walked in fax-details-box"},
    {"fax-details-list", 4412, "the texts, walked in fax-details-box"},
    {"feature-split", 3294, "the memo, walked in feature-page"},
};

// Findings the walk knows of, each left to the change that owns it: where, the field (0: any), the input (an input
// name, or "*" for any) and why.
struct Known {
  const char* window;
  int control;
  const char* input;
  const char* reason;
};
// clang-format off
const std::vector<Known> kKnown = {
};
// clang-format on

// ---- The host's report -----------------------------------------------------------------------------------------

struct Message {
  std::string text;
  unsigned style = 0;
};

struct Mark {
  size_t boxes = 0;
  std::string front;
  int focus = 0;
};

struct ShownControl {
  std::string kind;
  bool enabled = false;
  std::string text;
};

// A control's text as the report escapes it (\\, \r, \n, \t, \xNN) back to the text itself.
std::string Unescaped(std::string_view shown)
{
  std::string text;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != '\\' || i + 1 == shown.size()) {
      text += shown[i];
      continue;
    }
    const char c = shown[++i];
    if (c == 'r') {
      text += '\r';
    } else if (c == 'n') {
      text += '\n';
    } else if (c == 't') {
      text += '\t';
    } else if (c == 'x' && i + 2 < shown.size()) {
      text += static_cast<char>(std::stoi(std::string(shown.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      text += c;
    }
  }
  return text;
}

// What a run of the sheets command reported: the message boxes in order, the marks and the controls by label.
struct Report {
  std::vector<Message> messages;
  std::map<std::string, Mark> marks;
  std::map<std::string, std::map<int, ShownControl>> controls;
  std::vector<std::string> faults;
};

Report ReadReport(const std::string& out)
{
  Report r;
  std::istringstream lines(out);
  bool inMessage = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("message ", 0) == 0) {
      const size_t style = line.find("(style 0x");
      const size_t colon = line.find(": ", line.find(" answered "));
      Message m;
      if (style != std::string::npos) m.style = static_cast<unsigned>(std::stoul(line.substr(style + 9), nullptr, 16));
      if (colon != std::string::npos) m.text = line.substr(colon + 2);
      r.messages.push_back(m);
      inMessage = true;
      continue;
    }
    if (line.rfind("mark ", 0) == 0) {
      inMessage = false;
      const size_t boxes = line.rfind(" boxes=");
      const size_t front = line.rfind(" front=");
      const size_t focus = line.rfind(" focus=");
      if (boxes == std::string::npos || front == std::string::npos || focus == std::string::npos) continue;
      Mark m;
      m.boxes = std::stoul(line.substr(boxes + 7));
      m.front = line.substr(front + 7, focus - front - 7);
      m.focus = std::stoi(line.substr(focus + 7));
      r.marks[line.substr(5, boxes - 5)] = m;
      continue;
    }
    if (line.rfind("control ", 0) == 0) {
      inMessage = false;
      std::istringstream words(line.substr(8));
      std::string label, kind, state;
      int id = 0;
      words >> label >> id >> kind >> state;
      const size_t at = line.find(" text=\"");
      const std::string_view shown =
          at == std::string::npos ? std::string_view() : std::string_view(line).substr(at + 7, line.size() - at - 8);
      ShownControl c{kind, state == "enabled", Unescaped(shown)};
      r.controls[label][id] = c;
      continue;
    }
    if (line.rfind("fault", 0) == 0) {
      r.faults.push_back(line);
      inMessage = false;
      continue;
    }
    if (inMessage && !r.messages.empty() && line.rfind("sheets: ", 0) != 0 && line.rfind("devmode: ", 0) != 0) {
      r.messages.back().text += "\n" + line;
    } else {
      inMessage = false;
    }
  }
  return r;
}

// ---- The dialog templates --------------------------------------------------------------------------------------

// The edit styles of the controls of every dialog template of the driver's resource file, by template and control:
// a field that takes digit keys only, or none at all.
class TemplateStyles {
 public:
  explicit TemplateStyles(const std::string& driverDir)
  {
    EXPECT_TRUE(hostfx::ForEachTemplateControl(driverDir, [&](int id, const PLAT_DIALOG_CONTROL_INFO& control) {
      styles_[{id, static_cast<int>(control.id)}] = control.style;
    })) << driverDir;
  }
  [[nodiscard]] DWORD Style(const std::string& front, int control) const
  {
    if (front.empty() || front.find_first_not_of(kDigits) != std::string::npos) return 0;
    const auto it = styles_.find({std::stoi(front), control});
    return it == styles_.end() ? 0 : it->second;
  }

 private:
  std::map<std::pair<int, int>, DWORD> styles_;
};

// ---- Expectations ----------------------------------------------------------------------------------------------

// The text the field holds after a person typed `typed` over `previous`: what the keys put in (digit keys only in a
// field that takes no other), cut to the characters it takes and, where the class holds it while typing, to its
// bytes, or the previous text back when a character has no form in the code page.
std::string Effective(const Rule& rule, bool digitKeysOnly, const std::string& typed, const std::string& previous)
{
  std::u32string text;
  for (const char32_t cp : Decode(typed)) {
    if (digitKeysOnly && (cp < U'0' || cp > U'9')) continue;
    if (static_cast<int>(text.size()) < rule.maxChars) text += cp;
  }
  // A key the field refuses leaves its selected text in place: only an accepted one replaces it.
  if (text.empty() && !typed.empty()) return previous;
  if (!rule.typingLimit) return Encode(text);
  for (const char32_t cp : text) {
    if (Cp932Bytes(cp) == 0) return previous;
  }
  const int limit = rule.number ? rule.maxChars : std::min(rule.maxChars, rule.maxBytes);
  while (Cp932Length(text) > limit) text.pop_back();
  return Encode(text);
}

// What the field's rule makes of a text.
Verdict Judge(const Field& field, const std::string& text)
{
  const Rule& rule = field.rule;
  for (const OwnCase& c : kOwnCases) {
    if (c.control == field.control && std::string_view(c.window) == field.window && text == c.typed) {
      return c.valid ? Verdict{true, text, {}} : Verdict{false, {}, c.message};
    }
  }
  if (field.special != nullptr) {
    if (const std::optional<Verdict> v = field.special(text)) {
      Verdict decided = *v;
      if (!decided.valid && decided.message.empty()) decided.message = field.refusal;
      return decided;
    }
  }
  const Verdict refused{false, {}, field.refusal};
  if (rule.number) {
    std::string_view t = text;
    bool negative = false;
    if (!t.empty() && t[0] == '-') {
      if (!rule.sign) return refused;
      negative = true;
      t.remove_prefix(1);
    }
    const size_t dot = t.find('.');
    const std::string_view whole = t.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : t.substr(dot + 1);
    if ((whole.empty() && fraction.empty()) || whole.find_first_not_of(kDigits) != std::string_view::npos ||
        fraction.find_first_not_of(kDigits) != std::string_view::npos ||
        (dot != std::string_view::npos && (rule.digits == 0 || static_cast<int>(fraction.size()) > rule.digits))) {
      return refused;
    }
    long value = whole.empty() ? 0 : std::stol(std::string(whole));
    std::string digits(fraction);
    digits.resize(static_cast<size_t>(rule.digits), '0');
    for (const char c : digits) value = value * 10 + (c - '0');
    if (negative) value = -value;
    if (rule.ranged && (value < rule.minimum || value > rule.maximum)) return refused;
    return {true, FormatNumber(rule, value), {}};
  }
  const std::u32string chars = Decode(text);
  if (chars.empty()) return rule.emptyOk ? Verdict{true, "", {}} : refused;
  // A character the field does not take is its reason, whatever the text's length.
  const Verdict badCharacter{false, {}, field.characters != nullptr ? field.characters : field.refusal};
  if (std::any_of(chars.begin(), chars.end(), [](char32_t cp) { return Cp932Bytes(cp) == 0; })) return badCharacter;
  bool blank = true;
  for (const char32_t cp : chars) {
    const bool single = cp < 0x80;
    if (single ? rule.singles.find(static_cast<char>(cp)) == std::string_view::npos
               : (IsHalfWidthKana(cp) || !rule.doubles)) {
      return badCharacter;
    }
    blank = blank && (cp == U' ' || cp == U'\u3000');
  }
  const int bytes = Cp932Length(chars);
  if ((blank && rule.blankRefused) || bytes < rule.minBytes || bytes > rule.maxBytes) return refused;
  return {true, text, {}};
}

// ---- The walk --------------------------------------------------------------------------------------------------

struct SheetCase {
  const char* name;  // as the windows name it
  const char* kind;
  const char* interface;
};
constexpr SheetCase kSheets[] = {
    {"document-print", "document", "print"},
    {"document-fax", "document", "fax"},
    {"device-print", "device", "print"},
    {"device-fax", "device", "fax"},
};

std::vector<const Field*> FieldsOf(const Window& window)
{
  std::vector<const Field*> fields;
  for (const Field& f : kFields) {
    if (std::string_view(f.window) == window.name) fields.push_back(&f);
  }
  return fields;
}

std::string Lines(const char* actions) { return actions == nullptr ? std::string() : std::string(actions) + "\n"; }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A text as a person's keys type it: a line break is Enter, the character CR, which a multi-line edit makes CR LF.
std::string Keys(const std::string& text)
{
  std::string keys;
  for (size_t i = 0; i < text.size(); ++i) {
    keys += text[i];
    if (text.compare(i, 2, "\r\n") == 0) ++i;
  }
  return Quoted(keys);
}

std::string Label(const Window& w, int control, const std::string& step)
{
  return std::string(w.name) + "|" + std::to_string(control) + "|" + step;
}

std::string Look(const std::string& label) { return "mark " + Quoted(label) + "\ncontrols " + Quoted(label) + "\n"; }

// One input the walk gives a field: the kinds of input its rule can be given, then the cases of its own rule.
struct Attempt {
  std::string step;  // the step's part of the label
  std::string name;  // as a finding names it
  std::string typed;
  bool paste = false;
};

std::vector<Attempt> Attempts(const Field& field)
{
  std::vector<Attempt> attempts;
  for (int i = 0; i < static_cast<int>(Input::Count); ++i) {
    const std::optional<std::string> typed = Typed(field.rule, static_cast<Input>(i));
    if (!typed) continue;
    // A text one character too long is pasted: typed, each of its characters would be a change of its own.
    const bool paste = !field.rule.number && static_cast<Input>(i) == Input::TooLong;
    attempts.push_back({std::to_string(i), kInputNames[i], *typed, paste});
  }
  int k = 0;
  for (const OwnCase& c : kOwnCases) {
    if (c.control != field.control || std::string_view(c.window) != field.window) continue;
    attempts.push_back({"case-" + std::to_string(k++), "\"" + std::string(c.typed) + "\"", c.typed, false});
  }
  return attempts;
}

// The input a refusal is left in when Cancel is pressed: the first the rule refuses that typing leaves as it is
// (one that typing cuts or undoes is no refusal left in the field), for a number one of digits alone (a field that
// takes digit keys only would keep nothing else).
std::optional<std::string> CancelInput(const Field& field)
{
  for (const Attempt& a : Attempts(field)) {
    if (a.typed.empty() || Effective(field.rule, false, a.typed, std::string()) != a.typed) continue;
    if (field.rule.number && a.typed.find_first_not_of(kDigits) != std::string::npos) continue;
    if (!Judge(field, a.typed).valid) return a.typed;
  }
  return std::nullopt;
}

// How the walk cancels a dialog: the field left holding an input its rule refuses (the last field that has one),
// and whether Cancel's first press is taken by that field's warning, shown as the field loses the focus to Cancel
// (the press goes to the warning's box); the second press then closes the dialog.
struct CancelPlan {
  int field = 0;
  std::string input;
  bool firstPressTaken = false;
};

CancelPlan PlanCancel(const Window& w)
{
  CancelPlan plan;
  for (const Field* f : FieldsOf(w)) {
    if (const std::optional<std::string> bad = CancelInput(*f)) {
      plan = {f->control, *bad, !w.quietCancel && !Judge(*f, *bad).whileTyping};
    }
  }
  return plan;
}

std::string FirstLine(const char* actions)
{
  const std::string all(actions);
  return all.substr(0, all.find('\n')) + "\n";
}

// What a person does first so that the window's fields take input, each once.
std::string Prepares(const std::vector<const Field*>& fields)
{
  std::string s;
  std::set<std::string> prepared;
  for (const Field* f : fields) {
    if (f->prepare != nullptr && prepared.insert(f->prepare).second) s += Lines(f->prepare);
  }
  return s;
}

// The sheet's actions: for each window, every field's bad inputs in one opening of it, a dialog then cancelled
// with a refused input in its last field; then the valid values, the window closed with OK and opened again; the
// sheet's OK at the end.
std::string WalkScript(const SheetCase& sheet)
{
  std::string s = "autoanswer ok\n";
  for (const Window& w : kWindows) {
    if (std::string_view(w.sheet) != sheet.name) continue;
    const bool dialog = w.close != nullptr;
    const std::vector<const Field*> fields = FieldsOf(w);
    if (fields.empty()) continue;
    s += Lines(w.open) + Prepares(fields);
    for (const Field* f : fields) {
      s += Look(Label(w, f->control, "open"));
      for (const Attempt& a : Attempts(*f)) {
        s += std::string(a.paste ? "paste " : "type ") + std::to_string(f->control) + " " + Keys(a.typed);
        s += "\nkey tab\n";
        s += Look(Label(w, f->control, a.step));
      }
    }
    if (dialog) {
      const CancelPlan cancel = PlanCancel(w);
      if (cancel.field != 0) s += "type " + std::to_string(cancel.field) + " " + Keys(cancel.input) + "\n";
      if (cancel.firstPressTaken) s += FirstLine(w.cancel) + "mark " + Quoted(Label(w, 0, "cancel-taken")) + "\n";
      s += Lines(w.cancel) + "mark " + Quoted(Label(w, 0, "cancel")) + "\n";
      s += Lines(w.open) + Prepares(fields);
    }
    s += Look(Label(w, 0, "valid-open"));
    for (const Field* f : fields) {
      s += "type " + std::to_string(f->control) + " " + Keys(f->valid) + "\nkey tab\n";
      s += Look(Label(w, f->control, "valid"));
    }
    if (dialog) {
      s += Lines(w.close) + "mark " + Quoted(Label(w, 0, "closed")) + "\n";
      s += Lines(w.reopen != nullptr ? w.reopen : w.open) + Look(Label(w, 0, "reopened")) + Lines(w.close);
    }
  }
  return s + "ok\n";
}

// The second run: each window opened again on what the first run's OK left, looked at and left.
std::string AgainScript(const SheetCase& sheet)
{
  std::string s = "autoanswer ok\n";
  for (const Window& w : kWindows) {
    if (std::string_view(w.sheet) != sheet.name) continue;
    s += Lines(w.reopen != nullptr ? w.reopen : w.open) + Look(Label(w, 0, "again")) + Lines(w.cancel);
  }
  return s + "cancel\n";
}

bool IsEditKind(const std::string& kind) { return kind == "EDIT" || kind == "COMBOBOX"; }

// Compares what one run showed with what the rules expect; each difference is "window, field, input, expected,
// found".
class Walker {
 public:
  Walker(const Report& report, const TemplateStyles& styles) : r_(report), styles_(styles) {}

  std::vector<std::string> findings;

  void WalkWindow(const Window& w)
  {
    const bool dialog = w.close != nullptr;
    if (FieldsOf(w).empty()) return;
    for (const Field* f : FieldsOf(w)) WalkField(w, *f);
    if (dialog) CheckCancel(w);
    ValidPass(w, dialog);
    CheckEveryEditWalked(w);
  }

  void Again(const Window& w)
  {
    const ShownControls* seen = Controls(Label(w, 0, "again"));
    for (const Field* f : FieldsOf(w)) {
      if (!f->keeps) continue;
      if (seen == nullptr) {
        Add(w, f->control, kAgainName, "the window open", "it did not open");
        continue;
      }
      CheckKept(w, *f, *seen, kAgainName);
    }
  }

 private:
  using ShownControls = std::map<int, ShownControl>;

  const ShownControls* Controls(const std::string& label) const
  {
    const auto it = r_.controls.find(label);
    return it == r_.controls.end() ? nullptr : &it->second;
  }
  const Mark* MarkOf(const std::string& label) const
  {
    const auto it = r_.marks.find(label);
    return it == r_.marks.end() ? nullptr : &it->second;
  }

  void Add(const Window& w, int control, const std::string& input, const std::string& expected, const std::string& found)
  {
    findings.push_back(std::string(w.name) + ", " + std::to_string(control) + ", " + input + ", expected " + expected +
                       ", found " + found);
  }

  static std::string Shown(const std::string& text) { return "\"" + text + "\""; }

  std::string MessagesText(size_t from, size_t to) const
  {
    std::string t;
    for (size_t i = from; i < to && i < r_.messages.size(); ++i) t += (t.empty() ? "" : " + ") + Shown(r_.messages[i].text);
    return t.empty() ? "no message" : t;
  }

  void CheckKept(const Window& w, const Field& f, const ShownControls& seen, const char* input)
  {
    const auto it = seen.find(f.control);
    const Verdict v = Judge(f, f.valid);
    if (it == seen.end()) {
      Add(w, f.control, input, Shown(v.shown), "the field not shown");
    } else if (it->second.text != v.shown) {
      Add(w, f.control, input, Shown(v.shown), Shown(it->second.text));
    }
  }

  // One step: the field's text before and after, the boxes shown, and the other fields.
  // `good` is the field's last good value, which a refusal puts back.
  void Step(const Window& w, const Field& f, const std::string& input, const std::string& before,
            const std::string& after, const Verdict& expected, bool typedSomething, const std::string& good)
  {
    const Mark* b = MarkOf(before);
    const Mark* a = MarkOf(after);
    const ShownControls* cb = Controls(before);
    const ShownControls* ca = Controls(after);
    if (b == nullptr || a == nullptr || cb == nullptr || ca == nullptr) {
      Add(w, f.control, input, "the step played", "the run ended before it");
      return;
    }
    const auto was = cb->find(f.control);
    const auto is = ca->find(f.control);
    if (was == cb->end() || is == ca->end()) {
      Add(w, f.control, input, "the field shown", "it is gone (window in front " + a->front + ")");
      return;
    }
    const size_t boxes = a->boxes - b->boxes;
    const std::string expectedText = !typedSomething ? was->second.text : expected.valid ? expected.shown : good;
    if (!typedSomething || expected.valid) {
      if (boxes != 0) Add(w, f.control, input, "no message", MessagesText(b->boxes, a->boxes));
    } else {
      if (boxes != 1 || expected.message != r_.messages[b->boxes].text) {
        Add(w, f.control, input, "one message " + Shown(expected.message), MessagesText(b->boxes, a->boxes));
      }
      // The field refused what it was left with: the focus is back in it, not on where Tab went.
      if (!expected.whileTyping && a->focus != f.control) {
        Add(w, f.control, input, "the focus back in the field", "the focus on " + std::to_string(a->focus));
      }
    }
    if (is->second.text != expectedText) {
      Add(w, f.control, input, "the field " + Shown(expectedText), Shown(is->second.text));
    }
    // Nothing else changes, but what the field's Part makes follow it.
    for (const auto& [id, shown] : *cb) {
      if (id == f.control || !IsEditKind(shown.kind)) continue;
      const auto now = ca->find(id);
      const bool follows = std::any_of(std::begin(kFollowers), std::end(kFollowers), [&](const Follower& k) {
        return w.name == std::string_view(k.window) && k.control == f.control && k.follower == id;
      });
      if (follows) continue;
      if (now == ca->end()) {
        Add(w, f.control, input, "field " + std::to_string(id) + " kept", "it is gone");
      } else if (now->second.text != shown.text) {
        Add(w, f.control, input, "field " + std::to_string(id) + " kept at " + Shown(shown.text),
            Shown(now->second.text));
      }
    }
  }

  void WalkField(const Window& w, const Field& f)
  {
    const std::string open = Label(w, f.control, "open");
    const ShownControls* first = Controls(open);
    const Mark* opened = MarkOf(open);
    if (first == nullptr || opened == nullptr) {
      Add(w, f.control, "opening", "the window open", "the run ended before it");
      return;
    }
    const auto field = first->find(f.control);
    if (field == first->end() || !field->second.enabled) {
      Add(w, f.control, "opening", "the field ready for typing",
          field == first->end() ? "it is not shown (window in front " + opened->front + ")" : "it is disabled");
      return;
    }
    const bool digitKeys = (styles_.Style(opened->front, f.control) & ES_NUMBER) != 0;
    std::string before = open;
    std::string previous = field->second.text;  // what the field shows before a step
    std::string good = previous;                // its last good value
    for (const Attempt& a : Attempts(f)) {
      const std::string after = Label(w, f.control, a.step);
      const std::string effective = Effective(f.rule, digitKeys, a.typed, previous);
      const bool changed = effective != previous;
      const Verdict v = Judge(f, effective);
      Step(w, f, a.name, before, after, v, changed, good);
      if (changed && v.valid) good = v.shown;
      if (const ShownControls* now = Controls(after)) {
        const auto it = now->find(f.control);
        if (it != now->end()) previous = it->second.text;
      }
      before = after;
    }
    last_ = before;
  }

  // Every enabled edit box the window shows has a rule in the walk, or its reason to be left alone.
  void CheckEveryEditWalked(const Window& w)
  {
    const ShownControls* seen = Controls(Label(w, 0, "valid-open"));
    if (seen == nullptr) return;
    const std::vector<const Field*> fields = FieldsOf(w);
    for (const auto& [id, shown] : *seen) {
      if (shown.kind != "EDIT" || !shown.enabled) continue;
      const bool ruled = std::any_of(fields.begin(), fields.end(), [&](const Field* f) { return f->control == id; });
      const bool left = std::any_of(std::begin(kNotWalked), std::end(kNotWalked), [&](const NotWalked& n) {
        return n.control == id && std::string_view(n.window) == w.name;
      });
      if (!ruled && !left) Add(w, id, "the walk", "a rule for every edit box", "an edit box without one");
    }
  }

  // Cancel closes the dialog, with at most one message for the refused input left in its last field: a field that
  // warns as it loses the focus to Cancel takes Cancel's first press and keeps the focus, and the second press
  // closes the dialog without refusing it again. A dialog that checks nothing while the focus is on its Cancel
  // closes at the first press without a word.
  void CheckCancel(const Window& w)
  {
    const std::vector<const Field*> fields = FieldsOf(w);
    const Mark* opened = fields.empty() ? nullptr : MarkOf(Label(w, fields.front()->control, "open"));
    const Mark* cancelled = MarkOf(Label(w, 0, "cancel"));
    const Mark* last = MarkOf(last_);
    const CancelPlan plan = PlanCancel(w);
    if (cancelled == nullptr || opened == nullptr || last == nullptr) {
      Add(w, 0, kCancelName, "the dialog closed", "the run ended before it");
      return;
    }
    if (cancelled->front == opened->front) Add(w, 0, kCancelName, "the dialog closed", "it is still open");
    if (!plan.firstPressTaken) {
      if (cancelled->boxes - last->boxes > (w.quietCancel ? 0 : 1)) {
        Add(w, 0, kCancelName, w.quietCancel ? "no message" : "at most one message",
            MessagesText(last->boxes, cancelled->boxes));
      }
      return;
    }
    const Mark* taken = MarkOf(Label(w, 0, "cancel-taken"));
    if (taken == nullptr) {
      Add(w, plan.field, kCancelName, "the first press taken", "the run ended before it");
      return;
    }
    if (taken->front != opened->front) {
      Add(w, plan.field, kCancelName, "the first press taken by the warning", "the dialog closed");
    }
    if (taken->boxes - last->boxes != 1) {
      Add(w, plan.field, kCancelName, "one message", MessagesText(last->boxes, taken->boxes));
    }
    if (taken->focus != plan.field) {
      Add(w, plan.field, kCancelName, "the focus back in the field", "the focus on " + std::to_string(taken->focus));
    }
    // The refused text was put back: the second press finds nothing to refuse (the dialog may still say what its
    // Cancel does, as the job-type details do of the job type they reset).
    for (size_t i = taken->boxes; i < cancelled->boxes && i < r_.messages.size(); ++i) {
      if (taken->boxes > 0 && r_.messages[i].text == r_.messages[taken->boxes - 1].text) {
        Add(w, plan.field, kCancelName, "the refusal once", MessagesText(last->boxes, cancelled->boxes));
      }
    }
  }

  void ValidPass(const Window& w, bool dialog)
  {
    std::string before = Label(w, 0, "valid-open");
    for (const Field* f : FieldsOf(w)) {
      const std::string after = Label(w, f->control, "valid");
      const Verdict v = Judge(*f, f->valid);
      EXPECT_TRUE(v.valid) << w.name << " " << f->control << ": the walk's valid value breaks its own rule";
      const ShownControls* cb = Controls(before);
      const auto was = cb != nullptr ? cb->find(f->control) : std::map<int, ShownControl>::const_iterator();
      if (cb != nullptr && was != cb->end() && was->second.text == v.shown) {
        Add(w, f->control, kValidName, "a value other than the one shown", Shown(v.shown));
      }
      Step(w, *f, kValidName, before, after, v, true, v.shown);
      before = after;
    }
    if (!dialog) return;
    const Mark* closed = MarkOf(Label(w, 0, "closed"));
    const Mark* opened = MarkOf(Label(w, 0, "valid-open"));
    if (closed == nullptr || opened == nullptr || closed->front == opened->front) {
      Add(w, 0, "OK", "the dialog closed", closed == nullptr ? "the run ended before it" : "it is still open");
    }
    const ShownControls* seen = Controls(Label(w, 0, "reopened"));
    for (const Field* f : FieldsOf(w)) {
      if (seen == nullptr) {
        Add(w, f->control, kReopenName, "the dialog open again", "it did not open");
      } else {
        CheckKept(w, *f, *seen, kReopenName);
      }
    }
  }

  const Report& r_;
  const TemplateStyles& styles_;
  std::string last_;  // the label of the last step of the bad inputs
};

bool IsKnown(const std::string& finding, const Known& k)
{
  const std::string where = std::string(k.window) + ", " + (k.control == 0 ? "" : std::to_string(k.control) + ", ");
  if (finding.rfind(where, 0) != 0) return false;
  if (std::string_view(k.input) == "*") return true;
  const size_t inputAt = finding.find(", ", std::string(k.window).size() + 2);
  return inputAt != std::string::npos && finding.compare(inputAt + 2, std::string_view(k.input).size(), k.input) == 0;
}

class EditWalk : public hostfx::HostFixture {
 protected:
  // Plays the sheet's walk and its reopening in one host and reports every finding that is not known.
  void WalkSheet(const SheetCase& sheet)
  {
    const std::string walk = dir_ + "/" + sheet.name + ".actions";
    const std::string again = dir_ + "/" + sheet.name + "-again.actions";
    std::ofstream(walk) << WalkScript(sheet);
    std::ofstream(again) << AgainScript(sheet);
    const std::string devmode = dir_ + "/" + sheet.name + ".bin";
    const std::string walkOut = dir_ + "/" + sheet.name + "-walk.out";
    const std::string againOut = dir_ + "/" + sheet.name + "-again.out";
    std::string lines = std::string("sheets ") + sheet.kind + " --actions \"" + walk + "\" --devmode \"" + devmode +
                        "\" --stdout \"" + walkOut + "\"\n";
    lines += std::string("sheets ") + sheet.kind + " --actions \"" + again + "\" --devmode \"" + dir_ + "/again.bin\"" +
             (std::string(sheet.kind) == "document" ? " --job-devmode \"" + devmode + "\"" : std::string()) +
             " --stdout \"" + againOut + "\"\n";
    // The print build's document sheet: its DEVMODE printed, for the values that reach the job (the new stamp's
    // typed text size among them, one the size list does not offer). The stamp page's walk leaves a saved copy on,
    // whose job stores the document without the print's header lines: the copy is turned off for this print.
    const bool printsJob = std::string_view(sheet.name) == kSheets[0].name;
    const std::string jobOut = dir_ + "/" + sheet.name + "-job.out";
    if (printsJob) {
      const std::string page = dir_ + "/job.script";
      std::ofstream(page) << kJobPage;
      lines += "--script \"" + page + "\" --job-devmode \"" + devmode + "\" --set 336=0 --out \"" + dir_ +
               "/walked.prn\" --stdout \"" + jobOut + "\"\n";
    }
    const std::string list = dir_ + "/" + sheet.name + ".runs";
    std::ofstream(list) << lines;
    const Outcome run = Run(sheet.name, {"--root", root_, "--driver", driver_, "--interface", sheet.interface,
                                         "--runs", list});
    const Report walked = ReadReport(hostfx::ReadText(walkOut));
    const Report reopened = ReadReport(hostfx::ReadText(againOut));
    const TemplateStyles styles(driver_);
    Walker judge(walked, styles);
    Walker judgeAgain(reopened, styles);
    for (const Window& w : kWindows) {
      if (std::string_view(w.sheet) != sheet.name) continue;
      judge.WalkWindow(w);
      judgeAgain.Again(w);
    }
    std::vector<std::string> findings = judge.findings;
    findings.insert(findings.end(), judgeAgain.findings.begin(), judgeAgain.findings.end());
    if (printsJob) {
      const std::vector<std::string> pjl = hostfx::Operators(hostfx::ReadText(jobOut), "PJL");
      if (pjl.empty()) findings.push_back("the walked settings did not print: " + run.err);
      for (const JobLine& j : kJobLines) {
        if (std::find(pjl.begin(), pjl.end(), j.line) != pjl.end()) continue;
        const std::string_view line(j.line);
        const std::string key(line.substr(0, line.find('=') + 1));
        std::string found;
        for (const std::string& p : pjl) {
          if (p.rfind(key, 0) == 0) found += (found.empty() ? "" : " + ") + p;
        }
        findings.push_back(std::string(j.window) + ", " + std::to_string(j.control) + ", the job, expected " + j.line +
                           ", found " + (found.empty() ? "no such line" : found));
      }
    }
    for (const std::string& fault : walked.faults) findings.push_back(std::string(sheet.name) + ", 0, the walk, no fault, " + fault);
    for (const std::string& fault : reopened.faults) findings.push_back(std::string(sheet.name) + ", 0, the reopening, no fault, " + fault);
    std::set<const Known*> used;
    for (const std::string& finding : findings) {
      const Known* known = nullptr;
      for (const Known& k : kKnown) {
        if (IsKnown(finding, k)) known = &k;
      }
      if (known != nullptr) {
        used.insert(known);
      } else {
        ADD_FAILURE() << finding;
      }
    }
    for (const Known& k : kKnown) {
      const bool ofSheet = std::string_view(k.window) == sheet.name ||
                           std::any_of(std::begin(kWindows), std::end(kWindows), [&](const Window& w) {
                             return std::string_view(w.name) == k.window && std::string_view(w.sheet) == sheet.name;
                           });
      if (ofSheet && !used.contains(&k)) {
        ADD_FAILURE() << k.window << ", " << k.control << ", " << k.input
                      << ": the known failure is found no more; take it out of the table (" << k.reason << ")";
      }
    }
    EXPECT_NE(run.Exit(), -1) << run.err;
  }
};

TEST_F(EditWalk, DocumentSheetOfThePrintBuild) { WalkSheet(kSheets[0]); }
TEST_F(EditWalk, DocumentSheetOfTheFaxBuild) { WalkSheet(kSheets[1]); }
TEST_F(EditWalk, DeviceSheetOfThePrintBuild) { WalkSheet(kSheets[2]); }
TEST_F(EditWalk, DeviceSheetOfTheFaxBuild) { WalkSheet(kSheets[3]); }

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
