#!/usr/bin/env python3
"""The examples shown in the README and in docs/ are the files the tests run.

A code block that follows a line "<!-- example: PATH -->" (in the manual
pages' scdoc sources the comment "; example: PATH") must hold exactly the
text of PATH (relative to the repository), so an example that a test runs
cannot drift from the one a reader copies.
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
pages = [root / "README.md", *sorted((root / "docs").glob("*.md")),
         *sorted((root / "docs" / "man").glob("*.scd"))]
marker = re.compile(r"(?:<!-- example: (\S+) -->|^; example: (\S+))\n```[^\n]*\n(.*?)```", re.S | re.M)
faults = []
shown = 0
for page in pages:
    for m in marker.finditer(page.read_text(encoding="utf-8")):
        shown += 1
        name = m.group(1) or m.group(2)
        path = root / name
        if not path.is_file():
            faults.append(f"{page.name}: {name} does not exist")
        elif path.read_text(encoding="utf-8") != m.group(3):
            faults.append(f"{page.name}: the example differs from {name}")
for f in faults:
    print("check_examples:", f, file=sys.stderr)
if shown == 0:
    faults.append("no marked example found")
sys.exit(1 if faults else 0)
