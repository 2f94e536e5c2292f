#!/usr/bin/python3
"""Runs the article list on this library and on other PDF libraries, side by side.

Usage (from the repository; bench/compare.sh is the same):
  bench/compare.py [N ...] [--reps K] [--reps-1m K] [--build DIR] [--baseline DIR]
                   [--systems LIST] [--peers DIR] [--json FILE] [--keep DIR]

For every N (default 1001 100000) it runs, K times each and interleaved (the
order rotates from one repetition to the next, so a slow spell of the machine
falls on every system alike):
  direct         this library, "begin;1" to the built-in PDF printer
  direct-pdfa    the same as PDF/A-3b (PELDO16_PDFA=3b): what archiving costs
  direct-shown   the same in a host that has shown a window of its own first,
                 as a desktop program has long before it prints: the
                 toolkit's fonts and image formats are loaded before the job,
                 so the progress window costs only what it adds to such a host
  preview-print  this library, recorded, then printed from the preview's button
  record         this library, recorded up to page 1 shown
  pages          this library, page changes in the preview and a zoom change
  engine-pages   the same asked of the job itself, without the window's
                 repaint (a program built with the library's sources: only
                 for builds that have bench/peldo-bench-engine)
  fpdf-ttf, fpdf, hpdf, cairo, qt, reportlab, reportlab-ttf
                 the same article list written with other libraries (programs
                 in the peers' folder, copied and built in a scratch folder)
With --baseline a second build of this library runs in the same rounds; the
same benchmark program loads that build's library (LD_LIBRARY_PATH), so only
the library differs.

Every run is a process of its own: wall time around it, peak resident memory
and CPU time of all its threads from wait4 (what /usr/bin/time -v reports;
"CPU ÷ wall" above 1 is work done beside the host's thread), and the program's own time for its
work (document start to file written, without the start-up of an interpreter
or of Qt). The tables show medians; ratios are to this build's direct print.
"""
import argparse
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OWN_MODES = ("direct", "direct-pdfa", "direct-shown", "preview-print", "record", "pages", "engine-pages")
# The other libraries: how to build and run each (argv from the peers'
# scratch folder, N and the output file). Their own README tells the rest.
PEERS = {
    "fpdf-ttf": lambda d, n, o: ["php", f"{d}/fpdf_articles.php", str(n), o, "ttf"],
    "fpdf": lambda d, n, o: ["php", f"{d}/fpdf_articles.php", str(n), o, "core"],
    "hpdf": lambda d, n, o: [f"{d}/out/hpdf_articles", str(n), o, "winansi"],
    "cairo": lambda d, n, o: [f"{d}/out/cairo_ft_articles", str(n), o, "glyphs"],
    "qt": lambda d, n, o: [f"{d}/qt_articles", str(n), o, "pdfwriter"],
    "reportlab": lambda d, n, o: ["/usr/bin/python3", f"{d}/reportlab_articles.py", str(n), o, "core"],
    "reportlab-ttf": lambda d, n, o: ["/usr/bin/python3", f"{d}/reportlab_articles.py", str(n), o, "ttf"],
}
PEER_NAMES = {
    "fpdf-ttf": "FPDF, embedded fonts",
    "fpdf": "FPDF, core fonts",
    "hpdf": "libharu",
    "cairo": "cairo + FreeType",
    "qt": "Qt QPdfWriter",
    "reportlab": "ReportLab, core fonts",
    "reportlab-ttf": "ReportLab, embedded fonts",
}
DEFAULT_SYSTEMS = "direct,preview-print,record,pages,engine-pages,fpdf-ttf,fpdf,hpdf,cairo,qt"
TIMEOUT_S = 1800


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def default_peers():
    """../shared/peers next to this checkout, else next to the main checkout."""
    candidates = [os.path.join(REPO, "..", "shared", "peers")]
    try:
        common = subprocess.run(["git", "-C", REPO, "rev-parse", "--git-common-dir"],
                                capture_output=True, text=True, check=True).stdout.strip()
        main = os.path.dirname(os.path.abspath(os.path.join(REPO, common)))
        candidates.append(os.path.join(main, "..", "shared", "peers"))
    except (OSError, subprocess.CalledProcessError):
        pass
    for c in candidates:
        if os.path.isfile(os.path.join(c, "README.md")):
            return os.path.abspath(c)
    return os.path.abspath(candidates[0])


