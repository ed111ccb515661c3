// Labels of page controls made from texts the resource file cannot know in advance (a setting's display name):
// the "&" of the name shown as text, the access letter of the item's access-key string marked, the key string
// itself appended when the name lacks the letter, and the label's suffix.
#pragma once

#include "win/types.h"

constexpr UINT LABEL_IDS_MARKER = 5188;         // its first character marks the access letter
constexpr UINT LABEL_IDS_SUFFIX = 466;          // the usual trailing mark of a label
constexpr UINT LABEL_IDS_BUTTON_SUFFIX = 477;   // the trailing mark of a push button's caption
constexpr int LABEL_KEY_CHARS = 16;             // access-key, suffix and marker strings
constexpr int LABEL_NAME_CHARS = 254;           // the display name after doubling its ampersands
constexpr int LABEL_TEXT_CHARS = 128;           // a label text loaded by string id
constexpr int LABEL_BUFFER_CHARS = 257;         // the buffer the page lifecycle labels with

// The label of `text` into `out` (`capacity` characters, terminator included): the text with every "&"
// doubled (at most 254 characters), its access letter marked, the extra text, the access-key string when no
// letter was marked, the suffix. String ids of -3 stand for no string. A label longer than the buffer is cut
// at a character boundary and never ends in a lone marker. 1, 0 for a missing module or buffer.
int sheet_BuildMnemonicLabel(HMODULE resource, WCHAR* out, int capacity, LPCWSTR text, LONG accessKeyId,
                             LONG suffixId, LPCWSTR extra);
// The same for a text loaded by id from the resource module (128 characters); 0 for the text id -3.
int sheet_LoadMnemonicLabel(HMODULE resource, WCHAR* out, int capacity, LONG textId, LONG accessKeyId,
                            LONG suffixId, LPCWSTR extra);
// The setting's display name from the model database, labelled. 1, 0 when the page has no sheet state, the
// resource module is missing or the setting has no name.
int sheet_BuildSettingCaption(HWND page, WCHAR* out, int capacity, WORD settingId, LONG accessKeyId,
                              LONG suffixId, LPCWSTR extra);
// The text with the marker inserted before its first character equal, in either case, to the access letter
// (the character after the marker in the access-key string). 1 when a letter was marked; 0 with the text copied
// unchanged when the marker is empty or missing from the key string, or the letter does not occur.
int sheet_MarkAccessLetter(WCHAR* out, int capacity, LPCWSTR text, LPCWSTR accessKey, LPCWSTR marker);
