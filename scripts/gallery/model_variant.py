#!/usr/bin/env python3
"""Writes a variant of the sample model's source with the header items and records a .variant file changes.

usage: model_variant.py SAMPLE.json NAME.variant OUT.json [SAMPLE.pictures OUT.pictures]

A .variant file holds "# comment" lines and "KEY VALUE" lines: KEY is a top-level key of the source ("file",
"linkedFile", "title" ...) or "items.N" for header item N; VALUE is JSON and replaces the old value whole.
"records+ RECORD" adds a record the sample does not have (a setting it lacks, an option of that setting);
"records= RECORD" replaces the sample's record of the same type and id (a setting this kind of model uses
otherwise). A record added that the sample has, or replaced that it lacks, is refused. "strings FILE" names the
variant's own string library (the sample's strings with the names of the records added), which scripts/gallery.sh
compiles beside the model: the sample's library is left as it is. "pictureColor TABLE CHARACTER 0xRRGGBB" gives a
character of a colour table of the sample's pictures another colour (a model without colour draws its toner grey);
with SAMPLE.pictures and OUT.pictures the pictures are written with those colours, else such lines are refused.
"""
import json
import sys


def main(argv):
    if len(argv) not in (4, 6):
        sys.stderr.write(__doc__)
        return 2
    sample, variant, out = argv[1:4]
    colours = {}
    with open(sample, encoding="utf-8") as f:
        # The source's own comments are whole lines opening with "//"; JSON takes none.
        source = json.loads("".join(line for line in f if not line.lstrip().startswith("//")))
    with open(variant, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            key, _, value = line.partition(" ")
            if key == "pictureColor":
                words = value.split()
                if len(argv) != 6 or len(words) != 3 or len(words[1]) != 3 or not words[1].startswith('"'):
                    sys.stderr.write(f"{variant}:{number}: pictureColor takes TABLE \"C\" 0xRRGGBB and the pictures\n")
                    return 1
                colours[(words[0], words[1][1])] = words[2]
                continue
            try:
                parsed = json.loads(value)
            except ValueError as error:
                sys.stderr.write(f"{variant}:{number}: the value of {key} is not JSON: {error}\n")
                return 1
            if key == "strings":
                source["stringLibraries"][0]["file"] = parsed
            elif key in ("records+", "records="):
                records = source["records"]
                same = [i for i, r in enumerate(records) if isinstance(parsed, dict) and
                        r.get("type") == parsed.get("type") and r.get("id") == parsed.get("id")]
                if not isinstance(parsed, dict) or bool(same) != (key == "records="):
                    what = "the sample has" if key == "records=" else "the sample lacks"
                    sys.stderr.write(f"{variant}:{number}: not a record {what}: {value}\n")
                    return 1
                if same:
                    records[same[0]] = parsed
                else:
                    records.append(parsed)
            elif key.startswith("items."):
                item = key[len("items."):]
                if item not in source["items"]:
                    sys.stderr.write(f"{variant}:{number}: the sample has no header item {item}\n")
                    return 1
                source["items"][item] = parsed
            elif key in source:
                source[key] = parsed
            else:
                sys.stderr.write(f"{variant}:{number}: the sample has no key {key}\n")
                return 1
    with open(out, "w", encoding="utf-8") as f:
        json.dump(source, f, ensure_ascii=False, indent=1)
    if len(argv) == 6:
        return write_pictures(argv[4], argv[5], colours)
    return 0


def write_pictures(sample, out, colours):
    """The sample's pictures with the colours of the variant: a COLOR line of a table is rewritten in place."""
    table = None
    used = set()
    lines = []
    with open(sample, encoding="utf-8") as f:
        for line in f:
            words = line.split()
            if len(words) >= 2 and words[0] == "COLORS":
                table = words[1]
            elif words[:1] == ["END"]:
                table = None
            elif table is not None and len(words) >= 2 and len(words[-2]) == 3 and words[-2].startswith('"'):
                key = (table, words[-2][1])
                if key in colours:
                    line = line[:line.rindex(words[-1])] + colours[key] + "\n"
                    used.add(key)
            lines.append(line)
    for table_name, character in colours.keys() - used:
        sys.stderr.write(f"{sample}: no colour \"{character}\" in table {table_name}\n")
        return 1
    with open(out, "w", encoding="utf-8") as f:
        f.writelines(lines)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
