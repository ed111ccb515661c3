// Small helpers of the user-interface core for reading and writing settings by id, and for reading the
// settings of a caller's DEVMODE without touching bytes the caller does not own.
#pragma once

#include <memory>
#include <string>

#include "settings/settings_records.h"
#include "win/records.h"
#include "win/types.h"

// The setting as a signed number; false when it cannot be read.
[[nodiscard]] bool ui_ReadSetting(void* settings, void* printerData, WORD id, LONG* value);
// Writes a number in the given value type (1, 2, 3, 4, 5, 8 or 10); false when the write fails.
[[nodiscard]] bool ui_WriteSetting(void* settings, void* printerData, WORD id, WORD type, LONG value);
// Writes a number in the type the setting reads as; false when it cannot be read or written.
[[nodiscard]] bool ui_WriteSettingOwnType(void* settings, void* printerData, WORD id, LONG value);

// A text setting of at most `limit` characters (the rest is not read); empty when it cannot be read.
std::u16string ui_ReadTextSetting(void* settings, WORD id, DWORD limit = 128);
// Writes a text setting; false when it is longer than `limit` characters or the write fails.
[[nodiscard]] bool ui_WriteTextSetting(void* settings, WORD id, const std::u16string& text, DWORD limit = 128);

// A caller's DEVMODE copied into a zero-filled SettingsRecord, read only within the bytes its dmSize and
// dmDriverExtra declare; settings of any id read from the copy stay inside it.
class CallerDevmode {
 public:
  // `readable` limits the bytes read further (0: the declared size).
  explicit CallerDevmode(const DEVMODEW* input, size_t readable = 0);
  bool Present() const { return copy_ != nullptr; }
  SettingsRecord* Record() const { return copy_.get(); }
  [[nodiscard]] bool Read(WORD id, LONG* value) const;

 private:
  std::unique_ptr<SettingsRecord> copy_;
};
