// Conversion of DEVMODEs and PrinterData records saved by older driver versions to the current layouts.
#include "settings/version_conversion.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "settings/driver_context.h"
#include "settings/setting_dictionary.h"
#include "settings/settings_records.h"
#include "win/windows.h"

#if !defined(MIREL_BUILD_RENDER)
#include "settings/default_settings.h"
#include "settings/printer_data_store.h"
#include "settings/system_utils.h"
#endif

namespace {

// Old DEVMODE layouts: {setting id, value type, byte offset from the DEVMODE's start, byte size of a text or font}.
// Family 1 holds versions 256-16391, family 2 versions 20480-20482.
constexpr OldLayoutField kGroup256From256[] = {
    {1, 6, 0, 64}, {2, 3, 64, 0}, {3, 3, 66, 0}, {4, 3, 68, 0}, {5, 3, 70, 0}, {6, 5, 72, 0}, {7, 2, 76, 0},
    {8, 2, 78, 0}, {9, 2, 80, 0}, {10, 2, 82, 0}, {11, 2, 84, 0}, {12, 2, 86, 0}, {13, 2, 88, 0}, {14, 5, 90, 0},
    {15, 2, 92, 0}, {16, 2, 94, 0}, {17, 2, 98, 0}, {18, 2, 100, 0}, {19, 6, 102, 64}, {20, 2, 90, 0}, {21, 2, 96, 0},
    {22, 5, 188, 0}, {23, 5, 192, 0}, {24, 5, 196, 0}, {25, 5, 200, 0}, {257, 3, 220, 0}, {258, 3, 222, 0},
    {259, 6, 224, 64}, {1323, 1, 288, 0}, {262, 3, 292, 0}, {1281, 1, 296, 0}, {263, 3, 300, 0}, {1282, 1, 304, 0},
    {264, 3, 308, 0}, {265, 3, 310, 0}, {266, 3, 312, 0}, {388, 3, 320, 0}, {267, 3, 322, 0}, {268, 3, 324, 0},
    {269, 3, 326, 0}, {1283, 1, 328, 0}, {1313, 1, 336, 0}, {389, 3, 340, 0}, {270, 3, 342, 0}, {271, 3, 344, 0},
    {390, 3, 346, 0}, {1314, 1, 348, 0}, {272, 3, 352, 0}, {273, 5, 356, 0}, {274, 2, 360, 0}, {275, 2, 362, 0},
    {276, 2, 364, 0}, {277, 2, 366, 0}, {278, 2, 368, 0}, {279, 2, 370, 0}, {280, 2, 372, 0}, {281, 2, 374, 0},
    {282, 2, 376, 0}, {283, 2, 378, 0}, {284, 2, 380, 0}, {285, 2, 382, 0}, {1315, 1, 384, 0}, {391, 3, 388, 0},
    {392, 5, 392, 0}, {393, 5, 392, 0}, {394, 5, 392, 0}, {395, 5, 396, 0}, {396, 5, 396, 0}, {397, 5, 396, 0},
    {398, 5, 400, 0}, {399, 5, 400, 0}, {400, 5, 400, 0}, {401, 5, 404, 0}, {402, 5, 404, 0}, {403, 5, 404, 0},
    {286, 3, 408, 0}, {287, 3, 410, 0}, {288, 3, 412, 0}, {1832, 6, 414, 258}, {1303, 1, 672, 0}, {1833, 6, 676, 258},
    {1304, 1, 936, 0}, {1305, 1, 940, 0}, {1306, 1, 944, 0}, {1307, 1, 948, 0}, {1308, 1, 952, 0}, {1309, 1, 956, 0},
    {1310, 1, 960, 0}, {1311, 1, 964, 0}, {291, 3, 968, 0}, {1316, 1, 972, 0}, {1317, 1, 976, 0}, {1318, 1, 980, 0},
    {1319, 1, 984, 0}, {1320, 1, 988, 0}, {1324, 1, 992, 0}, {292, 3, 996, 0}, {293, 3, 998, 0}, {294, 3, 1000, 0},
    {1321, 1, 1004, 0},
};

// Fields that layouts from 8192 on add behind the base group, whose last field starts at 1004. Ids
// 297 and 298 share offset 1020, so one old text feeds two settings.
constexpr OldLayoutField kGroup256From8192[] = {
    {1284, 5, 1008, 0}, {295, 3, 1012, 0}, {296, 3, 1014, 0}, {1285, 1, 1016, 0}, {297, 6, 1020, 66},
    {298, 6, 1020, 66}, {1286, 1, 1088, 0}, {299, 6, 1092, 130}, {300, 3, 1222, 0}, {301, 5, 1224, 0},
    {1287, 1, 1228, 0}, {302, 3, 1232, 0}, {303, 3, 1234, 0}, {304, 9, 1236, 92}, {1288, 1, 1328, 0},
    {1289, 1, 1332, 0},
};

// The text of 329 is 49 bytes long, an odd size. SetText works in whole characters, so at most 24
// of them are taken and the last byte is dropped.
constexpr OldLayoutField kGroup256From12288[] = {
    {320, 3, 1340, 0}, {321, 3, 1342, 0}, {322, 3, 1344, 0}, {1290, 1, 1348, 0}, {323, 3, 1352, 0},
    {1291, 1, 1356, 0}, {1292, 1, 1360, 0}, {324, 3, 1364, 0}, {325, 3, 1366, 0}, {326, 3, 1368, 0},
    {327, 3, 1370, 0}, {328, 3, 1372, 0}, {329, 6, 1374, 49}, {330, 3, 1424, 0}, {1293, 1, 1428, 0},
    {1294, 1, 1432, 0}, {1295, 1, 1436, 0},
};

// Versions below 12290 never reach these entries. For them Family1Rules sets 331 itself, from the
// flag at offset 316, because no table entry supplies it.
constexpr OldLayoutField kGroup256From12290[] = {
    {1322, 3, 1444, 0}, {331, 3, 1446, 0}, {332, 3, 1448, 0}, {333, 3, 1450, 0}, {334, 3, 1452, 0}, {335, 3, 1454, 0},
    {336, 3, 1482, 0}, {1829, 6, 1484, 256}, {338, 6, 1740, 18}, {339, 3, 1758, 0}, {340, 6, 1760, 18},
    {341, 3, 1784, 0}, {342, 3, 1786, 0}, {343, 3, 1788, 0}, {344, 3, 1790, 0}, {345, 3, 1792, 0},
};

// Setting 348 first has a place of its own here. For versions up to 12290, Family1Rules derives it
// from the code at offset 344 instead.
constexpr OldLayoutField kGroup256From16384[] = {
    {346, 8, 1800, 0}, {1831, 6, 1802, 50}, {348, 3, 1852, 0},
};

constexpr OldLayoutField kGroup256From16385[] = {
    {349, 3, 1860, 0},
};

constexpr OldLayoutField kGroup256From16386[] = {
    {1302, 8, 1868, 0}, {350, 3, 1870, 0},
};

// Groups are divided by version and not by offset: these fields start at 1992, behind the 1876 to
// 1988 range that only the 16388 group reads. A 16387 DEVMODE therefore has to reach past offset
// 2052, or WriteOldField fails on the last entry.
constexpr OldLayoutField kGroup256From16387[] = {
    {404, 3, 1992, 0}, {405, 3, 1994, 0}, {406, 3, 1996, 0}, {407, 3, 1998, 0}, {408, 3, 2000, 0}, {409, 3, 2002, 0},
    {410, 3, 2004, 0}, {411, 3, 2006, 0}, {412, 3, 2008, 0}, {413, 3, 2010, 0}, {414, 3, 2012, 0}, {1834, 3, 2014, 0},
    {1835, 3, 2016, 0}, {1836, 3, 2018, 0}, {1837, 3, 2020, 0}, {1838, 3, 2022, 0}, {1839, 3, 2024, 0},
    {1840, 3, 2026, 0}, {1841, 3, 2028, 0}, {1842, 3, 2030, 0}, {1843, 3, 2032, 0}, {1844, 3, 2034, 0},
    {1845, 3, 2036, 0}, {1846, 3, 2038, 0}, {1847, 3, 2040, 0}, {1848, 3, 2042, 0}, {1849, 3, 2044, 0},
    {1850, 3, 2046, 0}, {1851, 3, 2048, 0}, {1852, 3, 2050, 0}, {1853, 3, 2052, 0},
};

// The entries fall into two stretches of the old record, 1876 to 1988 and 2060 upwards, on both
// sides of the 16387 fields. The texts carry their full field size in bytes, which SetText cuts to
// whatever the current field can hold.
constexpr OldLayoutField kGroup256From16388[] = {
    {1296, 8, 1876, 0}, {1297, 8, 1877, 0}, {1298, 8, 1878, 0}, {1299, 8, 1879, 0}, {1300, 8, 1880, 0},
    {1301, 8, 1881, 0}, {351, 3, 1882, 0}, {352, 3, 1884, 0}, {353, 3, 1886, 0}, {354, 3, 1888, 0}, {355, 3, 1890, 0},
    {356, 3, 1892, 0}, {357, 9, 1896, 92}, {373, 5, 1988, 0}, {1794, 3, 2060, 0}, {1795, 6, 2062, 258},
    {1796, 3, 2320, 0}, {1797, 6, 2322, 82}, {1798, 6, 2404, 166}, {1799, 6, 2570, 522}, {1800, 3, 3092, 0},
    {1801, 3, 3094, 0}, {1802, 3, 3096, 0}, {1803, 3, 3098, 0}, {376, 3, 3100, 0}, {377, 3, 3102, 0},
    {1830, 6, 3104, 258}, {1804, 3, 3362, 0}, {1805, 6, 3364, 10}, {379, 3, 3374, 0}, {1806, 6, 3376, 58},
    {1807, 3, 3434, 0}, {1808, 3, 3436, 0}, {1809, 3, 3438, 0}, {1810, 3, 3440, 0}, {1811, 3, 3442, 0},
    {1812, 3, 3444, 0}, {1813, 6, 3446, 10}, {1814, 3, 3456, 0}, {1815, 3, 3458, 0}, {1816, 6, 3460, 120},
    {1817, 6, 3580, 42}, {1818, 6, 3622, 42}, {1819, 6, 3664, 82}, {1820, 6, 3746, 82}, {1821, 6, 3828, 418},
    {1822, 6, 4246, 62}, {1823, 6, 4308, 62}, {374, 6, 4370, 258}, {375, 6, 4628, 258}, {380, 3, 4886, 0},
    {381, 3, 4888, 0}, {382, 3, 4890, 0}, {383, 3, 4892, 0}, {1824, 3, 4894, 0}, {1825, 4, 4896, 0},
    {1826, 4, 4900, 0}, {1827, 4, 4904, 0}, {1828, 4, 4908, 0}, {384, 3, 4912, 0}, {385, 3, 4914, 0},
    {386, 3, 4916, 0}, {387, 3, 4918, 0},
};

constexpr OldLayoutField kGroup256From16389[] = {
    {435, 6, 4924, 10}, {436, 6, 4934, 10},
};

// Family 2 repeats the public fields at the same offsets as family 1, but its private part is
// packed differently: setting 264 is at 300 here and at 308 there. An offset from one family must
// therefore not be used with the other. The entries are not sorted by offset either, for example
// 388 at 306 comes after 387 at 2587.
constexpr OldLayoutField kGroup20480From20480[] = {
    {1, 6, 0, 64}, {2, 3, 64, 0}, {3, 3, 66, 0}, {4, 3, 68, 0}, {5, 3, 70, 0}, {6, 5, 72, 0}, {7, 2, 76, 0},
    {8, 2, 78, 0}, {9, 2, 80, 0}, {10, 2, 82, 0}, {11, 2, 84, 0}, {12, 2, 86, 0}, {13, 2, 88, 0}, {14, 5, 90, 0},
    {15, 2, 92, 0}, {16, 2, 94, 0}, {17, 2, 98, 0}, {18, 2, 100, 0}, {19, 6, 102, 64}, {20, 2, 90, 0}, {21, 2, 96, 0},
    {22, 5, 188, 0}, {23, 5, 192, 0}, {24, 5, 196, 0}, {25, 5, 200, 0}, {257, 3, 220, 0}, {258, 3, 222, 0},
    {259, 6, 224, 64}, {260, 5, 288, 0}, {261, 5, 292, 0}, {262, 3, 296, 0}, {263, 3, 298, 0}, {264, 3, 300, 0},
    {265, 3, 302, 0}, {266, 3, 304, 0}, {267, 3, 308, 0}, {268, 3, 310, 0}, {269, 3, 312, 0}, {270, 3, 316, 0},
    {271, 3, 318, 0}, {272, 3, 321, 0}, {273, 5, 324, 0}, {274, 2, 328, 0}, {275, 2, 330, 0}, {276, 2, 332, 0},
    {277, 2, 334, 0}, {278, 2, 336, 0}, {279, 2, 338, 0}, {280, 2, 340, 0}, {281, 2, 342, 0}, {282, 2, 344, 0},
    {283, 2, 346, 0}, {284, 2, 348, 0}, {285, 2, 350, 0}, {286, 3, 372, 0}, {287, 3, 373, 0}, {288, 3, 374, 0},
    {1832, 6, 376, 258}, {1833, 6, 634, 258}, {291, 3, 892, 0}, {292, 3, 893, 0}, {293, 3, 894, 0}, {294, 3, 895, 0},
    {295, 3, 896, 0}, {296, 3, 898, 0}, {297, 6, 900, 66}, {298, 6, 900, 66}, {299, 6, 966, 130}, {300, 3, 1096, 0},
    {301, 5, 1100, 0}, {302, 3, 1104, 0}, {303, 3, 1106, 0}, {304, 9, 1108, 92}, {320, 3, 1200, 0}, {321, 3, 1201, 0},
    {322, 3, 1202, 0}, {323, 3, 1203, 0}, {324, 3, 1204, 0}, {325, 3, 1206, 0}, {326, 3, 1208, 0}, {327, 3, 1210, 0},
    {328, 3, 1212, 0}, {329, 6, 1213, 49}, {330, 3, 1262, 0}, {331, 3, 1263, 0}, {332, 3, 1264, 0}, {333, 3, 1266, 0},
    {334, 3, 1268, 0}, {335, 3, 1269, 0}, {336, 3, 1270, 0}, {1829, 6, 1272, 256}, {338, 6, 1528, 18},
    {339, 3, 1546, 0}, {340, 6, 1548, 18}, {341, 3, 1566, 0}, {342, 3, 1567, 0}, {343, 3, 1568, 0}, {344, 3, 1570, 0},
    {345, 3, 1572, 0}, {346, 8, 1573, 0}, {1831, 6, 1574, 50}, {348, 3, 1624, 0}, {349, 3, 1626, 0},
    {350, 3, 1628, 0}, {351, 3, 1630, 0}, {352, 3, 1632, 0}, {353, 3, 1634, 0}, {354, 3, 1636, 0}, {355, 3, 1638, 0},
    {356, 3, 1640, 0}, {357, 9, 1644, 92}, {373, 5, 1736, 0}, {374, 6, 1798, 258}, {375, 6, 2056, 258},
    {376, 3, 2314, 0}, {377, 3, 2315, 0}, {1830, 6, 2316, 258}, {379, 3, 2574, 0}, {380, 3, 2576, 0},
    {381, 3, 2578, 0}, {382, 3, 2579, 0}, {383, 3, 2580, 0}, {384, 3, 2582, 0}, {385, 3, 2584, 0}, {386, 3, 2586, 0},
    {387, 3, 2587, 0}, {388, 3, 306, 0}, {389, 3, 314, 0}, {390, 3, 320, 0}, {391, 3, 352, 0}, {392, 5, 356, 0},
    {393, 5, 356, 0}, {394, 5, 356, 0}, {395, 5, 360, 0}, {396, 5, 360, 0}, {397, 5, 360, 0}, {398, 5, 364, 0},
    {399, 5, 364, 0}, {400, 5, 364, 0}, {401, 5, 368, 0}, {402, 5, 368, 0}, {403, 5, 368, 0}, {404, 3, 1740, 0},
    {405, 3, 1741, 0}, {406, 3, 1742, 0}, {407, 3, 1744, 0}, {408, 3, 1746, 0}, {409, 3, 1748, 0}, {410, 3, 1750, 0},
    {411, 3, 1754, 0}, {412, 3, 1752, 0}, {413, 3, 1753, 0}, {414, 3, 1756, 0}, {1834, 3, 1758, 0},
    {1835, 3, 1760, 0}, {1836, 3, 1762, 0}, {1837, 3, 1764, 0}, {1838, 3, 1766, 0}, {1839, 3, 1768, 0},
    {1840, 3, 1770, 0}, {1841, 3, 1772, 0}, {1842, 3, 1774, 0}, {1843, 3, 1776, 0}, {1844, 3, 1778, 0},
    {1845, 3, 1780, 0}, {1846, 3, 1782, 0}, {1847, 3, 1784, 0}, {1848, 3, 1786, 0}, {1849, 3, 1788, 0},
    {1850, 3, 1790, 0}, {1851, 3, 1792, 0}, {1852, 3, 1794, 0}, {1853, 3, 1796, 0}, {435, 6, 2588, 10},
    {436, 6, 2598, 10}, {437, 8, 2608, 0}, {438, 8, 2609, 0}, {439, 8, 2610, 0}, {440, 8, 2611, 0}, {441, 8, 2612, 0},
    {442, 8, 2613, 0}, {443, 8, 2614, 0},
};

// Versions 20480 and 20481 do not get these fields, so their 444 and 446 start from the defaults
// and are then derived by CommonOldRules. That function leaves both alone for 20482, where the
// values copied from here stand.
constexpr OldLayoutField kGroup20480From20482[] = {
    {444, 8, 2620, 0}, {445, 8, 2621, 0}, {446, 8, 2622, 0}, {447, 8, 2623, 0}, {448, 8, 2624, 0}, {449, 8, 2625, 0},
    {450, 8, 2626, 0},
};

// The groups add up: a version takes every group whose minVersion is not above its own. Version
// 12288, for example, takes the groups 256, 8192 and 12288 and stops short of 12290. The null
// groups for 16390 and 16391 have a count of 0, so those versions copy the same fields as 16389.
constexpr OldLayoutGroup kFamily1Groups[] = {
    {256, kGroup256From256, std::size(kGroup256From256)},
    {8192, kGroup256From8192, std::size(kGroup256From8192)},
    {12288, kGroup256From12288, std::size(kGroup256From12288)},
    {12290, kGroup256From12290, std::size(kGroup256From12290)},
    {16384, kGroup256From16384, std::size(kGroup256From16384)},
    {16385, kGroup256From16385, std::size(kGroup256From16385)},
    {16386, kGroup256From16386, std::size(kGroup256From16386)},
    {16387, kGroup256From16387, std::size(kGroup256From16387)},
    {16388, kGroup256From16388, std::size(kGroup256From16388)},
    {16389, kGroup256From16389, std::size(kGroup256From16389)},
    {16390, nullptr, 0},
    {16391, nullptr, 0},
};
// Version 20481 adds no field to 20480, so both are read through the one large table.
constexpr OldLayoutGroup kFamily2Groups[] = {
    {20480, kGroup20480From20480, std::size(kGroup20480From20480)},
    {20481, nullptr, 0},
    {20482, kGroup20480From20482, std::size(kGroup20480From20482)},
};
// The family 1 range must stay at index 0, because BuildStepDevmode recognises the family by
// comparing with that element's address. Versions outside both ranges, such as 16392 to 20479,
// match nothing, and their DEVMODE is replaced by the defaults.
constexpr OldLayoutRange kOldLayoutRanges[] = {
    {256, 16391, kFamily1Groups, std::size(kFamily1Groups)},
    {20480, 20482, kFamily2Groups, std::size(kFamily2Groups)},
};

}  // namespace

