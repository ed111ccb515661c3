// The settings tree of a favourite on the sample printer, read back from the tree control as indented text.
#include "ui/print/favorites_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "settings/option_lists.h"
#include "settings/paper_list.h"
#include "settings/paper_margins.h"
#include "settings/process_services.h"
#include "settings/stamps.h"
#include "tests/ui/favorites_fixture.h"
#include "win/commctrl.h"
#include "win/gdi.h"
#include "win/gdi_print.h"
#include "win/gdi_raster.h"
#include "win/user.h"

namespace uitest {
namespace { namespace MIREL_UNITY_ID {

constexpr int kTreeId = 1759;
constexpr WORD kJobType = 334;
constexpr WORD kSecret = 436;

class FavoritesTree : public FavoritesFixture {
 protected:
  void SetUp() override
  {
    FavoritesFixture::SetUp();
    ASSERT_TRUE(module_.Ready());
    sys_AcquireResourceModule();
    INITCOMMONCONTROLSEX init{sizeof init, ICC_WIN95_CLASSES};
    ASSERT_TRUE(InitCommonControlsEx(&init));
    dialog_ = CreateWindowExW(0, u"STATIC", u"manage", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(dialog_, nullptr);
    tree_ = CreateWindowExW(0, WC_TREEVIEWW, nullptr, WS_CHILD | TVS_HASBUTTONS, 0, 0, 300, 200, dialog_,
                            reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kTreeId)), nullptr, nullptr);
    ASSERT_NE(tree_, nullptr);
    favorites_.capacity = capacity_;
    scope_ = FavoriteTreeScope{Printer(), context_, Current(), PrinterData(), &favorites_, sys_GetResourceModule(),
                               &units_, 0, 0};
  }
  void TearDown() override
  {
    if (dialog_ != nullptr) DestroyWindow(dialog_);
    if (favorites_.treeSettings != nullptr) GlobalFree(favorites_.treeSettings);
    favorites_.treeSettings = nullptr;
    sys_ReleaseResourceModule();
    FavoritesFixture::TearDown();
  }

  std::u16string ItemText(HTREEITEM item)
  {
    WCHAR text[FAV_TREE_TEXT_CHARS] = {};
    TVITEMW get{};
    get.mask = TVIF_TEXT | TVIF_HANDLE;
    get.hItem = item;
    get.pszText = text;
    get.cchTextMax = FAV_TREE_TEXT_CHARS;
    EXPECT_TRUE(SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get)));
    return text;
  }
  // One line per item, two blanks per level, "+" before an expanded item.
  std::u16string Dump(HTREEITEM parent = TVI_ROOT, int depth = 0)
  {
    std::u16string out;
    auto next = [&](UINT code, HTREEITEM item) {
      return reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    };
    for (HTREEITEM item = parent == TVI_ROOT ? next(TVGN_ROOT, nullptr) : next(TVGN_CHILD, parent); item != nullptr;
         item = next(TVGN_NEXT, item)) {
      const std::u16string text = ItemText(item);
      const auto state = static_cast<UINT>(SendMessageW(tree_, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item),
                                                        TVIS_EXPANDED));
      out += std::u16string(static_cast<size_t>(depth) * 2, u' ') + ((state & TVIS_EXPANDED) ? u"+" : u"") + text +
             u"\n";
      out += Dump(item, depth + 1);
    }
    return out;
  }
  std::u16string Show(std::vector<BYTE>& settings)
  {
    EXPECT_EQ(fav_ShowFavoriteTree(&scope_, dialog_, settings.data(), 3, kTreeId), 1);
    return Dump();
  }

  StartedModule module_{driver_};
  HWND dialog_ = nullptr;
  HWND tree_ = nullptr;
  UnitFlags units_{};
  FavoriteTreeScope scope_{};
};

// UTF-8, so that a failure shows the Japanese lines readably.
std::string Narrow(const std::u16string& text) { return Utf8(text.c_str()); }

TEST_F(FavoritesTree, DefaultsShowNoStarAndNothingExpanded)
{
  std::vector<BYTE> settings(current_);
  const std::u16string tree = Show(settings);
  SCOPED_TRACE(Narrow(tree));
  EXPECT_EQ(tree.find(u'*'), std::u16string::npos);
  EXPECT_EQ(tree.find(u'+'), std::u16string::npos);
  EXPECT_EQ(tree.rfind(u"基本\n", 0), 0u) << "the first group first";
  EXPECT_NE(tree.find(u"\n  両面印刷 : オフ\n"), std::u16string::npos);
  EXPECT_NE(tree.find(u" : 100\n"), std::u16string::npos) << "a free number of an edit shows its value";
  EXPECT_EQ(tree.find(u"用紙の余白"), std::u16string::npos);
  EXPECT_EQ(tree.find(u"\n    スタンプ\n"), std::u16string::npos) << "no stamp name, no stamp group";
}

