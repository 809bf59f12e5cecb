#!/usr/bin/env python3
"""Checks that every #include "..." of the product's folders points down the layers.

The layers, lowest first (a folder may include its own headers and those of lower layers;
folders on the same layer may not include each other):

    cipher <- platform <- files <- resources <- ui <- ui/qt, ui/win32 <- app, app/win32, cli

resources (texts, icons, the .rc file) includes nothing layered; it sits above files/ because
the file operations make no user-interface text: only the front ends' layers word things.

tests/ and bench/ may include anything. Usage: check_layers.py [ROOT] (the repository by
default). Prints each include that goes the wrong way, with its file and line, and exits 1.
"""

import pathlib
import re
import sys

# Folder -> layer. A file belongs to the longest folder that holds it.
LAYERS = {
    "cipher": 1,
    "platform": 2,
    "files": 3,
    "resources": 3.5,
    "ui": 4,
    "ui/qt": 5,
    "ui/win32": 5,
    "app": 6,
    "app/win32": 6,
    "cli": 6,
}
SOURCES = {".h", ".hpp", ".cpp", ".cc", ".rc"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path: str):
    """The layered folder that holds `path` (relative, with /), or None."""
    best = None
    for folder in LAYERS:
        if path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[1])
    problems = []
    tops = sorted({folder.split("/")[0] for folder in LAYERS})
    files = sorted(f for top in tops if (root / top).is_dir() for f in (root / top).rglob("*"))
    for file in files:
        if file.suffix not in SOURCES or not file.is_file():
            continue
        relative = file.relative_to(root).as_posix()
        source = folder_of(relative)
        if source is None:
            continue
        for number, line in enumerate(file.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            included = match.group(1)
            target = folder_of(included)
            if target is None:
                # A name relative to the including file, or outside the layers (tests/).
                if "/" not in included or (file.parent / included).exists():
                    continue
                problems.append(f"{relative}:{number}: includes {included}, outside the layers")
                continue
            if target == source or LAYERS[target] < LAYERS[source]:
                continue
            problems.append(f"{relative}:{number}: {source}/ may not include {included} "
                            f"({target}/ is not below it)")
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print("check_layers: includes must point down: cipher <- platform <- files <- resources "
              "<- ui <- ui/qt, ui/win32 <- app, cli", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
