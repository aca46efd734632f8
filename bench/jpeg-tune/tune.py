#!/usr/bin/env python3
"""Tunes the JPEG encoder's tables and trellis constants on a training set against butteraugli.

Usage: tune.py BUILD_DIR TRAIN_DIR [--rounds N] [--calibrate [--margin M]] [--start JSON_SETTING]
TRAIN_DIR holds NAME.ppm and NAME.png pairs (bench/compare/mirelo_encode prepare makes them). The
training set must not overlap the set bench/compare measures on. The score of a setting is the mean,
over images and the five level qualities, of log(our bytes / libjpeg's bytes at our butteraugli
distance), libjpeg's bytes interpolated along its own quality sweep. --calibrate then sets the
per-level scales so that each level's mean distance is at most M (default 0.95) of libjpeg's there,
the margin standing in for pictures unlike the training set.
"""
import concurrent.futures
import itertools
import json
import math
import os
import subprocess
import sys
import tempfile
from pathlib import Path

LEVELS = [55, 70, 80, 86, 94]
SWEEP = [30, 40, 50, 55, 60, 65, 70, 75, 80, 84, 86, 88, 90, 92, 94, 96, 98]
START = {
    "luma": [14, 10, 9, 1.4, 0.0], "chroma": [17, 17, 4, 1.0, 0.0],
    "lambda": [0.15], "chromaLambda": [1.0], "lowFrequencyWeight": [0.5],
    "maskReference": [6.0], "maskExponent": [0.5], "maskFloor": [0.6], "maskCeiling": [2.5],
}


def sampling(quality):
    """The chroma rule of the encoder: full chroma resolution from quality 85."""
    return "1x1" if quality >= 85 else "2x2"


