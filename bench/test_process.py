#!/usr/bin/env python3
"""What a test case costs before it tests anything: ctest starts a test
program afresh for every case, so its start (loading, relocation, the
registration of the cases), its application object and its end (under the
sanitizers the leak check) are paid once a case. Each test program of a
build is run with no case selected, REPS times, in the suite's environment;
the figures are the medians of the CPU time (user + system) and of the wall
time of one run. Given a second build (or a folder with copies of its test
programs), the two are run in turn, A B A B ..., and the ratio A/B is taken
pair by pair, so that a machine's drift moves both alike.

  python3 bench/test_process.py BUILD [BUILD_B] [--reps N] [--filter F]

--filter runs the cases F (a --gtest_filter) instead of none. Run it on one
core (taskset -c N): the figures are those of one process at a time.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import time


def programs(folder):
    """The test programs of a build (or of a folder holding copies of them)."""
    tests = os.path.join(folder, "tests")
    if os.path.isdir(tests):
        folder = tests
    found = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if name.startswith("test_") and os.path.isfile(path) and os.access(path, os.X_OK):
            found[name] = os.path.abspath(path)
    return found


def environment(build, name):
    """The environment ctest gives the program's cases (its launcher's)."""
    tests = os.path.join(build, "tests") if os.path.isdir(os.path.join(build, "tests")) else build
    include = os.path.join(tests, name + "[1]_include.cmake")
    env = dict(os.environ)
    if os.path.exists(include):
        match = re.search(r"TEST_EXECUTOR \[==\[(.*?)\]==\]", open(include).read())
        if match:
            for item in match.group(1).split(";")[1:]:
                key, _, value = item.partition("=")
                env[key] = value
    return env


def run_once(path, env, gtest_filter):
    start = time.monotonic()
    proc = subprocess.Popen([path, "--gtest_filter=" + gtest_filter], env=env, cwd=os.path.dirname(path),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    err = proc.stderr.read()
    proc.stderr.close()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"test_process: {path} failed ({proc.returncode}): {err.decode(errors='replace')[-2000:]}")
    return (usage.ru_utime + usage.ru_stime) * 1000, wall * 1000


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build")
    parser.add_argument("build_b", nargs="?")
    parser.add_argument("--reps", type=int, default=20)
    parser.add_argument("--filter", default="-*", help="the cases to run (default: none)")
    args = parser.parse_args()

    progs_a = programs(args.build)
    progs_b = programs(args.build_b) if args.build_b else {}
    if not progs_a:
        sys.exit(f"test_process: no test programs in {args.build}")
    head = f"{'program':<18}{'A cpu ms':>10}{'A wall ms':>11}"
    if progs_b:
        head += f"{'B cpu ms':>10}{'B wall ms':>11}{'A/B cpu':>9}"
    print(head)
    for name, path_a in progs_a.items():
        env_a = environment(args.build, name)
        path_b = progs_b.get(name)
        env_b = environment(args.build_b, name) if path_b else None
        a, b, ratios = [], [], []
        for _ in range(args.reps):
            a.append(run_once(path_a, env_a, args.filter))
            if path_b:
                b.append(run_once(path_b, env_b, args.filter))
                ratios.append(a[-1][0] / b[-1][0])
        line = f"{name:<18}{statistics.median(x[0] for x in a):>10.1f}{statistics.median(x[1] for x in a):>11.1f}"
        if path_b:
            line += (f"{statistics.median(x[0] for x in b):>10.1f}{statistics.median(x[1] for x in b):>11.1f}"
                     f"{statistics.median(ratios):>9.2f}")
        print(line, flush=True)


if __name__ == "__main__":
    main()
