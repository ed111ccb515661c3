// Owner-drawn tray rows as the calls they make on a recording DC: the four columns of a tray, paper 273 without
// orientation, custom paper types with and without the user's name, the second media column only with
// capability bit 54, a label that only begins like another, the ellipsis; and the tray setting lookups.
#include <string>
#include <vector>

#include "settings/setting_dictionary.h"
#include "tests/ui/handler_page.h"
#include "ui/core/tray_list.h"
#include "win/gdi_raster.h"

namespace { namespace MIREL_UNITY_ID {

using Texts = std::vector<std::string>;

// The option list stored under this setting supplies the labels, and SetUp binds the one list box
// item to it, so a row's text can be looked up there.
constexpr WORD kPaperSource = 265;
constexpr LONG kTrayList = 1739;
constexpr WORD kTray1 = 261;   // its size, orientation, type and media settings
constexpr WORD kTray10 = 262;
constexpr WORD kCustomTypeName2 = 6402;
// Exact equality is what Draw tests, so a measuring call, which carries DT_CALCRECT as well, never
// counts as drawn text.
constexpr UINT kDrawn = DT_NOPREFIX;  // a DrawTextW that draws (not DT_CALCRECT)

constexpr SettingBinding kSourceBinding[] = {{kPaperSource, 0}};

// One text that was really drawn, with the x position in pixels where its rectangle starts.
struct Call {
  std::string text;
  int left;
};

// A plain function, because the recorder hook takes a function pointer and a context. The context
// has to be a vector of strings that outlives the hook, so users detach it before that vector goes
// away.
void Recorder(void* context, const char* line)
{
  static_cast<std::vector<std::string>*>(context)->push_back(line);
}

// Each test stores settings for a tray through Tray, SetName and SetMediaColumn, then calls Draw
// or RowTexts, which paint one list entry and turn the recorded lines back into texts and
// positions. SetUp leaves tray 1 as A4 upright and tray 10 as A3 sideways, so a row drawn from the
// wrong tray shows different text.
class TrayRows : public uitest::HandlerPage {
 protected:
  void SetUp() override
  {
    HandlerPage::SetUp();
    // Entries whose labels begin alike come in the option list first.
    PutOptionList(kPaperSource, DDM_USHORT,
                  {{kTray10, u"Tray 10"}, {kTray1, u"Tray 1"}, {4, u"Manual feed"}, {258, u"Other"}});
    // The setting ids are asked for instead of written down, so the option lists land on whatever
    // ids the lookups answer for each tray.
    for (WORD tray : {kTray1, kTray10}) {
      WORD size = 0, orientation = 0, type = 0, media = 0;
      ASSERT_EQ(ctl_GetTraySettingIds(tray, &size, &orientation, &type), 1);
      ASSERT_EQ(ctl_GetTrayMediaSettingId(tray, &media), 1);
      PutOptionList(size, DDM_USHORT, {{8, u"A3 (297 x 420 mm)"}, {9, u"A4 (210 x 297 mm)"},
                                       {273, u"Free"}, {275, u"Custom (9-29)"}});
      PutOptionList(orientation, DDM_USHORT, {{1, u"Up"}, {2, u"Side"}});
      PutOptionList(type, DDM_USHORT, {{1, u"Plain (64-90 g)"}, {14, u"Custom 2 (user)"}});
      PutOptionList(media, DDM_USHORT, {{1, u"Coated (glossy)"}, {17, u"None"}});
    }
    Tray(kTray10, 8, 2, 1, 1);
    Tray(kTray1, 9, 1, 1, 1);
    Open({uitest::HandlerItem(kTrayList, kSourceBinding, 1, 2, nullptr, nullptr)},
         {{kTrayList, u"LISTBOX", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, {0, 0, 250, 80}}});
    // The order here fixes the itemID passed to Draw: 0 is Tray 1, 1 is Tray 10, 2 is Manual feed
    // and 3 is an entry absent from the option list.
    for (const char16_t* entry : {u"Tray 1", u"Tray 10", u"Manual feed", u"Missing"}) {
      SendMessageW(GetDlgItem(dialog_, kTrayList), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
    }
    // The column starts are 71, 123 and 164 in dialog units. MapDialogRect turns them into pixels
    // by the dialog's font, so this can only run after Open has created the dialog.
    RECT units{71, 0, 123, 0};
    RECT fourth{164, 0, 0, 0};
    MapDialogRect(dialog_, &units);
    MapDialogRect(dialog_, &fourth);
    column2_ = units.left;
    column3_ = units.right;
    column4_ = fourth.left;
    SetMediaColumn(true);
  }
  // Stores the four values of one tray in the order size, orientation, type, media. A failed
  // ASSERT here returns from this helper only, so the calling test carries on.
  void Tray(WORD tray, LONG size, LONG orientation, LONG type, LONG media)
  {
    WORD ids[4] = {};
    ASSERT_EQ(ctl_GetTraySettingIds(tray, &ids[0], &ids[1], &ids[2]), 1);
    ASSERT_EQ(ctl_GetTrayMediaSettingId(tray, &ids[3]), 1);
    const LONG values[4] = {size, orientation, type, media};
    for (int i = 0; i < 4; ++i) SetStored(ids[i], values[i]);
  }
  void SetMediaColumn(bool on)
  {
    // Capability bits lie in 32-bit words, so bit 54 is bit 22 of words[1]. The other bits of that
    // word keep their values.
    const DWORD bit = 1u << (54 - 32);
    state_->capabilities.words[1] = on ? (state_->capabilities.words[1] | bit) : (state_->capabilities.words[1] & ~bit);
  }
  void SetName(const std::u16string& name)
  {
    std::u16string text = name;
    // The setter gets a string setting as a slot holding the pointer's bytes, not as the
    // characters. The local copy of the name keeps that pointer valid during the call, and the
    // size counts bytes with the terminator: "Art (matt)" has 10 characters and gives 22.
    BYTE slot[8] = {};
    const WCHAR* pointer = text.c_str();
    std::memcpy(slot, &pointer, sizeof pointer);
    ASSERT_EQ(ddm_SetSettingById(kCustomTypeName2, session_->current.settings, session_->current.printerData, DDM_WSTR,
                                 static_cast<LONG>((text.size() + 1) * sizeof(WCHAR)), slot),
              DDM_OK);
  }
  // The row of entry `index` drawn on a recording DC: its answer, the drawn texts and the icons.
  int Draw(UINT index, std::vector<Call>* texts, std::vector<std::string>* icons)
  {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 400, 20);
    HGDIOBJ old = SelectObject(dc, bitmap);
    std::vector<std::string> lines;
    plat_SetDcRecorder(dc, Recorder, &lines);
    DRAWITEMSTRUCT draw{};
    draw.CtlType = ODT_LISTBOX;
    draw.CtlID = kTrayList;
    draw.itemID = index;
    draw.itemAction = ODA_DRAWENTIRE;
    draw.hwndItem = GetDlgItem(dialog_, kTrayList);
    draw.hDC = dc;
    draw.rcItem = RECT{0, 0, 400, 20};
    const int answer = ctl_DrawTrayRow(&context_, &items_[0], &draw, TRAY_ROW_LIST, 2, 1);
    // The recorder is detached before the clean-up so that no later call writes to the local
    // vector. The old bitmap then goes back first, because GDI does not delete a bitmap that is
    // still selected into a DC.
    plat_SetDcRecorder(dc, nullptr, nullptr);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    for (const std::string& line : lines) {
      if (line.rfind("DrawIconEx ", 0) == 0) icons->push_back(line);
      if (line.rfind("DrawTextW \"", 0) != 0) continue;
      // The prefix with its opening quote is 11 characters long, so the text starts at 11 and runs
      // to the next quote. A label containing a double quote would be cut there.
      const size_t close = line.find('"', 11);
      int left = 0, top = 0, right = 0, bottom = 0;
      unsigned format = 0;
      // Five numbers must follow the text: the rectangle and then the format. Only left and format
      // are used, but the others have to be read to reach the format.
      if (std::sscanf(line.c_str() + close + 1, " %d %d %d %d %u", &left, &top, &right, &bottom, &format) == 5 &&
          format == kDrawn) {
        texts->push_back({line.substr(11, close - 11), left});
      }
    }
    return answer;
  }
  std::vector<std::string> RowTexts(UINT index, int expectedAnswer = 1)
  {
    std::vector<Call> calls;
    std::vector<std::string> icons;
    // EXPECT is needed here because the ASSERT macros return without a value and do not compile in
    // a function that returns one.
    EXPECT_EQ(Draw(index, &calls, &icons), expectedAnswer);
    std::vector<std::string> texts;
    for (const Call& c : calls) texts.push_back(c.text);
    return texts;
  }

