// Records of the escapes: the payloads the user interface and applications exchange with DrvEscape, and the
// application-escape state and annotation record the PDEV keeps for them. Payload records are little-endian
// byte layouts; they are copied in and out with memcpy, never read in place.
#pragma once

#include <cstddef>

#include "win/types.h"

// ---- Escape codes ------------------------------------------------------------------------------------------

// Standard escapes.
constexpr ULONG ESC_QUERYESCSUPPORT = 8;
constexpr ULONG ESC_SETCOPYCOUNT = 17;
constexpr ULONG ESC_PASSTHROUGH = 19;
constexpr ULONG ESC_GETTECHNOLOGY = 20;
// The application protocol.
constexpr ULONG ESC_APP_FEATURES = 4209;
constexpr ULONG ESC_APP_IMAGE = 4210;
constexpr ULONG ESC_APP_COLOUR = 4211;
constexpr ULONG ESC_APP_LAYOUT = 4212;
constexpr ULONG ESC_APP_DATA = 4216;
// The user interface's private protocol.
constexpr ULONG DRVESC_OVERLAY_QUERY = 0x5001;
constexpr ULONG DRVESC_GET_SETTINGS = 0x5002;
constexpr ULONG DRVESC_STAMP_BRACKET = 0x5003;
constexpr ULONG DRVESC_OVERLAY_TEXT_POS = 0x5004;
constexpr ULONG DRVESC_SET_SETTINGS = 0x5005;
constexpr ULONG DRVESC_GET_ANNOTATION = 0x5006;
constexpr ULONG DRVESC_SET_ANNOTATION = 0x5007;
constexpr ULONG DRVESC_ANNOTATION_BRACKET = 0x5008;
constexpr ULONG DRVESC_QUERY_FAX_MODEL = 0x5009;
constexpr ULONG DRVESC_QUERY_SIDES = 0x500A;
constexpr ULONG DRVESC_SET_PRINTER_DATA = 0x500B;
constexpr ULONG DRVESC_GET_PRINTER_DATA = 0x500C;
constexpr ULONG DRVESC_QUERY_PAGE_NUMBER = 0x500D;
constexpr ULONG DRVESC_SET_PAGE_MARGINS = 0x5010;
constexpr ULONG DRVESC_UI_PRESENT = 0x5020;
constexpr ULONG DRVESC_SETTINGS_LOCK = 0x5021;
constexpr ULONG DRVESC_SET_DOCUMENT_NAME = 0x5023;
constexpr ULONG DRVESC_SET_FAX_LIST = 0x5024;
constexpr ULONG DRVESC_SET_JOB_HEADERS = 0x5025;
constexpr ULONG DRVESC_GET_APP_ESC_STATE = 0x5028;
constexpr ULONG DRVESC_SET_APP_ESC_STATE = 0x5029;
constexpr ULONG DRVESC_QUERY_JOB_STATE = 0x502A;
constexpr ULONG DRVESC_SET_WARNING_ACCEPTED = 0x502B;
constexpr ULONG DRVESC_SET_JOB_IDENTITY = 0x502C;
constexpr ULONG DRVESC_SET_TMBINFO = 0x502D;
constexpr ULONG DRVESC_GET_APP_BLOB = 0x502E;
constexpr ULONG DRVESC_SET_JOB_ID_RECORDS = 0x502F;
constexpr ULONG DRVESC_SET_APP_VALUE = 0x5030;
constexpr ULONG DRVESC_SET_APP_BLOB = 0x5031;
constexpr ULONG DRVESC_SET_SPINFO = 0x5032;
constexpr ULONG DRVESC_STORE_REQUEST = 0x5040;
constexpr ULONG DRVESC_SET_FURTHER_BLOB = 0x5041;
constexpr ULONG DRVESC_GET_FURTHER_BLOB = 0x5042;
constexpr ULONG DRVESC_GET_JOB_ID = 0x5043;
constexpr ULONG DRVESC_EXTRA_SHEET = 0x5044;
constexpr ULONG DRVESC_SET_COUNTRY_CLASS = 0x5100;

// Results of the private codes.
constexpr LONG ESC_DONE = 1;
constexpr LONG ESC_REFUSED = -1;
constexpr LONG ESC_UNKNOWN = 0;

