// What a fax job keeps in its PDEV: the fax settings read at the job's start and at every reload of its fax
// data, and the paper of a broadcast's cover sheets.
#pragma once

#include "win/types.h"

// The fax settings of a job: its two job files, the cover sheet and its style, the hide flag, the recipient
// count and the single-page switch.
constexpr WORD FAX_SETTING_JOB_FILE = 374;
constexpr WORD FAX_SETTING_DATA_FILE = 375;
constexpr WORD FAX_SETTING_COVER_SHEET = 376;
constexpr WORD FAX_SETTING_COVER_STYLE = 377;
constexpr WORD FAX_SETTING_HIDE_RECIPIENTS = 379;
constexpr WORD FAX_SETTING_RECIPIENT_COUNT = 380;
constexpr WORD FAX_SETTING_SINGLE_PAGE = 381;

// Cover styles.
constexpr DWORD FAX_COVER_NONE = 0;
constexpr DWORD FAX_COVER_FORM_FILE = 1;  // the form file copied into the job
constexpr DWORD FAX_COVER_FORM_NAME = 2;  // the form stored in the device, by name

struct FaxJobSettings {
  DWORD singlePage;      // setting 381 = 1: the application's pages are not output
  DWORD coverStyle;      // FAX_COVER_*: setting 376 = 1, then 2 when setting 377 is nonzero, else 1
  DWORD recipientCount;  // setting 380
  DWORD broadcast;       // one spool job per recipient, each with its cover sheet
  DWORD storedFax;       // setting 1800 = 1
  DWORD paperReady;      // the fields below hold the broadcast's paper
  BYTE paperCode;
  BYTE reserved[3];
  FLOAT paperWidth;      // millimetres
  FLOAT paperLength;
};
