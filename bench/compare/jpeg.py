#!/usr/bin/env python3
"""JPEG encoder comparison: Mirelo's encoder against cjpeg and sharp's mozjpeg mode at equal butteraugli distance.

Usage: bench/compare/jpeg.py BUILD_DIR [--maxside N] [--jobs N]
BUILD_DIR is configured with -DMIRELO_BUILD_BENCH=ON and has encoder_compare and mirelo_encode built;
the tools come from scripts/install-bench-deps (sharp into ~/.cache/mirelo-bench, or MIRELO_BENCH_NODE).

Measuring corpus: the pictures of the ukui-wallpapers package. The encoder's tables and constants are
tuned on mate-backgrounds' nature photographs (bench/jpeg-tune), never on these.
Per level (quality 55/70/80/86/94, 4:2:0 below 85, else 4:4:4) and per encoder the table gives bits per
pixel, the mean butteraugli 3-norm, each peer's bits per pixel interpolated at the encoder's own distance
along the peer's quality sweep (in both chroma samplings, the smaller taken; images outside a peer's
sweep are left out of that ratio) and the time per megapixel (Mirelo and sharp timed in-process around
the encode alone, cjpeg as a process reading a PPM). "today" is libjpeg-turbo with its standard tables
as the encoder ran before (cjpeg at the level's quality and chroma rule, optimised and progressive):
the "before" table runs it in Mirelo's place.
"""
import concurrent.futures
import math
import os
import resource
import subprocess
import sys
import tempfile
import time
from pathlib import Path

LEVELS = [55, 70, 80, 86, 94]
SWEEP = sorted({20, 30, 40, 50, 60, 70, 75, 80, 85, 88, 90, 92, 96, 98} | set(LEVELS))
CORPUS = ["calla.png", "city.png", "desert.png", "goldfish.png", "2004default.jpg", "firstgeneration.jpg",
          "rhythm.jpg", "string.jpg", "the-mouse.jpg"]


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw).stdout


def child_cpu_ms():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (usage.ru_utime + usage.ru_stime) * 1000


def arg(name, default):
    return type(default)(sys.argv[sys.argv.index(name) + 1]) if name in sys.argv else default