// Results of the application protocol beyond done (positive), not available (0) and failure (-1).
constexpr LONG ESC_APP_BAD_SUBFUNCTION = -2;
constexpr LONG ESC_APP_NOT_OFFERED = -3;
constexpr LONG ESC_APP_BAD_RECORD = -4;
constexpr LONG ESC_APP_BAD_VALUE = -5;
constexpr LONG ESC_APP_NOT_NOW = -6;

// ---- Payloads of the private protocol ----------------------------------------------------------------------

// 0x5010: the page's paper and margins (tenths of a millimetre).
struct PageMarginRecord {
  WORD paperId;  // model paper id
  WORD left;
  WORD right;
  WORD top;
  WORD bottom;
};
static_assert(sizeof(PageMarginRecord) == 10);
static_assert(offsetof(PageMarginRecord, left) == 2 && offsetof(PageMarginRecord, bottom) == 8);

// 0x5028 / 0x5029: the part of the application-escape state that travels to and from the user interface.
struct AppEscapeState {
  DWORD protocolOn;
  DWORD overrideOn;      // the colour override
  WORD overrideValue;    // 0, 1 or 2
  WORD padding;
};
static_assert(sizeof(AppEscapeState) == 12);
static_assert(offsetof(AppEscapeState, overrideOn) == 4 && offsetof(AppEscapeState, overrideValue) == 8);

// 0x502C: the names of the job, kept whole for the job-information block.
constexpr DWORD kJobIdentitySize = 2112;
constexpr DWORD kIdentityNameChars = 261;
constexpr DWORD kIdentityUserChars = 257;
struct JobIdentityBlock {
  WCHAR computer[kIdentityNameChars];
  WCHAR document[kIdentityNameChars];
  BYTE reserved[32];
  WCHAR user[kIdentityUserChars];
  WCHAR printer[kIdentityNameChars];
};
static_assert(sizeof(JobIdentityBlock) == kJobIdentitySize);
static_assert(offsetof(JobIdentityBlock, document) == 522 && offsetof(JobIdentityBlock, user) == 1076);
static_assert(offsetof(JobIdentityBlock, printer) == 1590);

// 0x5025: the head of the per-copy header table as it arrives; n slots of s bytes and n u32 placeholder
// offsets follow it. The two offsets the sender writes are not read.
struct JobHeaderTableHead {
  DWORD count;
  DWORD slotSize;
  DWORD firstSlot;
  DWORD offsetsAt;
};
static_assert(sizeof(JobHeaderTableHead) == 16);
// Limits on a header table: a per-copy header is a few kilobytes of PJL, and copies and recipients are bounded
// far below these.
constexpr DWORD kJobHeaderMaxSlots = 10000;
constexpr DWORD kJobHeaderMaxSlotSize = 1u << 20;
constexpr ULONGLONG kJobHeaderMaxBytes = 64ull << 20;

// 0x5001: whether overlays are due and where they go, in device pixels.
struct OverlayQuery {
  DWORD stampOnTop;
  DWORD stampBelow;
  DWORD annotation;
  FLOAT logical[4];   // left, top, right, bottom of the logical page's printable area
  FLOAT physical[4];  // left, top, right edge, bottom edge of the sheet's printable area
};
static_assert(sizeof(OverlayQuery) == 44);
static_assert(offsetof(OverlayQuery, logical) == 12 && offsetof(OverlayQuery, physical) == 28);

