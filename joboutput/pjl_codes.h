// Result codes, model flag bits and fixed texts shared by the PJL header, value and trailer writers.
#pragma once

#include "win/types.h"

// Writers answer byte counts (0 and above) or one of these codes.
enum : LONG {
  PJL_ERR_RECORD = -110,         // reading or freeing a command record failed
  PJL_ERR_NO_COMMAND = -120,     // command record without command text
  PJL_ERR_MODEL_TEXT = -125,     // command or value text of the model holds a byte no PJL line may hold
  PJL_ERR_NO_VALUE = -130,       // command record with neither setting id nor fixed value text
  PJL_ERR_NO_SIZE = -140,        // model header item 2 not positive, or fax items 24/25 zero
  PJL_ERR_MATCH_MODE = -160,     // match mode not valid for a numeric comparison
  PJL_ERR_VALUE_TYPE = -170,     // value type 7, or a type that cannot be compared
  PJL_ERR_BOOL_MODE = -175,      // match mode other than 1 or 2 for a BOOL or text comparison
  PJL_ERR_READ = -210,           // setting read failed
  PJL_ERR_WRITE_TYPE = -220,     // setting type 9 or outside 1-10 when writing
  PJL_ERR_VALUE_SIZE = -230,     // setting value size does not fit its type
  PJL_ERR_COPY = -310,           // text copy failed, no output buffer, or no room left in it
  PJL_ERR_LENGTH = -320,         // text length negative
  PJL_ERR_NO_MEMORY = -340,      // no memory for a text conversion
  PJL_ERR_TICKET_MEMORY = -350,  // no memory for the job ticket
  PJL_ERR_NO_RANGE = -410,       // setting id in no range of the dictionary
  PJL_ERR_TYPE_DIFFERS = -420,   // condition value type differs from the setting's type
  PJL_ERR_ARGUMENT = -440,       // job ticket without model reader or printer handle; clock failure
  PJL_ERR_CONNECTOR = -450,      // condition connector code outside 1-6
  PJL_ERR_CAPABILITY = -460,     // model capability words unreadable
  PJL_ERR_LIBRARY = -510,        // PJL string library, export or call failed
  PJL_ERR_NOT_FOUND = -610,      // library, paper name, user form, feed setting, setting 1831, fax line
  PJL_ERR_JOB_NAME_MODE = -620,  // setting 335 neither 0 nor 1
  PJL_ERR_TICKET = -720,         // job ticket: no settings, setting 321 unreadable, empty after failed size
  PJL_ERR_TICKET_DATA = -730,    // job ticket: the data call failed
};

// Model flag word (model header item 26) bits read by the job-output writers.
constexpr DWORD PJL_FLAG_DBCS_JOB_NAME = 0x2;
constexpr DWORD PJL_FLAG_NUP_LINE = 0x4;
constexpr DWORD PJL_FLAG_HOST_ADDRESS = 0x8;
constexpr DWORD PJL_FLAG_SOURCE_ORDER = 0x10;
constexpr DWORD PJL_FLAG_JOBATTR = 0x40000;
constexpr DWORD PJL_FLAG_HOST_NAME = 0x200000;
constexpr DWORD PJL_FLAG_OWNER_OVERRIDE = 0x2000000;
constexpr DWORD PJL_FLAG_BOOKLET_COUNT = 0x4000000;

// Capability bits read by the header writer.
constexpr DWORD PJL_CAP_HELD_TYPE3 = 42;
constexpr DWORD PJL_CAP_BOOKLET_SETTING = 45;
constexpr DWORD PJL_CAP_JOB_TICKET = 61;

// Model header items.
constexpr WORD PJL_ITEM_HEADER_BYTES = 2;
constexpr WORD PJL_ITEM_FAX_LINES = 24;
constexpr WORD PJL_ITEM_FAX_LINE_BYTES = 25;
constexpr WORD PJL_ITEM_MODEL_FLAGS = 26;
constexpr int PJL_MODEL_TYPE_FAX = 2;

// Fixed texts.
inline constexpr char kPjlUel[] = "\x1b%-12345X";  // ESC then "%-12345X"
constexpr DWORD PJL_UEL_BYTES = 9;
inline constexpr char kPjlLineEnd[] = "\n";
inline constexpr char kPjlEojJobAttr[] = "@PJL EOJ";
inline constexpr char kPjlEojPlain[] = "@EOJO";
inline constexpr char kPjlJobAttrPrefix[] = "@PJL SET JOBATTR=";
inline constexpr char kPjlUnknownUser[] = "UnknownUser";
