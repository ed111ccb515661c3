// The fax cover-sheet layout: positioned text items of a cover page from fixed layout tables in four groups.
#pragma once

#include <cstddef>

#include "joboutput/fax_destination.h"
#include "joboutput/fax_send_list.h"
#include "settings/system_utils.h"
#include "win/types.h"

constexpr int COVER_ITEM_CHARS = 129;
constexpr DWORD COVER_MAX_ITEMS = 40;
constexpr int COVER_LABEL_CHARS = 50;  // resource strings are read into this many characters
constexpr DWORD COVER_WIDE_CAPABILITY = 64;

// One laid-out text: position in 0.1 mm from the page origin, font size in 0.1 pt.
struct CoverLayoutItem {
  WORD x;
  WORD y;
  WORD fontSize;
  WORD fontKind;  // 1 in every row of the tables
  WCHAR text[COVER_ITEM_CHARS];
};
static_assert(sizeof(CoverLayoutItem) == 266);
static_assert(offsetof(CoverLayoutItem, fontKind) == 6 && offsetof(CoverLayoutItem, text) == 8);

// The recipient of the cover page with the send list's two texts.
struct CoverRecipient {
  FaxRecipient recipient;
  WCHAR subject[FAX_TITLE_CHARS];
  WCHAR comment[FAX_COMMENT_CHARS];
};
static_assert(sizeof(CoverRecipient) == 2166);
static_assert(offsetof(CoverRecipient, subject) == 742 && offsetof(CoverRecipient, comment) == 824);

constexpr int COVER_TITLE_CHARS = 5;
constexpr int COVER_HIDDEN_TEXT_CHARS = 29;
constexpr int COVER_SENDER_A_CHARS = 41;
constexpr int COVER_SENDER_B_CHARS = 209;
constexpr int COVER_SENDER_CD_CHARS = 31;
constexpr int COVER_SENDER_E_CHARS = 129;

// The cover-sheet settings (1804-1809, 379, 1820-1823, 1876) in the order the layout reads them.
struct CoverSheetFields {
  WORD titleSelector;                       // 1804
  WCHAR title[COVER_TITLE_CHARS];           // 1805
  WORD hideRecipient;                       // 379: 1 = recipient details hidden
  WCHAR hiddenText[COVER_HIDDEN_TEXT_CHARS];  // 1806: the recipient text shown while hidden
  WORD kindA;                               // 1807: honorific after the name, 1-3
  WORD kindB;                               // 1808: honorific after the second text, 1-3
  WORD prefixFlag;                          // 1809: 1 = the dial prefix goes in front of the number
  WCHAR senderA[COVER_SENDER_A_CHARS];      // 1820
  WCHAR senderB[COVER_SENDER_B_CHARS];      // 1821, up to 5 lines
  WCHAR senderC[COVER_SENDER_CD_CHARS];     // 1822
  WCHAR senderD[COVER_SENDER_CD_CHARS];     // 1823
  WCHAR senderE[COVER_SENDER_E_CHARS];      // 1876
};
static_assert(sizeof(CoverSheetFields) == 960);
static_assert(offsetof(CoverSheetFields, hideRecipient) == 12 && offsetof(CoverSheetFields, hiddenText) == 14);
static_assert(offsetof(CoverSheetFields, kindA) == 72 && offsetof(CoverSheetFields, prefixFlag) == 76);
static_assert(offsetof(CoverSheetFields, senderA) == 78 && offsetof(CoverSheetFields, senderB) == 160);
static_assert(offsetof(CoverSheetFields, senderC) == 578 && offsetof(CoverSheetFields, senderD) == 640);
static_assert(offsetof(CoverSheetFields, senderE) == 702);

// Lays the cover out: a new zero-filled global block of COVER_MAX_ITEMS items (GlobalFree) in *items and the
// number filled in *count. Labels come from the driver's resource module. 1; 0 for a null argument or when the
// block cannot be allocated.
[[nodiscard]] int fjob_LayoutCoverSheet(const CoverRecipient* recipient, const CoverSheetFields* fields,
                                        const DialPrefixRecord* prefixes, CoverLayoutItem** items, DWORD* count,
                                        WORD setting377, const ModelCapabilities* caps);
// The same with the labels from the given module (null: no labels).
[[nodiscard]] int fjob_LayoutCoverSheetFrom(HMODULE resources, const CoverRecipient* recipient,
                                            const CoverSheetFields* fields, const DialPrefixRecord* prefixes,
                                            CoverLayoutItem** items, DWORD* count, WORD setting377,
                                            const ModelCapabilities* caps);
