// The settings tree of a favourite: the static node tables, the children chosen for the favourite at each fill,
// and the line builders that show a setting's label and value with a star when it differs from the default.
#include "ui/print/favorites_tree.h"

#include <cstring>
#include <string>

#include "settings/driver_context.h"
#include "settings/model_db.h"
#include "settings/option_lists.h"
#include "settings/paper_margins.h"
#include "settings/process_services.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "settings/paper_list.h"
#include "settings/stamps.h"
#include "settings/text_format.h"
#include "ui/core/uiu_values.h"
#include "ui/print/favorites_store.h"
#include "win/commctrl.h"
#include "win/memory.h"
#include "win/resource.h"
#include "win/text.h"
#include "win/user.h"

namespace {

using Node = FavoriteTreeNode;

// A table is handed on as a bare pointer with no length, so fav_FillTreeLevel stops only at this
// entry. A table without it would be read past its end.
constexpr Node End{FAV_TREE_END, 0, nullptr};
// A line for one setting. With string id 0 the label comes from the model's feature name. No
// children are given here, yet fav_TreeChildren may still choose some for it, as it does for 321
// and 334.
constexpr Node L(WORD setting) { return Node{0, setting, nullptr}; }
// A string id above 0 replaces the feature name in fav_TreeSettingLine. The two settings declared
// this way, 305 and 358, go through fav_TreeFontLine, which loads the same kFontLabel itself.
constexpr Node Labelled(WORD setting, LONG label) { return Node{label, setting, nullptr}; }
// Setting id 0 is what makes a node a group: fav_FillTreeLevel then takes the heading from the
// string table and shows no value.
constexpr Node G(LONG label, const Node* children) { return Node{label, 0, children}; }
// A heading named by the model's feature. When the model has no usable name for the feature, the
// heading and everything below it are left out.
constexpr Node F(WORD feature, const Node* children) { return Node{0, feature, children}; }

// Nodes whose children depend on the favourite; their tables hold none.
constexpr WORD kLayout = 321;
constexpr WORD kJobType = 334;
constexpr WORD kDialFeature = 36874;
constexpr LONG kColourGroup = 5104;
constexpr LONG kMarginsGroup = 5133;
constexpr LONG kStampGroup = 5121;
constexpr LONG kFontLabel = 5131;
constexpr UINT kStringOff = 79;
constexpr UINT kStringOn = 80;
// Ids from here up are treated as headings by fav_FillTreeLevel. Lower ids other than 0 are
// settings, whose value is read from the record.
constexpr WORD kFeatureIdFirst = 36864;
// Upper bound of the paper walk when the feature states no option count. The walk normally ends
// sooner, at the first option that cannot be fetched.
constexpr WORD kMaxPaperOptions = 512;

// ---- Tables ------------------------------------------------------------------------------------------------------

constexpr Node k5328[] = {L(267), L(1283), L(268), L(269), End};
// A table may list settings that a model lacks: a setting that cannot be read, or has no default
// or no feature name, simply gives no line. Tables therefore need no variant per model for that.
constexpr Node k36881[] = {L(382), L(459), L(460), L(461), End};
// The margins group has no table because fav_TreeMarginsGroup builds its lines from the model's
// papers and the favourite's stored margins. It shows them only when setting 387 differs from its
// default.
constexpr Node k5110[] = {L(387), G(kMarginsGroup, nullptr), End};
constexpr Node k5176[] = {L(383), End};
constexpr Node k36880[] = {G(5328, k5328), F(36881, k36881), G(5110, k5110), G(5176, k5176), End};
constexpr Node k36891[] = {L(kLayout), L(437), L(294), L(1330), End};
constexpr Node k5102[] = {L(kJobType), L(8), L(7), L(262), L(12), L(1281), L(263), L(16), L(270), L(295), L(264),
                          F(36880, k36880), F(36891, k36891), End};

constexpr Node k36898[] = {L(388), L(438), End};
constexpr Node k36899[] = {L(453), L(468), End};
constexpr Node k36882[] = {L(1313), L(441), L(389), L(388), End};
constexpr Node k5147[] = {L(8), L(7), End};
constexpr Node k5148[] = {L(327), L(328), End};
constexpr Node k36868[] = {G(5147, k5147), G(5148, k5148), L(437), L(342), L(343), L(445), L(1329), End};
constexpr Node k5103[] = {L(265), F(36898, k36898), F(36899, k36899), F(kDialFeature, nullptr), F(36882, k36882),
                          L(444),  L(331), L(18), L(320), L(341), L(445), L(448), L(449), L(450),
                          F(36868, k36868), End};

constexpr Node k5132[] = {L(301), End};
constexpr Node k5121[] = {L(297), L(299), Labelled(305, kFontLabel), L(306), L(307), L(308), L(300), G(5132, k5132),
                          L(1287), L(302), L(303), L(1288), L(311), End};
constexpr Node k5122[] = {L(1296), L(1297), L(1298), L(1299), L(1300), L(1301), L(351), L(352), L(353), L(354),
                          L(355), L(356), Labelled(358, kFontLabel), L(359), L(360), L(361), L(373), End};
constexpr Node k36894[] = {G(kStampGroup, k5121), L(1286), L(336), L(1829), L(338), L(339), L(340), G(5122, k5122),
                           End};

constexpr Node k5177[] = {L(457),  L(1332), L(1324), L(11),   L(474),  L(477),  L(475),  L(1355), L(1333), L(440),
                          L(1321), L(1331), L(1336), L(1341), L(1350), L(469),  L(1359), L(1854), L(1318), L(1307),
                          L(1310), L(1316), L(454),  L(455),  L(1293), L(1294), L(1302), L(330),  L(1319), L(443),
                          L(345),  L(1325), L(386),  L(1342), L(464),  L(1343), L(1861), L(1344), L(1345), L(1862),
                          L(1351), L(467),  L(1356), L(1358), L(471),  L(476),  End};
constexpr Node k36911[] = {L(472), L(473), L(470), End};
constexpr Node k36910[] = {L(292), L(1335), L(384), L(385), End};
constexpr Node k5120[] = {L(1334), L(1320), L(458), L(5146), L(5147), L(456), G(5177, k5177), F(36911, k36911),
                          F(36910, k36910), End};

// Children chosen at each fill.
constexpr Node kLayout1[] = {L(296), L(1285), End};
constexpr Node kLayout2[] = {L(322), L(446), L(323), L(1291), L(1292), L(324), L(1328), L(465), End};
// The four job tables belong to values 1 to 4 of setting 334, so value 3 puts 435, 436, 335 and
// 1831 under its line. Any other value gives that line no children.
constexpr Node kJob1[] = {L(5129), L(5130), L(335), L(1831), End};
constexpr Node kJob2[] = {L(5129), L(335), L(1831), End};
constexpr Node kJob3[] = {L(435), L(436), L(335), L(1831), End};
constexpr Node kJob4[] = {L(451), L(452), L(335), L(1831), End};
// The three dial tables follow the scope's dialListMode: 0 takes this one, 1 takes kDial1, and
// every other value takes kDial2.
constexpr Node kDial0[] = {L(332), L(333), L(388), End};
constexpr Node k5136[] = {L(410), L(414), L(412), End};
constexpr Node k5137[] = {L(411), L(447), L(413), End};
constexpr Node kDial1[] = {L(404), L(407), L(405), L(408), L(406), L(409), L(1834), G(5136, k5136), G(5137, k5137),
                           End};
constexpr Node k9260[] = {L(447), End};
constexpr Node kDial2[] = {L(404), L(1340), L(407), L(405), L(408), L(406), L(409), L(1834), G(9260, k9260), End};
constexpr Node k5130[] = {L(274), L(278), L(282), End};
constexpr Node k5127[] = {L(275), L(279), L(283), End};
constexpr Node k5128[] = {L(276), L(280), L(284), End};
constexpr Node k5129[] = {L(277), L(281), L(285), End};
constexpr Node kMono[] = {L(271), L(1346), L(1314), G(5130, k5130), G(5127, k5127), G(5128, k5128), G(5129, k5129),
                          End};
constexpr Node k36907[] = {L(1314), G(5130, k5130), G(5127, k5127), G(5128, k5128), G(5129, k5129), End};
constexpr Node k5123[] = {L(401), L(402), L(403), End};
constexpr Node k5124[] = {L(392), L(393), L(394), End};
constexpr Node k5125[] = {L(395), L(396), L(397), End};
constexpr Node k5126[] = {L(398), L(399), L(400), End};
constexpr Node k36908[] = {L(1315), G(5123, k5123), G(5124, k5124), G(5125, k5125), G(5126, k5126), End};
constexpr Node k36909[] = {L(286), L(287), L(288), L(1832), L(1833), End};
constexpr Node kColour[] = {L(270), L(1289), L(271), L(293), L(390), L(23), L(291), F(36907, k36907),
                            F(36908, k36908), F(36909, k36909), End};

// ---- Values ------------------------------------------------------------------------------------------------------

bool ReadSlot(const FavoriteTreeScope* scope, void* settings, WORD id, WORD* type, BYTE slot[kDdmValueSlotBytes])
{
  LONG size = 0;
  // Clearing the whole slot first leaves the bytes beyond a short value defined, and makes the
  // slot read as a null text address when the setting cannot be fetched.
  std::memset(slot, 0, kDdmValueSlotBytes);
  return settings != nullptr && ddm_GetSettingById(id, settings, scope->printerData, type, &size, slot) == DDM_OK;
}

// A text value copied out a character at a time (fields may sit at odd offsets).
std::u16string SlotText(const BYTE slot[kDdmValueSlotBytes])
{
  // For a text the slot holds the address of the characters, not the characters. The address is
  // copied out because a byte array need not be aligned for a pointer; a null address gives an
  // empty text.
  const BYTE* bytes = nullptr;
  std::memcpy(&bytes, slot, sizeof bytes);
  std::u16string text;
  for (WCHAR c = 0; bytes != nullptr; bytes += sizeof c) {
    std::memcpy(&c, bytes, sizeof c);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

// The result is 0 both for a stored 0 and for a failure, so a caller must look at ok to tell them
// apart. Texts and fonts are refused, since their slots do not hold a plain number.
LONG NumberOf(const FavoriteTreeScope* scope, void* settings, WORD id, bool* ok)
{
  WORD type = 0;
  BYTE slot[kDdmValueSlotBytes];
  *ok = ReadSlot(scope, settings, id, &type, slot) && type != DDM_WSTR && type != DDM_LOGFONT;
  return *ok ? ddm_TypedValueAsInt(type, slot) : 0;
}

// 1 when the value differs from the model's default, 0 when equal, -1 without a default.
int DiffersFromDefault(const FavoriteTreeScope* scope, WORD id, WORD type, const BYTE slot[kDdmValueSlotBytes])
{
  // Depending on defaultType this is either the number itself or the address of a text. Each path
  // that gets a default must hand it back to mdb_FreeDefaultValue with that same type, after the
  // last use of the text.
  ULONG_PTR value = 0;
  WORD defaultType = 0, error = 0;
  if (!mdb_GetDefaultValue(scope->context, id, &value, &defaultType, &error)) return -1;
  // A model default of the other kind (a number for a text, a text for a number) is no default to compare with:
  // a number must never be read as a text's address.
  if ((type == DDM_WSTR) != (defaultType == DDM_WSTR)) {
    (void)mdb_FreeDefaultValue(value, defaultType);
    // Callers treat -1 as "no line", so a setting whose default is of the wrong kind is left out
    // of the tree rather than shown without a mark.
    return -1;
  }
  int differs = 0;
  // Texts are compared by content, case included, and a null default text counts as different from
  // any stored text, even an empty one.
  if (type == DDM_WSTR) {
    const auto* text = reinterpret_cast<const WCHAR*>(value);
    differs = text == nullptr || SlotText(slot) != std::u16string(text) ? 1 : 0;
  } else {
    // The default's bytes are laid out like a setting's slot so that both sides pass through the
    // same conversion with the setting's own type. Comparing the raw default instead could report
    // a difference that comes only from the width or sign of the type.
    BYTE other[kDdmValueSlotBytes] = {};
    std::memcpy(other, &value, sizeof value);
    differs = ddm_TypedValueAsInt(type, slot) != ddm_TypedValueAsInt(type, other) ? 1 : 0;
  }
  (void)mdb_FreeDefaultValue(value, defaultType);
  return differs;
}

// The feature's display name cut at its first line feed; false for none or one that starts with "!".
bool FeatureName(const FavoriteTreeScope* scope, WORD id, WORD* shape, WORD* count, std::u16string* name)
{
  const WCHAR* text = nullptr;
  ModelRecord* record = nullptr;
  WORD error = 0;
  if (!mdb_GetFeatureInfo(scope->context, id, shape, count, &text, &record, &error)) return false;
  // The text is copied before the record it came with is released; after that only the pointer's
  // null state is tested, never its characters.
  std::u16string copy = text != nullptr ? std::u16string(text) : std::u16string();
  mdb_ReleaseRecord(record);
  // A missing name and an empty one are not the same here: null fails, while an empty text passes
  // and gives an empty label.
  if (text == nullptr || (!copy.empty() && copy[0] == u'!')) return false;
  // Only the first line is kept, so "Paper\nsize" becomes "Paper". fav_TreeDisplayName treats line
  // feeds differently: it removes them and keeps the rest.
  const size_t feed = copy.find(u'\n');
  if (feed != std::u16string::npos) copy.resize(feed);
  *name = copy;
  return true;
}

std::u16string UpToLastReturn(const WCHAR* text)
{
  std::u16string copy = text != nullptr ? std::u16string(text) : std::u16string();
  // The search runs from the end, so only the part after the last carriage return is dropped:
  // "A\rB\rC" gives "A\rB". A text without one is kept whole, and null gives an empty text.
  const size_t cr = copy.rfind(u'\r');
  if (cr != std::u16string::npos) copy.resize(cr);
  return copy;
}

std::u16string LoadText(const FavoriteTreeScope* scope, UINT id, bool* ok)
{
  WCHAR buffer[FAV_TREE_LABEL_CHARS] = {};
  // LoadStringW returns the number of characters copied, cut to the buffer, and 0 when the string
  // does not exist. What a failure means is left to the caller: a group is skipped, while a
  // setting falls back to its feature name.
  const int n = LoadStringW(scope->resources, id, buffer, FAV_TREE_LABEL_CHARS);
  *ok = n > 0;
  return std::u16string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

std::u16string Formatted(WCHAR* text)
{
  std::u16string copy = text != nullptr ? std::u16string(text) : std::u16string();
  // Takes over the text: it is freed here, so it must be a global block and the caller must not
  // touch the pointer again. Null is accepted and gives an empty text.
  if (text != nullptr) GlobalFree(text);
  return copy;
}

// A length or offset shown in the locale's unit with the setting's digits.
bool UnitValue(const FavoriteTreeScope* scope, WORD id, LONG value, int signedFlag, std::u16string* out)
{
  WORD digits = 0;
  const int unit = scope->usMeasurement ? UIU_UNIT_INCH : 0;
  // The value must be converted before it is formatted, because the digits fetched next are those
  // for the inch unit. Outside US measurement the value stays as it is and the digits are those of
  // unit 0.
  if (scope->usMeasurement) value = uiu_ToInchUnits(value, id);
  if (!uiu_GetDecimalDigits(id, unit, &digits)) digits = 0;
  WCHAR* text = nullptr;
  // On failure the output text is left as the caller had it, and the caller drops the line.
  if (!uiu_FormatNumber(&text, digits, signedFlag, DDM_LONG, value)) return false;
  *out = Formatted(text);
  return true;
}

// The value text by the feature's list shape; false for no line.
bool ValueText(const FavoriteTreeScope* scope, WORD id, WORD type, const BYTE slot[kDdmValueSlotBytes], WORD shape,
               WORD count, std::u16string* out)
{
  static constexpr WORD kAlwaysNumbers[] = {306, 359, 385};
  static constexpr WORD kLengths[] = {268, 269, 324, 460, 461, 470};
  // These ids are forced to shape 4 whatever the model says, so their value is printed as a number
  // instead of being looked up among the options.
  for (WORD n : kAlwaysNumbers) {
    if (id == n) shape = 4;
  }
  out->clear();
  switch (shape) {
    case 1:
    case 2: {
      const LONG wanted = ddm_TypedValueAsInt(type, slot);
      // Options are numbered from 1. One that cannot be fetched is skipped and the search goes on.
      // When no option matches, the function still succeeds with an empty text, so the line shows
      // its label and separator with nothing after them.
      for (WORD j = 1; j <= count; ++j) {
        ModelOptionValue* option = nullptr;
        WORD error = 0;
        if (!mdb_GetOptionValue(scope->context, id, j, &option, &error)) continue;
        const void* value = nullptr;
        const WCHAR* text = nullptr;
        WORD optionType = 0;
        bool match = false;
        if (mdb_UnpackOptionValue(option, &value, &text, &optionType, nullptr) && value != nullptr) {
          match = type == DDM_WSTR ? SlotText(slot) == std::u16string(static_cast<const WCHAR*>(value))
                                   : ddm_TypedValueAsInt(optionType, value) == wanted;
        }
        // The text was unpacked from the option, so it has to be copied before the option is
        // released below. The break waits until after the release for the same reason: leaving
        // here would keep the record held.
        if (match) *out = UpToLastReturn(text);
        ModelRecord* record = option;
        (void)mdb_ReleaseRecordRef(&record);
        if (match) break;
      }
      return true;
    }
    case 3: {
      // Shape 3 shows the text of option 1 whatever the setting holds; the slot is not consulted.
      ModelOptionValue* option = nullptr;
      WORD error = 0;
      const WCHAR* text = nullptr;
      if (mdb_GetOptionValue(scope->context, id, 1, &option, &error)) {
        (void)mdb_UnpackOptionValue(option, nullptr, &text, nullptr, nullptr);
        *out = UpToLastReturn(text);
        ModelRecord* record = option;
        (void)mdb_ReleaseRecordRef(&record);
      }
      return true;
    }
    case 4: {
      LONG shown = 0;
      (void)uiu_ConvertDisplayValue(2, id, type, slot, &shown);
      // Lengths get the unit conversion and the digits of their setting. The other numbers are
      // printed without decimals, except 385, which has a fixed-point format of its own.
      for (WORD n : kLengths) {
        if (id == n) return UnitValue(scope, id, shown, 1, out);
      }
      WCHAR* text = nullptr;
      const bool ok = id == 385 ? uiu_FormatFixedPoint(&text, 1, 1, 0x140, shown) != 0
                                : uiu_FormatNumber(&text, 0, 1, DDM_LONG, shown) != 0;
      *out = Formatted(text);
      return ok;
    }
    case 6: {
      // The shape does not fix the type: a text is shown as it stands, and anything else is
      // formatted as a signed whole number.
      if (type == DDM_WSTR) {
        *out = SlotText(slot);
        return true;
      }
      // A free number (an edit with its range rather than a list) shows as the number it holds.
      WCHAR* text = nullptr;
      const bool ok = uiu_FormatNumber(&text, 0, 1, DDM_LONG, ddm_TypedValueAsInt(type, slot)) != 0;
      *out = Formatted(text);
      return ok;
    }
    default: return false;
  }
}

// "*" or nothing, the label, " : ", the value.
void Compose(WCHAR text[FAV_TREE_TEXT_CHARS], bool marked, const std::u16string& label, const std::u16string& value)
{
  std::u16string line = (marked ? std::u16string(FAV_TREE_MARK) : std::u16string()) + label + FAV_TREE_SEPARATOR + value;
  // A long line is cut so that the terminating zero still fits; the copy below takes size() + 1
  // characters to include it. The array parameter is only a pointer, so the caller has to supply
  // FAV_TREE_TEXT_CHARS characters.
  if (line.size() >= FAV_TREE_TEXT_CHARS) line.resize(FAV_TREE_TEXT_CHARS - 1);
  std::memcpy(text, line.c_str(), (line.size() + 1) * sizeof(WCHAR));
}

// The common line with the node's label, or the given value text instead of the setting's own.
int fav_TreeSettingLine(const FavoriteTreeScope* scope, const Node* node, WORD id, WORD type,
                        const BYTE slot[kDdmValueSlotBytes], const std::u16string* value,
                        WCHAR text[FAV_TREE_TEXT_CHARS], int* marked)
{
  // The default is asked for first because it decides whether there is a line at all: without one
  // the setting is left out, not shown unmarked. The marked output is written only once nothing
  // can fail any more.
  const int differs = DiffersFromDefault(scope, id, type, slot);
  if (differs < 0) return 0;
  WORD shape = 0, count = 0;
  std::u16string name;
  if (!FeatureName(scope, id, &shape, &count, &name)) return 0;
  std::u16string label = name;
  if (node != nullptr && node->stringId > 0) {
    bool ok = false;
    label = LoadText(scope, static_cast<UINT>(node->stringId), &ok);
    // A label string missing from the resources does not cost the line; the feature name takes its
    // place.
    if (!ok) label = name;
  }
  std::u16string shown;
  // A caller's text is used even when it is empty, since only a null pointer leads to ValueText.
  // That is how a form without a name or a list without numbers still gets a line.
  if (value != nullptr) {
    shown = *value;
  } else if (!ValueText(scope, id, type, slot, shape, count, &shown)) {
    return 0;
  }
  *marked = differs;
  Compose(text, differs != 0, label, shown);
  return 1;
}

// ---- Tree control ------------------------------------------------------------------------------------------------

HTREEITEM Insert(HWND tree, HTREEITEM parent, const WCHAR* text)
{
  TVINSERTSTRUCTW insert{};
  insert.hParent = parent;
  // Appending at the end keeps the lines in table order. The control copies the text while
  // handling the message, so callers may pass a local buffer or a temporary string. The result is
  // null when the insertion fails.
  insert.hInsertAfter = TVI_LAST;
  insert.item.mask = TVIF_TEXT;
  insert.item.pszText = const_cast<WCHAR*>(text);
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
}

// Call this only after the children have been inserted: the control has nothing to expand on an
// item without any.
void Expand(HWND tree, HTREEITEM item)
{
  (void)SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
}

// The secret's length shown as stars: the protected form decoded when the model keeps it protected.
int fav_TreeMaskedLine(const FavoriteTreeScope* scope, const Node* node, void* settings, WORD id, WORD type,
               const BYTE slot[kDdmValueSlotBytes], WCHAR text[FAV_TREE_TEXT_CHARS], int* marked)
{
  constexpr int kProtectedBit = 30;  // capability mask 0x40000000
  std::u16string plain = SlotText(slot);
  if (scope->context != nullptr && mdb_HasCapability(scope->context->model, kProtectedBit)) {
    // With this capability the plain setting is not used, so its text is dropped first. If the
    // protected one is absent, empty or cannot be decoded, the length stays 0 and the line shows
    // no stars.
    plain.clear();
    WORD protectedType = 0;
    BYTE protectedSlot[kDdmValueSlotBytes];
    // Setting 436 has its protected form in 1858; the other setting sent here, 5130, has it in
    // 5159.
    if (ReadSlot(scope, settings, id == 436 ? 1858 : 5159, &protectedType, protectedSlot) &&
        protectedType == DDM_WSTR) {
      const std::u16string coded = SlotText(protectedSlot);
      WCHAR* decoded = nullptr;
      if (!coded.empty() && util_Base64Text(2, coded.c_str(), &decoded) && decoded != nullptr) {
        plain = decoded;
        util_FreeBuffer(decoded);
      }
    }
  }
  // Only the length goes into the line. The label and the mark still come from the setting itself,
  // not from its protected form.
  const std::u16string stars(plain.size(), u'*');
  return fav_TreeSettingLine(scope, node, id, type, slot, &stars, text, marked);
}

// Settings 1834 to 1853 in decimal, joined by commas, from the first value other than 0 to the next 0.
int fav_TreeNumberListLine(const FavoriteTreeScope* scope, const Node* node, void* settings, WORD type,
                   const BYTE slot[kDdmValueSlotBytes], WCHAR text[FAV_TREE_TEXT_CHARS], int* marked)
{
  std::u16string list;
  bool started = false;
  // Zeros before the first number are skipped and the first zero after it ends the list: 0, 0, 3,
  // 5, 0, 7 gives "3,5". If all twenty are 0 the value is empty. One unreadable setting on the way
  // cancels the line.
  for (WORD id = 1834; id <= 1853; ++id) {
    bool ok = false;
    const LONG value = NumberOf(scope, settings, id, &ok);
    if (!ok) return 0;
    if (value == 0) {
      if (started) break;
      continue;
    }
    WCHAR number[16];
    wsprintfW(number, u"%ld", static_cast<long>(value));
    if (started) list += u",";
    list += number;
    started = true;
  }
  // The label and the mark come from 1834 alone, so a change in a later number of the list does
  // not put a star on the line.
  return fav_TreeSettingLine(scope, node, 1834, type, slot, &list, text, marked);
}

// 1832 / 1833: the text chosen by the switches 1303-1305, marked by its switch.
int AltTextLine(const FavoriteTreeScope* scope, void* settings, WORD id, WCHAR text[FAV_TREE_TEXT_CHARS], int* marked)
{
  // The line for 1832 takes both its mark and its label from 1303. The line for 1833 is marked by
  // 1305 but labelled by 1304, which is why the two ids are kept apart.
  const WORD markId = id == 1832 ? 1303 : 1305;
  const WORD labelId = id == 1832 ? 1303 : 1304;
  WORD type = 0;
  BYTE slot[kDdmValueSlotBytes];
  if (!ReadSlot(scope, settings, markId, &type, slot)) return 0;
  const int differs = DiffersFromDefault(scope, markId, type, slot);
  WORD shape = 0, count = 0;
  std::u16string label;
  if (differs < 0 || !FeatureName(scope, labelId, &shape, &count, &label)) return 0;
  const LONG markValue = ddm_TypedValueAsInt(type, slot);
  bool ok = true, loaded = false;
  std::u16string value;
  WORD textType = 0;
  BYTE textSlot[kDdmValueSlotBytes];
  // For 1832, switch 1303 at 0 shows the "off" string and any other value shows the stored text. A
  // text that cannot be read leaves the value empty but keeps the line.
  if (id == 1832) {
    value = markValue == 0 ? LoadText(scope, kStringOff, &loaded)
                           : (ReadSlot(scope, settings, 1832, &textType, textSlot) ? SlotText(textSlot) : u"");
  } else if (markValue != 0) {
    value = LoadText(scope, kStringOn, &loaded);
  } else {
    // Reached for 1833 when 1305 is 0: 1304 then decides between the stored text and the "off"
    // string. This is the only read that can clear ok, and when it fails there is no line.
    const LONG own = NumberOf(scope, settings, 1304, &ok);
    value = ok && own != 0 ? (ReadSlot(scope, settings, 1833, &textType, textSlot) ? SlotText(textSlot) : u"")
                           : LoadText(scope, kStringOff, &loaded);
  }
  if (!ok) return 0;
  *marked = differs;
  Compose(text, differs != 0, label, value);
  return 1;
}

// 301: three lines R, G and B; R and G go straight under the parent, B is the node's own line.
int fav_TreeColourLines(const FavoriteTreeScope* scope, HWND tree, HTREEITEM parent, WORD type,
                const BYTE slot[kDdmValueSlotBytes], WCHAR text[FAV_TREE_TEXT_CHARS], int* marked)
{
  ULONG_PTR fallback = 0;
  WORD defaultType = 0, error = 0;
  if (!mdb_GetDefaultValue(scope->context, 301, &fallback, &defaultType, &error)) return 0;
  (void)mdb_FreeDefaultValue(fallback, defaultType);
  const DWORD colour = ddm_TypedValueAsUInt(type, slot);
  static constexpr const char16_t* kLetters[] = {u"R", u"G", u"B"};
  int any = 0;
  for (int i = 0; i < 3; ++i) {
    // The lowest byte is red, as in a COLORREF. For 0x00336699 the three rounds give R 153, G 102
    // and B 51, each compared with the same byte of the default.
    const DWORD part = (colour >> (8 * i)) & 0xFF;
    const bool differs = part != ((static_cast<DWORD>(fallback) >> (8 * i)) & 0xFF);
    any |= differs ? 1 : 0;
    WCHAR number[8];
    wsprintfW(number, u"%lu", static_cast<unsigned long>(part));
    Compose(text, differs, kLetters[i], number);
    // The last round leaves the B line in text for fav_FillTreeLevel to insert, which puts it
    // right after R and G under the same parent. The mark covers all three, so a change in R alone
    // still reports the setting as changed.
    if (i < 2) (void)Insert(tree, parent, text);
  }
  *marked = any;
  return 1;
}

int fav_TreeUserPaperLine(const FavoriteTreeScope* scope, const Node* node, void* settings, WORD id, WORD type,
                  const BYTE slot[kDdmValueSlotBytes], WCHAR text[FAV_TREE_TEXT_CHARS], int* marked)
{
  // A paper that is not in a user slot is shown through the model's option list; only user papers
  // need their label built from the record and the printer data.
  if (!ddm_IsUserPaperSlot(ddm_TypedValueAsInt(type, slot))) {
    return fav_TreeSettingLine(scope, node, id, type, slot, nullptr, text, marked);
  }
  DdmPaperRecord paper{};
  WCHAR nameBuffer[OPT_USER_PAPER_NAME_BUFFER_CHARS] = {};
  if (!ddm_GetUserPaperInfo(settings, scope->printerData, slot, type, &paper, nameBuffer)) return 0;
  const std::u16string label =
      Formatted(ddm_FormatPaperLabel(scope->resources, settings, scope->printerData, &paper, scope->units));
  return fav_TreeSettingLine(scope, node, id, type, slot, &label, text, marked);
}

// 8 with the merged forms list: the name of the form whose paper code is the value; a code no form has ends the
// line after the separator.
int fav_TreeFormPaperLine(const FavoriteTreeScope* scope, const Node* node, WORD id, WORD type,
                          const BYTE slot[kDdmValueSlotBytes], WCHAR text[FAV_TREE_TEXT_CHARS], int* marked)
{
  const WCHAR* name = nullptr;
  // Going through WORD first keeps a negative code from being sign-extended into the pointer-sized
  // key: -1 is looked up as 65535.
  const auto code = static_cast<ULONG_PTR>(static_cast<WORD>(ddm_TypedValueAsInt(type, slot)));
  std::u16string value;
  if (cfg_FindPaperFormItem(scope->context, PFL_KEY_PAPER_ID, code, PFL_FIELD_NAME, &name) == 1 && name != nullptr) {
    value = name;
  }
  return fav_TreeSettingLine(scope, node, id, type, slot, &value, text, marked);
}

// 305 (stamp font) and 358 (annotation font): the face name under the font label, marked when it is not the face
// of the first built-in stamp's font (305) or of the default annotation font (358).
int fav_TreeFontLine(const FavoriteTreeScope* scope, WORD id, WORD type, const BYTE slot[kDdmValueSlotBytes],
                     WCHAR text[FAV_TREE_TEXT_CHARS], int* marked)
{
  // The slot must hold a face name. The mark is worked out here against a font built by the stamp
  // code, so the model's default for the setting is not asked for.
  if (type != DDM_WSTR) return 0;
  LOGFONTW font{};
  if (id == 305) {
    StampRecord stamp{};
    if (store_BuildBuiltinStamp(&stamp, 1) != 1) return 0;
    font = stamp.font;
  } else if (store_BuildStampFont(&font, 0) != 1) {
    return 0;
  }
  const size_t faceChars = sizeof font.lfFaceName / sizeof font.lfFaceName[0];
  // The face name is forced to end inside its array before it is read as a string, so a name that
  // fills the array loses its last character.
  font.lfFaceName[faceChars - 1] = 0;
  bool ok = false;
  const std::u16string label = LoadText(scope, kFontLabel, &ok);
  if (!ok) return 0;
  const std::u16string face = SlotText(slot);
  // Only the face names are compared, case included; size, weight and other font fields play no
  // part in the mark.
  const int differs = face != std::u16string(font.lfFaceName) ? 1 : 0;
  *marked = differs;
  Compose(text, differs != 0, label, face);
  return 1;
}

}  // namespace

// A const at namespace scope is private to its source file unless declared extern, which is why
// the word stands on a definition. The colour group has no table here because fav_TreeChildren
// picks one by the model's colour type at each fill.
extern const FavoriteTreeNode kFavoriteTreeRoot[] = {G(5102, k5102), G(5103, k5103), G(kColourGroup, nullptr),
                                                     F(36894, k36894), G(5120, k5120), End};

int fav_TreeDisplayName(WCHAR* name)
{
  if (name == nullptr || name[0] == u'!') return 0;
  WCHAR* out = name;
  // Works in place: the write position never passes the read position, so no character is
  // overwritten before it has been read. "A\nB" becomes "AB". A name starting with "!" is refused
  // and left unchanged.
  for (const WCHAR* in = name; *in != 0; ++in) {
    if (*in != u'\n') *out++ = *in;
  }
  *out = 0;
  return 1;
}

const FavoriteTreeNode* fav_TreeChildren(const FavoriteTreeScope* scope, const FavoriteTreeNode* node, void* settings)
{
  if (scope == nullptr || node == nullptr) return nullptr;
  if (node->settingId == kLayout || node->settingId == kJobType) {
    bool ok = false;
    const LONG value = NumberOf(scope, settings, node->settingId, &ok);
    // Null means no children, so an unreadable or unexpected value leaves the setting as a plain
    // line without a branch.
    if (!ok) return nullptr;
    if (node->settingId == kLayout) return value == 1 ? kLayout1 : value == 2 ? kLayout2 : nullptr;
    switch (value) {
      case 1: return kJob1;
      case 2: return kJob2;
      case 3: return kJob3;
      case 4: return kJob4;
      default: return nullptr;
    }
  }
  if (node->settingId == kDialFeature) {
    return scope->dialListMode == 0 ? kDial0 : scope->dialListMode == 1 ? kDial1 : kDial2;
  }
  if (node->settingId == 0 && node->stringId == kColourGroup) {
    // Only the exact mono type gets the short table; every other result of the colour type query
    // gets the full colour one.
    return uiu_GetModelColorType(scope->context) == UIU_MONO_MODEL ? kMono : kColour;
  }
  return node->children;
}

int fav_TreeLineForSetting(const FavoriteTreeScope* scope, const FavoriteTreeNode* node, void* settings,
                           WCHAR text[FAV_TREE_TEXT_CHARS], int* marked)
{
  if (scope == nullptr || node == nullptr || text == nullptr || marked == nullptr) return 0;
  *marked = 0;
  const WORD id = node->settingId;
  WORD type = 0;
  BYTE slot[kDdmValueSlotBytes];
  // This read comes before all special cases, so a setting missing from the record never gets a
  // line, even where the text shown comes from other settings.
  if (!ReadSlot(scope, settings, id, &type, slot)) return 0;
  bool ok = false;
  switch (id) {
    case 8:
      // With a merged forms list the paper's name comes from the forms, and user paper slots are
      // then not examined. Setting 262 takes the user paper route in either case.
      if (cfg_HasPaperFormList(scope->context)) return fav_TreeFormPaperLine(scope, node, id, type, slot, text, marked);
      return fav_TreeUserPaperLine(scope, node, settings, id, type, slot, text, marked);
    case 262: return fav_TreeUserPaperLine(scope, node, settings, id, type, slot, text, marked);
    case 305:
    case 358: return fav_TreeFontLine(scope, id, type, slot, text, marked);
    case 23: {
      WORD recent = 0;
      // The cases that end in break only decide whether the line may appear; the common line below
      // then builds it. Returning 0 leaves the setting out of the tree.
      if (util_IsWin98OrNt5OrLater(&recent) != 1) return 0;
      break;
    }
    case 303:
      // Setting 303 appears only when 1288 was read and is 0. The ok test is needed because a
      // failed read also returns 0.
      if (NumberOf(scope, settings, 1288, &ok) != 0 || !ok) return 0;
      break;
    case 436:
    case 5130: return fav_TreeMaskedLine(scope, node, settings, id, type, slot, text, marked);
    case 1341:
      if (util_IsVistaOrLater()) return 0;
      break;
    case 1832:
    case 1833: return AltTextLine(scope, settings, id, text, marked);
    case 1834: return fav_TreeNumberListLine(scope, node, settings, type, slot, text, marked);
    default: break;
  }
  return fav_TreeSettingLine(scope, node, id, type, slot, nullptr, text, marked);
}

namespace {

// The margins of every paper of the model, when the favourite keeps its own.
int fav_TreeMarginsGroup(const FavoriteTreeScope* scope, HWND tree, HTREEITEM parent, void* settings, DWORD number)
{
  // The edges as the margins page edits them (1825, 1827, 1826, 1828 in the caller order top, bottom, right,
  // left), so that each line carries the margin its setting's name says.
  static constexpr WORD kSides[] = {1825, 1826, 1827, 1828};   // top, right, bottom, left
  // Maps each line to the order the margin calls use, which is top, bottom, right, left. The
  // second line, 1826, takes index 2, the right margin, and the third, 1827, takes index 1, the
  // bottom one.
  static constexpr int kCallerIndex[] = {0, 2, 1, 3};
  WORD type = 0;
  BYTE slot[kDdmValueSlotBytes];
  // The group appears only on a certain difference: a setting equal to its default and one without
  // a default both end here, before anything is inserted.
  if (!ReadSlot(scope, settings, FAV_ID_OWN_MARGINS, &type, slot) ||
      DiffersFromDefault(scope, FAV_ID_OWN_MARGINS, type, slot) != 1) {
    return 0;
  }
  bool ok = false;
  const auto orientation = static_cast<int>(NumberOf(scope, settings, FAV_ID_ORIENTATION, &ok));
  bool loaded = false;
  const std::u16string label = LoadText(scope, kMarginsGroup, &loaded);
  HTREEITEM group = Insert(tree, parent, label.c_str());
  WORD shape = 0, count = 0;
  std::u16string paperName;
  LONG defaults[MARGIN_SIDES];
  HKEY key = nullptr;
  // The key is opened last in this chain, so a failure in an earlier test leaves nothing to close.
  // Once the chain has passed, each way out of the function has to close the key.
  if (!ok || group == nullptr || !FeatureName(scope, 8, &shape, &count, &paperName) ||
      store_GetDefaultMarginsOriented(defaults, orientation) != MARGIN_OK ||
      !fav_OpenMarginKey(scope->printer, scope->context, number, &key)) {
    return 0;
  }
  int groupMarked = 0;
  // A paper feature that states no option count is walked to its last option.
  const WORD last = count != 0 ? count : kMaxPaperOptions;
  for (WORD j = 1; j <= last; ++j) {
    ModelOptionValue* option = nullptr;
    WORD error = 0;
    if (!mdb_GetOptionValue(scope->context, 8, j, &option, &error)) {
      // Without a stated count a missing option simply marks the end of the list, and the normal
      // cleanup follows. With a count it ends the walk at once, and the key is closed on that path
      // too.
      if (count == 0) break;
      RegCloseKey(key);
      return groupMarked;
    }
    const void* value = nullptr;
    const WCHAR* optionText = nullptr;
    WORD optionType = 0;
    const int unpacked = mdb_UnpackOptionValue(option, &value, &optionText, &optionType, nullptr);
    // The code and the label are copied out before the option is released, because the unpacked
    // pointers are not used after that. A value that cannot be unpacked becomes -1 and ends the
    // walk.
    const LONG code = unpacked && value != nullptr ? ddm_TypedValueAsInt(optionType, value) : -1;
    std::u16string paperLabel = UpToLastReturn(optionText);
    ModelRecord* record = option;
    (void)mdb_ReleaseRecordRef(&record);
    if (code < 0) break;
    if (ddm_IsUserPaperSlot(code)) {
      DdmPaperRecord paper{};
      WCHAR nameBuffer[OPT_USER_PAPER_NAME_BUFFER_CHARS] = {};
      BYTE codeSlot[kDdmValueSlotBytes] = {};
      // The paper lookup takes a typed slot and not a number, so the code is stored as a SHORT and
      // passed with the matching type. If the lookup fails, the option's own text remains the
      // label.
      const auto shortCode = static_cast<SHORT>(code);
      std::memcpy(codeSlot, &shortCode, sizeof shortCode);
      if (ddm_GetUserPaperInfo(settings, scope->printerData, codeSlot, DDM_SHORT, &paper, nameBuffer)) {
        paperLabel = Formatted(
            ddm_FormatPaperLabel(scope->resources, settings, scope->printerData, &paper, scope->units));
      }
    }
    WCHAR name[16];
    // Stored margins are named by the paper code in decimal, so code 9 is looked up under "9".
    wsprintfW(name, u"%ld", static_cast<long>(code));
    LONG margins[MARGIN_SIDES];
    // A paper without stored margins shows the default ones for this orientation; the store keeps
    // only papers that differ from them.
    if (!fav_ReadMarginValue(key, name, orientation, margins)) std::memcpy(margins, defaults, sizeof margins);
    HTREEITEM paperItem = Insert(tree, group, paperLabel.c_str());
    int paperMarked = 0;
    for (int side = 0; side < MARGIN_SIDES && paperItem != nullptr; ++side) {
      const WORD id = kSides[side];
      const LONG shownValue = margins[kCallerIndex[side]];
      BYTE valueSlot[kDdmValueSlotBytes] = {};
      std::memcpy(valueSlot, &shownValue, sizeof shownValue);
      WORD sideType = 0;
      BYTE sideSlot[kDdmValueSlotBytes];
      std::u16string sideLabel, shown;
      WORD sideShape = 0, sideCount = 0;
      // The setting is read only for its type, which the comparison below needs; the margin shown
      // is the one found for this paper. A side that cannot be read, named or formatted is skipped
      // without affecting the others.
      if (!ReadSlot(scope, settings, id, &sideType, sideSlot) ||
          !FeatureName(scope, id, &sideShape, &sideCount, &sideLabel) ||
          !UnitValue(scope, id, shownValue, 0, &shown)) {
        continue;
      }
      // The margin is put into a slot of the setting's own type so that it can be compared with
      // the model's default for that side. That default decides the star.
      BYTE typed[kDdmValueSlotBytes] = {};
      (void)ddm_StoreSettingValue(sideType, typed, &shownValue);
      const int differs = DiffersFromDefault(scope, id, sideType, typed);
      if (differs < 0) continue;
      WCHAR text[FAV_TREE_TEXT_CHARS];
      Compose(text, differs != 0, sideLabel, shown);
      (void)Insert(tree, paperItem, text);
      paperMarked |= differs;
    }
    if (paperMarked) Expand(tree, paperItem);
    // Marks travel upwards: a changed side opens its paper, a changed paper opens the group, and
    // the returned value lets fav_FillTreeLevel open the levels above.
    groupMarked |= paperMarked;
  }
  RegCloseKey(key);
  if (groupMarked) Expand(tree, group);
  return groupMarked;
}

bool HasChild(HWND tree, HTREEITEM item)
{
  return SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)) != 0;
}

int fav_FillTreeLevel(const FavoriteTreeScope* scope, HWND tree, void* settings, const Node* table, HTREEITEM parent,
              DWORD number)
{
  int levelMarked = 0;
  for (const Node* node = table; node != nullptr && node->stringId != FAV_TREE_END; ++node) {
    // The children are chosen from the current settings before the node's own line is built. If
    // that line is then left out, the continue skips the whole branch with it.
    const Node* children = fav_TreeChildren(scope, node, settings);
    HTREEITEM item = nullptr;
    if (node->settingId == 0) {
      if (node->stringId == kMarginsGroup) {
        // The margins code inserts its own heading under the parent, so there is no item to fill
        // here and only the mark is taken over.
        levelMarked |= fav_TreeMarginsGroup(scope, tree, parent, settings, number);
        continue;
      }
      if (node->stringId == kStampGroup) {
        WORD type = 0;
        BYTE slot[kDdmValueSlotBytes];
        // The stamp group is left out altogether when setting 297 is unreadable or holds an empty
        // name, whatever the other stamp settings contain.
        if (!ReadSlot(scope, settings, FAV_ID_STAMP_NAME, &type, slot) || SlotText(slot).empty()) continue;
      }
      bool loaded = false;
      const std::u16string label = LoadText(scope, static_cast<UINT>(node->stringId), &loaded);
      if (!loaded) continue;
      item = Insert(tree, parent, label.c_str());
    } else if (node->settingId >= kFeatureIdFirst) {
      WORD shape = 0, count = 0;
      std::u16string name;
      if (!FeatureName(scope, node->settingId, &shape, &count, &name)) continue;
      item = Insert(tree, parent, name.c_str());
    } else {
      WCHAR text[FAV_TREE_TEXT_CHARS];
      int marked = 0;
      // Setting 301 needs the tree and the parent because it inserts two of its three lines
      // itself, so it cannot go through fav_TreeLineForSetting. The third line comes back in text
      // and is inserted below like any other.
      if (node->settingId == 301) {
        WORD type = 0;
        BYTE slot[kDdmValueSlotBytes];
        if (!ReadSlot(scope, settings, 301, &type, slot) || !fav_TreeColourLines(scope, tree, parent, type, slot, text, &marked)) {
          continue;
        }
      } else if (!fav_TreeLineForSetting(scope, node, settings, text, &marked)) {
        continue;
      }
      item = Insert(tree, parent, text);
      levelMarked |= marked;
    }
    // The call returns non-zero when something below is marked, and the item is then opened, so
    // each changed setting is visible at once. An item that ends up without children is deleted
    // inside the call, so its handle must not be used after a zero result.
    if (item != nullptr && children != nullptr && fav_FillTreeLevel(scope, tree, settings, children, item, number)) {
      Expand(tree, item);
      levelMarked = 1;
    }
  }
  // An empty group or branch disappears.
  if (parent != TVI_ROOT && !HasChild(tree, parent)) {
    (void)SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(parent));
  }
  return levelMarked;
}

}  // namespace

