// The settings tree of a favourite on the sample printer, read back from the tree control as indented text.
#include "ui/print/favorites_tree.h"

#include <gtest/gtest.h>

#include "settings/option_lists.h"
#include "settings/paper_margins.h"
#include "settings/process_services.h"
#include "tests/ui/favorites_fixture.h"
#include "win/commctrl.h"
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

  // One line per item, two blanks per level, "+" before an expanded item.
  std::u16string Dump(HTREEITEM parent = TVI_ROOT, int depth = 0)
  {
    std::u16string out;
    auto next = [&](UINT code, HTREEITEM item) {
      return reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    };
    for (HTREEITEM item = parent == TVI_ROOT ? next(TVGN_ROOT, nullptr) : next(TVGN_CHILD, parent); item != nullptr;
         item = next(TVGN_NEXT, item)) {
      WCHAR text[FAV_TREE_TEXT_CHARS] = {};
      TVITEMW get{};
      get.mask = TVIF_TEXT | TVIF_HANDLE;
      get.hItem = item;
      get.pszText = text;
      get.cchTextMax = FAV_TREE_TEXT_CHARS;
      SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&get));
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

std::string Narrow(const std::u16string& text)
{
  return std::string(text.begin(), text.end());
}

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
  EXPECT_NE(tree.find(u"      *余白を指定する : オン\n      +用紙の余白\n        Letter\n          左余白 : 4.6\n"),
            std::u16string::npos);
  EXPECT_NE(tree.find(u"        +A4\n          *左余白 : 5.0\n          右余白 : 4.6\n"
                      u"          上余白 : 4.6\n          *下余白 : 6.0\n"),
            std::u16string::npos);

  SetSetting(settings.data(), FAV_ID_OWN_MARGINS, 0);
  EXPECT_EQ(Show(settings).find(u"用紙の余白"), std::u16string::npos) << "at its default: no margins group";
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
