#!/usr/bin/env python3
"""Writes a variant of the sample model's source with the header items a .variant file changes.

usage: model_variant.py SAMPLE.json NAME.variant OUT.json

A .variant file holds "# comment" lines and "KEY VALUE" lines: KEY is a top-level key of the source ("file",
"linkedFile", "title" ...) or "items.N" for header item N; VALUE is JSON and replaces the old value whole.
"""
import json
import sys


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    sample, variant, out = argv[1:]
    with open(sample, encoding="utf-8") as f:
        # The source's own comments are whole lines opening with "//"; JSON takes none.
        source = json.loads("".join(line for line in f if not line.lstrip().startswith("//")))
    with open(variant, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            key, _, value = line.partition(" ")
            try:
                parsed = json.loads(value)
            except ValueError as error:
                sys.stderr.write(f"{variant}:{number}: the value of {key} is not JSON: {error}\n")
                return 1
            if key.startswith("items."):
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
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