// Hands out the layout tables themselves, which have static storage, so the caller must not free
// them. It stands outside the MIREL_BUILD_RENDER condition and exists in both kinds of build,
// unlike the conversion code below.
const OldLayoutRange* dmx_GetOldLayoutRanges(size_t* count)
{
  if (count != nullptr) *count = std::size(kOldLayoutRanges);
  return kOldLayoutRanges;
}

#if !defined(MIREL_BUILD_RENDER)
namespace {

// Public and private DEVMODE ids.
constexpr WORD kIdSpecVersion = 2;
constexpr WORD kIdDriverVersion = 3;
constexpr WORD kIdSize = 4;
constexpr WORD kIdDriverExtra = 5;
constexpr WORD kIdDefaultSource = 13;
constexpr WORD kIdCollate = 18;
constexpr WORD kIdVersion = 257;
constexpr WORD kIdFormat = 258;
constexpr size_t kModelNameChars = 32;
constexpr size_t kModelNameOffset = 4;  // after the version and format words of the private part

// PrinterData identity ids.
constexpr WORD kIdPdSize = 8202;
constexpr WORD kIdPdFormat = 8203;
constexpr WORD kIdPdVersion = 8204;
constexpr WORD kIdModelCode = 5137;
// Drops the lowest four bits of a model code, so that related models share a class. Code 55 is
// 0x37 and gives class 0x30.
constexpr LONG kModelClassMask = 0xFFF0;

// dmx_UpgradePrinterData receives no printer name from its caller and passes this one when it
// builds the defaults.
constexpr const WCHAR* kDefaultsPrinterName = u"DummyName";

using Bytes = std::vector<BYTE>;

// A working settings record and PrinterData, both at full size so that any id can be addressed safely.
struct Records {
  // Both buffers start zero-filled, and copying a Records copies their bytes. ConvertDevmodeDirect
  // depends on that when it keeps an untouched snapshot of its input.
  Bytes settings = Bytes(kSettingsRecordSize);
  Bytes printerData = Bytes(kPrinterDataSize);
};

// Reads a setting in its dictionary type and widens it to a LONG. Texts and font records are
// refused because their slot carries a pointer and not a number. On failure *value is left as it
// was.
[[nodiscard]] bool GetNumber(Records& r, WORD id, LONG* value)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  if (ddm_GetSettingById(id, r.settings.data(), r.printerData.data(), &type, &size, slot) != DDM_OK) return false;
  if (type == DDM_WSTR || type == DDM_LOGFONT) return false;
  *value = ddm_TypedValueAsInt(type, slot);
  return true;
}

