#!/usr/bin/python3
"""The library's layers point one way: nothing in a folder of library/
includes the library state (PELDO16.h) or calls Lib(), and nothing outside
the window folders includes a window header. Usage: check_layers.py SOURCE_DIR"""
import os
import re
import sys

WINDOW_FOLDERS = {"windows", "Prnform2", "dialogs"}
STATE = re.compile(r'#include\s+"PELDO16\.h"|\bLib\(\)')
WINDOW_HEADER = re.compile(r'#include\s+"(?:%s)/' % "|".join(sorted(WINDOW_FOLDERS)))


def main():
    library = os.path.join(sys.argv[1], "library")
    faults = []
    for folder in sorted(os.listdir(library)):
        top = os.path.join(library, folder)
        if not os.path.isdir(top):
            continue
        for root, _, files in os.walk(top):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(root, name)
                with open(path, encoding="utf-8") as f:
                    for number, line in enumerate(f, 1):
                        where = f"{os.path.relpath(path, sys.argv[1])}:{number}: {line.strip()}"
                        if STATE.search(line):
                            faults.append(f"{where}  (the library state belongs to library/PELDO16*.cpp alone)")
                        elif folder not in WINDOW_FOLDERS and WINDOW_HEADER.search(line):
                            faults.append(f"{where}  (a window header, outside the window part)")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
