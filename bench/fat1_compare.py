#!/usr/bin/env python3
"""Kelvora's CPU cost against x42 fat1, the open real-time pitch corrector, in one run.

A sung phrase from make-demo (mono, 48 kHz, repeated to about half a minute, as 32-bit float
WAV) is rendered by
kelvora-render in C major and by lv2file with fat1 in C major at its fastest filter setting
("Fast", 0.02). Each is a whole process, timed by its user plus system CPU time, best of --runs.
Printed: CPU seconds per second of audio for every case, the ratio of Kelvora's defaults
("Studio") to fat1, and every other case as a ratio to the defaults. With --callgrind it also
counts the instructions spent inside Tune::process per second of audio on the phrase (once,
7 s): the deterministic figure.

Usage: fat1_compare.py [--build DIR] [--runs N] [--repeat N] [--callgrind] [--keep DIR]
Needs Debian's x42-plugins and lv2file (and valgrind for --callgrind); it installs nothing.
Machines differ and share their cores: compare only figures taken in the same run.
"""

import argparse
import array
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import wave

FAT1 = "http://gareus.org/oss/lv2/fat1"
# C major: fat1's note switches m00 (C) .. m11 (B); the black keys off.
FAT1_C_MAJOR = ["m01:0", "m03:0", "m06:0", "m08:0", "m10:0"]
FAT1_FASTEST = ["filter:0.02"]

EVERY_EFFECT = ["Vocoder=60", "Stereo=140", "Noise gate=-70", "Ring mod=50", "Body=3", "Shine=3", "De-ess=50",
                "DC filter=On", "Drive=50", "Bit depth=10", "Ceiling=-3", "Gate=1/16", "Repeat=40"]
LAYERS = ["Harmony=100", "Double=100", "Synth=50"]
# (name, kelvora-render --set values, --quality)
CASES = [
    ("defaults, Studio", [], "studio"),
    ("defaults, Live", [], "live"),
    ("defaults, Ultra", [], "ultra"),
    ("four harmony voices", ["Harmony=100"], "studio"),
    ("Double and Synth", ["Double=100", "Synth=50"], "studio"),
    ("every effect at once", EVERY_EFFECT, "studio"),
    ("every layer and effect", LAYERS + EVERY_EFFECT, "studio"),
]


def missing_tools(render, demo, callgrind):
    missing = []
    for path in (render, demo):
        if not os.access(path, os.X_OK):
            missing.append(f"{path} (build the tools first)")
    if not shutil.which("lv2file"):
        missing.append("lv2file (Debian package lv2file)")
    if not any(os.path.isdir(os.path.join(d, "fat1.lv2")) for d in ("/usr/lib/lv2", "/usr/local/lib/lv2")):
        missing.append("fat1.lv2 (Debian package x42-plugins)")
    if callgrind and not shutil.which("valgrind"):
        missing.append("valgrind (Debian package valgrind)")
    return missing


def repeat_wav(source, target, times):
    """The integer PCM phrase repeated, written as 32-bit float WAV: both hosts then read and
    write samples as they process them, so that neither pays for integer conversions."""
    with wave.open(source, "rb") as r:
        channels, width, rate, count = r.getnchannels(), r.getsampwidth(), r.getframerate(), r.getnframes()
        raw = r.readframes(count)
    scale = float(1 << (8 * width - 1))
    samples = array.array("f", (int.from_bytes(raw[i:i + width], "little", signed=True) / scale
                                for i in range(0, len(raw), width)))
    data = samples.tobytes() * times
    fmt = struct.pack("<HHIIHH", 3, channels, rate, rate * channels * 4, channels * 4, 32)
    with open(target, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data)
    return count * times / rate


def cpu_seconds(argv):
    """User plus system CPU time of one whole process."""
    process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    stderr = process.stderr.read().decode(errors="replace")
    process.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"fat1_compare.py: {' '.join(argv)} failed: {stderr.strip()}")
    return usage.ru_utime + usage.ru_stime


def best_of(runs, argv):
    return min(cpu_seconds(argv) for _ in range(runs))


def render_argv(render, settings, quality, source, target):
    argv = [render, "--quiet", "--quality", quality, "--set", "Scale=Major"]
    for setting in settings:
        argv += ["--set", setting]
    return argv + [source, target]


def fat1_argv(source, target):
    argv = ["lv2file", "--ignore-clipping", "-i", source, "-o", target]
    for value in FAT1_C_MAJOR + FAT1_FASTEST:
        argv += ["-p", value]
    return argv + [FAT1]


def process_instructions(render, source, target, folder):
    """Instructions executed inside Tune::process (and everything it calls), by callgrind."""
    out = os.path.join(folder, "callgrind.out")
    argv = ["valgrind", "--tool=callgrind", "--toggle-collect=kv::Tune::process*", f"--callgrind-out-file={out}"]
    subprocess.run(argv + render_argv(render, [], "studio", source, target), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as f:
        for line in f:
            match = re.match(r"(?:summary|totals):\s+(\d+)", line)
            if match:
                return int(match.group(1))
    sys.exit("fat1_compare.py: callgrind wrote no instruction total")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build"), help="build folder with tools/")
    parser.add_argument("--runs", type=int, default=5, help="runs per case; the best counts")
    parser.add_argument("--repeat", type=int, default=4, help="times the 7 s phrase is repeated")
    parser.add_argument("--callgrind", action="store_true", help="also count instructions inside process")
    parser.add_argument("--keep", help="keep the input and outputs in this folder")
    args = parser.parse_args()

    render = os.path.join(args.build, "tools", "kelvora-render")
    demo = os.path.join(args.build, "tools", "make-demo")
    missing = missing_tools(render, demo, args.callgrind)
    if missing:
        sys.exit("fat1_compare.py needs: " + "; ".join(missing))

    folder = args.keep or tempfile.mkdtemp(prefix="kv-fat1-")
    os.makedirs(folder, exist_ok=True)
    phrase = os.path.join(folder, "phrase.wav")
    subprocess.run([demo, phrase], check=True, stdout=subprocess.DEVNULL)
    source = os.path.join(folder, "input.wav")
    seconds = repeat_wav(phrase, source, args.repeat)
    target = os.path.join(folder, "output.wav")

    print(f"input: make-demo phrase x {args.repeat}, {seconds:.1f} s, mono 48 kHz float; best of {args.runs} runs")
    fat1 = best_of(args.runs, fat1_argv(source, os.path.join(folder, "fat1.wav"))) / seconds
    print(f"{'x42 fat1, C major, filter Fast':34} {fat1 * 1000:8.3f} ms/s")
    results = []
    for name, settings, quality in CASES:
        cost = best_of(args.runs, render_argv(render, settings, quality, source, target)) / seconds
        results.append((name, cost))
    defaults = results[0][1]
    for name, cost in results:
        print(f"{'Kelvora ' + name:34} {cost * 1000:8.3f} ms/s  {cost / defaults:5.2f} x defaults")
    print(f"Kelvora defaults / fat1: {defaults / fat1:.2f}")

    if args.callgrind:
        seconds = repeat_wav(phrase, source, 1)
        instructions = process_instructions(render, source, target, folder)
        print(f"callgrind: {instructions / seconds / 1e6:.2f} M instructions per second of audio inside "
              f"Tune::process (defaults, Studio, {seconds:.1f} s)")
    if not args.keep:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
