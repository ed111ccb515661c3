// EnumFontFamiliesW over the faces fontconfig reports, or over a list a test has set.
#include "win/fonts.h"
#include "win/system.h"
#include "win/text.h"

#if defined(MIREL_HAVE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Face {
  std::u16string family;  // in the user's language when the face has a name in it
  std::u16string fullName;
  std::u16string style;
  DWORD fontType = 0;
  std::vector<std::u16string> otherFamilies;  // its names in other languages: asking for one of them finds it
};

std::mutex g_facesLock;
std::optional<std::vector<Face>> g_setFaces;  // the list a test set; none: the machine's

bool SameName(const std::u16string& a, LPCWSTR b)
{
  size_t i = 0;
  for (; i < a.size(); ++i) {
    if (b[i] == 0) return false;
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
    if (x != y) return false;
  }
  return b[i] == 0;
}

bool IsNamed(const Face& face, LPCWSTR name)
{
  if (SameName(face.family, name)) return true;
  for (const std::u16string& other : face.otherFamilies) {
    if (SameName(other, name)) return true;
  }
  return false;
}

// A list of faces reads as the user's system sorts names: without case, and a full-width letter with its
// half-width form ("ＭＳ ゴシック" among the M's), then the faces of a family by their full names.
bool ListedBefore(const Face& a, const Face& b)
{
  constexpr DWORD kLoose = NORM_IGNORECASE | NORM_IGNOREWIDTH;
  for (auto names : {&Face::family, &Face::fullName}) {
    const std::u16string& x = a.*names;
    const std::u16string& y = b.*names;
    const int loose = CompareStringW(LOCALE_USER_DEFAULT, kLoose, x.c_str(), -1, y.c_str(), -1);
    if (loose != CSTR_EQUAL) return loose == CSTR_LESS_THAN;
    if (x != y) return x < y;
  }
  return false;
}

#if defined(MIREL_HAVE_FONTCONFIG)
// The face names of the system the driver is written for that its resources and model data name, each with the
// language of the script it is made for. One the machine lacks is listed as a family when fontconfig's rules know
// the name and an installed face covers that script, as that system lists its own faces: a face list then shows
// the face a stored setting names (a stamp's "MS Gothic"), and a font made by that name draws with the face the
// rules lead to. A system of that language lists such a face by its name in the language (a Japanese one lists
// "MS Gothic" as "ＭＳ ゴシック") and finds it by either name.
struct SystemFace {
  const char* name;
  const char* language;
  const char16_t* localName;
};
constexpr SystemFace kSystemFaces[] = {
    {"Arial", "en", u"Arial"},
    {"Courier New", "en", u"Courier New"},
    {"Times New Roman", "en", u"Times New Roman"},
    {"MS Gothic", "ja", u"ＭＳ ゴシック"},
    {"MS Mincho", "ja", u"ＭＳ 明朝"},
    {"MS UI Gothic", "ja", u"MS UI Gothic"},
};

// The language of the user's interface as fontconfig names languages ("ja"); empty when the locale is unknown.
std::string UserLanguage()
{
  WCHAR code[16] = {};
  const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  if (GetLocaleInfoW(locale, LOCALE_SISO639LANGNAME, code, 16) <= 1) return {};
  std::string language;
  for (const WCHAR* c = code; *c != 0; ++c) {
    language.push_back(static_cast<char>(*c >= u'A' && *c <= u'Z' ? *c + 32 : *c));
  }
  return language;
}

std::u16string FromUtf8(const char* text)
{
  if (text == nullptr) return {};
  const int count = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (count <= 1) return {};
  std::u16string out(static_cast<size_t>(count), u'\0');
  if (MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), count) != count) return {};
  out.pop_back();  // the terminator
  return out;
}

std::u16string PatternText(FcPattern* pattern, const char* object)
{
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch) return {};
  return FromUtf8(reinterpret_cast<const char*>(value));
}

