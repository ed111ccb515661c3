#!/usr/bin/env bash
# Seeds for dialog_template_fuzz: small dialog resources in the layer's template form (header, controls, then
# UTF-16 texts), written here so that the seeds need no tool of the build.
set -euo pipefail
corpus="$2"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]
WS_CHILD, WS_VISIBLE, WS_TABSTOP, WS_GROUP, WS_DISABLED = 0x40000000, 0x10000000, 0x10000, 0x20000, 0x8000000
DS_SETFONT, WS_POPUP, WS_CAPTION, DS_CONTROL = 0x40, 0x80000000, 0xC00000, 0x400

def dialog(style, caption, font, controls):
    # controls: (id, style, class, text, ordinal)
    header_size, control_size = 40, 32
    texts = bytearray()
    base = header_size + control_size * len(controls)
    def text(s):
        if s is None:
            return 0
        at = base + len(texts)
        texts.extend(s.encode("utf-16-le") + b"\0\0")
        return at
    caption_at = text(caption)
    font_at = text(font[1]) if font else 0
    records = bytearray()
    for i, (cid, cstyle, cls, ctext, ordinal) in enumerate(controls):
        class_at = text(cls)
        text_at = text(ctext)
        records += struct.pack("<IIIhhhhIIHH", cid & 0xFFFFFFFF, cstyle, 0, 7, 7 + 16 * i, 80, 14, class_at, text_at,
                               ordinal, 0)
    head = struct.pack("<IIIhhhhHHIIII", 0x4744584D, style | (DS_SETFONT if font else 0), 0, 0, 0, 200, 120,
                       font[0] if font else 0, len(controls), caption_at, font_at, header_size, 0)
    return bytes(head + records + texts)

seeds = {
    "settings": dialog(WS_POPUP | WS_CAPTION, "Settings", (8, "MS Shell Dlg"), [
        (-1, WS_CHILD | WS_VISIBLE, "STATIC", "&Name:", 0),
        (1001, WS_CHILD | WS_VISIBLE | WS_TABSTOP, "EDIT", "", 0),
        (1002, WS_CHILD | WS_VISIBLE | WS_TABSTOP | 0x3, "BUTTON", "&Staple", 0),
        (1003, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | 0x9, "BUTTON", "&Portrait", 0),
        (1004, WS_CHILD | WS_VISIBLE | 0x9, "BUTTON", "&Landscape", 0),
        (1005, WS_CHILD | WS_VISIBLE | WS_DISABLED | WS_TABSTOP, "BUTTON", "&Details", 0),
        (1, WS_CHILD | WS_VISIBLE | WS_TABSTOP | 0x1, "BUTTON", "OK", 0),
        (2, WS_CHILD | WS_VISIBLE | WS_TABSTOP, "BUTTON", "Cancel", 0)]),
    "page": dialog(WS_CHILD | DS_CONTROL, "Paper", (9, "Segoe UI"), [
        (2001, WS_CHILD | WS_VISIBLE | WS_TABSTOP, "msctls_trackbar32", None, 0),
        (2002, WS_CHILD | WS_VISIBLE | 0xE, "STATIC", None, 200)]),
    "empty": dialog(WS_POPUP, None, None, []),
}
for name, data in seeds.items():
    open(os.path.join(corpus, name), "wb").write(data)
PY
