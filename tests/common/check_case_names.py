#!/usr/bin/env python3
"""Every case of a table has a name a person can read, the same in every build.

Usage: check_case_names.py TEST_PROGRAM...

A case without a name generator is known by its number only (0, 1, 2, ...);
one whose value prints without a PrintTo is a dump of its bytes, pointers
included. Both are refused, with the names of the cases."""
import collections
import os
import subprocess
import sys


def case_names(program):
    """{"Set/Suite.Test": [case, ...]} of a test program's tables."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    listing = subprocess.run([program, "--gtest_list_tests"], env=env, capture_output=True,
                             text=True, errors="replace", timeout=60)
    if listing.returncode != 0:
        sys.exit(f"{program} --gtest_list_tests failed:\n{listing.stdout}{listing.stderr}")
    tables = collections.OrderedDict()
    suite = ""
    for line in listing.stdout.splitlines():
        name = line.split("#")[0].strip()
        if not name:
            continue
        if not line.startswith(" "):
            suite = name
        elif "/" in name:
            test, case = name.rsplit("/", 1)
            tables.setdefault(suite + test, []).append(case)
    return tables


def main(programs):
    bad = []
    for program in programs:
        for table, cases in case_names(program).items():
            if cases == [str(i) for i in range(len(cases))]:
                bad.append(f"{table}: cases known by number only (add peldo_test::PrintedName() "
                           f"and a PrintTo, see tests/common/case_name.h)")
            for case in cases:
                if "byte_object" in case:
                    bad.append(f"{table}/{case}: a byte dump (give the case type a PrintTo)")
    for line in bad:
        print(line)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