  int column2_ = 0;
  int column3_ = 0;
  int column4_ = 0;
};


TEST_F(TrayRows, FourColumnsOfATrayAtTheirPlaces)
{
  std::vector<Call> calls;
  std::vector<std::string> icons;
  ASSERT_EQ(Draw(0, &calls, &icons), 1);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].text, "Tray 1");
  EXPECT_EQ(calls[0].left, 2);
  // The whole label picks tray 1 (A4), not tray 10 whose label it begins.
  EXPECT_EQ(calls[1].text, "A4 Up");
  EXPECT_EQ(calls[1].left, column2_ + 14);
  // A label is cut at its opening parenthesis and keeps the space before it: "Plain (64-90 g)"
  // becomes "Plain ". In column 2 the orientation follows that space, which gives "A4 Up".
  EXPECT_EQ(calls[2].text, "Plain ");
  EXPECT_EQ(calls[2].left, column3_);
  EXPECT_EQ(calls[3].text, "Coated ");
  EXPECT_EQ(calls[3].left, column4_);
  ASSERT_EQ(icons.size(), 1u);
  // The trailing spaces make the comparison cover whole numbers: the icon sits exactly at column 2
  // and y 0, with the size text 14 pixels to its right.
  EXPECT_EQ(icons[0].rfind("DrawIconEx " + std::to_string(column2_) + " 0 ", 0), 0u) << icons[0];
  EXPECT_EQ(RowTexts(1), (Texts{"Tray 10", "A3 Side", "Plain ", "Coated "}));
}

