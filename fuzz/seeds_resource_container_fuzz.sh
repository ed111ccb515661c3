#!/usr/bin/env bash
# Seeds for resource_container_fuzz: small containers in the layer's form (header, directory sorted by type,
# name and language, 4-byte aligned data), written here as the fuzz build has no resource compiler: a string
# block, named and numbered data, a bitmap, a menu with a popup, an icon group with its image and a dialog.
set -euo pipefail
corpus="$2"
python3 - "$corpus" <<'PY'
import os, struct, sys
corpus = sys.argv[1]

def utf16z(s):
    return s.encode("utf-16-le") + b"\0\0"

def container(resources):
    # resources: (type ordinal or name, name ordinal or name, language, bytes)
    def key(r):
        t, n, lang, _ = r
        return (0 if isinstance(t, int) else 1, t if isinstance(t, int) else 0, str(t).upper(),
                0 if isinstance(n, int) else 1, n if isinstance(n, int) else 0, str(n).upper(), lang)
    resources = sorted(resources, key=key)
    entries_at = 32
    cursor = entries_at + 24 * len(resources)
    names, data, directory = b"", b"", b""
    name_at = cursor
    name_offsets = []
    for t, n, _, _ in resources:
        offs = []
        for part in (t, n):
            if isinstance(part, int):
                offs.append(0)
            else:
                offs.append(name_at + len(names))
                names += utf16z(part.upper())
        name_offsets.append(offs)
    cursor = name_at + len(names)
    pad = (-cursor) % 4
    names += bytes(pad)
    cursor += pad
    data_at = cursor
    for (t, n, lang, body), (toff, noff) in zip(resources, name_offsets):
        offset = data_at + len(data)
        directory += struct.pack("<HHIIHHII", t if isinstance(t, int) else 0, n if isinstance(n, int) else 0,
                                 toff, noff, lang, 0, offset, len(body))
        data += body + bytes((-len(body)) % 4)
    size = data_at + len(data)
    head = b"MXRS" + struct.pack("<HHIII", 1, 32, size, len(resources), entries_at) + bytes(12)
    return head + directory + names + data

def strings(block):
    out = b""
    for s in block + [""] * (16 - len(block)):
        out += struct.pack("<H", len(s)) + s.encode("utf-16-le")
    return out

bitmap = struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, 16, 0, 0, 0, 0) + bytes(16)
icon_image = struct.pack("<IiiHHIIiiII", 40, 2, 4, 1, 32, 0, 0, 0, 0, 0, 0) + bytes(16) + bytes(8)
group = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHIH", 2, 2, 0, 0, 1, 32, len(icon_image), 1)
menu_items = [(0, 0x10, 0, "File"), (101, 0, 1, "Open"), (0, 0x800, 1, ""), (102, 0, 1, "Close")]
menu_texts, menu_records = b"", b""
text_at = 16 + 16 * len(menu_items)
for ident, flags, depth, text in menu_items:
    offset = text_at + len(menu_texts) if text else 0
    if text:
        menu_texts += utf16z(text)
    menu_records += struct.pack("<IHHII", ident, flags, depth, offset, 0)
menu = struct.pack("<IIII", 0x4E4D584D, len(menu_items), 16, 0) + menu_records + menu_texts
caption_at = 40 + 32
caption = utf16z("Page")
class_at = caption_at + len(caption)
klass = utf16z("BUTTON")
text_at = class_at + len(klass)
dialog = (struct.pack("<IIIhhhhHHIIII", 0x4744584D, 0x40, 0, 0, 0, 100, 50, 0, 1, caption_at, 0, 40, 0)
          + struct.pack("<IIIhhhhIIHH", 1001, 0x50010000, 0, 5, 5, 40, 14, class_at, text_at, 0, 0)
          + caption + klass + utf16z("OK"))
seeds = {
    "strings": container([(6, 1, 0, strings(["", "one", "two"])), (6, 2, 1041, strings(["x" * 40]))]),
    "mixed": container([(2, 200, 0, bitmap), (10, 400, 0, b"\1\2\3"), (10, "TABLE", 0, b"abc"),
                        ("GLYPHS", 7, 0, b"\0" * 9), (4, 3850, 0, menu)]),
    "icon_dialog": container([(3, 1, 0, icon_image), (14, 300, 0, group), (5, 1000, 0, dialog)]),
}
for n, data in seeds.items():
    open(os.path.join(corpus, n), "wb").write(data)
PY
