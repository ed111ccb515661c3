// Images of DEVMODEs of older driver versions, built from their layout tables for the conversion tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace oldlayout {

// One field: setting id, value type (1 BOOL, 2 short, 3 unsigned short, 5 unsigned long, 6 text, 8 byte,
// 9 font record), byte offset from the DEVMODE's start, byte size of a text or font record.
struct Field {
  std::uint16_t id;
  std::uint16_t type;
  std::uint16_t offset;
  // Stays 0 for items written with three parts; Width reads it only for types without a fixed
  // width.
  std::uint16_t size;
};
// The groups of a family add up: a version uses its own group and those before it. An empty text
// marks a version that adds no fields. In split literals each piece ends with a blank, which keeps
// the items apart when the pieces are joined.
struct GroupText {
  std::uint16_t minVersion;
  const char* fields;  // "id:type:offset[:size]" separated by blanks
};

// Versions 256-16391.
inline constexpr GroupText kFamily1[] = {
    {256,
     "1:6:0:64 2:3:64 3:3:66 4:3:68 5:3:70 6:5:72 7:2:76 8:2:78 9:2:80 10:2:82 11:2:84 12:2:86 "
     "13:2:88 14:5:90 15:2:92 16:2:94 17:2:98 18:2:100 19:6:102:64 20:2:90 21:2:96 22:5:188 23:5:192 "
     "24:5:196 25:5:200 257:3:220 258:3:222 259:6:224:64 1323:1:288 262:3:292 1281:1:296 263:3:300 "
     "1282:1:304 264:3:308 265:3:310 266:3:312 388:3:320 267:3:322 268:3:324 269:3:326 1283:1:328 "
     "1313:1:336 389:3:340 270:3:342 271:3:344 390:3:346 1314:1:348 272:3:352 273:5:356 274:2:360 "
     "275:2:362 276:2:364 277:2:366 278:2:368 279:2:370 280:2:372 281:2:374 282:2:376 283:2:378 "
     "284:2:380 285:2:382 1315:1:384 391:3:388 392:5:392 393:5:392 394:5:392 395:5:396 396:5:396 "
     "397:5:396 398:5:400 399:5:400 400:5:400 401:5:404 402:5:404 403:5:404 286:3:408 287:3:410 "
     "288:3:412 1832:6:414:258 1303:1:672 1833:6:676:258 1304:1:936 1305:1:940 1306:1:944 1307:1:948 "
     "1308:1:952 1309:1:956 1310:1:960 1311:1:964 291:3:968 1316:1:972 1317:1:976 1318:1:980 "
     "1319:1:984 1320:1:988 1324:1:992 292:3:996 293:3:998 294:3:1000 1321:1:1004 "},
    {8192,
     "1284:5:1008 295:3:1012 296:3:1014 1285:1:1016 297:6:1020:66 298:6:1020:66 1286:1:1088 "
     "299:6:1092:130 300:3:1222 301:5:1224 1287:1:1228 302:3:1232 303:3:1234 304:9:1236:92 "
     "1288:1:1328 1289:1:1332 "},
    {12288,
     "320:3:1340 321:3:1342 322:3:1344 1290:1:1348 323:3:1352 1291:1:1356 1292:1:1360 324:3:1364 "
     "325:3:1366 326:3:1368 327:3:1370 328:3:1372 329:6:1374:49 330:3:1424 1293:1:1428 1294:1:1432 "
     "1295:1:1436 "},
    {12290,
     "1322:3:1444 331:3:1446 332:3:1448 333:3:1450 334:3:1452 335:3:1454 336:3:1482 1829:6:1484:256 "
     "338:6:1740:18 339:3:1758 340:6:1760:18 341:3:1784 342:3:1786 343:3:1788 344:3:1790 345:3:1792 "},
    {16384,
     "346:8:1800 1831:6:1802:50 348:3:1852 "},
    {16385,
     "349:3:1860 "},
    {16386,
     "1302:8:1868 350:3:1870 "},
    {16387,
     "404:3:1992 405:3:1994 406:3:1996 407:3:1998 408:3:2000 409:3:2002 410:3:2004 411:3:2006 "
     "412:3:2008 413:3:2010 414:3:2012 1834:3:2014 1835:3:2016 1836:3:2018 1837:3:2020 1838:3:2022 "
     "1839:3:2024 1840:3:2026 1841:3:2028 1842:3:2030 1843:3:2032 1844:3:2034 1845:3:2036 1846:3:2038 "
     "1847:3:2040 1848:3:2042 1849:3:2044 1850:3:2046 1851:3:2048 1852:3:2050 1853:3:2052 "},
    {16388,
     "1296:8:1876 1297:8:1877 1298:8:1878 1299:8:1879 1300:8:1880 1301:8:1881 351:3:1882 352:3:1884 "
     "353:3:1886 354:3:1888 355:3:1890 356:3:1892 357:9:1896:92 373:5:1988 1794:3:2060 "
     "1795:6:2062:258 1796:3:2320 1797:6:2322:82 1798:6:2404:166 1799:6:2570:522 1800:3:3092 "
     "1801:3:3094 1802:3:3096 1803:3:3098 376:3:3100 377:3:3102 1830:6:3104:258 1804:3:3362 "
     "1805:6:3364:10 379:3:3374 1806:6:3376:58 1807:3:3434 1808:3:3436 1809:3:3438 1810:3:3440 "
     "1811:3:3442 1812:3:3444 1813:6:3446:10 1814:3:3456 1815:3:3458 1816:6:3460:120 1817:6:3580:42 "
     "1818:6:3622:42 1819:6:3664:82 1820:6:3746:82 1821:6:3828:418 1822:6:4246:62 1823:6:4308:62 "
     "374:6:4370:258 375:6:4628:258 380:3:4886 381:3:4888 382:3:4890 383:3:4892 1824:3:4894 "
     "1825:4:4896 1826:4:4900 1827:4:4904 1828:4:4908 384:3:4912 385:3:4914 386:3:4916 387:3:4918 "},
    {16389,
     "435:6:4924:10 436:6:4934:10 "},
    {16390,
     ""},
    {16391,
     ""},
};
// Versions 20480-20482.
inline constexpr GroupText kFamily2[] = {
    {20480,
     "1:6:0:64 2:3:64 3:3:66 4:3:68 5:3:70 6:5:72 7:2:76 8:2:78 9:2:80 10:2:82 11:2:84 12:2:86 "
     "13:2:88 14:5:90 15:2:92 16:2:94 17:2:98 18:2:100 19:6:102:64 20:2:90 21:2:96 22:5:188 23:5:192 "
     "24:5:196 25:5:200 257:3:220 258:3:222 259:6:224:64 260:5:288 261:5:292 262:3:296 263:3:298 "
     "264:3:300 265:3:302 266:3:304 267:3:308 268:3:310 269:3:312 270:3:316 271:3:318 272:3:321 "
     "273:5:324 274:2:328 275:2:330 276:2:332 277:2:334 278:2:336 279:2:338 280:2:340 281:2:342 "
     "282:2:344 283:2:346 284:2:348 285:2:350 286:3:372 287:3:373 288:3:374 1832:6:376:258 "
     "1833:6:634:258 291:3:892 292:3:893 293:3:894 294:3:895 295:3:896 296:3:898 297:6:900:66 "
     "298:6:900:66 299:6:966:130 300:3:1096 301:5:1100 302:3:1104 303:3:1106 304:9:1108:92 320:3:1200 "
     "321:3:1201 322:3:1202 323:3:1203 324:3:1204 325:3:1206 326:3:1208 327:3:1210 328:3:1212 "
     "329:6:1213:49 330:3:1262 331:3:1263 332:3:1264 333:3:1266 334:3:1268 335:3:1269 336:3:1270 "
     "1829:6:1272:256 338:6:1528:18 339:3:1546 340:6:1548:18 341:3:1566 342:3:1567 343:3:1568 "
     "344:3:1570 345:3:1572 346:8:1573 1831:6:1574:50 348:3:1624 349:3:1626 350:3:1628 351:3:1630 "
     "352:3:1632 353:3:1634 354:3:1636 355:3:1638 356:3:1640 357:9:1644:92 373:5:1736 374:6:1798:258 "
     "375:6:2056:258 376:3:2314 377:3:2315 1830:6:2316:258 379:3:2574 380:3:2576 381:3:2578 "
     "382:3:2579 383:3:2580 384:3:2582 385:3:2584 386:3:2586 387:3:2587 388:3:306 389:3:314 390:3:320 "
     "391:3:352 392:5:356 393:5:356 394:5:356 395:5:360 396:5:360 397:5:360 398:5:364 399:5:364 "
     "400:5:364 401:5:368 402:5:368 403:5:368 404:3:1740 405:3:1741 406:3:1742 407:3:1744 408:3:1746 "
     "409:3:1748 410:3:1750 411:3:1754 412:3:1752 413:3:1753 414:3:1756 1834:3:1758 1835:3:1760 "
     "1836:3:1762 1837:3:1764 1838:3:1766 1839:3:1768 1840:3:1770 1841:3:1772 1842:3:1774 1843:3:1776 "
     "1844:3:1778 1845:3:1780 1846:3:1782 1847:3:1784 1848:3:1786 1849:3:1788 1850:3:1790 1851:3:1792 "
     "1852:3:1794 1853:3:1796 435:6:2588:10 436:6:2598:10 437:8:2608 438:8:2609 439:8:2610 440:8:2611 "
     "441:8:2612 442:8:2613 443:8:2614 "},
    {20481,
     ""},
    {20482,
     "444:8:2620 445:8:2621 446:8:2622 447:8:2623 448:8:2624 449:8:2625 450:8:2626 "},
};

