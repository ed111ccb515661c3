// Owner-drawn tray rows and the tray setting lookups.
#include "ui/core/tray_list.h"

#include <iterator>

#include "settings/driver_context.h"

namespace {

constexpr WORD kPaperTypeNamed[] = {13, 14, 15, 16, 17};
constexpr WORD kPaperTypeNameIds[] = {6401, 6402, 6403, 6404, 6405};
constexpr WORD kMediaNamed[] = {11, 12, 13, 14, 15};
constexpr WORD kMediaNameIds[] = {6411, 6412, 6413, 6414, 6415};
static_assert(std::size(kPaperTypeNamed) == std::size(kPaperTypeNameIds));
static_assert(std::size(kMediaNamed) == std::size(kMediaNameIds));

struct IdRange {
  WORD first;
  WORD last;
};
constexpr IdRange kTrayRanges[] = {{4097, 4369}, {6145, 6159}, {6160, 6174}, {6175, 6189}, {6401, 6410},
                                   {6220, 6234}, {6235, 6249}, {6250, 6264}, {6295, 6324}, {6411, 6420}};

int NameIdOf(const WORD* values, const WORD* ids, size_t count, WORD value, WORD* nameId)
{
  for (size_t i = 0; i < count; ++i) {
    if (values[i] == value) {
      if (nameId != nullptr) *nameId = ids[i];
      return 1;
    }
  }
  return 0;
}

}  // namespace

int ctl_GetTraySettingIds(WORD trayValue, WORD* paperSizeId, WORD* orientationId, WORD* paperTypeId)
{
  WORD ids[TRAY_SETTING_COLUMNS] = {};
  if (util_GetTraySettingRow(trayValue, ids) == 0) return 0;
  if (paperSizeId != nullptr) *paperSizeId = ids[0];
  if (orientationId != nullptr) *orientationId = ids[1];
  if (paperTypeId != nullptr) *paperTypeId = ids[2];
  return 1;
}

int ctl_GetTrayMediaSettingId(WORD trayValue, WORD* mediaId)
{
  WORD ids[TRAY_SETTING_COLUMNS] = {};
  if (util_GetTraySettingRow(trayValue, ids) == 0) return 0;
  if (mediaId != nullptr) *mediaId = ids[3];
  return 1;
}

int ctl_GetPaperTypeNameId(WORD value, WORD* nameId)
{
  return NameIdOf(kPaperTypeNamed, kPaperTypeNameIds, std::size(kPaperTypeNamed), value, nameId);
}

int ctl_GetMediaNameId(WORD value, WORD* nameId)
{
  return NameIdOf(kMediaNamed, kMediaNameIds, std::size(kMediaNamed), value, nameId);
}

int ctl_HasTraySettingId(const WORD* ids)
{
  if (ids == nullptr) return 0;
  for (; *ids != 0; ++ids) {
    for (const IdRange& range : kTrayRanges) {
      if (*ids >= range.first && *ids <= range.last) return 1;
    }
  }
  return 0;
}