TEST_F(FavoritesTree, ChangedValuesAreStarredAndTheirBranchesExpanded)
{
  std::vector<BYTE> settings(current_);
  SetSetting(settings.data(), 16, 3);
  SetSetting(settings.data(), kJobType, 3);
  const char16_t* secret = u"abcd";
  BYTE slot[8] = {};
  std::memcpy(slot, &secret, sizeof secret);
  ASSERT_EQ(ddm_SetSettingById(kSecret, settings.data(), nullptr, DDM_WSTR, 10, slot), DDM_OK);
  const std::u16string tree = Show(settings);
  SCOPED_TRACE(Narrow(tree));
  EXPECT_NE(tree.find(u"+基本\n"), std::u16string::npos);
  EXPECT_NE(tree.find(u"\n  *両面印刷 : 短辺とじ\n"), std::u16string::npos);
  EXPECT_EQ(tree.find(u"abcd"), std::u16string::npos) << "a secret shows only its length";
  EXPECT_EQ(tree.find(u"出力\n"), tree.find(u"\n出力\n") + 1) << "an unchanged group stays collapsed";

  // The tables stay as they are: a second fill of other settings chooses other children.
  std::vector<BYTE> plain(current_);
  const std::u16string again = Show(plain);
  EXPECT_EQ(again.find(u'*'), std::u16string::npos);
}

TEST_F(FavoritesTree, OwnMarginsListEveryPaper)
{
  std::vector<BYTE> settings(current_);
  SetSetting(settings.data(), FAV_ID_OWN_MARGINS, 1);
  const LONG margins[4] = {46, 60, 46, 50};
  ASSERT_EQ(fav_WriteMarginValue(Printer(), context_, 3, MARGIN_PORTRAIT, u"9", margins), 1);
  const std::u16string tree = Show(settings);
  SCOPED_TRACE(Narrow(tree));
  // Every paper with its four margins; the one with margins of its own starred and expanded.
  EXPECT_NE(tree.find(u"      *余白を指定する : オン\n      +用紙の余白\n        レター\n          上余白 : 4.6\n"),
            std::u16string::npos);
  // The caller order is top, bottom, right, left: A4's bottom is 6.0 and its left 5.0.
  EXPECT_NE(tree.find(u"        +A4\n          上余白 : 4.6\n          右余白 : 4.6\n"
                      u"          *下余白 : 6.0\n          *左余白 : 5.0\n"),
            std::u16string::npos);

  SetSetting(settings.data(), FAV_ID_OWN_MARGINS, 0);
  EXPECT_EQ(Show(settings).find(u"用紙の余白"), std::u16string::npos) << "at its default: no margins group";
}

// The first lines of the Japanese sample as the document sheet shows their values: the whole group label and
// every line "name : value" in full (the gallery's 930 showed "基", "出力方法 : 通", "用紙サイズ" and
// "出力用紙サイズ :").
TEST_F(FavoritesTree, JapaneseLinesHoldTheWholeNameAndValue)
{
  std::vector<BYTE> settings(current_);
  const std::u16string tree = Show(settings);
  SCOPED_TRACE(Narrow(tree));
  EXPECT_EQ(tree.rfind(u"基本\n  出力方法 : 通常印刷\n  用紙サイズ : A4\n  印刷の向き : 縦\n"
                       u"  出力用紙サイズ : 原稿と同じ\n  部数 : 1\n",
                       0),
            0u);
}

// The lines as the tree draws them: each within the label rectangle the tree gives the item (TVM_GETITEMRECT,
// text only; the text is drawn 2 pixels in), which must be as wide as the text in the tree's font.
// A label sized at a fixed width a character cut every double-byte line as drawn ("基本" showed as "基",
// "用紙サイズ : A4" as "用紙サイズ") although the item held the whole line (the test above).
TEST_F(FavoritesTree, EveryLineIsDrawnWhole)
{
  LOGFONTW face{};
  face.lfHeight = -11;  // the dialog font's size
  face.lfWeight = 400;
  HFONT font = CreateFontIndirectW(&face);
  ASSERT_NE(font, nullptr);
  SendMessageW(tree_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  std::vector<BYTE> settings(current_);
  const std::u16string tree = Show(settings);

  // Every item open, so that every line has a row.
  auto next = [&](UINT code, HTREEITEM item) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
  };
  std::vector<HTREEITEM> items;
  std::vector<HTREEITEM> pending{next(TVGN_ROOT, nullptr)};
  while (!pending.empty()) {
    HTREEITEM item = pending.back();
    pending.pop_back();
    for (; item != nullptr; item = next(TVGN_NEXT, item)) {
      items.push_back(item);
      if (HTREEITEM child = next(TVGN_CHILD, item); child != nullptr) {
        SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
        pending.push_back(child);
      }
    }
  }
  ASSERT_GT(items.size(), 20u) << Narrow(tree);
  HDC dc = GetDC(tree_);
  ASSERT_NE(dc, nullptr);
  const HGDIOBJ kept = SelectObject(dc, font);
  for (HTREEITEM item : items) {
    const std::u16string text = ItemText(item);
    RECT label{};
    std::memcpy(&label, &item, sizeof item);
    ASSERT_TRUE(SendMessageW(tree_, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label))) << Narrow(text);
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size));
    EXPECT_GE(label.right - label.left - 2, size.cx) << "cut as drawn: " << Narrow(text);
  }
  SelectObject(dc, kept);
  ReleaseDC(tree_, dc);
  SendMessageW(tree_, WM_SETFONT, 0, FALSE);
  DeleteObject(font);
}