class Bench:
    def __init__(self, build):
        self.native = next(Path(build).rglob("encoder_compare"))
        self.helper = next(Path(build).rglob("mirelo_encode"))
        self.work = Path(tempfile.mkdtemp())
        self.pool = concurrent.futures.ThreadPoolExecutor(arg("--jobs", 4))
        self.node = os.environ.get("MIRELO_BENCH_NODE", str(Path.home() / ".cache/mirelo-bench"))
        self.sharp = Path(self.node, "node_modules", "sharp").is_dir()
        if not self.sharp:
            print("sharp not found (scripts/install-bench-deps installs it); its columns are skipped", file=sys.stderr)

    def prepare(self, maxside):
        self.images = {}
        for name in CORPUS:
            src = Path("/usr/share/backgrounds", name)
            if not src.exists():
                continue
            stem = self.work / Path(name).stem
            w, h = run([str(self.helper), "prepare", str(src), str(maxside), f"{stem}.png", f"{stem}.ppm"]).split()
            self.images[stem] = int(w) * int(h)
        if not self.images:
            sys.exit("no ukui-wallpapers pictures found: run scripts/install-bench-deps")

    def distance(self, image, jpeg):
        png = Path(str(jpeg) + ".png")
        run([str(self.helper), "topng", str(jpeg), str(png)])
        out = run(["butteraugli_main", f"{image}.png", str(png), "--pnorm", "3"])
        png.unlink()
        return float(next(l.split()[1] for l in out.splitlines() if l.startswith("3-norm")))

    def cjpeg(self, image, quality, sample, out):
        start = time.perf_counter()
        run(["cjpeg", "-quality", str(quality), "-optimize", "-progressive", "-sample", sample, "-outfile", str(out),
             f"{image}.ppm"])
        return (time.perf_counter() - start) * 1000

    def ours(self, image, level, out):
        size, ms = run([str(self.native), "jpeg", str(level), f"{image}.ppm", str(out)]).split()
        return float(ms)

    def sharp_sweep(self, image, chroma, qualities):
        prefix = self.work / f"{image.name}-sharp-{chroma.replace(':', '')}"
        out = run(["node", str(Path(__file__).with_name("sharp-jpeg.js")), f"{image}.png", str(prefix), chroma]
                  + [str(q) for q in qualities], env=dict(os.environ, NODE_PATH=str(Path(self.node, "node_modules"))))
        return {int(q): (Path(f"{prefix}-{q}.jpg"), float(ms)) for q, _, ms in (l.split() for l in out.splitlines())}

    def measure(self):
        """Timed encodes one at a time, then every distance on the pool."""
        jobs = []  # (key, image, file)
        self.time = {}
        self.cpu = {}  # processor time of the whole process (input read included), both encoders alike
        for image in self.images:
            for n, q in enumerate(LEVELS):
                level = n + 1
                for who, encode in (("mirelo", lambda o: self.ours(image, level, o)),
                                    ("today", lambda o: self.cjpeg(image, q, "1x1" if q >= 85 else "2x2", o))):
                    out = self.work / f"{image.name}-{who}-{q}.jpg"
                    cpu = child_cpu_ms()
                    self.time[(who, image, q)] = encode(out)
                    self.cpu[(who, image, q)] = child_cpu_ms() - cpu
                    jobs.append(((who, image, q), image, out))
            for sample in ("2x2", "1x1"):
                for q in SWEEP:
                    out = self.work / f"{image.name}-cjpeg-{sample}-{q}.jpg"
                    self.cjpeg(image, q, sample, out)
                    jobs.append((("cjpeg", sample, image, q), image, out))
            if self.sharp:
                for chroma in ("4:2:0", "4:4:4"):
                    for q, (out, ms) in self.sharp_sweep(image, chroma, SWEEP).items():
                        if q in LEVELS and chroma == "4:2:0":
                            self.time[("sharp", image, q)] = ms
                        jobs.append((("sharp", chroma, image, q), image, out))
        futures = {key: (self.pool.submit(self.distance, image, out), out) for key, image, out in jobs}
        self.result = {key: (out.stat().st_size, f.result()) for key, (f, out) in futures.items()}

    def peer_bytes_at(self, peer, image, d):
        """The peer's smallest size at distance d over its samplings, interpolated along its sweep."""
        best = None
        for sample in (("2x2", "1x1") if peer == "cjpeg" else ("4:2:0", "4:4:4")):
            pts = sorted((self.result[(peer, sample, image, q)][1], math.log(self.result[(peer, sample, image, q)][0]))
                         for q in SWEEP)
            for (d0, b0), (d1, b1) in zip(pts, pts[1:]):
                if d0 <= d <= d1:
                    b = math.exp(b0 + (b1 - b0) * (d - d0) / (d1 - d0)) if d1 > d0 else math.exp(min(b0, b1))
                    best = b if best is None else min(best, b)
                    break
        return best

    def today_bytes_at(self, image, d):
        """Today's encoder along its own sweep: each quality with its chroma rule."""
        pts = sorted((self.result[("cjpeg", "1x1" if q >= 85 else "2x2", image, q)][1],
                      math.log(self.result[("cjpeg", "1x1" if q >= 85 else "2x2", image, q)][0])) for q in SWEEP)
        for (d0, b0), (d1, b1) in zip(pts, pts[1:]):
            if d0 <= d <= d1:
                return math.exp(b0 + (b1 - b0) * (d - d0) / (d1 - d0)) if d1 > d0 else math.exp(min(b0, b1))
        return None

    def table(self, who):
        print(f"\n{'before' if who == 'today' else 'after'}: {who} (libjpeg-turbo stand-in)" if who == "today"
              else f"\nafter: mirelo (our encoder)")
        head = ("lvl", "q", "bpp", "BA", "BA today", "cjpeg@eq", "ratio", "sharp@eq", "ratio", "today@eq", "ratio",
                "ms/MP", "cjpeg", "sharp", "t ratio", "cpu/MP", "cjpeg", "ratio")
        print("%-3s %-3s | %6s %6s %8s | %8s %6s | %8s %6s | %8s %6s | %7s %7s %7s %7s | %7s %7s %6s" % head)
        for n, q in enumerate(LEVELS):
            bpp = ba = ref_ba = 0.0
            sums = {"cjpeg": [0.0, 0.0], "sharp": [0.0, 0.0], "today": [0.0, 0.0]}
            ms = {"mine": 0.0, "cjpeg": 0.0, "sharp": 0.0}
            cpu = {"mine": 0.0, "cjpeg": 0.0}
            mp = 0.0
            for image, px in self.images.items():
                size, d = self.result[(who, image, q)]
                b = size * 8 / px
                bpp += b
                ba += d
                ref_ba += self.result[("today", image, q)][1]
                for peer in ("cjpeg", "sharp", "today"):
                    if peer == "sharp" and not self.sharp:
                        continue
                    if peer == "today" and who == "today":
                        continue
                    at = self.today_bytes_at(image, d) if peer == "today" else self.peer_bytes_at(peer, image, d)
                    if at is not None:
                        sums[peer][0] += b
                        sums[peer][1] += at * 8 / px
                mp += px / 1e6
                ms["mine"] += self.time[(who, image, q)]
                ms["cjpeg"] += self.time[("today", image, q)]  # cjpeg at the level's quality and chroma rule
                cpu["mine"] += self.cpu[(who, image, q)]
                cpu["cjpeg"] += self.cpu[("today", image, q)]
                if self.sharp:
                    ms["sharp"] += self.time[("sharp", image, q)]
            count = len(self.images)

            def eq(peer):
                m, p = sums[peer]
                return ("%8.3f" % (p / count), "%6.2f" % (m / p)) if p > 0 else ("%8s" % "-", "%6s" % "-")

            c, s, t = eq("cjpeg"), eq("sharp"), eq("today")
            print("%-3d %-3d | %6.3f %6.3f %8.3f | %s %s | %s %s | %s %s | %7.1f %7.1f %7s %7.2f | %7.1f %7.1f %6.2f" % (
                n + 1, q, bpp / count, ba / count, ref_ba / count, *c, *s, *t, ms["mine"] / mp, ms["cjpeg"] / mp,
                "%7.1f" % (ms["sharp"] / mp) if self.sharp else "-", ms["mine"] / ms["cjpeg"],
                cpu["mine"] / mp, cpu["cjpeg"] / mp, cpu["mine"] / cpu["cjpeg"]))


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    bench = Bench(sys.argv[1])
    bench.prepare(arg("--maxside", 1024))
    bench.measure()
    print(f"corpus: {len(bench.images)} ukui-wallpapers pictures, longer side at most {arg('--maxside', 1024)} px, "
          f"{sum(bench.images.values()) / 1e6:.2f} MP")
    print("bpp = bits per pixel (mean over images); BA = butteraugli 3-norm (mean); X@eq = X's bpp at the row's own "
          "distance; ratio = row bpp / X@eq; ms/MP = encode time per megapixel; t ratio = row time / cjpeg's; "
          "cpu/MP = processor time per megapixel of the encoding process, all threads")
    bench.table("today")
    bench.table("mirelo")


if __name__ == "__main__":
    main()
