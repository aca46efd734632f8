#!/usr/bin/env python3
"""`mirelo process` against the bare encoders: time per file, peak memory, a WebP batch and start-up.

Usage: bench/compare/pipeline.py BUILD_DIR [--repeat N] [--photos N] [--batch-only] [--keep DIR] [--against BUILD]
BUILD_DIR holds src/shell/mirelo and bench/encoders/encoder_compare (-DMIRELO_BUILD_BENCH=ON). The peer
tools come from Debian through scripts/install-bench-deps, which this script runs when one is missing.

Inputs are camera-like JPEG files made here (bench/compare/make-photos.py, then written as JPEG at level 5
by a separate mirelo user, so the measured runs see them as sources, not as their own outputs):
- per file: four 12-megapixel photos, each format at level 3, the least wall time of N runs, against the
  bare tool on the same JPEG at the level's settings. JPEG is held against `djpeg | cjpeg` and against
  our own encoder run bare (`djpeg` to PPM, then encoder_compare), since the pipeline's JPEG encoder is
  not cjpeg. Each mirelo run decodes, converts, encodes and verifies (decodes the output again);
- memory: the peak resident size of one run on a 24-megapixel photo, per pixel, for every still format;
- batch: 30 photos (1600x1200) to WebP at level 3 in one `mirelo process`, against cwebp one file after
  another and 15 cwebp processes side by side; the median of N runs, with --against the same for another
  build in turn on the same photos, every output compared by bytes with the first run's, and with --keep
  each run's outputs copied below DIR. Pin it with taskset to measure a given core count;
- start-up: the dynamic loader's own statistics (LD_DEBUG=statistics) for a command-line run.
The bare tools get our level's settings (speed, quantizer or distance, chroma, depth, range and matrix,
thread count). On a shared machine pin the whole run with taskset; the tools and mirelo inherit it.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
PEERS = ["djpeg", "cjpeg", "cwebp", "avifenc", "cjxl"]
CORES = os.cpu_count() or 1
# Level 3 as the encoders set it.
CWEBP = ["cwebp", "-quiet", "-sharp_yuv", "-q", "75", "-m", "5", "-pass", "4", "-af", "-exact", "-alpha_filter", "best",
         "-alpha_q", "100", "-mt"]
# --cicp 1/13/1: the BT.709 matrix our encoder writes. avifenc's own default (BT.601) lets libavif hand the
# conversion to libyuv, which BT.709 cannot take, so without it the bare tool skips a pass ours makes.
AVIFENC = ["avifenc", "-c", "aom", "-j", str(CORES), "-s", "6", "--min", "28", "--max", "28", "-y", "420", "-r", "limited",
           "--cicp", "1/13/1"]
# -j 0: encode the pixels, as the pipeline does, rather than recompress the JPEG losslessly.
CJXL = ["cjxl", "-d", "1", "-e", "7", "-j", "0", f"--num_threads={CORES}"]


def arg(name, default):
    return type(default)(sys.argv[sys.argv.index(name) + 1]) if name in sys.argv else default


def timed(command, **kw):
    """(wall seconds, peak resident kB) of one run, from /usr/bin/time -v."""
    with tempfile.NamedTemporaryFile("r") as report:
        start = time.perf_counter()
        subprocess.run(["/usr/bin/time", "-v", "-o", report.name] + command, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, **kw)
        wall = time.perf_counter() - start
        rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", report.read()).group(1))
    return wall, rss


class Bench:
    def __init__(self, build):
        self.mirelo = Path(build, "src/shell/mirelo")
        self.native = next(Path(build).rglob("encoder_compare"), None)
        if not self.mirelo.exists():
            sys.exit(f"build mirelo first: cmake --build {build} --target mirelo encoder_compare")
        if any(shutil.which(p) is None for p in PEERS):
            subprocess.run([str(ROOT / "scripts/install-bench-deps")], check=True)
        self.work = Path(tempfile.mkdtemp())
        home = self.work / "home"
        # A private user, so that the runs neither read nor change the real settings and output history.
        self.env = dict(os.environ, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
                        XDG_DATA_HOME=str(home / ".local/share"))
        self.runs = 0

    def photos(self, name, count, width, height):
        png = self.work / f"{name}-png"
        subprocess.run([sys.executable, str(ROOT / "bench/compare/make-photos.py"), str(png), str(count), str(width),
                        str(height)], check=True)
        out = self.work / name
        env = dict(self.env, XDG_DATA_HOME=str(self.work / "preparer"))
        subprocess.run([str(self.mirelo), "process", "--format", "jpeg", "--quality", "5", "--output-dir", str(out),
                        "--", str(png)], check=True, stdout=subprocess.DEVNULL, env=env)
        return sorted(out.rglob("*.jpg"))

    def process(self, fmt, inputs, mirelo=None):
        self.runs += 1
        out = self.work / f"out-{self.runs}"
        return timed([str(mirelo or self.mirelo), "process", "--format", fmt, "--quality", "3", "--output-dir", str(out), "--"]
                     + [str(i) for i in inputs], env=self.env)

    def bare(self, fmt, source):
        out = self.work / f"bare.{fmt}"
        if fmt == "jpeg":
            return timed(["sh", "-c", f"djpeg '{source}' | cjpeg -quality 80 -optimize -progressive > '{out}'"])
        if fmt == "ours":
            ppm = self.work / "bare.ppm"
            return timed(["sh", "-c", f"djpeg -outfile '{ppm}' '{source}' && '{self.native}' jpeg 3 '{ppm}' '{out}'"])
        if fmt == "webp":
            return timed(CWEBP + [str(source), "-o", str(out)])
        if fmt == "avif":
            return timed(AVIFENC + [str(source), str(out)])
        return timed(CJXL + [str(source), str(out)])

    def least(self, run, repeat):
        results = [run() for _ in range(repeat)]
        return min(r[0] for r in results), max(r[1] for r in results)

    def per_file(self, repeat):
        files = self.photos("photos", 4, 4000, 3000)
        print(f"\nper file: {len(files)} photos of 12 MP, level 3, least wall time of {repeat} runs")
        print("%-6s | %9s %9s | %9s %9s | %7s" % ("format", "mirelo s", "MB", "bare s", "MB", "ratio"))
        for fmt, peer in (("jpeg", "jpeg"), ("jpeg", "ours"), ("webp", "webp"), ("avif", "avif"), ("jxl", "jxl")):
            if peer == "ours" and self.native is None:
                continue
            m = b = 0.0
            m_rss = b_rss = 0
            for f in files:
                t, r = self.least(lambda: self.process(fmt, [f]), repeat)
                m, m_rss = m + t, max(m_rss, r)
                t, r = self.least(lambda: self.bare(peer, f), repeat)
                b, b_rss = b + t, max(b_rss, r)
            label = {"jpeg": "djpeg|cjpeg", "ours": "djpeg+ours"}.get(peer, peer)
            print("%-6s | %9.3f %9.0f | %9.3f %9.0f | %7.2f  (bare: %s)" % (fmt, m / len(files), m_rss / 1024,
                                                                            b / len(files), b_rss / 1024, m / b, label))

    def memory(self):
        big = self.photos("big", 1, 6000, 4000)[0]
        pixels = 24e6
        print("\nmemory: one 24-MP JPEG, peak resident bytes per pixel (mirelo process, then the bare tool)")
        for fmt in ("jpeg", "webp", "avif", "jxl", "png", "heic"):
            _, rss = self.process(fmt, [big])
            line = "%-5s mirelo %6.1f B/px" % (fmt, rss * 1024 / pixels)
            if fmt in ("webp", "avif", "jxl", "jpeg"):
                _, peer = self.bare(fmt, big)
                line += "   bare %6.1f B/px" % (peer * 1024 / pixels)
            print(line)

    def batch(self, count, repeat, keep, against):
        files = self.photos("batch", count, 1600, 1200)
        folder = files[0].parent
        # With another build, both process the same photos in turn, and every output is compared by bytes.
        builds = {"this build": self.mirelo}
        if against:
            builds["other build"] = Path(against, "src/shell/mirelo")
        walls = {name: [] for name in builds}
        outputs = {}
        for run in range(repeat):
            for name, mirelo in builds.items():
                wall, _ = self.process("webp", [folder], mirelo)
                walls[name].append(wall)
                out = self.work / f"out-{self.runs}"
                written = {str(p.relative_to(out)): p.read_bytes() for p in sorted(out.rglob("*.webp"))}
                if keep:
                    shutil.copytree(out, Path(keep) / f"{name.replace(' ', '-')}-{run + 1}")
                if outputs and written != outputs:
                    print(f"OUTPUTS DIFFER: {name}, run {run + 1}")
                outputs = outputs or written
        ours = sum(len(b) for b in outputs.values())
        cw = self.work / "cwebp"
        cw.mkdir()
        script = " ; ".join(f"{' '.join(CWEBP)} '{f}' -o '{cw / f.stem}.webp'" for f in files)
        serial, _ = timed(["sh", "-c", script])
        parallel, _ = timed(["sh", "-c", f"ls {folder}/*.jpg | xargs -P 15 -I{{}} {' '.join(CWEBP)} {{}} -o {{}}.webp"])
        for f in folder.glob("*.jpg.webp"):
            f.unlink()
        cores = len(os.sched_getaffinity(0))
        print(f"\nbatch: {count} photos 1600x1200 to WebP level 3, {cores} cores; outputs {ours} bytes in "
              f"{len(outputs)} files, the same in every run unless said above")
        for name, times in walls.items():
            print(f"mirelo process ({name}), median of {repeat}: {sorted(times)[len(times) // 2]:7.2f} s   "
                  f"(runs {' '.join(f'{w:.2f}' for w in times)})")
        print(f"cwebp one after another:       {serial:7.2f} s")
        print(f"cwebp, 15 processes at once:   {parallel:7.2f} s")

    def startup(self):
        source = next((self.work / "photos").rglob("*.jpg"))
        command = [str(self.mirelo), "process", "--dry-run", "--format", "webp", "--output-dir", str(self.work / "dry"),
                   "--", str(source)]
        stats = subprocess.run(command, env=dict(self.env, LD_DEBUG="statistics"), capture_output=True, text=True).stderr
        cycles = re.search(r"total startup time in dynamic loader:\s*(\d+) cycles", stats)
        relocation = re.search(r"time needed for relocation:\s*\d+ cycles \(([\d.]+)%\)", stats)
        mhz = re.search(r"cpu MHz\s*:\s*([\d.]+)", Path("/proc/cpuinfo").read_text())
        wall = min(timed(command, env=self.env)[0] for _ in range(5))
        ldd = subprocess.run(["ldd", str(self.mirelo)], capture_output=True, text=True).stdout.splitlines()
        qt = sum(1 for l in ldd if "libQt" in l)
        print("\nstart-up: a dry run on one file (least of 5)")
        loader_ms = int(cycles.group(1)) / float(mhz.group(1)) / 1000 if cycles and mhz else float("nan")
        print(f"wall {wall * 1000:.0f} ms; {len(ldd)} libraries ({qt} of Qt); dynamic loader {loader_ms:.1f} ms "
              f"({loader_ms / (wall * 1000) * 100:.0f}% of the run), "
              f"{relocation.group(1) if relocation else '?'}% of it relocation")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    bench = Bench(sys.argv[1])
    print(f"machine: {CORES} cores")
    if "--batch-only" not in sys.argv:
        bench.per_file(arg("--repeat", 3))
        bench.memory()
    bench.batch(arg("--photos", 30), arg("--repeat", 3), arg("--keep", ""), arg("--against", ""))
    if "--batch-only" not in sys.argv:
        bench.startup()
    shutil.rmtree(bench.work, ignore_errors=True)


if __name__ == "__main__":
    main()
