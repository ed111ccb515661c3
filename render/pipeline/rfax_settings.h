// The fax settings a job keeps when its device context is reset: the destination and sender settings.
#pragma once

// Copies the fax settings of the old settings record into the new one. 0, or -1 when they cannot be carried.
[[nodiscard]] int rfax_CopyFaxSettings(void* newSettings, void* oldSettings);