// The value, or 0 when it cannot be read (rules treat an unreadable flag as clear).
LONG NumberOf(Records& r, WORD id)
{
  LONG value = 0;
  return GetNumber(r, id, &value) ? value : 0;
}

// Writes a number with the setting's own type and width.
[[nodiscard]] bool SetNumber(Records& r, WORD id, LONG value)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  // The current value is read only to learn the setting's type and size, so the caller needs to
  // know neither. An id that cannot be read cannot be written through here either.
  if (ddm_GetSettingById(id, r.settings.data(), r.printerData.data(), &type, &size, slot) != DDM_OK) return false;
  if (type == DDM_WSTR || type == DDM_LOGFONT) return false;
  // The slot still holds the value just read. Clearing it keeps those bytes from remaining behind
  // a narrower new value.
  std::memset(slot, 0, sizeof slot);
  if (!ddm_StoreSettingValue(type, slot, &value)) return false;
  return ddm_SetSettingById(id, r.settings.data(), r.printerData.data(), type, size, slot) == DDM_OK;
}

// Writes a text of at most `bytes` bytes (it need not be terminated there), cut to the field's capacity.
[[nodiscard]] bool SetText(Records& r, WORD id, const BYTE* source, size_t bytes)
{
  WORD type = 0, exchange = 0;
  LONG width = 0, maxBytes = 0;
  BYTE* field = nullptr;
  ULONGLONG offset = 0;
  WORD area = 0;
  // The lookup is used instead of a plain read because the field's capacity, maxBytes, is needed.
  // A field of another type, or one too small even for a terminator, is refused.
  if (ddm_LookupSetting(id, &type, &exchange, &width, &maxBytes, r.settings.data(), r.printerData.data(), &field,
                        &offset, &area) != DDM_OK ||
      type != DDM_WSTR || maxBytes < 2)
    return false;
  // The text keeps room for its terminator inside the field.
  size_t chars = std::min(bytes, static_cast<size_t>(maxBytes)) / 2;
  // With 258 source bytes and a 258-byte field, the line above gives 129 characters. Those and a
  // terminator would need 260 bytes, so the count drops to 128. A 64-byte source for the same
  // field keeps its 32 characters.
  if (chars * 2 + 2 > static_cast<size_t>(maxBytes)) chars = static_cast<size_t>(maxBytes) / 2 - 1;
  // The extra zero element terminates the text even when the old field was filled to its last
  // character.
  std::vector<WCHAR> text(chars + 1, 0);
  std::memcpy(text.data(), source, chars * 2);
  const WCHAR* pointer = text.data();
  BYTE slot[kDdmValueSlotBytes] = {};
  // Text values pass through the slot as a pointer, so `text` has to stay alive until the set call
  // below has returned.
  std::memcpy(slot, &pointer, sizeof pointer);
  return ddm_SetSettingById(id, r.settings.data(), r.printerData.data(), DDM_WSTR, static_cast<LONG>(chars * 2 + 2),
                            slot) == DDM_OK;
}

// The value is read in the source setting's type and written in the target's, so the two ids may
// differ in width. A failed read leaves the target untouched.
[[nodiscard]] bool CopyNumber(Records& from, WORD fromId, Records& to, WORD toId)
{
  LONG value = 0;
  return GetNumber(from, fromId, &value) && SetNumber(to, toId, value);
}

// Copies a setting of any type (texts and font records too) from one pair of records to another.
[[nodiscard]] bool CopySetting(Records& from, WORD fromId, Records& to, WORD toId)
{
  WORD type = 0;
  LONG size = 0;
  BYTE slot[kDdmValueSlotBytes] = {};
  // The slot's meaning depends on the type returned here, which is why texts, fonts and numbers
  // take separate ways below.
  if (ddm_GetSettingById(fromId, from.settings.data(), from.printerData.data(), &type, &size, slot) != DDM_OK)
    return false;
  if (type == DDM_WSTR) {
    const BYTE* text = nullptr;
    std::memcpy(&text, slot, sizeof text);
    // A null pointer or a size of zero counts as a failure, not as an empty text. The copy goes
    // through SetText, so a smaller target field shortens the text and still ends it with a
    // terminator.
    return text != nullptr && size > 0 && SetText(to, toId, text, static_cast<size_t>(size));
  }
  if (type == DDM_LOGFONT) {
    // The slot is handed on just as the read filled it, so `from` must not be changed between the
    // two calls.
    return ddm_SetSettingById(toId, to.settings.data(), to.printerData.data(), DDM_LOGFONT, kDdmLogfontBytes, slot) ==
           DDM_OK;
  }
  return SetNumber(to, toId, ddm_TypedValueAsInt(type, slot));
}

// Takes the same id from the defaults, whatever its type. The rules use it wherever an old value
// has no counterpart in the current meaning of a setting.
[[nodiscard]] bool ResetToDefault(Records& r, Records& defaults, WORD id) { return CopySetting(defaults, id, r, id); }