int fav_ShowFavoriteTree(const FavoriteTreeScope* scope, HWND dialog, const void* settings, DWORD number, int treeId)
{
  if (scope == nullptr || scope->favorites == nullptr) return 0;
  FavoritesContext* favorites = scope->favorites;
  // The record is allocated once and kept in the context, so showing another favourite overwrites
  // it instead of allocating again.
  if (favorites->treeSettings == nullptr) {
    favorites->treeSettings = GlobalAlloc(GPTR, kSettingsRecordSize);
    if (favorites->treeSettings == nullptr) return 0;
  }
  // Settings passed in are shown as they are; null means the favourite's stored settings are read.
  // The number matters in both cases, because the paper margins are always read from that
  // favourite's key.
  if (settings != nullptr) {
    std::memcpy(favorites->treeSettings, settings, kSettingsRecordSize);
  } else if (!fav_ReadFavorite(scope->printer, scope->context, scope->current, scope->printerData, number,
                               favorites->treeSettings, nullptr, nullptr, nullptr, nullptr, nullptr,
                               favorites->capacity)) {
    return 0;
  }
  // The tree is touched only after the settings are in place, so a failed read leaves the lines
  // already on screen as they were.
  HWND tree = GetDlgItem(dialog, treeId);
  if (tree == nullptr) return 0;
  (void)SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  (void)fav_FillTreeLevel(scope, tree, favorites->treeSettings, kFavoriteTreeRoot, TVI_ROOT, number);
  // Filling and expanding can leave the view scrolled down. This brings the first root item to the
  // top without selecting it, and an empty tree is left alone.
  const LRESULT first = SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0);
  if (first != 0) (void)SendMessageW(tree, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, first);
  return 1;
}