def pkg_flags(*pkgs):
    return subprocess.run(["pkg-config", "--cflags", "--libs", *pkgs], capture_output=True,
                          text=True, check=True).stdout.split()


def prepare_peers(source, scratch, wanted):
    """Copies the peers' folder (read-only where it lives) and builds what is wanted."""
    os.makedirs(scratch, exist_ok=True)
    for name in os.listdir(source):
        src = os.path.join(source, name)
        if os.path.isfile(src):
            dst = os.path.join(scratch, name)
            if not os.path.exists(dst) or os.path.getmtime(dst) < os.path.getmtime(src):
                shutil.copyfile(src, dst)
    if "reportlab-ttf" in wanted:
        # The script looks for the fonts where fonts-liberation puts them;
        # fonts-liberation2 has them one folder over.
        script = os.path.join(scratch, "reportlab_articles.py")
        folder = os.path.dirname(font_file("LiberationSans-Regular")) + "/"
        with open(script, encoding="utf-8") as f:
            text = f.read()
        patched = text.replace('"/usr/share/fonts/truetype/liberation/"', repr(folder))
        if patched != text:
            with open(script, "w", encoding="utf-8") as f:
                f.write(patched)
    os.makedirs(os.path.join(scratch, "out"), exist_ok=True)
    cxx = ["g++", "-O2", "-std=c++17"]
    builds = {
        "hpdf": ("hpdf_articles.cpp", "out/hpdf_articles", lambda: pkg_flags("fontconfig") + ["-lhpdf"]),
        "cairo": ("cairo_ft_articles.cpp", "out/cairo_ft_articles",
                  lambda: pkg_flags("cairo-pdf", "cairo-ft", "freetype2", "fontconfig")),
        "qt": ("qt_articles.cpp", "qt_articles",
               lambda: ["-fPIC"] + pkg_flags("Qt6Widgets", "Qt6PrintSupport")),
    }
    for system, (src, exe, flags) in builds.items():
        if system not in wanted:
            continue
        exe_path = os.path.join(scratch, exe)
        if os.path.exists(exe_path) and os.path.getmtime(exe_path) >= os.path.getmtime(
                os.path.join(scratch, src)):
            continue
        log(f"compare: building {exe}")
        subprocess.run(cxx + [os.path.join(scratch, src), "-o", exe_path] + flags(), check=True)
    if "fpdf-ttf" in wanted and not os.path.exists(os.path.join(scratch, "fpdf-fonts",
                                                                "LiberationSans-Bold.php")):
        # FPDF's font definitions, made once from the Liberation Sans files this
        # library prints with (the peers' own script expects an older package).
        fonts = os.path.join(scratch, "fpdf-fonts")
        os.makedirs(fonts, exist_ok=True)
        for face in ("LiberationSans-Regular", "LiberationSans-Bold"):
            ttf = os.path.join(fonts, face + ".ttf")
            shutil.copyfile(font_file(face), ttf)
            subprocess.run(["php", "/usr/share/php/fpdf/makefont/makefont.php", face + ".ttf",
                            "cp1252", "true", "true"], cwd=fonts, check=True, capture_output=True)
            os.unlink(ttf)


def font_file(face):
    for d in ("/usr/share/fonts/truetype/liberation", "/usr/share/fonts/truetype/liberation2"):
        path = os.path.join(d, face + ".ttf")
        if os.path.exists(path):
            return path
    raise SystemExit(f"compare: {face}.ttf not found (fonts-liberation2)")


