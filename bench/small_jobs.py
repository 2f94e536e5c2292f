#!/usr/bin/python3
"""Small jobs, whole process: one article list of N lines per process, printed
directly to PDF without a display, side by side with the other PDF libraries.

Usage (from the repository):
  bench/small_jobs.py [N ...] [--pairs K] [--build DIR] [--baseline DIR]
                      [--systems LIST] [--peers DIR] [--jobs J]

For every N (default 30 and 130: one page and three pages of this library's
article list) each system runs K times (default 21), interleaved: every round
runs each system once, in an order that rotates from round to round, so that
a slow spell of the shared machine falls on all of them alike. Each run is a
process of its own, from exec to exit: wall time, CPU time (user + system)
and peak resident memory from wait4, taken by a small launcher
(bench/spawn_rusage.c, compiled at the start), since a child of this
interpreter would count the interpreter's memory as its own peak. The tables show medians and the ratios
of this build's time to each other system's (below 1: this library is
faster).

  peldo      bench/peldo-small-job of --build: a C++ host without Qt that
             sends the article list through the public interface
  baseline   the same program with the library of --baseline
             (LD_LIBRARY_PATH), so only the library differs
  hpdf, cairo, fpdf-ttf, qt
             the peers' programs (bench/compare.py builds them the same way)

--jobs J also runs J jobs of each N in one long-running process and reports
the median CPU time of one job, "begin;1" to "end".
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import compare  # noqa: E402  (the peers' programs and how they are built)

OWN = ("peldo", "baseline")


def build_launcher(work):
    exe = os.path.join(work, "spawn_rusage")
    src = os.path.join(os.path.dirname(os.path.abspath(__file__)), "spawn_rusage.c")
    subprocess.run(["cc", "-O2", "-o", exe, src], check=True)
    return exe


def run(launcher, argv, env):
    r = subprocess.run([launcher] + argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                       text=True)
    fields = r.stdout.split()
    if r.returncode != 0 or len(fields) != 4:
        return 0, 0, 0, r.returncode or 1
    wall_us, cpu_us, rss_kb, code = (int(f) for f in fields)
    return wall_us / 1e6, cpu_us / 1e6, rss_kb / 1024, code


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("n", nargs="*", type=int, default=[30, 130])
    ap.add_argument("--pairs", type=int, default=21)
    ap.add_argument("--build", default=os.path.join(compare.REPO, "build"))
    ap.add_argument("--baseline")
    ap.add_argument("--systems", default="peldo,hpdf,cairo,fpdf-ttf,qt")
    ap.add_argument("--peers", default=compare.default_peers())
    ap.add_argument("--jobs", type=int, default=0)
    args = ap.parse_args()
    systems = args.systems.split(",")
    if args.baseline and "baseline" not in systems:
        systems.insert(1, "baseline")
    work = tempfile.mkdtemp(prefix="peldo-small-")
    scratch = os.path.join(work, "peers")
    compare.prepare_peers(args.peers, scratch, systems)
    launcher = build_launcher(work)
    program = os.path.join(args.build, "bench", "peldo-small-job")
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.update({"PRINTER": "PDF", "LC_ALL": "C.UTF-8", "TMPDIR": work})
    env_qt = dict(env, QT_QPA_PLATFORM="offscreen")

    def argv_env(system, n, out):
        if system in OWN:
            e = dict(env, PELDO16_PDF_OUTPUT=out)
            if system == "baseline":
                e["LD_LIBRARY_PATH"] = os.path.join(args.baseline, "library")
            return [program, str(n)], e
        return compare.PEERS[system](scratch, n, out), env_qt if system == "qt" else env

    results = {}
    for n in args.n:
        for r in range(args.pairs):
            order = systems[r % len(systems):] + systems[:r % len(systems)]
            for system in order:
                out = os.path.join(work, f"{system}-{n}.pdf")
                argv, e = argv_env(system, n, out)
                wall, cpu, rss, code = run(launcher, argv, e)
                if code != 0:
                    raise SystemExit(f"small_jobs: {system} N={n} exited {code}: {' '.join(argv)}")
                results.setdefault((n, system), []).append((wall, cpu, rss))
        pages = compare.pdf_pages(os.path.join(work, f"peldo-{n}.pdf"))
        print(f"\nN={n} ({pages} page{'s' if pages != 1 else ''} here), {args.pairs} interleaved runs each, medians:\n")
        print("| system | wall ms | CPU ms | peak RSS MB | peldo ÷ system (wall) | (CPU) |")
        print("|---|---|---|---|---|---|")
        ours = results[(n, "peldo")]
        ow = statistics.median(x[0] for x in ours)
        oc = statistics.median(x[1] for x in ours)
        for system in systems:
            rows = results[(n, system)]
            w = statistics.median(x[0] for x in rows)
            c = statistics.median(x[1] for x in rows)
            m = statistics.median(x[2] for x in rows)
            name = compare.PEER_NAMES.get(system, system)
            print(f"| {name} | {w * 1000:.1f} | {c * 1000:.1f} | {m:.1f} | {ow / w:.2f} | {oc / c:.2f} |")
    if args.jobs:
        print(f"\nA long-running host: {args.jobs} jobs in one process, CPU of one job (median after the first 5):\n")
        for n in args.n:
            for system in [s for s in systems if s in OWN]:
                argv, e = argv_env(system, n, os.path.join(work, f"long-{system}.pdf"))
                r = subprocess.run(argv + ["--jobs", str(args.jobs)], env=e, capture_output=True, text=True)
                print(f"| {system} | N={n} | {r.stdout.strip()} |")
    subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
