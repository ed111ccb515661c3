// The settings tree of a favourite: a static definition of groups, feature branches and setting lines, filled
// into a tree-view control with a star before every value that differs from the model's default.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win/types.h"

struct DriverContext;
struct FavoritesContext;
struct UnitFlags;

constexpr LONG FAV_TREE_END = -3;         // string id that ends a node table
constexpr DWORD FAV_TREE_TEXT_CHARS = 512;
constexpr DWORD FAV_TREE_LABEL_CHARS = 256;
constexpr WCHAR FAV_TREE_MARK[] = u"*";
constexpr WCHAR FAV_TREE_SEPARATOR[] = u" : ";

// A node: a group (string, children), a feature branch (setting, children) or a line (setting, no children;
// a string replaces the feature's name as label). The tables are constant: the few nodes whose children depend on
// the favourite get them chosen at each fill.
struct FavoriteTreeNode {
  LONG stringId;
  WORD settingId;
  const FavoriteTreeNode* children;
};
#if UINTPTR_MAX == UINT64_MAX
static_assert(sizeof(FavoriteTreeNode) == 16);
static_assert(offsetof(FavoriteTreeNode, settingId) == 4 && offsetof(FavoriteTreeNode, children) == 8);
#endif

// What a fill works with beside the favourite's settings.
struct FavoriteTreeScope {
  HANDLE printer;
  DriverContext* context;
  void* current;              // the sheet's settings (a favourite is read against them)
  void* printerData;
  FavoritesContext* favorites;
  HMODULE resources;          // group labels and strings 79, 80
  const UnitFlags* units;     // the sheet's unit flags (user paper labels)
  int usMeasurement;          // 1 when the locale measures in inches
  int dialListMode;           // children of feature 36874
};

extern const FavoriteTreeNode kFavoriteTreeRoot[];

// Fills the tree control for a favourite: with `settings` it is copied into the context's tree settings, else
// favourite `number` is read there. 1 ok, 0 failure.
int fav_ShowFavoriteTree(const FavoriteTreeScope* scope, HWND dialog, const void* settings, DWORD number,
                         int treeId);
// The children a node has for these settings (null for none).
const FavoriteTreeNode* fav_TreeChildren(const FavoriteTreeScope* scope, const FavoriteTreeNode* node,
                                         void* settings);
// The text of a setting's line and whether it is marked; 1 when there is a line.
int fav_TreeLineForSetting(const FavoriteTreeScope* scope, const FavoriteTreeNode* node, void* settings,
                           WCHAR text[FAV_TREE_TEXT_CHARS], int* marked);
// 0 for a null name or one that starts with "!"; otherwise removes every line feed and answers 1.
int fav_TreeDisplayName(WCHAR* name);