// Both ends are included. A version outside both families, such as 16392, gets no fields at all.
inline bool IsFamily1(std::uint16_t version) { return version >= 256 && version <= 16391; }
// This family has a complete layout of its own and does not build on the first: setting 262 sits
// at byte 292 there and at 296 here.
inline bool IsFamily2(std::uint16_t version) { return version >= 20480 && version <= 20482; }

// The type decides the width for numbers and flags. Texts and font records use the size given in
// the table, so a table item of type 6 or 9 needs its fourth part.
inline std::uint16_t Width(const Field& f)
{
  switch (f.type) {
    case 1:
    case 4:
    case 5:
    case 10: return 4;
    case 2:
    case 3: return 2;
    case 8: return 1;
    default: return f.size;
  }
}

// The fields of an old version: the groups of its family whose minimum is at most the version, in order.
inline std::vector<Field> FieldsOf(std::uint16_t version)
{
  std::vector<Field> fields;
  const auto add = [&](const GroupText* groups, size_t count) {
    for (size_t g = 0; g < count; ++g) {
      // Version 12289, for example, takes the groups 256, 8192 and 12288 and skips those from
      // 12290 on.
      if (groups[g].minVersion > version) continue;
      std::istringstream in(groups[g].fields);
      std::string item;
      while (in >> item) {
        Field f{};
        unsigned parts[4] = {};
        // sscanf returns how many numbers it read: 3 for "2:3:64", 4 for "1:6:0:64". The fourth
        // part is used only when it was really there.
        int n = std::sscanf(item.c_str(), "%u:%u:%u:%u", &parts[0], &parts[1], &parts[2], &parts[3]);
        if (n < 3) continue;
        f.id = static_cast<std::uint16_t>(parts[0]);
        f.type = static_cast<std::uint16_t>(parts[1]);
        f.offset = static_cast<std::uint16_t>(parts[2]);
        f.size = static_cast<std::uint16_t>(n == 4 ? parts[3] : 0);
        fields.push_back(f);
      }
    }
  };
  // The two ranges do not meet, so at most one family is added.
  if (IsFamily1(version)) add(kFamily1, std::size(kFamily1));
  if (IsFamily2(version)) add(kFamily2, std::size(kFamily2));
  return fields;
}