// The stamp and annotation fonts show their face name under the font label, starred only when the face is not the
// built-in stamp's (305) or the default annotation font's (358), whatever the model's default says.
TEST_F(FavoritesTree, FontLinesCompareWithTheBuiltInFaces)
{
  StampRecord builtin{};
  ASSERT_EQ(store_BuildBuiltinStamp(&builtin, 1), 1);
  LOGFONTW annotation{};
  ASSERT_EQ(store_BuildStampFont(&annotation, 0), 1);
  const std::u16string stampFace(builtin.font.lfFaceName);
  const std::u16string annotationFace(annotation.lfFaceName);
  struct Case {
    WORD id;
    std::u16string face;
    bool starred;
  };
  for (const Case& c : {Case{305, stampFace, false}, Case{305, u"IPAPGothic", true},
                        Case{358, annotationFace, false}, Case{358, u"IPAPGothic", true}}) {
    SCOPED_TRACE(c.id);
    std::vector<BYTE> settings(current_);
    const char16_t* name = u"社外秘";
    const char16_t* face = c.face.c_str();
    BYTE slot[8] = {};
    std::memcpy(slot, &name, sizeof name);
    ASSERT_EQ(ddm_SetSettingById(297, settings.data(), nullptr, DDM_WSTR, 8, slot), DDM_OK);
    std::memcpy(slot, &face, sizeof face);
    const auto bytes = static_cast<LONG>(2 * (c.face.size() + 1));
    ASSERT_EQ(ddm_SetSettingById(c.id, settings.data(), nullptr, DDM_WSTR, bytes, slot), DDM_OK);
    const std::u16string tree = Show(settings);
    SCOPED_TRACE(Narrow(tree));
    const std::u16string line = (c.starred ? u"*" : u"") + std::u16string(u"フォント : ") + c.face + u"\n";
    EXPECT_NE(tree.find(line), std::u16string::npos);
  }
}

// With the merged forms list on (setting 5201 and the spooler's user forms), the paper line names the form of the
// paper code; a code no form has leaves the value empty.
TEST_F(FavoritesTree, PaperLineNamesTheFormOfTheMergedList)
{
  SetSetting(Current(), 5201, 1, PrinterData());
  for (int n = 1; n <= 20; ++n) {
    std::u16string name = u"User paper ";
    for (char ch : std::to_string(n)) name += static_cast<char16_t>(ch);
    FORM_INFO_1W form{FORM_USER, name.data(), {100000, 150000}, {0, 0, 100000, 150000}};
    ASSERT_TRUE(AddFormW(Printer(), 1, reinterpret_cast<LPBYTE>(&form))) << n;
  }
  ASSERT_EQ(cfg_BuildPaperFormList(Printer(), context_, PrinterData()), PFL_OK);
  ASSERT_EQ(cfg_HasPaperFormList(context_), 1);
  struct Case {
    LONG paper;
    const char16_t* line;
  };
  for (const Case& c : {Case{9, u"用紙サイズ : A4\n"}, Case{1, u"*用紙サイズ : Letter\n"}, Case{999, u"*用紙サイズ : \n"}}) {
    SCOPED_TRACE(c.paper);
    std::vector<BYTE> settings(current_);
    SetSetting(settings.data(), 8, c.paper);
    const std::u16string tree = Show(settings);
    SCOPED_TRACE(Narrow(tree));
    EXPECT_NE(tree.find(c.line), std::u16string::npos);
  }
  EXPECT_EQ(cfg_FreePaperFormList(context_), PFL_OK);
}

TEST(FavoritesTreeNames, DisplayNames)
{
  WCHAR hidden[] = u"!Hidden";
  WCHAR folded[] = u"Two\nlines\n";
  EXPECT_EQ(fav_TreeDisplayName(hidden), 0);
  EXPECT_EQ(fav_TreeDisplayName(nullptr), 0);
  EXPECT_EQ(fav_TreeDisplayName(folded), 1);
  EXPECT_EQ(std::u16string(folded), u"Twolines");
}

}  // namespace MIREL_UNITY_ID
using namespace MIREL_UNITY_ID;
}  // namespace
}  // namespace uitest