// Outside bytes read by offset; anything past their end reads as 0.
struct OldBytes {
  // The bytes are borrowed, not owned: the buffer has to outlive this view, and changes made to it
  // show through.
  const BYTE* data;
  size_t size;
  // The width is compared with what is left after the offset, because offset + width could wrap
  // around. With 1000 bytes, four bytes at 996 fit (4 <= 4), while four at 998 do not (4 > 2).
  bool Has(size_t offset, size_t width) const { return offset <= size && width <= size - offset; }
  DWORD Read(size_t offset, size_t width) const
  {
    DWORD value = 0;
    // The width may be at most 4, the size of `value`. A field that is only partly inside the data
    // also reads as 0, never as its first bytes alone. The bytes land at the low end, as
    // little-endian Windows stores them.
    if (Has(offset, width)) std::memcpy(&value, data + offset, width);
    return value;
  }
  WORD U16(size_t offset) const { return static_cast<WORD>(Read(offset, 2)); }
  DWORD U32(size_t offset) const { return Read(offset, 4); }
  BYTE U8(size_t offset) const { return static_cast<BYTE>(Read(offset, 1)); }
};

// Gives the width of the plain number types. Texts, fonts and unknown types give 0, which
// WriteOldField treats as a failure once it has dealt with texts and fonts itself.
LONG TypeBytes(WORD type)
{
  switch (type) {
    case DDM_BOOL:
    case DDM_LONG:
    case DDM_ULONG:
    case DDM_FLONG: return 4;
    case DDM_SHORT:
    case DDM_USHORT: return 2;
    case DDM_BYTE: return 1;
    default: return 0;
  }
}

// Writes one field of an old layout into the record. A field that lies past the old DEVMODE's end fails.
[[nodiscard]] bool WriteOldField(const OldBytes& old, const OldLayoutField& f, Records& r)
{
  if (f.type == DDM_WSTR) {
    // Here a missing field is an error, unlike in OldBytes::Read, which gives 0. A DEVMODE cut
    // short thus fails as a whole and is replaced by the defaults, instead of being converted with
    // gaps.
    if (!old.Has(f.offset, f.size)) return false;
    return SetText(r, f.id, old.data + f.offset, f.size);
  }
  if (f.type == DDM_LOGFONT) {
    // The size comes from the layout table and must fit the local buffer that the copy below
    // fills. A font entry smaller than the buffer leaves the remaining bytes zero.
    if (!old.Has(f.offset, f.size) || f.size > kDdmLogfontBytes) return false;
    BYTE font[kDdmLogfontBytes] = {};
    std::memcpy(font, old.data + f.offset, f.size);
    const BYTE* pointer = font;
    BYTE slot[kDdmValueSlotBytes] = {};
    // As with texts, the slot carries the address of the record, so `font` must live until the
    // call returns.
    std::memcpy(slot, &pointer, sizeof pointer);
    return ddm_SetSettingById(f.id, r.settings.data(), r.printerData.data(), DDM_LOGFONT, f.size, slot) == DDM_OK;
  }
  const LONG width = TypeBytes(f.type);
  if (width == 0 || !old.Has(f.offset, static_cast<size_t>(width))) return false;
  BYTE slot[kDdmValueSlotBytes] = {};
  // Copies only the bytes of the old type. The rest of the slot stays zero, so nothing undefined
  // is passed on.
  std::memcpy(slot, old.data + f.offset, static_cast<size_t>(width));
  const WORD status = ddm_SetSettingById(f.id, r.settings.data(), r.printerData.data(), f.type, width, slot);
  if (status == DDM_OK) return true;
  // The current dictionary may hold the setting in another type: the number goes over as its value.
  if (status != DDM_ERR_TYPE) return false;
  // Reached only for a type mismatch. The number is read in its old type and SetNumber stores it
  // in the current one, for example an old 16-bit field that is now a 32-bit flag.
  return SetNumber(r, f.id, ddm_TypedValueAsInt(f.type, slot));
}

// ---- Printer-side steps ------------------------------------------------------------------------------------------

struct MovedSetting {
  WORD from;  // PrinterData id
  WORD to;    // settings id
};
// Settings that DEVMODEs up to 20484 kept in the PrinterData.
constexpr MovedSetting kMovedToSettings[] = {
    {5651, 456}, {5652, 457}, {5649, 1332}, {5648, 1333}, {5650, 1334}, {5653, 1859}, {5654, 1860},
};
// Settings that DEVMODEs of versions 256-16391 kept in the PrinterData.
constexpr MovedSetting kMovedFromFamily1[] = {{5135, 440}, {5132, 438}};

// Skipped is a normal outcome. The callers test for Failed alone, so a user without rights on the
// printer still gets a converted DEVMODE.
enum class PrinterStep { Done, Skipped, Failed };

// Copies settings from the named printer's (upgraded) PrinterData into the record. Reading the printer's record
// needs full access; without it (a plain user) the step is skipped and the record keeps its converted values.
PrinterStep CopyFromPrinter(LPCWSTR printerName, DriverContext* context, Records& r, const MovedSetting* moved,
                            size_t count)
{
  // Without a name the printer cannot be consulted, and this counts as Failed, not Skipped. A
  // conversion that needs this step then ends with the defaults.
  if (printerName == nullptr) return PrinterStep::Failed;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!OpenPrinterW(printerName, &printer, &all)) {
    // Only a refusal of access is tolerated. A printer that does not exist, or any other error,
    // makes the conversion fail. The error code has to be read before another API call can replace
    // it.
    return GetLastError() == ERROR_ACCESS_DENIED ? PrinterStep::Skipped : PrinterStep::Failed;
  }
  // Only the PrinterData half is loaded, and the settings half stays zero. For that reason the
  // `from` ids of the moved settings must all be PrinterData ids.
  Records source;
  const int loaded = store_LoadPrinterData(printer, source.printerData.data(), context);
  // The handle is closed before the result is examined, so both outcomes release it. The settings
  // are copied from memory afterwards.
  ClosePrinter(printer);
  if (loaded != 1) return PrinterStep::Failed;
  for (size_t i = 0; i < count; ++i) {
    // Settings copied before a failure stay in the record. That does no harm as long as the
    // callers drop the record on Failed, as they do now.
    if (!CopySetting(source, moved[i].from, r, moved[i].to)) return PrinterStep::Failed;
  }
  return PrinterStep::Done;
}

// ---- DEVMODE ---------------------------------------------------------------------------------------------------

struct DevmodeIdentity {
  WORD size;
  WORD specVersion;
  WORD driverExtra;
  WORD version;
  WORD format;
  // The name may fill all 32 characters without a terminator, so it must not be passed to string
  // functions directly. SameModel makes terminated copies first.
  WCHAR model[kModelNameChars];
};

// The identity of the caller's DEVMODE and its dmSize + dmDriverExtra bytes, read where they are (the caller
// guarantees them, and the output is written only after they are read); false when it has none.
bool ReadInputIdentity(const DEVMODEW* input, OldBytes* image, DevmodeIdentity* identity)
{
  // Only the members before dmFields are copied, because the declared size is not known yet. The
  // rest of `header` stays uninitialised and must not be read.
  constexpr size_t kHeaderBytes = offsetof(DEVMODEW, dmFields);
  DEVMODEW header;
  std::memcpy(&header, input, kHeaderBytes);
  // This check has to come before the reads below. They take the version, the format and 32
  // characters of name, 68 bytes in all, from the private part.
  if (header.dmSize < kHeaderBytes || header.dmDriverExtra < DMX_MIN_IDENTITY_EXTRA) return false;
  const size_t total = dmx_DeclaredDevmodeBytes(header.dmSize, header.dmDriverExtra);
  const BYTE* bytes = reinterpret_cast<const BYTE*>(input);
  *image = OldBytes{bytes, total};
  // The private part is located by the input's own dmSize and not by the size of the current
  // structure, since the two are compared only later, in UpgradeOnto.
  const BYTE* privatePart = bytes + dmx_PrivatePartOffset(header.dmSize);
  identity->size = header.dmSize;
  identity->specVersion = header.dmSpecVersion;
  identity->driverExtra = header.dmDriverExtra;
  // memcpy is used because nothing guarantees that the private part is aligned for a WORD.
  std::memcpy(&identity->version, privatePart, 2);
  std::memcpy(&identity->format, privatePart + 2, 2);
  std::memcpy(identity->model, privatePart + kModelNameOffset, sizeof identity->model);
  return true;
}

// Takes the identity an up-to-date DEVMODE must have from the defaults record. The numbers come
// through the dictionary, while the model name is read at its fixed place in the private part. A
// false result sends UpgradeOnto to the defaults.
bool ReadCurrentIdentity(Records& defaults, DevmodeIdentity* identity)
{
  LONG size = 0, spec = 0, extra = 0, version = 0, format = 0;
  if (!GetNumber(defaults, kIdSize, &size) || !GetNumber(defaults, kIdSpecVersion, &spec) ||
      !GetNumber(defaults, kIdDriverExtra, &extra) || !GetNumber(defaults, kIdVersion, &version) ||
      !GetNumber(defaults, kIdFormat, &format))
    return false;
  identity->size = static_cast<WORD>(size);
  identity->specVersion = static_cast<WORD>(spec);
  identity->driverExtra = static_cast<WORD>(extra);
  identity->version = static_cast<WORD>(version);
  identity->format = static_cast<WORD>(format);
  std::memcpy(identity->model, defaults.settings.data() + kPublicDevmodeSize + kModelNameOffset,
              sizeof identity->model);
  // The whole record must fit the 1592-byte DriverDevmode it is copied into.
  return identity->size + identity->driverExtra == kDriverDevmodeSize;
}