// The bytes an old version's layout needs (the end of its last field).
inline size_t LayoutBytes(std::uint16_t version)
{
  // The maximum is needed because table order is not offset order: the 16387 group ends at byte
  // 2054, and the 16388 group then starts back at 1876. A version without fields gives 0.
  size_t end = 0;
  for (const Field& f : FieldsOf(version)) end = std::max(end, static_cast<size_t>(f.offset) + Width(f));
  return end;
}

// memcpy allows offsets that are not aligned, such as the 4-byte setting 14 at byte 90. There is
// no bounds check; the caller keeps the write inside the buffer.
inline void Put16(std::vector<std::uint8_t>& b, size_t at, std::uint16_t v) { std::memcpy(b.data() + at, &v, 2); }
inline void Put32(std::vector<std::uint8_t>& b, size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Values that the dictionary checks when they are written (orientation, pages per sheet, the edge and the staple
// and punch positions, which depend on the first two), set after the counting fill.
struct FixedValue {
  std::uint16_t id;
  std::uint32_t value;
};
// The fill would give setting 7, the seventh field, the value 1 + 7 = 8; it has to be 1. A setting
// that the version lacks is passed over.
inline constexpr FixedValue kCheckedValues[] = {{7, 1}, {295, 1}, {267, 1}, {320, 0}, {341, 0}};

// An old DEVMODE of the version: every field of its layout holds a value of its own (flags alternate 0 and 1,
// numbers count 1-120 so that they fit the narrowest current field, texts read "T<id>"), then the header:
// dmSize 220, dmSpecVersion 0x401, dmDriverExtra to the layout's end, the version, the format word and the
// model name.
inline std::vector<std::uint8_t> Build(std::uint16_t version, std::uint16_t format, const std::u16string& model)
{
  // The version must belong to a family: the header below writes up to byte 288, and the image is
  // as long as the layout. The shortest one, version 256, has 1008 bytes.
  const size_t bytes = LayoutBytes(version);
  std::vector<std::uint8_t> image(bytes, 0);
  std::uint32_t counter = 0;
  for (const Field& f : FieldsOf(version)) {
    // Counts all fields, texts and flags included, so a number depends on its place in the table.
    ++counter;
    switch (f.type) {
      case 1: Put32(image, f.offset, counter & 1u); break;
      case 2:
      // Gives 1 to 120 and never 0, so a written number differs from the zeroed image. The numbers
      // repeat after 120 fields.
      case 3: Put16(image, f.offset, static_cast<std::uint16_t>(1 + counter % 120)); break;
      case 4:
      case 5:
      case 10: Put32(image, f.offset, 1 + counter % 120); break;
      case 8: image[f.offset] = static_cast<std::uint8_t>(1 + counter % 200); break;
      case 6: {
        const std::u16string text = u"T" + [&] {
          std::u16string digits;
          for (char c : std::to_string(f.id)) digits += static_cast<char16_t>(c);
          return digits;
        }();
        // Clears what an overlapping field may have left. Settings 297 and 298 share the same 66
        // bytes, so the later one wins and both read "T298".
        std::memset(image.data() + f.offset, 0, f.size);
        // Keeps 2 bytes for the terminator. "T1805" needs 10 bytes in a field of 10, so 8 are
        // copied and the field reads "T180". A text size below 2 would wrap around.
        std::memcpy(image.data() + f.offset, text.data(), std::min<size_t>(text.size() * 2, f.size - 2));
        break;
      }
      case 9:
        for (size_t i = 0; i < f.size; ++i) image[f.offset + i] = static_cast<std::uint8_t>(i + 1);
        break;
      default: break;
    }
  }
  // A second pass, so that the counting fill cannot write over these values.
  for (const Field& f : FieldsOf(version)) {
    for (const FixedValue& fixed : kCheckedValues) {
      if (fixed.id != f.id) continue;
      if (Width(f) == 1) image[f.offset] = static_cast<std::uint8_t>(fixed.value);
      if (Width(f) == 2) Put16(image, f.offset, static_cast<std::uint16_t>(fixed.value));
      if (Width(f) == 4) Put32(image, f.offset, fixed.value);
    }
  }
  // The header goes in last because table fields lie under it: settings 1, 2, 4 and 5 in the
  // public part, and 257 to 259 from byte 220 on. Their filled values are lost; setting 3 at byte
  // 66 keeps its own.
  std::memset(image.data(), 0, 64);  // dmDeviceName
  Put16(image, 64, 0x0401);
  Put16(image, 68, 220);
  // For version 256 this is 1008 - 220 = 788. The public part and this length together must give
  // the size of the image.
  Put16(image, 70, static_cast<std::uint16_t>(bytes - 220));
  Put16(image, 220, version);
  Put16(image, 222, format);
  std::memset(image.data() + 224, 0, 64);
  // At most 31 characters are copied, so the last 2 of the 64 cleared bytes stay zero and end the
  // name.
  std::memcpy(image.data() + 224, model.data(), std::min<size_t>(model.size() * 2, 62));
  return image;
}

// True when the field shares bytes with another field of the layout (those settings overlap in old records).
inline bool Overlaps(const std::vector<Field>& fields, const Field& f)
{
  for (const Field& g : fields) {
    if (g.id == f.id) continue;
    // Ranges are half open, so neighbours do not count: setting 2 covers 64 to 66 and setting 3
    // starts at 66. Settings 14 (90 to 94) and 15 (92 to 94) do overlap.
    if (g.offset < f.offset + Width(f) && f.offset < g.offset + Width(g)) return true;
  }
  return false;
}

// The number an old field holds in the image, as its table type reads it.
inline std::int64_t NumberAt(const std::vector<std::uint8_t>& image, const Field& f)
{
  switch (f.type) {
    case 1: {
      std::uint32_t v = 0;
      std::memcpy(&v, image.data() + f.offset, 4);
      // Only the low byte decides, so a stored 0x100 reads as 0.
      return (v & 0xFFu) != 0 ? 1 : 0;
    }
    // Signed, so 0xFFFF gives -1; type 3 gives 65535 for the same bytes.
    case 2: {
      std::int16_t v = 0;
      std::memcpy(&v, image.data() + f.offset, 2);
      return v;
    }
    case 3: {
      std::uint16_t v = 0;
      std::memcpy(&v, image.data() + f.offset, 2);
      return v;
    }
    case 8: return image[f.offset];
    // Four bytes read as unsigned; the 64-bit result holds 0xFFFFFFFF without turning negative. A
    // text or font record would land here too and give its first four bytes, so pass number
    // fields.
    default: {
      std::uint32_t v = 0;
      std::memcpy(&v, image.data() + f.offset, 4);
      return v;
    }
  }
}

}  // namespace oldlayout
