// EnumFontFamiliesW over the faces fontconfig reports, or over a list a test has set.
#include "win/fonts.h"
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
  std::u16string family;
  std::u16string fullName;
  std::u16string style;
  DWORD fontType = 0;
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

#if defined(MIREL_HAVE_FONTCONFIG)
// The face names of the system the driver is written for that its resources and model data name, each with the
// language of the script it is made for. One the machine lacks is listed as a family when fontconfig's rules know
// the name and an installed face covers that script, as that system lists its own faces: a face list then shows
// the face a stored setting names (a stamp's "MS Gothic"), and a font made by that name draws with the face the
// rules lead to.
struct SystemFace {
  const char* name;
  const char* language;
};
constexpr SystemFace kSystemFaces[] = {
    {"Arial", "en"},     {"Courier New", "en"}, {"Times New Roman", "en"},
    {"MS Gothic", "ja"}, {"MS Mincho", "ja"},   {"MS UI Gothic", "ja"},
};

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
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FULLNAME, FC_STYLE, FC_FONTFORMAT, nullptr);
  FcFontSet* set = (pattern != nullptr && objects != nullptr) ? FcFontList(config, pattern, objects) : nullptr;
  if (set != nullptr) {
    for (int i = 0; i < set->nfont; ++i) {
      Face f;
      f.family = PatternText(set->fonts[i], FC_FAMILY);
      if (f.family.empty()) continue;
      f.style = PatternText(set->fonts[i], FC_STYLE);
      f.fullName = PatternText(set->fonts[i], FC_FULLNAME);
      if (f.fullName.empty()) f.fullName = f.style.empty() ? f.family : f.family + u" " + f.style;
      const std::u16string format = PatternText(set->fonts[i], FC_FONTFORMAT);
      f.fontType = (format == u"TrueType" || format == u"CFF") ? TRUETYPE_FONTTYPE : 0;
      faces.push_back(std::move(f));
    }
    FcFontSetDestroy(set);
  }
  if (objects != nullptr) FcObjectSetDestroy(objects);
  if (pattern != nullptr) FcPatternDestroy(pattern);
  // fontconfig lists faces in the order of its cache; a face list reads in order of family, then face.
  std::stable_sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) {
    return a.family != b.family ? a.family < b.family : a.fullName < b.fullName;
  });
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

// The system faces the machine lacks that the layer lists as families: those the rules know and whose script an
// installed face covers. Worked out once: the rules and the installed faces stay for the process's life.
std::vector<Face> StandInFaces(const std::vector<Face>& installed)
{
  static std::once_flag once;
  static std::vector<std::u16string> names;
  std::call_once(once, [] {
    FcConfig* config = SharedConfig();
    if (config == nullptr) return;
    for (const SystemFace& face : kSystemFaces) {
      const std::u16string name(face.name, face.name + std::char_traits<char>::length(face.name));
      if (KnownToRules(config, name) && LanguageCovered(config, face.language)) names.push_back(name);
    }
  });
  std::vector<Face> faces;
  for (const std::u16string& name : names) {
    bool present = false;
    for (const Face& f : installed) present = present || SameName(f.family, name.c_str());
    if (!present) faces.push_back(Face{name, name, u"Regular", TRUETYPE_FONTTYPE});
  }
  return faces;
}
#else
// Builds without fontconfig (the 32-bit one) know only the faces a test sets.
std::vector<Face> MachineFaces()
{
  return {};
}

bool KnownToRules(const std::u16string&)
{
  return false;
}

std::vector<Face> StandInFaces(const std::vector<Face>&)
{
  return {};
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
      } else {
        bool installed = false;
        for (const Face& f : faces) installed = installed || SameName(f.family, family);
        const std::u16string name(family);
        if (!installed && name.size() < LF_FACESIZE && KnownToRules(name)) {
          faces.push_back(Face{name, name, u"Regular", TRUETYPE_FONTTYPE});
        }
      }
    }
  }
  int answer = 1;
  std::vector<std::u16string> seenFamilies;
  for (const Face& f : faces) {
    if (family != nullptr && *family != 0) {
      if (!SameName(f.family, family)) continue;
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