def run_measured(argv, env):
    """Runs argv as a child whose peak memory wait4 reports; the output goes to files
    so that a long run cannot fill a pipe."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        t0 = time.perf_counter()
        p = subprocess.Popen(argv, env=env, stdout=out, stderr=err, start_new_session=True)
        deadline = t0 + TIMEOUT_S
        while True:
            pid, status, ru = os.wait4(p.pid, os.WNOHANG)
            if pid == p.pid:
                break
            if time.perf_counter() > deadline:
                os.killpg(p.pid, signal.SIGKILL)
                pid, status, ru = os.wait4(p.pid, 0)
                break
            time.sleep(0.002)
        wall = time.perf_counter() - t0
        p.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        return (wall, ru.ru_maxrss, p.returncode, out.read().decode(errors="replace"),
                err.read().decode(errors="replace"), ru.ru_utime + ru.ru_stime)


def key_values(text):
    kv = {}
    for m in re.finditer(r'(\w+)=("[^"]*"|\S+)', text):
        v = m.group(2).strip('"')
        try:
            kv[m.group(1)] = float(v)
        except ValueError:
            kv[m.group(1)] = v
    return kv


def pdf_pages(path):
    try:
        r = subprocess.run(["pdfinfo", path], capture_output=True, text=True)
    except OSError:
        return None
    m = re.search(r"^Pages:\s+(\d+)", r.stdout, re.M)
    return int(m.group(1)) if m else None


class Runner:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.env = dict(os.environ)
        self.env.update(QT_QPA_PLATFORM="offscreen", LC_ALL="C.UTF-8", PRINTER="PDF")
        self.env.pop("PELDO16_PDFA", None)
        self.env.setdefault("XDG_RUNTIME_DIR", os.path.join(work, "runtime"))
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        for k in ("LPDEST", "LANG", "LC_NUMERIC", "LC_TIME"):
            self.env.pop(k, None)
        self.builds = {args.label: os.path.abspath(args.build)}
        if args.baseline:
            self.builds[args.baseline_label] = os.path.abspath(args.baseline)
        self.bench = args.bench_run
        # The engine program belongs to its build; a copy of each, as above.
        self.engine = {}
        for label, path in self.builds.items():
            program = os.path.join(path, "bench", "peldo-bench-engine")
            if os.access(program, os.X_OK):
                self.engine[label] = os.path.join(work, f"peldo-bench-engine-{label}")
                shutil.copy2(program, self.engine[label])

    def own(self, build, mode, n, reps):
        if mode == "engine-pages":
            return self.engine_pages(build, n)
        out = os.path.join(self.work, "pdf")
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        env = dict(self.env)
        libdir = os.path.join(self.builds[build], "library")
        env["LD_LIBRARY_PATH"] = libdir
        extra = []
        if mode == "direct-pdfa":
            mode = "direct"
            env["PELDO16_PDFA"] = "3b"
        elif mode == "direct-shown":
            mode = "direct"
            extra = ["--host-window", "1"]
        argv = [self.bench, "--lines", str(n), "--mode", mode, "--output", out] + extra
        if mode == "pages":
            argv += ["--rounds", str(self.args.rounds)]
        wall, rss, rc, so, se, cpu = run_measured(argv, env)
        kv = key_values(so)
        if rc != 0 or "wall_ms" not in kv:
            return {"error": f"exit {rc}: {se.strip()[-400:]}"}
        if not str(kv.get("library", "")).startswith(libdir):
            return {"error": f"measured {kv.get('library')} instead of a library in {libdir}"}
        rec = {"wall_s": wall, "rss_kib": rss, "cpu_s": cpu}
        if mode == "direct":
            rec["work_s"] = kv["job_ms"] / 1000
        elif mode == "record":
            rec["work_s"] = kv["job_ms"] / 1000
        elif mode == "preview-print":
            rec["work_s"] = kv["print_ms"] / 1000
            rec["record_s"] = kv["job_ms"] / 1000
        else:
            for k in ("last_ms", "first_ms", "middle_ms", "zoom_ms", "index_bytes_per_page"):
                if k in kv:
                    rec[k] = kv[k]
        if "pages" in kv:
            rec["pages"] = int(kv["pages"])
        if "pdf_bytes" in kv:
            rec["pdf_bytes"] = int(kv["pdf_bytes"])
            if "pdf_pages" not in reps:
                reps["pdf_pages"] = pdf_pages(kv["pdf"])
            rec["pages"] = reps["pdf_pages"]
        shutil.rmtree(out, ignore_errors=True)
        return rec

    def engine_pages(self, build, n):
        if build not in self.engine:
            return {"skip": True}
        argv = [self.engine[build], "--lines", str(n), "--rounds", str(self.args.rounds)]
        env = dict(self.env, TMPDIR=self.work)
        wall, rss, rc, so, se, cpu = run_measured(argv, env)
        kv = key_values(so)
        if rc != 0 or "wall_ms" not in kv:
            return {"error": f"exit {rc}: {se.strip()[-400:]}"}
        rec = {"wall_s": wall, "rss_kib": rss, "cpu_s": cpu, "pages": int(kv["pages"])}
        for k in ("last_ms", "first_ms", "middle_ms", "zoom_ms", "index_bytes_per_page"):
            if k in kv:
                rec[k] = kv[k]
        return rec

    def peer(self, system, n, reps):
        pdf = os.path.join(self.work, f"{system}-{n}.pdf")
        argv = PEERS[system](self.args.peer_scratch, n, pdf)
        wall, rss, rc, so, se, cpu = run_measured(argv, self.env)
        kv = key_values(so)
        if rc != 0 or "t_work" not in kv or not os.path.exists(pdf):
            return {"error": f"exit {rc}: {se.strip()[-400:]}"}
        rec = {"wall_s": wall, "rss_kib": rss, "cpu_s": cpu, "work_s": kv["t_work"],
               "pdf_bytes": os.path.getsize(pdf)}
        if "pdf_pages" not in reps:
            reps["pdf_pages"] = pdf_pages(pdf)
        rec["pages"] = reps["pdf_pages"]
        os.unlink(pdf)
        return rec


def med(rows, key):
    vals = [r[key] for r in rows if key in r]
    return statistics.median(vals) if vals else None


def cpu_share(rows):
    """The median of each run's CPU time (the process's, all threads) over its wall time."""
    vals = [r["cpu_s"] / r["wall_s"] for r in rows if r.get("wall_s")]
    return statistics.median(vals) if vals else None


def fmt(v, pattern, none="–"):
    return none if v is None else format(v, pattern)


def row_label(system, build):
    if system in OWN_MODES:
        label = {"direct": "direct print", "direct-pdfa": "direct print, PDF/A-3b",
                 "direct-shown": "direct print, host window shown",
                 "preview-print": "print from the preview",
                 "record": "recording"}[system]
        return f"{label} ({build})"
    return PEER_NAMES[system]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("ns", nargs="*", type=int, default=[1001, 100000])
    ap.add_argument("--reps", type=int, default=3, help="repetitions for N below 1,000,000")
    ap.add_argument("--reps-1m", type=int, default=2, help="repetitions for N of 1,000,000 and more")
    ap.add_argument("--rounds", type=int, default=5, help="page-change rounds inside one run")
    ap.add_argument("--build", default=os.path.join(REPO, "build"))
    ap.add_argument("--bench-program", help="the benchmark program to run (default: the one in --build)")
    ap.add_argument("--baseline", help="another build folder of this library, run in the same rounds")
    ap.add_argument("--systems", default=DEFAULT_SYSTEMS,
                    help=f"comma list of {','.join(OWN_MODES + tuple(PEERS))}")
    ap.add_argument("--peers", default=os.environ.get("PELDO_BENCH_PEERS") or default_peers(),
                    help="the peers' folder (read only; copied before building)")
    ap.add_argument("--label", default="this", help="the name of --build in the tables")
    ap.add_argument("--baseline-label", default="baseline", help="the name of --baseline in the tables")
    ap.add_argument("--json", help="write every run to this file")
    ap.add_argument("--keep", help="scratch folder to use and keep (default: a temporary one)")
    args = ap.parse_args()

    systems = [s for s in args.systems.split(",") if s]
    unknown = [s for s in systems if s not in OWN_MODES and s not in PEERS]
    if unknown:
        ap.error(f"unknown systems: {','.join(unknown)}")
    args.bench_program = os.path.abspath(
        args.bench_program or os.path.join(args.build, "bench", "peldo-bench"))
    if not os.access(args.bench_program, os.X_OK):
        raise SystemExit(f"compare: {args.bench_program} is missing; configure with "
                         f"-DPELDO_BUILD_BENCH=ON (the default) and build")
    if args.baseline and not os.path.isdir(os.path.join(args.baseline, "library")):
        raise SystemExit(f"compare: {args.baseline} has no library/ folder")
    peers = [s for s in systems if s in PEERS]
    # Next to the benchmark program's build, so a rebuild of the peers is rare.
    args.peer_scratch = os.path.join(os.path.dirname(os.path.dirname(args.bench_program)),
                                     "bench-peers")
    if peers:
        if not os.path.isdir(args.peers):
            raise SystemExit(f"compare: no peers' folder at {args.peers} (--peers DIR)")
        prepare_peers(args.peers, args.peer_scratch, peers)

    work = args.keep or tempfile.mkdtemp(prefix="peldo-compare.")
    os.makedirs(work, exist_ok=True)
    # A copy of the program, so a rebuild during a long run changes nothing.
    program = os.path.join(work, "peldo-bench")
    shutil.copy2(args.bench_program, program)
    args.bench_run = program
    runner = Runner(args, work)
    builds = list(runner.builds)
    # Every (system, build) pair, in the order one repetition runs them.
    entries = [(s, b) for s in systems for b in (builds if s in OWN_MODES else [None])]
    load_start = os.getloadavg()
    results = {}
    try:
        for n in args.ns:
            reps = args.reps_1m if n >= 1_000_000 else args.reps
            for rep in range(reps):
                shift = rep % len(entries)
                for system, build in entries[shift:] + entries[:shift]:
                    key = (n, system, build)
                    slot = results.setdefault(key, {"runs": [], "meta": {}})
                    if system in OWN_MODES:
                        rec = runner.own(build, system, n, slot["meta"])
                    else:
                        rec = runner.peer(system, n, slot["meta"])
                    if rec.get("skip"):
                        del results[key]
                        continue
                    slot["runs"].append(rec)
                    what = row_label(system, build) if "pages" not in system else f"{system} ({build})"
                    if "error" in rec:
                        log(f"compare: N={n} {what} run {rep + 1}: {rec['error']}")
                    else:
                        log(f"compare: N={n:<8} {what:38} run {rep + 1}/{reps}: wall "
                            f"{rec['wall_s']:.3f} s, peak {rec['rss_kib'] / 1024:.1f} MB")
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    load_end = os.getloadavg()

    report(args, systems, builds, results, load_start, load_end)
    if args.json:
        with open(args.json, "w") as f:
            json.dump([{"n": n, "system": s, "build": b, **v} for (n, s, b), v in results.items()],
                      f, indent=1)


def report(args, systems, builds, results, load_start, load_end):
    p = print
    p(f"Machine: {os.cpu_count()} CPUs, load average {load_start[0]:.1f} at the start and "
      f"{load_end[0]:.1f} at the end; medians of repetitions run interleaved.")
    p(f"Builds: {args.label} = {os.path.abspath(args.build)}"
      + (f", {args.baseline_label} = {os.path.abspath(args.baseline)}" if args.baseline else "")
      + f"; benchmark program {args.bench_program}")
    p("")
    ok = {}  # (n, system, build) -> rows without errors

    for (n, s, b), v in results.items():
        rows = [r for r in v["runs"] if "error" not in r]
        if rows:
            ok[(n, s, b)] = rows

    print_systems = [s for s in systems if "pages" not in s]
    for n in args.ns:
        direct = med(ok.get((n, "direct", builds[0]), []), "work_s")
        p(f"### N = {n:,} article lines")
        p("")
        p("| system | median s | µs a line | × direct print | wall s | CPU ÷ wall | peak RSS MB "
          "| PDF MB | pages |")
        p("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
        for s in print_systems:
            for b in (builds if s in OWN_MODES else [None]):
                rows = ok.get((n, s, b))
                if not rows:
                    errs = [r["error"] for r in results.get((n, s, b), {"runs": []})["runs"]]
                    if errs:
                        p(f"| {row_label(s, b)} | failed: {errs[0][:60]} | | | | | | | |")
                    continue
                work = med(rows, "work_s")
                ratio = work / direct if direct and work is not None else None
                pdf = med(rows, "pdf_bytes")
                p(f"| {row_label(s, b)} | {fmt(work, '.3f')} | {fmt(work * 1e6 / n, '.2f')} "
                  f"| {fmt(ratio, '.2f') + '×' if ratio else '–'} | {fmt(med(rows, 'wall_s'), '.3f')} "
                  f"| {fmt(cpu_share(rows), '.2f')} "
                  f"| {fmt(med(rows, 'rss_kib') / 1024, '.1f')} "
                  f"| {fmt(pdf / 1e6 if pdf else None, '.2f')} | {rows[0].get('pages', '–')} |")
        p("")
        p(f"Direct print and the other libraries: document start to file written; print from "
          f"the preview: its print button to file written (the recording before it not counted); "
          f"recording: the job sent up to \"end\" returning with page 1 shown. Ratios are to "
          f"the direct print of {builds[0]}, above 1 slower. This library's article list has 49 lines "
          f"a page, the others' 58, so it prints about 18 % more pages of the same lines.")
        p("")

    if "pages" in systems or "engine-pages" in systems:
        p("### Page changes and zoom in the preview (ms, median of runs of the median of "
          f"{args.rounds} rounds; through the window's buttons, repaint included, or asked of "
          f"the job alone)")
        p("")
        p("| build | through | N | pages | to the last page | back to the first | to a middle page "
          "| zoom 100 % ↔ 50 % | index bytes a page | peak RSS MB |")
        p("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|")
        for b in builds:
            for mode, through in (("pages", "window"), ("engine-pages", "job alone")):
                for n in args.ns:
                    rows = ok.get((n, mode, b))
                    if not rows:
                        continue
                    p(f"| {b} | {through} | {n:,} | {rows[0].get('pages', '–')} "
                      f"| {fmt(med(rows, 'last_ms'), '.2f')} | {fmt(med(rows, 'first_ms'), '.2f')} "
                      f"| {fmt(med(rows, 'middle_ms'), '.2f')} | {fmt(med(rows, 'zoom_ms'), '.2f')} "
                      f"| {fmt(med(rows, 'index_bytes_per_page'), '.0f')} "
                      f"| {fmt(med(rows, 'rss_kib') / 1024, '.1f')} |")
        p("")

    targets(args, builds, ok)


def targets(args, builds, ok):
    p = print
    p("### Targets")
    p("")
    p("| build | target | N | figure | met |")
    p("|---|---|---:|---|:---:|")

    def line(b, what, n, figure, met):
        p(f"| {b} | {what} | {n if isinstance(n, str) else f'{n:,}'} | {figure} "
          f"| {'–' if met is None else ('yes' if met else 'no')} |")

    for b in builds:
        for n in args.ns:
            direct = med(ok.get((n, "direct", b), []), "work_s")
            if direct and n >= 100_000:
                for peer in ("fpdf-ttf", "fpdf", "hpdf"):
                    t = med(ok.get((n, peer, None), []), "work_s")
                    if t:
                        line(b, f"direct print faster than {PEER_NAMES[peer]}", n,
                             f"{direct / t:.2f}× its time", direct < t)
            pdfa = med(ok.get((n, "direct-pdfa", b), []), "work_s")
            if direct and pdfa:
                line(b, "PDF/A-3b at most 5 % over the direct print", n,
                     f"{pdfa / direct:.3f}× its time", pdfa <= 1.05 * direct)
            pp = med(ok.get((n, "preview-print", b), []), "work_s")
            pp_rec = med(ok.get((n, "preview-print", b), []), "record_s")
            if direct and pp:
                line(b, "print from the preview within 1.3× of direct", n,
                     f"{pp / direct:.2f}× (with the recording before it {(pp + pp_rec) / direct:.2f}×)",
                     pp <= 1.3 * direct)
            rec = med(ok.get((n, "record", b), []), "work_s")
            if rec and n >= 100_000:
                line(b, "recording under 3 µs a line", n, f"{rec * 1e6 / n:.2f} µs", rec * 1e6 / n < 3)
            own_rows = ok.get((n, "direct", b), [])
            fpdf_rows = ok.get((n, "fpdf-ttf", None), [])
            own_pdf = med(own_rows, "pdf_bytes")
            fpdf_pdf = med(fpdf_rows, "pdf_bytes")
            if own_pdf and fpdf_pdf:
                # The layouts differ in lines a page, so the size a page is shown too.
                per_page = ""
                if own_rows[0].get("pages") and fpdf_rows[0].get("pages"):
                    per_page = (f"; a page {own_pdf / own_rows[0]['pages'] / 1e3:.2f} KB against "
                                f"{fpdf_pdf / fpdf_rows[0]['pages'] / 1e3:.2f} KB")
                line(b, "PDF no larger than FPDF's with embedded fonts", n,
                     f"{own_pdf / 1e6:.2f} MB against {fpdf_pdf / 1e6:.2f} MB{per_page}",
                     own_pdf <= fpdf_pdf)
        for mode in OWN_MODES:
            peaks = {n: med(ok.get((n, mode, b), []), "rss_kib") for n in args.ns}
            peaks = {n: v / 1024 for n, v in peaks.items() if v}
            if not peaks:
                continue
            lo, hi = min(peaks), max(peaks)
            figure = ", ".join(f"{v:.1f}" for v in peaks.values()) + " MB"
            line(b, f"{mode}: peak memory under 50 MB", "all", figure, max(peaks.values()) < 50)
            if hi >= 1_000_000 and lo <= 1001:
                grow = peaks[hi] - peaks[lo]
                # Flat: the longest job needs no more than a few MB over the shortest.
                line(b, f"{mode}: peak memory flat from {lo:,} to {hi:,}", "–",
                     f"{grow:+.1f} MB", grow < 5)
        small = [n for n in args.ns if n <= 1001]
        big = [n for n in args.ns if n >= 1_000_000]
        for mode, through in (("pages", "window"), ("engine-pages", "job alone")):
            if not (small and big):
                break
            for key, what in (("last_ms", "last page"), ("first_ms", "first page"),
                              ("middle_ms", "middle page"), ("zoom_ms", "zoom")):
                a = med(ok.get((small[0], mode, b), []), key)
                z = med(ok.get((big[-1], mode, b), []), key)
                if a and z:
                    line(b, f"{what} ({through}) at {big[-1]:,} within 1.5× of {small[0]:,} and "
                         f"under 15 ms", "–", f"{z:.2f} ms against {a:.2f} ms ({z / a:.2f}×)",
                         z <= 1.5 * a and z < 15)
        for n in args.ns:
            index = med(ok.get((n, "engine-pages", b), []), "index_bytes_per_page")
            if index is not None:
                line(b, "page index under 100 bytes a page", n, f"{index:.0f} bytes", index < 100)
    p("")


if __name__ == "__main__":
    main()