// 0x5006 / 0x5007: the annotation items. A text or value is present when its first 16-bit word is not 0.
constexpr DWORD kAnnotationInfoSize = 768;
constexpr DWORD kAnnotationItems = 6;
constexpr DWORD kAnnotationUserChars = 64;
constexpr DWORD kAnnotationIdentityChars = 32;
constexpr DWORD kAnnotationDocumentChars = 261;
constexpr DWORD kAnnotationDateChars = 11;
constexpr DWORD kAnnotationTimeChars = 6;
struct AnnotationInfo {
  DWORD flag;                                 // out only
  SHORT items[kAnnotationItems];              // out only; -1 for an item switched off
  WCHAR user[kAnnotationUserChars];           // item 1
  WCHAR identity[kAnnotationIdentityChars];   // item 2: the user identification
  WCHAR document[kAnnotationDocumentChars];   // item 3
  WORD pageNumber;                            // out only
  WCHAR date[kAnnotationDateChars];           // item 5
  WCHAR time[kAnnotationTimeChars];           // item 6
  WORD reserved;
};
static_assert(sizeof(AnnotationInfo) == kAnnotationInfoSize);
static_assert(offsetof(AnnotationInfo, items) == 4 && offsetof(AnnotationInfo, user) == 16);
static_assert(offsetof(AnnotationInfo, identity) == 144 && offsetof(AnnotationInfo, document) == 208);
static_assert(offsetof(AnnotationInfo, pageNumber) == 730 && offsetof(AnnotationInfo, date) == 732);
static_assert(offsetof(AnnotationInfo, time) == 754 && offsetof(AnnotationInfo, reserved) == 766);

// The annotation texts the PDEV keeps from 0x5007: one zero-filled global block per text, made on first use;
// freed with the document's objects.
struct AnnotationRecord {
  WCHAR* user;      // 128 bytes
  WCHAR* identity;  // 64 bytes
  WCHAR* document;  // 522 bytes
  WCHAR* date;      // 22 bytes
  WCHAR* time;      // 12 bytes
};

// ---- The application protocol ------------------------------------------------------------------------------

constexpr WORD ESC_NO_OVERRIDE = 0xFFFF;
// Largest image an application may pass through: a dropped image's missing bytes are made up with zeros, so
// the declared length must stay within what a job can carry.
constexpr DWORD kEscImageMaxBytes = 16u << 20;
// Application image ids run 1 .. 0x3FFF and wrap.
constexpr WORD kEscImageIdLast = 0x3FFF;

// The overrides an application set with 4212, in the order of their settings.
enum EscOverride : DWORD {
  ESC_OVR_NUP = 0,
  ESC_OVR_ORDER,
  ESC_OVR_ORIENTATION,
  ESC_OVR_MODE,         // poster or booklet (setting 321)
  ESC_OVR_POSTER_SIZE,
  ESC_OVR_DUPLEX,
  ESC_OVR_COUNT
};
// The settings saved before the overrides apply: the six above and ColorMode.
constexpr DWORD kEscSavedValues = ESC_OVR_COUNT + 1;

// The application-escape state of the PDEV (68 bytes).
struct AppEscapeArea {
  DWORD protocolOn;            // 4209 sub-functions 1 and 2
  DWORD protocolVersion;       // packed 0x01MMmmrr
  DWORD duplexInstalled;       // setting 4103 at enable
  DWORD colourCapable;         // model header item 5 is 2
  WORD imageCounter;           // the last image id given out
  WORD currentImage;           // 0: none
  DWORD expectedBytes;
  DWORD receivedBytes;
  WORD overrides[ESC_OVR_COUNT];
  WORD colourValue;            // 0 undecided, 1 monochrome, 2 colour
  WORD reserved0;
  DWORD colourOn;
  DWORD saved;                 // the values below hold what the overrides replaced
  WORD savedValues[kEscSavedValues];
  WORD reserved1;
};
constexpr DWORD kAppEscapeAreaSize = 68;
static_assert(sizeof(AppEscapeArea) == kAppEscapeAreaSize);
static_assert(offsetof(AppEscapeArea, overrides) == 28 && offsetof(AppEscapeArea, colourOn) == 44);
static_assert(offsetof(AppEscapeArea, savedValues) == 52);

// 4209 sub-function 3: the 18-byte answer, by byte offset (the first u32 is the caller's record size).
constexpr DWORD kAppFeatureAnswerSize = 18;
constexpr DWORD kAppFeatureAnswerEscape = 4;   // u16
constexpr DWORD kAppFeatureAnswerFlags = 6;    // u32
constexpr DWORD kAppFeatureAnswerValueA = 10;  // u32
constexpr DWORD kAppFeatureAnswerValueB = 14;  // u32

// Largest blob an escape keeps: the blobs are small records of the user interface and applications, and a
// cap keeps one escape from taking the PDEV's heap.
constexpr DWORD kEscBlobMaxBytes = 4u << 20;
