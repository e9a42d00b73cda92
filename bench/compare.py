#!/usr/bin/env python3
"""Times orvanta-shell against the standard tools on the benchmark corpus.

Every row runs its two sides interleaved (A B A B ...) and compares medians,
because the machines are shared and absolute times drift between runs. Every
process is started under /usr/bin/time -f %M, so its peak RSS is its own and
not this script's. Outputs are removed and the page cache is flushed to disk
(sync) before each run, outside the timed part.

Usually started through bench/run.sh, which builds and writes the corpus.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

PASSWORD = "bench-password"


@dataclass
class Side:
    label: str
    command: list  # argv, or a shell pipeline of argvs (list of lists)
    outputs: list = field(default_factory=list)  # removed before every run
    before: list = field(default_factory=list)  # folders created before every run (untimed)
    times: list = field(default_factory=list)
    cpu: list = field(default_factory=list)  # user + system seconds of all its processes
    rss_kib: list = field(default_factory=list)


@dataclass
class Row:
    name: str
    a: Side
    b: Side
    target: float | None  # largest acceptable median(A) / median(B)
    check: object = None  # called once after the first A run; raises on wrong output


def remove(path: Path):
    if path.is_dir() and not path.is_symlink():
        shutil.rmtree(path)
    elif path.exists() or path.is_symlink():
        path.unlink()


NICE = []  # prefix for every measured process, from --nice


def run_timed(side: Side, scratch: Path):
    """Runs one side once; returns (seconds, CPU seconds, peak RSS in KiB of its largest process)."""
    for p in side.outputs:
        remove(p)
    for d in side.before:
        d.mkdir(parents=True, exist_ok=True)
    subprocess.run(["sync"], check=True)
    stages = side.command if isinstance(side.command[0], list) else [side.command]
    rss_files = [scratch / f"rss-{i}" for i in range(len(stages))]
    wrapped = [NICE + ["/usr/bin/time", "-f", "%M %U %S", "-o", str(f)] + list(map(str, s))
               for s, f in zip(stages, rss_files)]
    start = time.perf_counter()
    if len(wrapped) == 1:
        proc = subprocess.run(wrapped[0], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        failed = proc.returncode != 0
        detail = proc.stderr.decode(errors="replace")
    else:
        procs = []
        prev = None
        for i, argv in enumerate(wrapped):
            last = i == len(wrapped) - 1
            p = subprocess.Popen(argv, stdin=prev, stdout=subprocess.DEVNULL if last else subprocess.PIPE,
                                 stderr=subprocess.PIPE)
            if prev is not None:
                prev.close()
            prev = p.stdout
            procs.append(p)
        errors = [p.communicate()[1] for p in reversed(procs)]
        failed = any(p.returncode != 0 for p in procs)
        detail = b"".join(errors).decode(errors="replace")
    elapsed = time.perf_counter() - start
    if failed:
        raise RuntimeError(f"{side.label} failed: {detail.strip()}")
    # The last line is ours; a killed child adds a line before it.
    figures = [f.read_text().split("\n")[-2].split() for f in rss_files]
    rss = max(int(m) for m, _, _ in figures)
    cpu = sum(float(u) + float(s) for _, u, s in figures)
    return elapsed, cpu, rss


def same_tree(a: Path, b: Path):
    proc = subprocess.run(["diff", "-rq", str(a), str(b)], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if proc.returncode != 0:
        raise RuntimeError(f"{b} differs from {a}:\n{proc.stdout.decode(errors='replace')[:2000]}")


def same_file(a: Path, b: Path):
    if subprocess.run(["cmp", "-s", str(a), str(b)]).returncode != 0:
        raise RuntimeError(f"{b} differs from {a}")


def build_rows(shell: Path, corpus: Path, work: Path):
    large = corpus / "large" / "large.bin"
    random_file = corpus / "random" / "random.bin"
    tree = corpus / "tree"
    zstd_c = ["zstd", "-3", "-T1", "-q", "-f"]

    def orv(*args):
        return [shell, *args]

    # Archives for the extraction rows live in folders of their own, so the
    # extraction folder name ("large", "tree") is free on every run.
    x_large, x_tree, x_random = work / "x-large", work / "x-tree", work / "x-random"
    rows = [
        Row("compress large", Side("orvanta compress", orv("compress", large), [large.with_suffix(".orv")]),
            Side("zstd -3 -T1", zstd_c + [large, "-o", work / "large.zst"], [work / "large.zst"]), 1.10),
        Row("extract large", Side("orvanta extract-to-folder", orv("extract-to-folder", x_large / "large.orv"),
                                  [x_large / "large"]),
            Side("zstd -d", ["zstd", "-d", "-q", "-f", x_large / "large.zst", "-o", work / "large.out"],
                 [work / "large.out"]), 1.30,
            check=lambda: same_file(large, x_large / "large" / "large.bin")),
        Row("compress 20k files", Side("orvanta compress", orv("compress", tree), [corpus / "tree.orv"]),
            Side("tar | zstd -3 -T1", [["tar", "-cf", "-", "-C", corpus, "tree"],
                                       zstd_c + ["-o", work / "tree.tar.zst"]], [work / "tree.tar.zst"]), 1.0),
        Row("extract 20k files", Side("orvanta extract-to-folder", orv("extract-to-folder", x_tree / "tree.orv"),
                                      [x_tree / "tree"]),
            Side("zstd -dc | tar -x", [["zstd", "-dc", "-q", x_tree / "tree.tar.zst"],
                                       ["tar", "-xf", "-", "-C", work / "tar-out"]], [work / "tar-out"],
                 before=[work / "tar-out"]), 1.5,
            check=lambda: same_tree(tree, x_tree / "tree" / "tree")),
        Row("compress-encrypt large", Side("orvanta compress-encrypt", orv("compress-encrypt", large),
                                           [large.with_suffix(".orv")]),
            Side("orvanta compress", orv("compress", large), [large.with_suffix(".orv")]), 1.25),
        Row("compress incompressible", Side("orvanta compress", orv("compress", random_file),
                                            [random_file.with_suffix(".orv")]),
            Side("zstd -3 -T1", zstd_c + [random_file, "-o", work / "random.zst"], [work / "random.zst"]), None),
        Row("extract incompressible",
            Side("orvanta extract-to-folder", orv("extract-to-folder", x_random / "random.orv"), [x_random / "random"]),
            Side("zstd -d", ["zstd", "-d", "-q", "-f", x_random / "random.zst", "-o", work / "random.out"],
                 [work / "random.out"]), None,
            check=lambda: same_file(random_file, x_random / "random" / "random.bin")),
    ]

    def prepare_extraction():
        """Archives for the extraction rows, made once and untimed."""
        for src, folder, zst in ((large, x_large, "large.zst"), (tree, x_tree, "tree.tar.zst"),
                                 (random_file, x_random, "random.zst")):
            remove(folder)
            folder.mkdir(parents=True)
            archive = src.parent / (src.stem + ".orv")
            remove(archive)
            subprocess.run([shell, "compress", src], check=True, stdout=subprocess.DEVNULL)
            archive.rename(folder / archive.name)
            if src.is_dir():
                subprocess.run(f"tar -cf - -C '{src.parent}' '{src.name}' | zstd -3 -T1 -q -o '{folder / zst}'",
                               shell=True, check=True)
            else:
                subprocess.run(zstd_c + [src, "-o", folder / zst], check=True)

    return rows, prepare_extraction


def extraction_available(shell: Path, work: Path):
    probe = work / "probe"
    remove(probe)
    probe.mkdir(parents=True)
    (probe / "p.txt").write_text("probe\n")
    made = subprocess.run([shell, "compress", probe / "p.txt"], capture_output=True)
    got = subprocess.run([shell, "extract-to-folder", probe / "p.orv"], capture_output=True)
    out = probe / "p" / "p.txt"
    ok = made.returncode == 0 and got.returncode == 0 and out.exists() and out.read_text() == "probe\n"
    remove(probe)
    return ok, (got.stderr or made.stderr).decode(errors="replace").strip()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--shell", required=True, type=Path, help="orvanta-shell to measure")
    ap.add_argument("--dir", required=True, type=Path, help="folder holding corpus/ (work/ is made beside it)")
    ap.add_argument("--runs", type=int, default=5, help="runs of each side per row (default 5)")
    ap.add_argument("--rows", default="", help="comma-separated words; only rows whose name holds one run")
    ap.add_argument("--verbose", action="store_true", help="print every run")
    ap.add_argument("--nice", type=int, default=0,
                    help="run both sides at this niceness (root may go below 0), so that other work on a shared "
                         "machine takes less from the measured processes")
    args = ap.parse_args()
    if args.nice:
        NICE.extend(["nice", "-n", str(args.nice)])

    corpus = args.dir / "corpus"
    work = args.dir / "work"
    work.mkdir(parents=True, exist_ok=True)

    # A copy of the program with a fake prompt beside it: orvanta-askpass is
    # looked for first in the program's own folder.
    bin_dir = args.dir / "bin"
    bin_dir.mkdir(parents=True, exist_ok=True)
    shell = bin_dir / "orvanta-shell"
    shutil.copy2(args.shell, shell)
    askpass = bin_dir / "orvanta-askpass"
    askpass.write_text(f"#!/bin/sh\nprintf '%s' '{PASSWORD}'\n")
    askpass.chmod(0o755)

    rows, prepare_extraction = build_rows(shell, corpus, work)
    wanted = [w.strip() for w in args.rows.split(",") if w.strip()]
    if wanted:
        rows = [r for r in rows if any(w in r.name for w in wanted)]

    if any(r.name.startswith("extract") for r in rows):
        ok, why = extraction_available(shell, work)
        if ok:
            prepare_extraction()
        else:
            print(f"extraction rows skipped: extract-to-folder does not work yet ({why})")
            rows = [r for r in rows if not r.name.startswith("extract")]

    with tempfile.TemporaryDirectory() as scratch_dir:
        scratch = Path(scratch_dir)
        for row in rows:
            for i in range(args.runs):
                for side in (row.a, row.b):
                    t, cpu, rss = run_timed(side, scratch)
                    side.times.append(t)
                    side.cpu.append(cpu)
                    side.rss_kib.append(rss)
                    if args.verbose:
                        print(f"  {row.name}: {side.label} run {i + 1}: {t:.3f} s, CPU {cpu:.2f} s, "
                              f"{rss / 1024:.1f} MiB", flush=True)
                if i == 0 and row.check:
                    row.check()
            ma, mb = statistics.median(row.a.times), statistics.median(row.b.times)
            ca, cb = statistics.median(row.a.cpu), statistics.median(row.b.cpu)
            ratio = ma / mb
            verdict = "" if row.target is None else ("met" if ratio <= row.target else "MISSED")
            target = "" if row.target is None else f"<= {row.target:.2f}"
            print(f"{row.name:24} {row.a.label:26} {ma:7.3f} s  {row.b.label:20} {mb:7.3f} s  "
                  f"ratio {ratio:5.2f} {target:8} {verdict:6}  CPU {ca:6.2f} s vs {cb:6.2f} s ({ca / cb:4.2f})  "
                  f"peak RSS {max(row.a.rss_kib) / 1024:6.1f} MiB vs {max(row.b.rss_kib) / 1024:6.1f} MiB",
                  flush=True)

    worst = max((max(s.rss_kib) for r in rows for s in (r.a, r.b) if s.label.startswith("orvanta")), default=0)
    print(f"largest peak RSS of any orvanta run: {worst / 1024:.1f} MiB (target <= 64 MiB: "
          f"{'met' if worst <= 64 * 1024 else 'MISSED'})")


if __name__ == "__main__":
    sys.exit(main())
