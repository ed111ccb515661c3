// The dialog procedure of the fax sub-dialogs: the common sub-dialog dispatch with the dialog's page index.
#pragma once

#include "ui/core/subdialog_proc.h"
#include "win/types.h"
#include "win/user.h"

template <LONG Index>
inline constexpr DLGPROC fax_SubDialogProc = &sheet_SubDialogProc<Index>;