def run(args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


class Trainer:
    def __init__(self, build, train):
        self.tune = next(Path(build).rglob("jpeg_tune"))
        self.helper = next(Path(build).rglob("mirelo_encode"))
        self.images = sorted(p.with_suffix("") for p in Path(train).glob("*.ppm"))
        self.work = Path(tempfile.mkdtemp())
        self.pool = concurrent.futures.ThreadPoolExecutor(int(os.environ.get("TUNE_JOBS", "6")))
        self.counter = itertools.count()
        self.cache = Path(train) / "libjpeg-sweep.json"  # the reference sweep, reused by later runs

    def distance(self, image, jpeg):
        png = jpeg.with_suffix(".png")
        run([str(self.helper), "topng", str(jpeg), str(png)])
        out = run(["butteraugli_main", str(image) + ".png", str(png), "--pnorm", "3"])
        return float(next(l.split()[1] for l in out.splitlines() if l.startswith("3-norm")))

    def measure(self, image, command):
        jpeg = self.work / f"{image.name}-{next(self.counter)}.jpg"  # count() hands out each number once
        run(command(jpeg))
        size = jpeg.stat().st_size
        d = self.distance(image, jpeg)
        jpeg.unlink()
        jpeg.with_suffix(".png").unlink()
        return size, d

    def reference(self):
        """libjpeg's sweep in both samplings; each level is held against the one it is written with."""
        if self.cache.exists():
            sweeps = {(Path(i), q, s): tuple(v) for i, q, s, v in json.loads(self.cache.read_text())}
            self.index(sweeps)
            return
        jobs = {(i, q, s): self.pool.submit(self.measure, i, lambda j, i=i, q=q, s=s: [
            "cjpeg", "-quality", str(q), "-optimize", "-progressive", "-sample", s, "-outfile", str(j),
            str(i) + ".ppm"]) for i in self.images for q in SWEEP for s in ("2x2", "1x1")}
        sweeps = {k: f.result() for k, f in jobs.items()}
        self.cache.write_text(json.dumps([[str(i), q, s, v] for (i, q, s), v in sweeps.items()]))
        self.index(sweeps)

    def index(self, sweeps):
        self.sweep = {(i, s): [sweeps[(i, q, s)] for q in SWEEP] for i in self.images for s in ("2x2", "1x1")}
        self.ref = {(i, q): sweeps[(i, q, sampling(q))] for i in self.images for q in LEVELS}

    def ref_bytes_at(self, image, d, quality):
        pts = sorted((dist, math.log(size)) for size, dist in self.sweep[(image, sampling(quality))])
        if d <= pts[0][0]:
            (d0, b0), (d1, b1) = pts[0], pts[1]
        elif d >= pts[-1][0]:
            (d0, b0), (d1, b1) = pts[-2], pts[-1]
        else:
            k = next(k for k in range(len(pts) - 1) if pts[k][0] <= d <= pts[k + 1][0])
            (d0, b0), (d1, b1) = pts[k], pts[k + 1]
        return math.exp(b0 + (b1 - b0) * (d - d0) / (d1 - d0)) if d1 != d0 else math.exp(b0)

    def ours(self, setting, quality, image):
        args = [f"{k}={','.join(str(x) for x in v)}" for k, v in setting.items()]
        return self.measure(image, lambda j: [str(self.tune), str(image) + ".ppm", str(j), str(quality), "threads=1"] + args)

    def evaluate(self, setting):
        jobs = {(i, q): self.pool.submit(self.ours, setting, q, i) for i in self.images for q in LEVELS}
        res = {k: f.result() for k, f in jobs.items()}
        logs = [math.log(res[(i, q)][0] / self.ref_bytes_at(i, res[(i, q)][1], q)) for i in self.images for q in LEVELS]
        per_level = {q: (sum(res[(i, q)][1] for i in self.images) / len(self.images),
                         sum(self.ref[(i, q)][1] for i in self.images) / len(self.images)) for q in LEVELS}
        return sum(logs) / len(logs), per_level


def search(trainer, setting, rounds):
    best, levels = trainer.evaluate(setting)
    print(f"start {math.exp(best):.4f}", flush=True)
    steps = {k: [abs(x) * 0.15 + 0.05 for x in v] for k, v in setting.items()}
    for r in range(rounds):
        for key in setting:
            for idx in range(len(setting[key])):
                for sign in (1, -1):
                    trial = {k: list(v) for k, v in setting.items()}
                    trial[key][idx] = round(trial[key][idx] + sign * steps[key][idx], 4)
                    score, lv = trainer.evaluate(trial)
                    if score < best - 1e-4:
                        best, setting, levels = score, trial, lv
                        print(f"round {r} {key}[{idx}] -> {trial[key][idx]}: {math.exp(best):.4f}", flush=True)
                        break
            steps[key] = [s * 0.7 for s in steps[key]]
    return setting, best, levels


def calibrate(trainer, setting, margin):
    """Per level, the largest scale whose mean distance stays at most `margin` of libjpeg's (bisection)."""
    scales = []
    for n, q in enumerate(LEVELS):
        lo, hi = 0.5, 1.6
        for _ in range(7):
            mid = (lo + hi) / 2
            trial = dict(setting, scale=[mid] * 5)
            res = list(trainer.pool.map(lambda i: trainer.ours(trial, q, i), trainer.images))
            ours = sum(d for _, d in res) / len(res)
            ref = sum(trainer.ref[(i, q)][1] for i in trainer.images) / len(trainer.images)
            if ours <= margin * ref:
                lo = mid
            else:
                hi = mid
        scales.append(round(lo, 3))
        print(f"level quality {q}: scale {lo:.3f}", flush=True)
    return scales


def main():
    build, train = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[sys.argv.index("--rounds") + 1]) if "--rounds" in sys.argv else 2
    trainer = Trainer(build, train)
    trainer.reference()
    setting = json.loads(sys.argv[sys.argv.index("--start") + 1]) if "--start" in sys.argv else dict(START)
    if rounds > 0:
        setting, best, levels = search(trainer, setting, rounds)
        print("best", math.exp(best), setting)
        for q, (ours, ref) in levels.items():
            print(f"  q{q}: distance {ours:.3f} against libjpeg {ref:.3f}")
    if "--calibrate" in sys.argv:
        margin = float(sys.argv[sys.argv.index("--margin") + 1]) if "--margin" in sys.argv else 0.95
        print("scale", calibrate(trainer, setting, margin))


if __name__ == "__main__":
    main()