// The comparison ignores case and stops at the first terminator, so whatever follows the name in
// the field has no influence. The extra zero element terminates a name that fills all 32
// characters.
bool SameModel(const DevmodeIdentity& a, const DevmodeIdentity& b)
{
  WCHAR left[kModelNameChars + 1] = {}, right[kModelNameChars + 1] = {};
  std::memcpy(left, a.model, sizeof a.model);
  std::memcpy(right, b.model, sizeof b.model);
  return _wcsnicmp(left, right, kModelNameChars) == 0;
}

// The code is kept in the PrinterData half, so `defaults` must have both halves filled. An
// unreadable code gives 0, which matches none of the model classes tested in the rules.
LONG ModelCode(Records& defaults) { return NumberOf(defaults, kIdModelCode); }
LONG ModelClass(Records& defaults) { return ModelCode(defaults) & kModelClassMask; }

// Rules D1-D9 on a record copied from an input of version v (`input` keeps the copied values).
[[nodiscard]] bool ApplyDevmodeRules(Records& out, Records& input, Records& defaults, WORD v, LPCWSTR printerName,
                                     DriverContext* context)
{
  const LONG modelClass = ModelClass(defaults);
  // Model class 0x20 takes the default of 271 whatever the input held.
  if (modelClass == 0x20 && !ResetToDefault(out, defaults, 271)) return false;                        // D1
  if (NumberOf(input, 350) == 0 && !ResetToDefault(out, defaults, 350)) return false;                  // D2
  if (v <= 20484) {
    // Two separate flags become one number with a bit for each: 1308 adds 1 and 1311 adds 2, so
    // both set give 3 and neither gives 0. The edges below are packed from 1306 and 1309 in the
    // same way.
    const LONG sides = (NumberOf(input, 1308) != 0 ? 1 : 0) + (NumberOf(input, 1311) != 0 ? 2 : 0);   // D3
    const LONG edges = (NumberOf(input, 1306) != 0 ? 1 : 0) + (NumberOf(input, 1309) != 0 ? 2 : 0);   // D4
    if (!SetNumber(out, 454, sides) || !SetNumber(out, 455, edges)) return false;
  }
  // Applies only to models with capability 45. Unless 321 is 2, flag 1328 is simply cleared. When
  // 321 is 2 and the flag was set, its meaning moves into 320, 448 and 465 and the flag is
  // cleared. When 321 is 2 and the flag was clear, nothing changes.
  if (v < 20544 && mdb_ModelHasCapability(context->model, CapBit(45))) {                                 // D5
    const LONG mode = NumberOf(input, 321);
    if (mode != 2) {
      if (!SetNumber(out, 1328, 0)) return false;
    } else if (NumberOf(input, 1328) != 0) {
      if (!SetNumber(out, 1328, 0) || !SetNumber(out, 320, 11) || !SetNumber(out, 448, 5) ||
          !SetNumber(out, 465, 2))
        return false;
    }
  }
  if (v == 20768 && modelClass == 0x410) {                                                             // D6
    // Both source settings are checked, each on its own: 273 becomes 274 and other values stay.
    for (WORD id : {kIdDefaultSource, static_cast<WORD>(265)}) {
      if (NumberOf(out, id) == 273 && !SetNumber(out, id, 274)) return false;
    }
  }
  if (v <= 20991 && NumberOf(input, 1354) != 0 && !SetNumber(out, 473, 3)) return false;              // D7
  // The tests read `input` because D5 may already have put 11 into 320 and 5 into 448 of `out`.
  // Looking at `out` would make this rule depend on D5. An old 448 of 1 becomes 6 when 320 was 9
  // or 10 or 341 was 5. Otherwise 448 is left alone and 1329 is cleared.
  if (v < 20800 && NumberOf(input, 448) == 1) {                                                        // D8
    const LONG binding = NumberOf(input, 320);
    const bool six = binding == 9 || binding == 10 || NumberOf(input, 341) == 5;
    if (!(six ? SetNumber(out, 448, 6) : SetNumber(out, 1329, 0))) return false;
  }
  if (v <= 20484) {                                                                                    // D9
    // The document's own record takes the moved settings; the printer's "N_Dev" stays as it is.
    if (CopyFromPrinter(printerName, context, out, kMovedToSettings, std::size(kMovedToSettings)) ==
        PrinterStep::Failed)
      return false;
  }
  return true;
}

// Direct conversion of a DEVMODE of version 20483-21015 (`image` holds its dmSize + dmDriverExtra bytes).
[[nodiscard]] bool ConvertDevmodeDirect(const BYTE* image, WORD inSize, WORD inExtra, WORD v,
                                        const DevmodeIdentity& current, Records& defaults, LPCWSTR printerName,
                                        DriverContext* context, Records& out)
{
  // Starting from the defaults gives a value to every byte the input does not cover: the tail of a
  // shorter private part, the rest of the settings record and the whole PrinterData half.
  out = defaults;
  const size_t publicBytes = std::min(inSize, current.size);
  const size_t privateBytes = std::min(inExtra, current.driverExtra);
  std::memcpy(out.settings.data(), image, publicBytes);
  // The private part is placed behind the current public part, wherever it began in the input. If
  // the input's private part is 100 bytes shorter than the current one, the last 100 bytes keep
  // their defaults.
  std::memcpy(out.settings.data() + current.size, image + inSize, privateBytes);
  // A part larger than the current layout cannot be taken over.
  if (publicBytes + privateBytes < static_cast<size_t>(inSize) + inExtra) return false;
  // The copy above brought in the input's own versions, sizes and format. They are put back to the
  // current values, so that the result describes the layout it now has.
  if (!CopyNumber(defaults, kIdDriverVersion, out, kIdDriverVersion) || !CopyNumber(defaults, kIdSize, out, kIdSize) ||
      !CopyNumber(defaults, kIdDriverExtra, out, kIdDriverExtra) ||
      !CopyNumber(defaults, kIdVersion, out, kIdVersion) || !CopyNumber(defaults, kIdFormat, out, kIdFormat))
    return false;
  // The snapshot is taken after the header values are restored and before any rule runs. The rules
  // write to `out` and can still ask what the DEVMODE originally said.
  Records input = out;
  return ApplyDevmodeRules(out, input, defaults, v, printerName, context);
}

// Corrects a freshly copied family 1 record. The U16 and U32 arguments are offsets in the old
// DEVMODE, the ids name settings in the new record. The order counts, since some later rules
// overwrite earlier ones. A false result drops the whole conversion.
bool Family1Rules(const OldBytes& old, WORD v, Records& r, Records& defaults, LPCWSTR printerName,
                  DriverContext* context)
{
  // Rounds to the nearest ten, halves upwards: 1234 becomes 1230 and 1235 becomes 1240. The sum is
  // computed as an int, so a value near 65535 does not wrap.
  const auto rounded = [](WORD value) { return static_cast<LONG>((value + 5) / 10 * 10); };
  const LONG modelClass = ModelClass(defaults);
  if (v == 256) {
    const WORD n = old.U16(308);                                                                        // O1
    // Setting 295 is not in the 256 layout, so it is derived from the old value of 264: 0 gives 1,
    // 1 and 2 give 2, 3 to 6 give 4, and anything larger gives 1 again.
    const LONG pages = n == 0 ? 1 : n <= 2 ? 2 : n <= 6 ? 4 : 1;
    if (!SetNumber(r, 295, pages)) return false;
    if (old.U16(342) == 2 && !SetNumber(r, 270, 0)) return false;                                     // O2
  }
  if (v == 8192) {                                                                                     // O3
    const WORD value = old.U16(1014);
    // Offset 1014 is setting 296. A 0 there becomes 514 and turns 321 off, while another value is
    // kept and turns 321 on. Layout 8192 has no field for 321, so without this step it would keep
    // its default.
    if (!SetNumber(r, 296, value != 0 ? value : 514) || !SetNumber(r, 321, value != 0 ? 1 : 0)) return false;
  }
  if (v <= 12290) {
    if (!SetNumber(r, 268, rounded(old.U16(324))) || !SetNumber(r, 269, rounded(old.U16(326)))) return false;  // O4
    // Offset 1364 belongs to the fields added with 12288. In an older DEVMODE it is either past
    // the end, where it reads as 0, or not this setting, so the version is tested first.
    if (v >= 12288 && !SetNumber(r, 324, rounded(old.U16(1364)))) return false;
    // Offset 346 is setting 390. The old values 3 and 5 become 0 and the others are kept. Setting
    // 331 is filled from the flag at 316, which for version 12290 replaces the value copied from
    // the table.
    const WORD finish = old.U16(346);                                                                  // O5
    if (!SetNumber(r, 331, old.U32(316) != 0 ? 1 : 0) || !SetNumber(r, 291, 0) ||
        !SetNumber(r, 390, finish == 3 || finish == 5 ? 0 : finish))
      return false;
    const WORD resolution = old.U16(344);                                                              // O6
    // Only the codes 1 and 8 can be translated, to 150 and 200. Any other code ends the
    // conversion, and the caller receives the defaults.
    if (resolution != 1 && resolution != 8) return false;
    if (!SetNumber(r, 348, resolution == 1 ? 150 : 200)) return false;
  }
  // Offset 88 is the old default source, where 263 turns into 15. For version 16387, O11 below
  // still puts the setting back to its default, so the order of the two matters.
  if (v >= 16384 && v <= 16387 && old.U16(88) == 263 && !SetNumber(r, kIdDefaultSource, 15)) return false;  // O7
  // Collation is taken from the private flag at offset 304, replacing what the public field 18
  // brought in.
  if (v <= 16388 && !SetNumber(r, kIdCollate, old.U32(304) != 0 ? 1 : 0)) return false;                  // O8
  if (v >= 16384 && v <= 16386) {                                                                      // O9
    // Offset 342 is setting 270: 3 becomes 0 and the other values are written back unchanged. Flag
    // 1289 is cleared in either case.
    const WORD value = old.U16(342);
    if (!SetNumber(r, 270, value == 3 ? 0 : value) || !SetNumber(r, 1289, 0)) return false;
  }
  // Version 16388 is decided by its format word at offset 222: below 6154 the setting goes back to
  // the default, from 6154 on it is kept. Of the other versions, only 16391 keeps its own value.
  if (((v < 16391 && v != 16388) || (v == 16388 && old.U16(222) < 6154)) && !ResetToDefault(r, defaults, 1324))
    return false;                                                                                      // O10
  if (v < 16384 || v == 16387) {                                                                       // O11
    if (!ResetToDefault(r, defaults, kIdDefaultSource)) return false;
    if (old.U16(310) == 258 && !ResetToDefault(r, defaults, 265)) return false;
  }
  if (modelClass == 0x10 && !ResetToDefault(r, defaults, 1302)) return false;                          // O12
  // Offset 344 is setting 271. Versions up to 12290 get this far only with 1 or 8 there, so the
  // value 257 can come only from later ones.
  if (modelClass == 0x30 && old.U16(344) == 257 && !SetNumber(r, 271, 1)) return false;              // O13
  // Runs last, so the printer's 440 and 438 replace whatever the steps above left. Missing access
  // rights are accepted, while any other failure makes the conversion fail.
  return CopyFromPrinter(printerName, context, r, kMovedFromFamily1, std::size(kMovedFromFamily1)) !=
         PrinterStep::Failed;                                                                          // O14
}