// A name of the face in the language: the value of `object` whose language (the same position in
// `languageObject`, as the face's name table gives it) is `language` or one of its regional forms; the first
// value when the face has no name in that language. Its other names go to `others` when asked for.
std::u16string LocalText(FcPattern* pattern, const char* object, const char* languageObject,
                         const std::string& language, std::vector<std::u16string>* others)
{
  std::vector<std::u16string> names;
  int chosen = -1;
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(pattern, object, i, &value) == FcResultMatch; ++i) {
    names.push_back(FromUtf8(reinterpret_cast<const char*>(value)));
    FcChar8* tag = nullptr;
    if (chosen >= 0 || language.empty() || FcPatternGetString(pattern, languageObject, i, &tag) != FcResultMatch) {
      continue;
    }
    const std::string code(reinterpret_cast<const char*>(tag));
    if (code == language || code.rfind(language + "-", 0) == 0) chosen = i;
  }
  if (names.empty()) return {};
  if (chosen < 0) chosen = 0;
  for (size_t i = 0; others != nullptr && i < names.size(); ++i) {
    if (static_cast<int>(i) == chosen || names[i].empty()) continue;
    if (std::find(others->begin(), others->end(), names[i]) == others->end()) others->push_back(names[i]);
  }
  return names[static_cast<size_t>(chosen)];
}

// One configuration for the process: loading the rules and scanning the installed faces is the costliest step
// of a listing, and every job lists the faces more than once. Kept reachable for the process's life.
FcConfig* SharedConfig()
{
  static std::once_flag once;
  static FcConfig* config = nullptr;
  std::call_once(once, [] { config = FcInitLoadConfigAndFonts(); });
  return config;
}

std::vector<Face> MachineFaces()
{
  std::vector<Face> faces;
  FcConfig* config = SharedConfig();
  if (config == nullptr) return faces;
  const std::string language = UserLanguage();
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_FULLNAME, FC_FULLNAMELANG, FC_STYLE,
                                          FC_STYLELANG, FC_FONTFORMAT, nullptr);
  FcFontSet* set = (pattern != nullptr && objects != nullptr) ? FcFontList(config, pattern, objects) : nullptr;
  if (set != nullptr) {
    for (int i = 0; i < set->nfont; ++i) {
      Face f;
      f.family = LocalText(set->fonts[i], FC_FAMILY, FC_FAMILYLANG, language, &f.otherFamilies);
      if (f.family.empty()) continue;
      f.style = LocalText(set->fonts[i], FC_STYLE, FC_STYLELANG, language, nullptr);
      f.fullName = LocalText(set->fonts[i], FC_FULLNAME, FC_FULLNAMELANG, language, nullptr);
      if (f.fullName.empty()) f.fullName = f.style.empty() ? f.family : f.family + u" " + f.style;
      const std::u16string format = PatternText(set->fonts[i], FC_FONTFORMAT);
      f.fontType = (format == u"TrueType" || format == u"CFF") ? TRUETYPE_FONTTYPE : 0;
      faces.push_back(std::move(f));
    }
    FcFontSetDestroy(set);
  }
  if (objects != nullptr) FcObjectSetDestroy(objects);
  if (pattern != nullptr) FcPatternDestroy(pattern);
  // fontconfig lists faces in the order of its cache, and a file it finds by two paths (a link to it under
  // another name) twice: the system lists each face once.
  std::stable_sort(faces.begin(), faces.end(), ListedBefore);
  const auto same = [](const Face& a, const Face& b) {
    return a.family == b.family && a.fullName == b.fullName && a.style == b.style && a.fontType == b.fontType;
  };
  faces.erase(std::unique(faces.begin(), faces.end(), same), faces.end());
  return faces;
}

// The families fontconfig's rules put after a face name, the name itself left out.
std::vector<std::string> SubstitutedFamilies(FcConfig* config, const char* name)
{
  std::vector<std::string> out;
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return out;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name));
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcChar8* value = nullptr;
  for (int i = 1; FcPatternGetString(pattern, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
    out.emplace_back(reinterpret_cast<const char*>(value));
  }
  FcPatternDestroy(pattern);
  return out;
}

