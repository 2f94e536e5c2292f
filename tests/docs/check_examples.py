#!/usr/bin/env python3
"""The examples shown in the README and in docs/ are the files the tests run.

A code block that follows a line "<!-- example: PATH -->" must hold exactly
the text of PATH (relative to the repository), so an example that a test
runs cannot drift from the one a reader copies.
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
pages = [root / "README.md", *sorted((root / "docs").glob("*.md"))]
marker = re.compile(r"<!-- example: (\S+) -->\n```[^\n]*\n(.*?)```", re.S)
faults = []
shown = 0
for page in pages:
    for m in marker.finditer(page.read_text(encoding="utf-8")):
        shown += 1
        path = root / m.group(1)
        if not path.is_file():
            faults.append(f"{page.name}: {m.group(1)} does not exist")
        elif path.read_text(encoding="utf-8") != m.group(2):
            faults.append(f"{page.name}: the example differs from {m.group(1)}")
for f in faults:
    print("check_examples:", f, file=sys.stderr)
if shown == 0:
    faults.append("no marked example found")
sys.exit(1 if faults else 0)