TEST_F(TrayRows, RowCases)
{
  struct Case {
    const char* name;
    LONG size, type, media;
    std::u16string customName;
    bool mediaColumn;
    Texts expected;
    size_t icons;
  };
  // Every row is drawn for tray 1 with orientation 1, so the missing "Up" with paper 273 is due to
  // the paper alone. A user's name is drawn whole, parentheses included, while the stock label
  // "Custom 2 (user)" is cut. Media 17 has a label in the option list and still draws no column.
  const Case cases[] = {
      {"paper 273: no icon, no orientation", 273, 1, 1, u"", true, {"Tray 1", "Free ", "Plain ", "Coated "}, 0},
      {"custom range: the text inside the parentheses", 275, 1, 1, u"", true,
       {"Tray 1", "9-29 Up", "Plain ", "Coated "}, 1},
      {"custom type 14 without a name", 9, 14, 1, u"", true, {"Tray 1", "A4 Up", "Custom 2 ", "Coated "}, 1},
      {"custom type 14 with a name", 9, 14, 1, u"Art (matt)", true, {"Tray 1", "A4 Up", "Art (matt)", "Coated "}, 1},
      {"second media 17: no column 4", 9, 1, 17, u"", true, {"Tray 1", "A4 Up", "Plain "}, 1},
      {"without bit 54: no column 4", 9, 1, 1, u"", false, {"Tray 1", "A4 Up", "Plain "}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All the state a case depends on is written again each round. Otherwise the name from the
    // fourth case or a cleared capability bit would carry over into the next one.
    Tray(kTray1, c.size, 1, c.type, c.media);
    SetName(c.customName);
    SetMediaColumn(c.mediaColumn);
    std::vector<Call> calls;
    std::vector<std::string> icons;
    ASSERT_EQ(Draw(0, &calls, &icons), 1);
    Texts texts;
    for (const Call& call : calls) texts.push_back(call.text);
    EXPECT_EQ(texts, c.expected);
    EXPECT_EQ(icons.size(), c.icons);
  }
}

TEST_F(TrayRows, OtherEntriesDrawTheirLabelOnly)
{
  EXPECT_EQ(RowTexts(2), (Texts{"Manual feed", "\u666e\u901a\u7d19"}));  // value 4 shows the paper type of 388
  // Not in the option list: column 1, answer 0.
  EXPECT_EQ(RowTexts(3, 0), (Texts{"Missing"}));
}

TEST_F(TrayRows, EllipsisCutsToTheColumn)
{
  HDC dc = CreateCompatibleDC(nullptr);
  std::vector<std::string> lines;
  plat_SetDcRecorder(dc, Recorder, &lines);
  SIZE one{};
  GetTextExtentPoint32W(dc, u"W", 1, &one);
  SIZE dots{};
  GetTextExtentPoint32W(dc, u"...", 3, &dots);
  struct Case {
    const char* name;
    std::u16string text;
    int width;
    const char* drawn;  // null: nothing drawn
  };
  const Case cases[] = {
      {"fits", u"W", one.cx, "W"},
      {"one character wider than its column", u"W", one.cx - 1, "..."},
      {"a long text keeps what fits", u"WWWWWWWWWW", one.cx * 3 + dots.cx, "WWW..."},
      {"a column of width 0", u"W", 0, nullptr},
      {"a column of negative width", u"W", -5, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Measuring calls and earlier cases may have left lines behind, and the zero-width cases need
    // a list that holds this call's lines only.
    lines.clear();
    EXPECT_EQ(ctl_DrawTextWithEllipsis(dc, nullptr, 10, 0, 10 + c.width, c.text.c_str()), 1);
    std::string last;
    for (const std::string& line : lines) {
      // 2048 is DT_NOPREFIX, so this suffix picks the calls that draw and skips those that
      // measure. The last such line wins.
      if (line.rfind("DrawTextW \"", 0) == 0 && line.size() > 5 && line.substr(line.size() - 5) == " 2048") {
        last = line.substr(11, line.find('"', 11) - 11);
      }
    }
    if (c.drawn == nullptr) {
      // Stricter than finding no drawn text: a column without width must not cause even a
      // measuring call, yet the function still answers 1.
      EXPECT_TRUE(lines.empty());
    } else {
      EXPECT_EQ(last, c.drawn);
    }
  }
  plat_SetDcRecorder(dc, nullptr, nullptr);
  DeleteDC(dc);
}

TEST(TrayLookups, SettingsAndNames)
{
  WORD size = 0, orientation = 0, type = 0, media = 0;
  ASSERT_EQ(ctl_GetTraySettingIds(274, &size, &orientation, &type), 1);
  EXPECT_EQ(size, 6221);
  EXPECT_EQ(orientation, 6236);
  EXPECT_EQ(type, 6251);
  ASSERT_EQ(ctl_GetTrayMediaSettingId(1, &media), 1);
  EXPECT_EQ(media, 6295);
  EXPECT_EQ(ctl_GetTraySettingIds(7, &size, &orientation, &type), 0);
  struct Case {
    WORD value;
    int typeAnswer;
    WORD typeName;
    int mediaAnswer;
    WORD mediaName;
  };
  // Where a name exists, its id follows from the value: types 13 to 17 give 6388 + value, and
  // media 11, 13 and 15 give 6400 + value. So type 13 is 6401 and media 13 is 6413. Values 11 and
  // 18 show that a type or a media can lack a name.
  const Case cases[] = {{11, 0, 0, 1, 6411}, {13, 1, 6401, 1, 6413}, {15, 1, 6403, 1, 6415},
                        {16, 1, 6404, 0, 0},  {17, 1, 6405, 0, 0},    {18, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    WORD id = 0;
    EXPECT_EQ(ctl_GetPaperTypeNameId(c.value, &id), c.typeAnswer);
    // The id is compared only after a positive answer, since nothing is required of it when the
    // lookup fails.
    if (c.typeAnswer != 0) {
      EXPECT_EQ(id, c.typeName);
    }
    EXPECT_EQ(ctl_GetMediaNameId(c.value, &id), c.mediaAnswer);
    if (c.mediaAnswer != 0) {
      EXPECT_EQ(id, c.mediaName);
    }
  }
  // The lists end with 0, and one matching id is enough. The first two differ only in their second
  // id, so 4369 alone turns the answer from 0 to 1.
  const WORD none[] = {7, 265, 0};
  const WORD edge[] = {7, 4369, 0};
  const WORD between[] = {6190, 6265, 6325, 0};
  const WORD name[] = {6420, 0};
  EXPECT_EQ(ctl_HasTraySettingId(none), 0);
  EXPECT_EQ(ctl_HasTraySettingId(edge), 1);
  EXPECT_EQ(ctl_HasTraySettingId(between), 0);
  EXPECT_EQ(ctl_HasTraySettingId(name), 1);
  EXPECT_EQ(ctl_HasTraySettingId(nullptr), 0);
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