// A face name the machine lacks but fontconfig's rules know (a metric alias, a face of a known script or class),
// so that a font asked for by it is drawn with the installed face those rules lead to, as a substitute would be
// on the system the name comes from. A name no rule mentions gets only the defaults every name gets.
bool KnownToRules(FcConfig* config, const std::u16string& family)
{
  std::string name;
  for (char16_t c : family) {
    if (c == 0 || c > 0x7F) return false;  // the rules name faces in ASCII
    name.push_back(static_cast<char>(c));
  }
  if (SubstitutedFamilies(config, name.c_str()) != SubstitutedFamilies(config, "mirel-no-such-face")) return true;
  // A face the rules prefer for a generic family (the faces of a script, such as the Japanese system faces) is
  // known too: the generic family leads to the installed face that stands for it.
  for (const char* generic : {"sans-serif", "serif", "monospace"}) {
    for (const std::string& preferred : SubstitutedFamilies(config, generic)) {
      if (FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(preferred.c_str()),
                             reinterpret_cast<const FcChar8*>(name.c_str())) == 0) {
        return true;
      }
    }
  }
  return false;
}

bool KnownToRules(const std::u16string& family)
{
  FcConfig* config = SharedConfig();
  return config != nullptr && KnownToRules(config, family);
}

// Whether an installed scalable face covers the language.
bool LanguageCovered(FcConfig* config, const char* language)
{
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* set = nullptr;
  if (pattern != nullptr && objects != nullptr) {
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    set = FcFontList(config, pattern, objects);
  }
  const bool covered = set != nullptr && set->nfont > 0;
  if (set != nullptr) FcFontSetDestroy(set);
  if (objects != nullptr) FcObjectSetDestroy(objects);
  if (pattern != nullptr) FcPatternDestroy(pattern);
  return covered;
}

std::u16string Widen(const char* name)
{
  return std::u16string(name, name + std::char_traits<char>::length(name));
}

// A system face as the layer lists it: by its name in the user's language, found by the other one too.
Face StandIn(const SystemFace& face, const std::string& language)
{
  const std::u16string name = Widen(face.name);
  const std::u16string local(face.localName);
  const bool localised = language == face.language && local != name;
  Face f{localised ? local : name, localised ? local : name, u"Regular", TRUETYPE_FONTTYPE, {}};
  if (local != name) f.otherFamilies.push_back(localised ? name : local);
  return f;
}

// The system face of the name in either of its forms; null when none.
const SystemFace* FindSystemFace(LPCWSTR family)
{
  for (const SystemFace& face : kSystemFaces) {
    if (SameName(Widen(face.name), family) || SameName(face.localName, family)) return &face;
  }
  return nullptr;
}

// The system faces the machine lacks that the layer lists as families: those the rules know and whose script an
// installed face covers. Worked out once: the rules and the installed faces stay for the process's life.
std::vector<Face> StandInFaces(const std::vector<Face>& installed)
{
  static std::once_flag once;
  static std::vector<const SystemFace*> known;
  std::call_once(once, [] {
    FcConfig* config = SharedConfig();
    if (config == nullptr) return;
    for (const SystemFace& face : kSystemFaces) {
      if (KnownToRules(config, Widen(face.name)) && LanguageCovered(config, face.language)) known.push_back(&face);
    }
  });
  const std::string language = UserLanguage();
  std::vector<Face> faces;
  for (const SystemFace* face : known) {
    Face f = StandIn(*face, language);
    bool present = false;
    for (const Face& i : installed) {
      present = present || IsNamed(i, f.family.c_str());
      for (const std::u16string& other : f.otherFamilies) present = present || IsNamed(i, other.c_str());
    }
    if (!present) faces.push_back(std::move(f));
  }
  return faces;
}