// The 20481 mapping of setting 444 (O18): old value to new value; other old values leave 444.
struct ValueMap {
  WORD from;
  WORD to;
};
// The old values 2 to 11 move up by one and 12 and 13 become 15 and 16, while 15, 18 and 19 are
// placed one by one. Each old value appears once, so the search can stop at the first match.
constexpr ValueMap kStapleMap[] = {
    {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 10}, {10, 11}, {11, 12}, {12, 15}, {13, 16},
    {15, 2}, {18, 17}, {19, 1},
};

bool CommonOldRules(const OldBytes& old, WORD v, bool family1, Records& r)
{
  if (v <= 20480 && !SetNumber(r, kIdDriverVersion, DMX_DEVMODE_STEP_VERSION)) return false;           // O15
  if (v <= 20481) {
    // In family 1 this is the low byte of flag 1290 at offset 1348, which reads as 0 when the old
    // DEVMODE ends before it. In family 2 it is bit 9 of the flags at offset 288. Setting 446
    // becomes 2 or 0 and never keeps its default.
    const bool punch = family1 ? old.U8(1348) != 0 : (old.U32(288) & (1u << 9)) != 0;                  // O16
    if (!SetNumber(r, 446, punch ? 2 : 0)) return false;
    // Offset 1352 in family 1 and 1203 in family 2 both hold setting 323. The new limit is 20, so
    // 21 or more is cut to 20 and smaller counts stay as copied.
    const LONG count = family1 ? old.U16(1352) : old.U8(1203);                                         // O17
    if (count >= 21 && !SetNumber(r, 323, 20)) return false;
    // Both offsets are those of setting 266 in their family. The old value also remains in 266;
    // only 444 is derived from it.
    const WORD position = old.U16(family1 ? 312 : 304);                                                // O18
    for (const ValueMap& m : kStapleMap) {
      if (m.from == position) {
        if (!SetNumber(r, 444, m.to)) return false;
        break;
      }
    }
  }
  // The old converter also saved this record's extension block as the printer's "N_Dev"; a document's
  // conversion leaves the printer's settings alone.
  return true;
}

// Rebuilds a DEVMODE older than 20483 in the 20483 layout.
[[nodiscard]] bool BuildStepDevmode(const OldBytes& old, WORD v, const DevmodeIdentity& current, Records& defaults,
                                    LPCWSTR printerName, DriverContext* context, Records& step)
{
  // Settings that the old version did not have keep the current model's defaults.
  step = defaults;
  const OldLayoutRange* range = nullptr;
  for (const OldLayoutRange& candidate : kOldLayoutRanges) {
    if (candidate.firstVersion <= v && v <= candidate.lastVersion) range = &candidate;
  }
  // Rejects versions below 256 and those in the gap between the two families, for which no offsets
  // are known.
  if (range == nullptr) return false;
  for (size_t g = 0; g < range->count; ++g) {
    const OldLayoutGroup& group = range->groups[g];
    // The comparison makes the layouts cumulative: a 16388 DEVMODE reads all groups up to 16388
    // and skips 16389 and later.
    if (group.minVersion > v) continue;
    for (size_t i = 0; i < group.count; ++i) {
      if (!WriteOldField(old, group.fields[i], step)) return false;
    }
  }
  // The tables copied the old dmSize and dmDriverExtra. The rebuilt record has the current layout,
  // so it must state the current sizes.
  if (!SetNumber(step, kIdSize, current.size) || !SetNumber(step, kIdDriverExtra, current.driverExtra)) return false;
  const bool family1 = range == &kOldLayoutRanges[0];
  if (family1 && !Family1Rules(old, v, step, defaults, printerName, context)) return false;
  // Comes after the family rules and shares their view of the old bytes. It needs the family flag
  // because the same settings sat at different offsets.
  return CommonOldRules(old, v, family1, step);
}

// ---- PrinterData -----------------------------------------------------------------------------------------------

struct PrinterDataIdentity {
  LONG format;
  LONG version;
  LONG size;
  LONG modelCode;
};

// All four numbers must be readable, otherwise the record cannot be judged. The members already
// filled then stay set, so the result is of use only when this returns true.
bool ReadPdIdentity(Records& r, PrinterDataIdentity* identity)
{
  return GetNumber(r, kIdPdFormat, &identity->format) && GetNumber(r, kIdPdVersion, &identity->version) &&
         GetNumber(r, kIdPdSize, &identity->size) && GetNumber(r, kIdModelCode, &identity->modelCode);
}

// True when the field of a PrinterData id lies inside the first `bytes` bytes of the record.
bool FieldWithin(WORD id, size_t bytes)
{
  WORD type = 0, exchange = 0, area = 0;
  LONG width = 0, maxBytes = 0;
  BYTE* field = nullptr;
  ULONGLONG offset = 0;
  // The lookup needs a full-size record to point into, but only the returned offset is used. The
  // stored record may be shorter, so an empty buffer is passed instead.
  BYTE scratch[kPrinterDataSize] = {};
  if (ddm_LookupSetting(id, &type, &exchange, &width, &maxBytes, nullptr, scratch, &field, &offset, &area) !=
          DDM_OK ||
      area != DDM_AREA_PRINTERDATA)
    return false;
  // The sum is formed in 64 bits and cannot wrap. A field that begins inside the record but runs
  // past its end is also refused.
  return offset + static_cast<ULONGLONG>(width) <= bytes;
}

// P3: the value of option n of setting 4355 in the model database, 0 when it cannot be read.
LONG OptionValue(DriverContext* context, WORD id, WORD n)
{
  ModelOptionValue* option = nullptr;
  WORD error = 0;
  if (!mdb_GetOptionValue(context, id, n, &option, &error)) return 0;
  const void* value = nullptr;
  WORD type = 0;
  LONG result = 0;
  if (mdb_UnpackOptionValue(option, &value, nullptr, &type, nullptr) && value != nullptr) {
    // The number is taken out before the option's reference is released below, and `value` must
    // not be used after that.
    result = ddm_TypedValueAsInt(type, value);
  }
  // Every path that obtained the option passes here, including one where unpacking failed, so the
  // reference is always given back.
  mdb_ReleaseRecordRef(reinterpret_cast<ModelRecord**>(&option));
  return result;
}

