// The item tables of the sheet pages and their sub-dialog pages. Each page's table lives with its page's code;
// a page whose controls are not built yet has an empty table (no items), which the engine treats as a plain page.
#pragma once

#include "ui/core/page_tables.h"

// The first document page and its custom paper size dialog.
extern const PageItemTable kPage01Items;
extern const PageItemTable kPage55Items;
// The job-type detail dialogs.
extern const PageItemTable kPage22Items;
extern const PageItemTable kPage42Items;
extern const PageItemTable kPage43Items;
extern const PageItemTable kPage44Items;
// The paper-detail sub-sheet: output size and position pages, the paper margins page.
extern const PageItemTable kPage14Items;
extern const PageItemTable kPage28Items;
extern const PageItemTable kPage29Items;
extern const PageItemTable kPage39Items;
// The colour page (and its monochrome form) with the adjustment and colour-profile sub-sheet pages.
extern const PageItemTable kPage03Items;
extern const PageItemTable kPage03MonoItems;
extern const PageItemTable kPage11Items;
extern const PageItemTable kPage26Items;
extern const PageItemTable kPage27Items;
// The feature list page with the font-options, unit-choice and version dialogs.
extern const PageItemTable kPage13Items;
extern const PageItemTable kPage04Items;
extern const PageItemTable kPage08Items;
extern const PageItemTable kPage56Items;
// The stamp page with its two stamp dialogs and the annotation details dialog.
extern const PageItemTable kPage17Items;
extern const PageItemTable kPage18Items;
extern const PageItemTable kPage19Items;
extern const PageItemTable kPage25Items;
// The user paper sizes dialog of the device pages.
extern const PageItemTable kPage24Items;
// The font substitution dialog of the device identification pages.
extern const PageItemTable kPage23Items;
// The account dialog of the device identification page 46.
extern const PageItemTable kPage47Items;
#if defined(MIREL_BUILD_FAX)
// The fax build's sender-information and cover-sheet dialogs.
extern const PageItemTable kPage30Items;
extern const PageItemTable kPage32Items;
extern const PageItemTable kPage33Items;
// The fax page with its recipient-detail, notice and dial-option dialogs.
extern const PageItemTable kPage00Items;
extern const PageItemTable kPage31Items;
extern const PageItemTable kPage49Items;
extern const PageItemTable kPage57Items;
extern const PageItemTable kPage45Items;
// The installable options and trays page of the device sheet.
extern const PageItemTable kPage06Items;
// The device identification pages.
extern const PageItemTable kPage05Items;
extern const PageItemTable kPage46Items;
#else
// The print build's paper source and finishing page with its dialogs.
extern const PageItemTable kPage02Items;
extern const PageItemTable kPage10Items;
extern const PageItemTable kPage20Items;
extern const PageItemTable kPage21Items;
extern const PageItemTable kPage37Items;
extern const PageItemTable kPage38Items;
extern const PageItemTable kPage40Items;
extern const PageItemTable kPage41Items;
extern const PageItemTable kPage48Items;
// The print build's save-favourite and manage-favourites dialogs of the first page.
extern const PageItemTable kPage35Items;
extern const PageItemTable kPage36Items;
// The print build's first page, its details dialog and the fax options page.
extern const PageItemTable kPage16Items;
extern const PageItemTable kPage52Items;
#endif
