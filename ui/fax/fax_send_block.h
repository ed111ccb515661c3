// The fax block of every settings snapshot (cover texts and recipients), the send list saved from it, and the
// recipient being entered on the fax page, mirrored by the recipient entry settings.
#pragma once

#include "joboutput/fax_send_list.h"
#include "win/types.h"

struct ItemContext;

// The recipient entry settings, one per field of a FaxRecipient.
constexpr WORD FAX_SET_KIND = 1794;
constexpr WORD FAX_SET_NUMBER = 1795;
constexpr WORD FAX_SET_PREFIX = 1796;
constexpr WORD FAX_SET_NAME = 1797;
constexpr WORD FAX_SET_COMPANY = 1798;
constexpr WORD FAX_SET_SEND_OPTION = 1810;
constexpr WORD FAX_SET_BOX_MODE = 1811;
constexpr WORD FAX_SET_BOX_NUMBER = 1812;
constexpr WORD FAX_SET_BOX_CODE = 1813;
constexpr WORD FAX_SET_CODE_LIST_NUMBER = 1814;
constexpr WORD FAX_SET_CODE_LIST_OPTION = 1815;
constexpr WORD FAX_SET_CODE_LIST = 1816;
constexpr WORD FAX_SET_EXTRA_TEXT1 = 1817;
constexpr WORD FAX_SET_EXTRA_TEXT2 = 1818;

// Answers of fax_SaveRecipientList.
constexpr int FAX_SAVE_OK = 1;
constexpr int FAX_SAVE_FAILED = 0;         // no list, no memory, or the write failed

// A new zero-filled block with an empty recipient list; null when memory runs out (nothing kept).
[[nodiscard]] FaxSendBlock* fax_CreateFaxBlock();
// Frees every record, the list and the block; 1, also for null.
int fax_FreeFaxBlock(FaxSendBlock* block);
// Copies the texts and replaces the destination's recipients by copies of the source's, in the same order.
// 1; 0 when the source list is missing or memory runs out (the destination may hold part of the copy).
[[nodiscard]] int fax_CopyFaxBlock(FaxSendBlock* destination, const FaxSendBlock* source);
// Writes the block's send list (oldest recipient first) through the job-output writer: with a path into that
// existing file, by way of a new file in its folder renamed over it, so that the file holds either the old or
// the whole new list; without one into the printer data "FaxSendList". 1 written; 0 for a missing list, no
// memory or a failed write.
[[nodiscard]] int fax_SaveRecipientList(HANDLE printer, const void* unused, LPCWSTR path, const FaxSendBlock* block);
// The fax block of the current snapshot of the window's session; null without a session.
FaxSendBlock* fax_GetSessionFaxBlock(HWND window);
// Writes the record into the entry settings of the context's stores (1794, 1795, 1797, 1798, 1796, 1810-1818),
// stopping at the first failed write; 1 all written.
[[nodiscard]] int fax_StoreCurrentRecipient(ItemContext* context, const FaxRecipient* record);
// Reads the entry settings of a settings record into a zero-filled record; 1, 0 at the first failed read.
[[nodiscard]] int fax_ReadCurrentRecipient(void* settings, FaxRecipient* record);
// The recipient of the context's settings; 0 when it cannot be read or its destination is empty.
[[nodiscard]] int fax_BuildRecipientFromSettings(ItemContext* context, FaxRecipient* record);
