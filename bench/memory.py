#!/usr/bin/python3
"""Where a direct print's memory goes: the resident memory of one run of the
benchmark program, by mapping, at the moment it was highest, and (with
heaptrack installed) the peak of the heap alone.

Usage (from the repository):
  bench/memory.py [N] [--build DIR] [--mode direct|record] [--top K]

The program runs once with N article lines (default 300000); its
/proc/PID/smaps is read every 20 ms, and the reading with the largest total
is shown, the mappings summed by file (anonymous memory and the heap as
[anon] and [heap]). Then, where heaptrack is installed, a second run under
it gives the heap's peak. Shared libraries count with the pages of them the
process touched: that is what peak RSS (wait4, /usr/bin/time) measures too.
"""
import argparse
import collections
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def smaps(pid):
    by_file = collections.Counter()
    name = None
    try:
        with open(f"/proc/{pid}/smaps") as f:
            for line in f:
                if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                    parts = line.split()
                    name = parts[5] if len(parts) > 5 else "[anon]"
                elif line.startswith("Rss:") and name is not None:
                    by_file[name] += int(line.split()[1])
    except OSError:
        return None
    return by_file


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("n", nargs="?", type=int, default=300000)
    ap.add_argument("--build", default=os.path.join(REPO, "build"))
    ap.add_argument("--mode", default="direct", choices=("direct", "record"))
    ap.add_argument("--top", type=int, default=20)
    args = ap.parse_args()
    build = os.path.abspath(args.build)
    program = os.path.join(build, "bench", "peldo-bench")
    out = tempfile.mkdtemp(prefix="peldo-memory.")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", LC_ALL="C.UTF-8", PRINTER="PDF",
               LD_LIBRARY_PATH=os.path.join(build, "library"))
    env.setdefault("XDG_RUNTIME_DIR", out)
    argv = [program, "--lines", str(args.n), "--mode", args.mode, "--output", out]
    try:
        p = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        peak = collections.Counter()
        while p.poll() is None:
            reading = smaps(p.pid)
            if reading and sum(reading.values()) > sum(peak.values()):
                peak = reading
            time.sleep(0.02)
        said = p.stdout.read().decode()
        total = sum(peak.values())
        print(f"{args.mode}, {args.n:,} lines: {said.strip()}")
        print(f"highest resident memory read: {total / 1024:.1f} MB")
        print("| MB | mapping |\n|---:|---|")
        for name, kib in peak.most_common(args.top):
            print(f"| {kib / 1024:.2f} | {name} |")
        if shutil.which("heaptrack") and shutil.which("heaptrack_print"):
            data = os.path.join(out, "heap")
            subprocess.run(["heaptrack", "-o", data] + argv, env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=False)
            files = [f for f in os.listdir(out) if f.startswith("heap")]
            if files:
                r = subprocess.run(["heaptrack_print", "-f", os.path.join(out, files[0]),
                                    "--print-peaks", "0", "--print-allocators", "0",
                                    "--print-temporary", "0", "--print-leaks", "0"],
                                   capture_output=True, text=True)
                for line in r.stdout.splitlines():
                    if line.startswith("peak heap memory consumption"):
                        print(f"heaptrack: {line}")
    finally:
        shutil.rmtree(out, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
