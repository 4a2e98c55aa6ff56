"""The raster: the demo's two lines drawn into memory, against main's walk
today and a plain loop writing the same bytes, interleaved in one Google
Benchmark run."""

import json
import subprocess
import tempfile

from measure import addrow, atleast, atmost, median, spread
from programs import bench

TITLE = "Raster: the demo's lines against writing the same bytes"
REPETITIONS = 3


def run(sec):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([bench("bench_raster"), f"--benchmark_repetitions={REPETITIONS}",
                        "--benchmark_enable_random_interleaving=true",
                        "--benchmark_min_time=0.2", "--benchmark_display_aggregates_only=true",
                        f"--benchmark_out={out.name}", "--benchmark_out_format=json"],
                       check=True)
        data = json.load(open(out.name))
    # The file holds every repetition as well as the aggregates.
    reps = {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "iteration":
            reps.setdefault(b["run_name"], []).append(b)
    demo, limit = reps["BM_demoframes"], reps["BM_memorylimit"]
    frame = [b["s_per_frame"] * 1e9 for b in demo]
    pixel = [b["s_per_pixel"] * 1e9 for b in demo]
    limitframe = [b["s_per_frame"] * 1e9 for b in limit]
    limitpixel = [b["s_per_pixel"] * 1e9 for b in limit]
    pixels = median(b["pixels_per_frame"] for b in demo)
    addrow(sec, "Raster: ns a frame (ns a pixel), the demo's two lines",
           f"{spread(frame, '{:.0f}')} ({median(pixel):.2f}), {pixels:.0f} px a frame")
    addrow(sec, "Raster: ns a frame (ns a pixel), plain writes of the same bytes",
           f"{spread(limitframe, '{:.0f}')} ({median(limitpixel):.2f})")
    ratio = median(frame) / median(limitframe)
    addrow(sec, "Raster against plain writes of the same bytes (the medians)", f"{ratio:.2f}x",
           atmost(2, "<= 2x"), ratio)
    # This raster against today's walk, in alternate rounds in one binary.
    vs = [b for b in data["benchmarks"]
          if b["run_name"].startswith("BM_againsttoday") and b["run_type"] == "iteration"]
    addrow(sec, "Raster: M frames/s, this walk (today's walk, same binary)",
           f"{median(b['frames_per_s'] for b in vs) / 1e6:.2f} "
           f"({median(b['today_frames_per_s'] for b in vs) / 1e6:.2f})")
    ratios = [b["ratio"] for b in vs]
    addrow(sec, "Raster: this walk against today's walk, median round of each run",
           spread(ratios, "{:.3f}"), atleast(1.35), median(ratios))