// The face asked for by a name the machine lacks, when the rules know it: a system face in its listed form, or
// the name as asked. None when the rules do not know the name.
std::optional<Face> StandInFor(LPCWSTR family)
{
  if (const SystemFace* face = FindSystemFace(family)) {
    if (KnownToRules(Widen(face->name))) return StandIn(*face, UserLanguage());
    return std::nullopt;
  }
  const std::u16string name(family);
  if (name.size() >= LF_FACESIZE || !KnownToRules(name)) return std::nullopt;
  return Face{name, name, u"Regular", TRUETYPE_FONTTYPE, {}};
}
#else
// Builds without fontconfig (the 32-bit one) know only the faces a test sets.
std::vector<Face> MachineFaces()
{
  return {};
}

std::vector<Face> StandInFaces(const std::vector<Face>&)
{
  return {};
}

std::optional<Face> StandInFor(LPCWSTR)
{
  return std::nullopt;
}
#endif

void CopyTruncated(WCHAR* out, size_t capacity, const std::u16string& text)
{
  const size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  std::memcpy(out, text.data(), n * sizeof(WCHAR));
  out[n] = 0;
}

}  // namespace

WINBASEAPI void plat_SetFontFaces(const PLAT_FONT_FACE* faces, DWORD count)
{
  std::lock_guard<std::mutex> lock(g_facesLock);
  if (faces == nullptr) {
    g_setFaces.reset();
    return;
  }
  std::vector<Face> list;
  for (DWORD i = 0; i < count; ++i) {
    Face f;
    if (faces[i].family != nullptr) f.family = faces[i].family;
    if (faces[i].fullName != nullptr) f.fullName = faces[i].fullName;
    if (faces[i].style != nullptr) f.style = faces[i].style;
    f.fontType = faces[i].fontType;
    list.push_back(std::move(f));
  }
  g_setFaces = std::move(list);
}

WINBASEAPI int EnumFontFamiliesW(HDC, LPCWSTR family, FONTENUMPROCW callback, LPARAM lParam)
{
  if (callback == nullptr) return 0;
  std::vector<Face> faces;
  {
    std::lock_guard<std::mutex> lock(g_facesLock);
    if (g_setFaces) faces = *g_setFaces;
  }
  // The machine's list is read outside the lock: fontconfig is slow and keeps no state of ours.
  if (faces.empty()) {
    bool useMachine = false;
    {
      std::lock_guard<std::mutex> lock(g_facesLock);
      useMachine = !g_setFaces.has_value();
    }
    if (useMachine) {
      faces = MachineFaces();
      if (family == nullptr || *family == 0) {
        for (Face& f : StandInFaces(faces)) faces.push_back(std::move(f));
        std::stable_sort(faces.begin(), faces.end(), ListedBefore);
      } else {
        bool installed = false;
        for (const Face& f : faces) installed = installed || IsNamed(f, family);
        if (!installed) {
          if (std::optional<Face> f = StandInFor(family)) faces.push_back(std::move(*f));
        }
      }
    }
  }
  int answer = 1;
  std::vector<std::u16string> seenFamilies;
  for (const Face& f : faces) {
    if (family != nullptr && *family != 0) {
      if (!IsNamed(f, family)) continue;
    } else {
      bool seen = false;
      for (const auto& s : seenFamilies) seen = seen || s == f.family;
      if (seen) continue;
      seenFamilies.push_back(f.family);
    }
    ENUMLOGFONTW elf{};
    CopyTruncated(elf.elfLogFont.lfFaceName, LF_FACESIZE, f.family);
    CopyTruncated(elf.elfFullName, LF_FULLFACESIZE, f.fullName);
    CopyTruncated(elf.elfStyle, LF_FACESIZE, f.style);
    elf.elfLogFont.lfWeight = 400;
    TEXTMETRICW tm{};
    tm.tmWeight = 400;
    answer = callback(&elf.elfLogFont, &tm, f.fontType, lParam);
    if (answer == 0) break;
  }
  return answer;
}