[[nodiscard]] bool ApplyPrinterDataRules(Records& out, Records& stored, Records& defaults, WORD v,
                                         DriverContext* context)
{
  const LONG code = ModelCode(defaults);
  const LONG modelClass = code & kModelClassMask;
  // Taken from `stored` because the model code in `out` has already been replaced by the current
  // one. The two classes can differ for versions whose stored code dmx_UpgradePrinterData does not
  // compare.
  const LONG storedClass = NumberOf(stored, kIdModelCode) & kModelClassMask;
  if (v == 20482 && NumberOf(out, 4364) == 0 && !ResetToDefault(out, defaults, 4364)) return false;   // P1
  // Only applies when 4101 was set. The new mode depends on the model class, for example 1 for
  // code 55 (class 0x30). A class not listed has no translation, so the conversion fails and the
  // defaults are used.
  if (v < 20497 && NumberOf(stored, 4101) != 0) {                                                      // P2
    LONG mode = 0;
    switch (modelClass) {
      case 0x20: mode = 4; break;
      case 0x30:
      case 0x40:
      case 0xA0:
      case 0x110: mode = 1; break;
      case 0x190: mode = 2; break;
      default: return false;
    }
    if (!SetNumber(out, 4359, mode)) return false;
  }
  if (v <= 20484) {                                                                                    // P3
    // Works out the option number, from 1 to 3. With 4117 and 4104 both set, code 55 gives 1 + 1 =
    // 2 and another model 1 + 2 = 3; with both clear the number is 1. If the database has no such
    // option, OptionValue gives 0 and that is stored.
    const WORD n = static_cast<WORD>((NumberOf(stored, 4117) != 0 ? 1 : 0) +
                                     (NumberOf(stored, 4104) != 0 ? (code == 55 ? 1 : 2) : 1));
    if (!SetNumber(out, 4355, OptionValue(context, 4355, n))) return false;
  }
  if (v < 20496 && modelClass == 0x30) {                                                               // P4
    // The first match wins, so the order is a ranking: code 55 gets 2 whatever its flags say, then
    // 4107 outranks 4106, which outranks 4105.
    const LONG value = code == 55 ? 2
                       : NumberOf(stored, 4107) != 0 ? 3
                       : NumberOf(stored, 4106) != 0 ? 2
                       : NumberOf(stored, 4105) != 0 ? 1
                                                     : 0;
    if (!SetNumber(out, 4357, value)) return false;
  }
  if (v <= 20495) {                                                                                    // P5
    // The old value of 5127 is split up. Modes 5 and 6 set 5163, other modes clear it. Mode 1 is
    // renumbered to 7, mode 5 goes back to the default and sets 5178 to 7, and mode 6 keeps its
    // number.
    const LONG mode = NumberOf(stored, 5127);
    if (!SetNumber(out, 5163, mode == 5 || mode == 6 ? 1 : 0)) return false;
    if (mode == 1 && !SetNumber(out, 5127, 7)) return false;
    if (mode == 5 && (!ResetToDefault(out, defaults, 5127) || !SetNumber(out, 5178, 7))) return false;
  }
  // Has no version condition: every converted record loses its own 5153 and 4129, whereas a record
  // of the current version does not come through here and keeps them.
  if (!ResetToDefault(out, defaults, 5153) || !ResetToDefault(out, defaults, 4129)) return false;       // P6
  if (v < 20544 && !SetNumber(out, 4362, NumberOf(stored, 4097) != 0 ? 1 : 0)) return false;           // P7
  if (v < 20768 && mdb_ModelHasCapability(context->model, 0x2000000) && !SetNumber(out, 5204, 2))      // P8
    return false;
  // Moves the value of 4623 to 4624 and clears the old place. The value is read from `stored`, so
  // clearing 4623 in `out` cannot affect it.
  if (v == 20768 && storedClass == 0x410 &&                                                            // P9
      (!CopySetting(stored, 4623, out, 4624) || !SetNumber(out, 4623, 0)))
    return false;
  // CopySetting is used because it handles any type. The value is kept in 8209 as well.
  if (v < 20800 && !CopySetting(stored, 8209, out, 8213)) return false;                                // P10
  if (v == 20800 && storedClass == 0x540 && !ResetToDefault(out, defaults, 4365)) return false;       // P11
  if (v < kDriverVersion && !ResetToDefault(out, defaults, 4125)) return false;                        // P12
  return true;
}

// Direct conversion of a record of version 20480-21015 (`stored` padded to full size, `storedBytes` real).
[[nodiscard]] bool ConvertPrinterDataDirect(Records& stored, size_t storedBytes, WORD v, LONG storedSize,
                                            Records& defaults, DriverContext* context, Records& out)
{
  // Whatever the stored record does not cover keeps the current defaults, including the whole
  // settings half.
  out = defaults;
  // The size is the one the record states about itself. A negative number has to be rejected
  // before the cast, which would turn it into a huge one.
  if (storedSize < 0 || static_cast<size_t>(storedSize) > storedBytes) return false;  // a size beyond the data
  const size_t copied = std::min(static_cast<size_t>(storedSize), static_cast<size_t>(kPrinterDataSize));
  std::memcpy(out.printerData.data(), stored.printerData.data(), copied);
  // A record that states more bytes than the current layout is refused, because its tail would be
  // lost. The part already copied is dropped by the caller.
  if (copied < static_cast<size_t>(storedSize)) return false;
  for (WORD id : {kIdPdFormat, kIdPdVersion, kIdPdSize, kIdModelCode}) {
    // The copied bytes carried the old format, version, size and model code. They are replaced
    // here so that the result passes as a current record.
    if (!CopyNumber(defaults, id, out, id)) return false;
  }
  return ApplyPrinterDataRules(out, stored, defaults, v, context);
}

constexpr size_t kUserPaperHeadBytes = 1608;     // versions from 16390: kept as they are
// One slot is two WORDs followed by 30 bytes of text, that is 15 characters. Ten slots take 340
// bytes, so a record from 16390 on must have at least 1608 + 340 = 1948 bytes.
constexpr size_t kUserPaperSlotBytes = 34;
constexpr WORD kUserPaperSlots = 10;
constexpr WORD kOldUserPaperSlots = 5;           // versions up to 16389
constexpr size_t kOldUserPaperTextChars = 15;
constexpr WORD kIdUserPaperWidth = 5889;
constexpr WORD kIdUserPaperLength = 5909;
constexpr WORD kIdUserPaperName = 5929;

// Adds the slot number to the three base ids, so slot 3 goes to 5892, 5912 and 5932. Slots must
// stay below kUserPaperSlots. The text needs no terminator, since SetText adds one.
[[nodiscard]] bool WriteUserPaper(Records& r, WORD slot, WORD first, WORD second, const BYTE* text, size_t bytes)
{
  return SetNumber(r, static_cast<WORD>(kIdUserPaperWidth + slot), first) &&
         SetNumber(r, static_cast<WORD>(kIdUserPaperLength + slot), second) &&
         SetText(r, static_cast<WORD>(kIdUserPaperName + slot), text, bytes);
}

// Rebuilds a record older than 20480 in the 20480 layout.
[[nodiscard]] bool BuildStepPrinterData(const OldBytes& old, WORD v, Records& defaults, DriverContext* context,
                                        Records& step)
{
  step = defaults;
  BYTE* record = step.printerData.data();
  if (v < 16390) {
    // Records before 16390 are laid over the defaults byte for byte, as far as they reach. Their
    // old slots are moved further down, once the other corrections are done.
    std::memcpy(record, old.data, std::min(old.size, static_cast<size_t>(kPrinterDataSize)));
  } else {
    // One test covers the head as well, since the slots follow directly behind it. A shorter
    // record fails here before anything is read from it.
    if (!old.Has(kUserPaperHeadBytes, kUserPaperSlotBytes * kUserPaperSlots)) return false;
    std::memcpy(record, old.data, kUserPaperHeadBytes);
    for (WORD n = 0; n < kUserPaperSlots; ++n) {
      // Slot 3, for example, starts at 1608 + 34 * 3 = 1710, with its text at 1714.
      const size_t at = kUserPaperHeadBytes + kUserPaperSlotBytes * n;
      if (!WriteUserPaper(step, n, old.U16(at), old.U16(at + 2), old.data + at + 4, kUserPaperSlotBytes - 4))
        return false;
    }
  }
  // ConvertPrinterDataDirect receives the rebuilt record as a full-size one, so the size field has
  // to agree with that and not with the old record.
  if (!SetNumber(step, kIdPdSize, kPrinterDataSize)) return false;
  const LONG code = ModelCode(defaults);
  const LONG modelClass = code & kModelClassMask;
  if (v == 256) {
    WORD error = 0;
    ModelRecord* feature = nullptr;
    // The feature is looked up only to see whether the model has it. If not, 4103 is set to 1; if
    // so, the copied value stays and the record obtained has to be released.
    if (!mdb_GetFeatureInfo(context, 4103, nullptr, nullptr, nullptr, &feature, &error)) {
      if (!SetNumber(step, 4103, 1)) return false;
    } else {
      mdb_ReleaseRecord(feature);
    }
  }
  // For these versions dmx_UpgradePrinterData does not compare the stored model code, so it may
  // differ from the current one. The rules that follow read it from this record, so the current
  // code is written in.
  if ((v == 16385 || v == 16386 || (v == 16389 && code == 115)) && !SetNumber(step, kIdModelCode, code)) return false;
  if (v <= 12288 && modelClass == 0x10) {
    const LONG quality = NumberOf(step, 4365);
    // Only 0 and 1 are translated into a value for 8205; with other values 8205 stays as copied.
    if (quality == 0 || quality == 1) {
      if (!SetNumber(step, 8205, quality == 0 ? 0x01010101 : 0x01010302)) return false;
    }
  }
  if (v <= 16388 && !ResetToDefault(step, defaults, 8206)) return false;
  if (v <= 16389) {
    // The old slots are read from the copy, which holds the stored bytes (or defaults past their end).
    const OldBytes copy{record, kPrinterDataSize};
    for (WORD n = 0; n < kOldUserPaperSlots; ++n) {
      BYTE text[kOldUserPaperTextChars * 2] = {};
      // Slot n has its text at 916 + 30n and its two numbers at 896 + 2n and 906 + 2n, so the old
      // area ends at 1066. The view reads the very record being written, so the new slots must not
      // share bytes with that area, or later rounds would read changed data.
      std::memcpy(text, record + 916 + 30 * n, sizeof text);
      if (!WriteUserPaper(step, n, copy.U16(896 + 2u * n), copy.U16(906 + 2u * n), text, sizeof text)) return false;
    }
  }
  return true;
}

