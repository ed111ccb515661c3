// Device font substitution: alias tables and scoring.
#include "render/draw/font_substitute.h"

#include <algorithm>
#include <vector>

#include "render/pipeline/job_plan.h"
#include "render/pipeline/render_pdev.h"
#include "settings/model_db.h"
#include "settings/printer_data_chunks.h"
#include "settings/process_services.h"
#include "win/ddi_services.h"
#include "win/text.h"

namespace {

// Chooses a printer font to stand in for a TrueType face. txt_FindSubstituteFont checks the job
// settings and describes the face from its IFIMETRICS; font_FindSubstitute then tries the
// substitution table and, if allowed, the family rules. Both routes keep one score per device
// name, let later stages raise the current leaders, settle style and weight in ScoreStyle, and
// return the index of the first leader. The family route also consults alias groups, whose current
// table is shared state read and switched under a global lock.
constexpr WORD kSettingTrueTypeOption = 17;
constexpr WORD kSettingFontSubstitution = 292;
constexpr LONG kTrueTypeSubstitute = 3;
constexpr LONG kSubstituteByTable = 2;
constexpr LONG kSubstituteByFamily = 0;
constexpr WCHAR kVerticalPrefix = 0x0040;
constexpr int kCapabilityFifteenGroups = 11;  // capability word bit 2048
constexpr int kCapabilitySevenGroups = 12;    // capability word bit 4096
constexpr DWORD kSevenGroups = 0;
constexpr DWORD kFifteenGroups = 1;

// Scores.
constexpr int kNameScore = 2;
constexpr int kCharsetScore = 16;
// The gaps carry meaning: ByFamily skips the pitch stage when the best score rises by more than 1,
// so kAliasOther must stay at 1 and the two real matches above it.
constexpr int kAliasSame = 4;
constexpr int kAliasGroup = 2;
constexpr int kAliasOther = 1;
constexpr int kPitchScore = 16;
constexpr int kFamilyScore = 8;
constexpr int kLookAlikeScore = 4;
constexpr int kItalicOnUpright = 45;
constexpr int kStyleMatch = 57;
constexpr int kWeightReached = 30;
// Offsets the weight penalty. With weights up to 1000 the penalty is at most 10, so the style
// points are not negative and a leader cannot fall behind an entry that was not at the top.
constexpr int kStyleBase = 10;

using Group = const char16_t* const*;

// The alias groups, each ended by a null entry; the vertical forms carry the prefix U+0040.
constexpr const char16_t* kMinchoL[] = {u"QV リョービ 本明朝-L", u"平成明朝", u"ＭＳ 明朝", nullptr};
constexpr const char16_t* kPMinchoL[] = {u"QV リョービ P本明朝-L", u"ＭＳ Ｐ明朝", nullptr};
constexpr const char16_t* kVMinchoL[] = {u"@QV リョービ 本明朝-L", u"@平成明朝", u"@ＭＳ 明朝", nullptr};
constexpr const char16_t* kVPMinchoL[] = {u"@QV リョービ P本明朝-L", u"@ＭＳ Ｐ明朝", nullptr};
constexpr const char16_t* kGothicB[] = {u"QV リョービ ゴシック-B", u"平成角ゴシック", u"ＭＳ ゴシック", nullptr};
constexpr const char16_t* kPGothicB[] = {u"QV リョービ Pゴシック-B", u"ＭＳ Ｐゴシック", nullptr};
constexpr const char16_t* kVGothicB[] = {u"@QV リョービ ゴシック-B", u"@平成角ゴシック", u"@ＭＳ ゴシック", nullptr};
constexpr const char16_t* kVPGothicB[] = {u"@QV リョービ Pゴシック-B", u"@ＭＳ Ｐゴシック", nullptr};
constexpr const char16_t* kSans[] = {u"Arial", u"CS Triumvirate", u"Helv", u"Helvetica", u"Swiss", nullptr};
constexpr const char16_t* kMono[] = {u"Courier New", u"CS Courier", u"Courier", nullptr};
constexpr const char16_t* kSerif[] = {u"Times New Roman", u"CS Times Roman", u"Tms Rmn", u"Times Roman",
                                      u"TimesRoman", u"Times", u"TmsRmn", u"Varitimes", u"Dutch",
                                      u"TimesNewRomanPS", nullptr};
constexpr const char16_t* kBookman[] = {u"Bookman Old Style", u"ITC Bookman", u"Bookman", nullptr};
constexpr const char16_t* kCentury[] = {u"Century", u"Classic", nullptr};
constexpr const char16_t* kSchoolbook[] = {u"Century Schoolbook", u"NewCenturySchlbk", u"NewCenturySchoolBook",
                                           u"New Century SchoolBook", u"CenturySchoolBook", nullptr};
constexpr const char16_t* kAntiqua[] = {u"Book Antiqua", u"Modern", u"Bookman Antiqua", u"Zapf Calligraphic",
                                        u"ZapfCalligraphic", u"Paratino", nullptr};

constexpr Group kFifteen[] = {kMinchoL, kPMinchoL, kVMinchoL, kVPMinchoL, kGothicB, kPGothicB, kVGothicB, kVPGothicB,
                              kSans,    kMono,     kSerif,    kBookman,   kCentury, kSchoolbook, kAntiqua};
// The smaller table leaves out the P faces and the last four groups; a name from those belongs to
// no group while this table is current.
constexpr Group kSeven[] = {kMinchoL, kVMinchoL, kGothicB, kVGothicB, kSans, kMono, kSerif};

// The list of groups has no null entry at its end, unlike the groups themselves, so the count
// travels with the pointer.
struct AliasTable {
  const Group* groups;
  DWORD count;
};

// Indexed by kSevenGroups (0) and kFifteenGroups (1); the order here must match those constants.
constexpr AliasTable kTables[] = {{kSeven, std::size(kSeven)}, {kFifteen, std::size(kFifteen)}};
const AliasTable* g_current = &kTables[1];  // guarded by lock 3

// Returns a copy made under the lock. It stays usable after the unlock because it points to
// constant arrays; a later switch changes g_current, not the copy in hand.
AliasTable CurrentTable()
{
  sys_LockGlobal(SYS_LOCK_FONT_ALIAS);
  const AliasTable table = *g_current;
  sys_UnlockGlobal(SYS_LOCK_FONT_ALIAS);
  return table;
}

// Exact, case-sensitive comparison. The loop stops at the first difference or at the end of a, and
// the final test is true just when both texts end together, so "Times" does not equal "Times
// Roman".
bool Equal(const WCHAR* a, const WCHAR* b)
{
  for (; *a != 0 && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

bool EqualNoCase(const WCHAR* a, const WCHAR* b) { return lstrcmpiW(a, b) == 0; }

// The group holding a name equal to `name` (whole names, case-insensitive), or null.
Group GroupOf(const AliasTable& table, const WCHAR* name)
{
  for (DWORD g = 0; g < table.count; ++g) {
    for (Group n = table.groups[g]; *n != nullptr; ++n) {
      if (EqualNoCase(*n, name)) return table.groups[g];
    }
  }
  return nullptr;
}

bool InGroup(Group group, const WCHAR* name)
{
  // A null group, from a face name that no group holds, contains nothing.
  for (Group n = group; n != nullptr && *n != nullptr; ++n) {
    if (EqualNoCase(*n, name)) return true;
  }
  return false;
}

bool OneOf(const WCHAR* name, std::initializer_list<const char16_t*> names)
{
  for (const char16_t* n : names) {
    if (Equal(name, n)) return true;
  }
  return false;
}

// Needs a non-empty vector; font_FindSubstitute turns away a count of 0 before any scoring.
int Top(const std::vector<int>& score) { return *std::max_element(score.begin(), score.end()); }

// Charsets 0, 1 and 2 count as one kind; from 3 up they must be identical. So 0 agrees with 2, 128
// agrees with 128, but 0 and 128 do not agree, nor do 128 and 129.
bool CharsetsAgree(BYTE a, BYTE b) { return (a < 3 && b < 3) || (a >= 3 && b >= 3 && a == b); }

void ScoreStyle(const DeviceFontName* names, const SubstituteFace& face, std::vector<int>& score)
{
  // Taken once before the loop, so that raising one leader does not shut out the others tied with
  // it.
  const int top = Top(score);
  for (size_t i = 0; i < score.size(); ++i) {
    if (score[i] != top) continue;
    const DeviceFontName& n = names[i];
    int style = 0;
    if (face.italic) {
      style = n.italic ? kStyleMatch : kItalicOnUpright;
    } else {
      // An upright face gives an italic device font nothing, while an italic face still gives an
      // upright one 45: losing the slant is the milder mismatch.
      style = n.italic ? 0 : kStyleMatch;
    }
    // Favours device fonts no heavier than the face. For an upright face of weight 700, an upright
    // font of 400 gets 57 + 30 - 3 + 10 = 94, and one of 900 gets 57 - 2 + 10 = 65.
    if (face.weight >= n.weight) style += kWeightReached;
    const int difference = std::abs(static_cast<int>(face.weight) - static_cast<int>(n.weight));
    score[i] += style - difference / 100 + kStyleBase;
  }
}

// Ties go to the lowest index, so the order of the device names decides between equal fonts.
WORD FirstAtTop(const std::vector<int>& score)
{
  const int top = Top(score);
  for (size_t i = 0; i < score.size(); ++i) {
    if (score[i] == top) return static_cast<WORD>(i);
  }
  return kNoSubstitute;
}

// By the substitution table: the device face it names, of the face's charset kind.
WORD ByTable(const DeviceFontName* names, DWORD count, const WCHAR* subTable, const SubstituteFace& face)
{
  if (subTable == nullptr || face.name == nullptr) return kNoSubstitute;
  const WCHAR* device = store_FindFontSubEntry(subTable, face.name);
  if (device == nullptr) return kNoSubstitute;
  std::vector<int> score(count, 0);
  // Needed because without a name match all scores would be 0, all entries would be leaders, and
  // the charset step would pick an unrelated font.
  bool named = false;
  for (DWORD i = 0; i < count; ++i) {
    if (Equal(names[i].face, device)) {
      score[i] += kNameScore;
      named = true;
    }
  }
  // A face the table names but the printer lacks is no substitute at all.
  if (!named) return kNoSubstitute;
  const int top = Top(score);
  bool gained = false;
  for (DWORD i = 0; i < count; ++i) {
    if (score[i] == top && CharsetsAgree(names[i].charset, face.charset)) {
      score[i] += kCharsetScore;
      gained = true;
    }
  }
  // The printer has the named font but not in an agreeing charset; font_FindSubstitute may then go
  // on to the family rules.
  if (!gained) return kNoSubstitute;
  ScoreStyle(names, face, score);
  return FirstAtTop(score);
}

// By family: charset, aliases, then pitch and family.
WORD ByFamily(const DeviceFontName* names, DWORD count, const SubstituteFace& face)
{
  std::vector<int> score(count, 0);
  for (DWORD i = 0; i < count; ++i) {
    // Exact equality here, stricter than CharsetsAgree. If no entry matches, all stay at 0 and the
    // later stages decide alone, so this route still ends with an index.
    if (names[i].charset == face.charset) score[i] += kCharsetScore;
  }
  bool skipPitch = false;
  if (face.name != nullptr && face.name[0] != 0) {
    const int before = Top(score);
    const Group group = GroupOf(CurrentTable(), face.name);
    const bool faceVertical = face.name[0] == kVerticalPrefix;
    for (DWORD i = 0; i < count; ++i) {
      const WCHAR* name = names[i].face;
      // Vertical and horizontal names are not mixed: a device font of the other orientation gets
      // no name points, not even kAliasOther.
      if (name[0] == 0 || (name[0] == kVerticalPrefix) != faceVertical) continue;
      if (EqualNoCase(name, face.name)) {
        score[i] += kAliasSame;
      } else if (InGroup(group, name)) {
        score[i] += kAliasGroup;
      } else {
        score[i] += kAliasOther;
      }
    }
    // Tells a real name match from the single point for unrelated names. With a charset match at
    // 16, the same name gives 20 and a group member 18, so pitch is skipped; an unrelated name
    // gives 17 and pitch is compared. A name match in the wrong charset reaches 4 at most and does
    // not lift a top of 16.
    skipPitch = Top(score) - before > 1;
  }
  if (!skipPitch) {
    const int top = Top(score);
    const BYTE facePitch = face.pitchAndFamily & 0x3;
    const BYTE faceFamily = face.pitchAndFamily & kFamilyMask;
    for (DWORD i = 0; i < count; ++i) {
      if (score[i] != top) continue;
      const DeviceFontName& n = names[i];
      const bool variable = (n.pitchAndFamily & 1) != 0;
      // The two sides encode pitch differently: the device entry by its low bit, the face by a
      // two-bit value. A face that states neither fixed nor variable pitch earns no points here.
      if ((variable && facePitch == kPitchVariable) || (!variable && facePitch == kPitchFixed)) score[i] += kPitchScore;
      const BYTE family = n.pitchAndFamily & kFamilyMask;
      if (family == faceFamily) score[i] += kFamilyScore;
      // Faces that report the Swiss family but are listed as resembling Roman or Modern fonts. The
      // 4 points are half of kFamilyScore, so at equal pitch a device font that is really Swiss
      // still leads.
      if (faceFamily == kFamilySwiss && face.name != nullptr) {
        if ((family == kFamilyRoman &&
             OneOf(face.name, {u"Century", u"Century Gothic", u"Colonna MT", u"Footlight MT Light", u"Garamond"})) ||
            (family == kFamilyModern &&
             OneOf(face.name, {u"Arial", u"Arial Black", u"Arial Narrow", u"Arial Rounded MT Bold", u"Kino MT"}))) {
          score[i] += kLookAlikeScore;
        }
      }
    }
  }
  ScoreStyle(names, face, score);
  return FirstAtTop(score);
}

}  // namespace

DWORD font_AliasTableOfModel(ModelDatabase* model)
{
  // The fifteen-group capability wins if both are present, and it is also the result for a null
  // model or one with neither; the seven-group table needs its own capability alone.
  if (model == nullptr || mdb_HasCapability(model, kCapabilityFifteenGroups)) return kFifteenGroups;
  return mdb_HasCapability(model, kCapabilitySevenGroups) ? kSevenGroups : kFifteenGroups;
}

int font_SelectSubstitutionTable(DWORD which)
{
  // An unknown index returns 0 and leaves the current table as it was.
  if (which >= std::size(kTables)) return 0;
  sys_LockGlobal(SYS_LOCK_FONT_ALIAS);
  g_current = &kTables[which];
  sys_UnlockGlobal(SYS_LOCK_FONT_ALIAS);
  return 1;
}

int font_GetAlias(DWORD query, DWORD group, DWORD name, WCHAR* out, DWORD room)
{
  const AliasTable table = CurrentTable();
  // Query 1 returns the number of groups and ignores the remaining arguments; query 2 copies one
  // name and returns 1 or 0.
  if (query == 1) return static_cast<int>(table.count);
  if (query != 2 || group >= table.count || out == nullptr || room == 0) return 0;
  Group g = table.groups[group];
  // Groups have no stored length, so the entries before the wanted one are walked first and the
  // read stops at the null entry. In kCentury, which has two names, index 3 ends here at i = 2,
  // while index 2 is caught by the test after the loop.
  for (DWORD i = 0; i < name; ++i) {
    if (g[i] == nullptr) return 0;
  }
  if (g[name] == nullptr) return 0;
  DWORD n = 0;
  // One place is kept for the terminator. A longer name is cut and still counts as success:
  // "Arial" with room 4 becomes "Ari".
  for (; g[name][n] != 0 && n + 1 < room; ++n) out[n] = g[name][n];
  out[n] = 0;
  return 1;
}

WORD font_FindSubstitute(const DeviceFontName* names, DWORD count, const WCHAR* subTable, const SubstituteFace& face,
                         BOOL byFamily)
{
  if (names == nullptr || count == 0) return kNoSubstitute;
  const WORD found = ByTable(names, count, subTable, face);
  // The table's answer takes precedence; the family rules run when it found nothing and the caller
  // permits them.
  if (found != kNoSubstitute || !byFamily) return found;
  return ByFamily(names, count, face);
}

WORD txt_FindSubstituteFont(RenderPdev* pdev, FONTOBJ* font)
{
  if (pdev == nullptr || font == nullptr || (font->flFontType & FO_TYPE_TRUETYPE) == 0) return kNoSubstitute;
  const DeviceFontTable* table = pdev->deviceFonts;
  if (table == nullptr || table->nameCount == 0) return kNoSubstitute;
  // Both settings must allow substitution: the TrueType option has to ask for it, and the
  // substitution mode has to be one of the two handled here.
  if (job_Setting(pdev, kSettingTrueTypeOption) != kTrueTypeSubstitute) return kNoSubstitute;
  const LONG mode = job_Setting(pdev, kSettingFontSubstitution);
  if (mode != kSubstituteByTable && mode != kSubstituteByFamily) return kNoSubstitute;
  const IFIMETRICS* ifi = FONTOBJ_pifi(font);
  if (ifi == nullptr) return kNoSubstitute;
  SubstituteFace face{};
  // The name is an offset from the start of the IFIMETRICS. If it is not positive or lies beyond
  // cjThis, the name stays null; ByTable then finds nothing and ByFamily leaves out the alias
  // stage.
  if (ifi->dpwszFamilyName > 0 && static_cast<ULONG>(ifi->dpwszFamilyName) < ifi->cjThis) {
    face.name = reinterpret_cast<const WCHAR*>(reinterpret_cast<const BYTE*>(ifi) + ifi->dpwszFamilyName);
  }
  face.charset = ifi->jWinCharSet;
  face.pitchAndFamily = ifi->jWinPitchAndFamily;
  face.weight = ifi->usWinWeight;
  // Italic if the engine simulates the slant or if the font itself is italic.
  face.italic = (font->flFontType & FO_SIM_ITALIC) != 0 || (ifi->fsSelection & FM_SEL_ITALIC) != 0;
  // Mode 0 tries the table first and then the family rules; mode 2 stops after the table.
  return font_FindSubstitute(table->names, table->nameCount, static_cast<const WCHAR*>(pdev->fontSubstitution), face,
                             mode == kSubstituteByFamily);
}
