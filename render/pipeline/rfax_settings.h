// The fax settings a job keeps when its device context is reset: the cover and recipient switches and the two
// job files.
#pragma once

// Copies settings 376, 377, 379, 380, 381 and the texts of 374 and 375 from the old settings record into the
// new one (a reset of the device context on a fax model). 0, or -1 when one cannot be carried.
[[nodiscard]] int rfax_CopyFaxSettings(void* newSettings, void* oldSettings);