// Brings the DEVMODE up to date onto the printer's defaults, which it only reads.
int UpgradeOnto(const DEVMODEW* input, void* output, LPCWSTR printerName, DriverContext* context, Records& defaults)
{
  // Used for every refusal from here on, so the caller's buffer is filled whenever this function
  // returns. It writes only after the input is no longer needed, which lets input and output be
  // the same buffer.
  const auto useDefaults = [&] {
    std::memcpy(output, defaults.settings.data(), kDriverDevmodeSize);
    return DMX_UPGRADE_DEFAULTS;
  };
  DevmodeIdentity current{}, in{};
  OldBytes image{nullptr, 0};
  // The null test comes first because ReadInputIdentity reads through the pointer.
  if (input == nullptr || !ReadCurrentIdentity(defaults, &current) || !ReadInputIdentity(input, &image, &in))
    return useDefaults();
  // A DEVMODE of another model, another public size or a newer driver is not converted at all. Its
  // private part could mean something else at the same offsets.
  if (in.size != current.size || in.specVersion != current.specVersion || !SameModel(in, current) ||
      in.version > current.version)
    return useDefaults();

  if (in.version == current.version) {
    // A current DEVMODE shorter than the layout is damaged; a longer one (the hand-over) gives its first bytes.
    if (image.size < kDriverDevmodeSize) return useDefaults();
    Records copy;
    std::memcpy(copy.settings.data(), image.data, kDriverDevmodeSize);
    // The longer form can declare its own driverExtra, so this field and the format are set to the
    // values of the plain layout being returned.
    if (!CopyNumber(defaults, kIdFormat, copy, kIdFormat) ||
        !CopyNumber(defaults, kIdDriverExtra, copy, kIdDriverExtra))
      return useDefaults();
    std::memcpy(output, copy.settings.data(), kDriverDevmodeSize);
    return DMX_UPGRADE_SAME_VERSION;
  }

  Records out;
  bool converted = false;
  // Versions from DMX_DEVMODE_STEP_VERSION on already share the current arrangement and go
  // straight through. Older ones are first rebuilt by BuildStepDevmode and then treated as a
  // DEVMODE of exactly that version, so all rules meant for it still apply.
  if (in.version >= DMX_DEVMODE_STEP_VERSION) {
    converted = ConvertDevmodeDirect(image.data, in.size, in.driverExtra, in.version, current, defaults, printerName,
                                     context, out);
  } else {
    Records step;
    converted = BuildStepDevmode(image, in.version, current, defaults, printerName, context, step) &&
                ConvertDevmodeDirect(step.settings.data(), current.size, current.driverExtra,
                                     DMX_DEVMODE_STEP_VERSION, current, defaults, printerName, context, out);
  }
  if (!converted) return useDefaults();
  // The output is written only once, after every step has succeeded, so a half-converted record
  // never reaches the caller.
  std::memcpy(output, out.settings.data(), kDriverDevmodeSize);
  return DMX_UPGRADE_CONVERTED;
}

}  // namespace

// Builds the model's defaults itself and then converts. DMX_UPGRADE_FAILED means that no defaults
// could be had and the output is untouched; with any other result the first kDriverDevmodeSize
// bytes of the output are valid.
extern "C" int dmx_UpgradeDevMode(const DEVMODEW* input, void* output, LPCWSTR printerName, DriverContext* context)
{
  if (output == nullptr || context == nullptr) return DMX_UPGRADE_FAILED;
  Records defaults;
  if (ddm_BuildDefaultSettings(context, defaults.settings.data(), defaults.printerData.data(), printerName) != 1)
    return DMX_UPGRADE_FAILED;
  return UpgradeOnto(input, output, printerName, context, defaults);
}

// For a caller that already has the defaults and wants to avoid building them again. Both buffers
// must have their full sizes, kSettingsRecordSize and kPrinterDataSize, because they are copied
// whole. They are not modified.
extern "C" int dmx_UpgradeDevModeOnDefaults(const DEVMODEW* input, void* output, LPCWSTR printerName,
                                            DriverContext* context, const void* defaultSettings,
                                            const void* defaultPrinterData)
{
  if (output == nullptr || context == nullptr || defaultSettings == nullptr || defaultPrinterData == nullptr)
    return DMX_UPGRADE_FAILED;
  // A working copy, so that the rules address the defaults like every other record.
  Records defaults;
  std::memcpy(defaults.settings.data(), defaultSettings, kSettingsRecordSize);
  std::memcpy(defaults.printerData.data(), defaultPrinterData, kPrinterDataSize);
  return UpgradeOnto(input, output, printerName, context, defaults);
}

// The counterpart for PrinterData: it checks the record's identity, pads it to full size and
// converts it directly or through the step layout. As with DEVMODEs, a record that cannot be used
// gives the defaults, and only missing arguments or missing defaults count as failure.
extern "C" int dmx_UpgradePrinterData(const void* stored, DWORD storedBytes, void* output, DriverContext* context)
{
  if (output == nullptr || context == nullptr) return DMX_UPGRADE_FAILED;
  Records defaults;
  if (ddm_BuildDefaultSettings(context, defaults.settings.data(), defaults.printerData.data(),
                               kDefaultsPrinterName) != 1)
    return DMX_UPGRADE_FAILED;
  const auto useDefaults = [&] {
    std::memcpy(output, defaults.printerData.data(), kPrinterDataSize);
    return DMX_UPGRADE_DEFAULTS;
  };
  PrinterDataIdentity current{}, in{};
  if (stored == nullptr || !ReadPdIdentity(defaults, &current)) return useDefaults();
  for (WORD id : {kIdPdFormat, kIdPdVersion, kIdPdSize, kIdModelCode}) {
    // Checked against the real length before padding. Otherwise an identity field beyond the end
    // would read as zeros and look like a genuine old version or model code.
    if (!FieldWithin(id, storedBytes)) return useDefaults();
  }
  Records padded;
  const OldBytes old{static_cast<const BYTE*>(stored), storedBytes};
  std::memcpy(padded.printerData.data(), old.data, std::min(old.size, static_cast<size_t>(kPrinterDataSize)));
  if (!ReadPdIdentity(padded, &in)) return useDefaults();
  const LONG v = in.version;
  // For these versions the stored model code is not compared but assumed to be the current one.
  // Only the local identity is changed; the code in `padded` stays as stored and can still be seen
  // by ApplyPrinterDataRules.
  if (v < 16387 || (v == 16389 && current.modelCode == 115) ||
      (v == 20736 && (current.modelCode & kModelClassMask) == 0x350))
    in.modelCode = current.modelCode;
  // A record of another model or from a newer driver is not interpreted.
  if (in.modelCode != current.modelCode || v > current.version) return useDefaults();

  if (v == current.version) {
    // A record of the current version has to be complete. The missing part was padded with zeros,
    // which would otherwise be returned as settings.
    if (storedBytes < kPrinterDataSize) return useDefaults();
    // The format word may differ within one version, and only that field is brought up to date.
    if (in.format != current.format && !SetNumber(padded, kIdPdFormat, current.format)) return useDefaults();
    std::memcpy(output, padded.printerData.data(), kPrinterDataSize);
    return DMX_UPGRADE_SAME_VERSION;
  }

  Records out;
  bool converted = false;
  if (v >= DMX_PRINTER_DATA_STEP_VERSION) {
    // Receives both the length really stored and the size the record claims, so that a claim
    // beyond the data can be rejected.
    converted = ConvertPrinterDataDirect(padded, storedBytes, static_cast<WORD>(v), in.size, defaults, context, out);
  } else {
    Records step;
    // The step works on `old`, which knows the true length, and not on the padded copy, where a
    // missing slot area would look like empty slots. The second stage then sees a complete record
    // of the step version.
    converted = BuildStepPrinterData(old, static_cast<WORD>(v), defaults, context, step) &&
                ConvertPrinterDataDirect(step, kPrinterDataSize, DMX_PRINTER_DATA_STEP_VERSION, kPrinterDataSize,
                                         defaults, context, out);
  }
  if (!converted) return useDefaults();
  std::memcpy(output, out.printerData.data(), kPrinterDataSize);
  return DMX_UPGRADE_CONVERTED;
}

#endif  // !MIREL_BUILD_RENDER
