#!/usr/bin/env python3
"""Scores how well kelvora-render corrects synthetic sung phrases.

Every phrase is synthesised here with a known pitch contour (notes sung off pitch, slides,
vibrato, consonant noise, silences), rendered through the plug-in with kelvora-render, and the
output is tracked with aubio's yinfft, a tracker independent of the plug-in's own detector.

Printed per setting: the share of judged frames within 5, 10 and 20 cents of the nearest C major
note, the median and 95th-percentile error in cents, the median time to come within 10 cents
after a note onset, and the output level against the input.

Usage: quality_score.py [--render PATH] [--plugin PATH] [--keep DIR]
Needs Debian's python3-numpy and python3-aubio (run it with /usr/bin/python3).
"""

import argparse
import os
import subprocess
import sys
import tempfile
import wave

import aubio
import numpy as np

RATE = 48000
HOP = 256
WINDOW = 2048
MAJOR = (0, 2, 4, 5, 7, 9, 11)
SEED = 1234

# Each phrase: a list of segments (kind, seconds, start note, end note, cents off pitch,
# vibrato depth in cents). kind is "note", "slide" or "rest"; a "noise" segment is a consonant.
PHRASES = {
    "off-pitch notes": [
        ("note", 0.6, 60, 60, -30, 0), ("rest", 0.15, 0, 0, 0, 0),
        ("note", 0.6, 64, 64, 25, 0), ("rest", 0.15, 0, 0, 0, 0),
        ("note", 0.6, 67, 67, -45, 0), ("rest", 0.15, 0, 0, 0, 0),
        ("note", 0.6, 72, 72, 10, 0), ("rest", 0.2, 0, 0, 0, 0),
    ],
    "slides and consonants": [
        ("noise", 0.06, 0, 0, 0, 0), ("note", 0.5, 62, 62, 20, 0),
        ("slide", 0.25, 62, 65, 20, 0), ("note", 0.5, 65, 65, -20, 0),
        ("noise", 0.05, 0, 0, 0, 0), ("note", 0.6, 57, 57, 35, 0),
        ("rest", 0.2, 0, 0, 0, 0),
    ],
    "vibrato": [
        ("note", 1.4, 64, 64, -15, 40), ("rest", 0.15, 0, 0, 0, 0),
        ("note", 1.2, 69, 69, 30, 60), ("rest", 0.2, 0, 0, 0, 0),
    ],
}

# Vowel /a/: formant centre frequencies and bandwidths in Hz.
FORMANTS = ((800.0, 80.0), (1150.0, 90.0), (2900.0, 120.0))


def vowel_gain(freq):
    gain = np.zeros_like(freq)
    for centre, width in FORMANTS:
        gain += 1.0 / (1.0 + ((freq - centre) / width) ** 2)
    return gain + 0.02


def synthesise(segments, rng):
    """Returns the signal and, per sample, the sung MIDI pitch (NaN where unvoiced)."""
    signal, pitch = [], []
    phase = 0.0
    for kind, seconds, start, end, cents, vibrato in segments:
        n = int(seconds * RATE)
        t = np.arange(n) / RATE
        if kind in ("rest", "noise"):
            chunk = rng.normal(0.0, 0.05, n) if kind == "noise" else np.zeros(n)
            signal.append(chunk)
            pitch.append(np.full(n, np.nan))
            continue
        ramp = np.clip(t / max(seconds, 1e-9), 0.0, 1.0)
        note = start + (end - start) * (ramp if kind == "slide" else 0.0)
        note = note + cents / 100.0 + vibrato / 100.0 * np.sin(2 * np.pi * 5.5 * t)
        freq = 440.0 * 2.0 ** ((note - 69.0) / 12.0)
        phases = phase + 2 * np.pi * np.cumsum(freq) / RATE
        phase = float(phases[-1])
        chunk = np.zeros(n)
        for h in range(1, 40):
            hf = freq * h
            audible = hf < RATE * 0.45
            chunk += np.where(audible, vowel_gain(hf) * np.sin(h * phases) / h, 0.0)
        envelope = np.minimum(1.0, np.minimum(t / 0.02, (seconds - t) / 0.03))
        signal.append(0.25 * chunk * envelope)
        pitch.append(note)
    return np.concatenate(signal), np.concatenate(pitch)


def write_wav(path, samples):
    pcm = np.clip(samples, -1.0, 1.0)
    data = (pcm * 32767.0).astype("<i2").tobytes()
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data)


def read_wav(path):
    with wave.open(path, "rb") as w:
        channels, width = w.getnchannels(), w.getsampwidth()
        raw = w.readframes(w.getnframes())
    if width == 2:
        data = np.frombuffer(raw, dtype="<i2").astype(np.float64) / 32768.0
    elif width == 3:
        b = np.frombuffer(raw, dtype=np.uint8).reshape(-1, 3).astype(np.int32)
        v = b[:, 0] | (b[:, 1] << 8) | (b[:, 2] << 16)
        data = np.where(v >= 1 << 23, v - (1 << 24), v) / float(1 << 23)
    else:
        raise SystemExit(f"unsupported sample width {width} in {path}")
    return data.reshape(-1, channels)[:, 0]


def track(samples):
    detector = aubio.pitch("yinfft", WINDOW, HOP, RATE)
    detector.set_unit("midi")
    detector.set_tolerance(0.8)
    x = samples.astype(np.float32)
    return np.array([float(detector(x[i:i + HOP])[0]) for i in range(0, len(x) - HOP + 1, HOP)])


def nearest_scale_error_cents(note):
    base = np.floor(note)
    best = np.full_like(note, np.inf)
    for candidate in range(-1, 3):
        n = base + candidate
        allowed = np.isin(np.mod(n, 12).astype(int), MAJOR)
        error = np.where(allowed, (note - n) * 100.0, np.inf)
        best = np.where(np.abs(error) < np.abs(best), error, best)
    return best


def onsets(sung):
    voiced = ~np.isnan(sung)
    return np.flatnonzero(voiced[1:] & ~voiced[:-1]) + 1


def score(input_signal, sung, output):
    notes = track(output)
    frames = len(notes)
    # Frame i analyses the WINDOW samples ending at (i + 1) * HOP; only frames whose whole window
    # lies inside sung notes are judged, so onsets are measured from the first such frame.
    sung_voiced = ~np.isnan(sung)
    inside = np.array([sung_voiced[max(0, (i + 1) * HOP - WINDOW):(i + 1) * HOP].all() for i in range(frames)])
    voiced = inside & (notes > 0)
    errors = np.abs(nearest_scale_error_cents(notes[voiced]))
    if errors.size == 0:
        errors = np.array([np.nan])
    reach = []
    for onset in onsets(sung):
        first = (onset + WINDOW) // HOP - 1
        for i in range(first, min(frames, first + int(0.5 * RATE / HOP))):
            if voiced[i] and abs(nearest_scale_error_cents(np.array([notes[i]]))[0]) < 10:
                reach.append((i - first) * HOP / RATE * 1000.0)
                break
    level = 20 * np.log10(np.sqrt(np.mean(output ** 2)) / np.sqrt(np.mean(input_signal ** 2)))
    return {
        "frames": int(voiced.sum()),
        "within5": float(np.mean(errors < 5)) * 100,
        "within10": float(np.mean(errors < 10)) * 100,
        "within20": float(np.mean(errors < 20)) * 100,
        "median": float(np.median(errors)),
        "p95": float(np.percentile(errors, 95)),
        "reach10": float(np.median(reach)) if reach else float("nan"),
        "levelDb": float(level),
    }


def print_row(setting, name, s):
    print(f"{setting:10} {name:22} {s['frames']:6d} {s['within5']:5.1f}% {s['within10']:5.1f}% "
          f"{s['within20']:5.1f}% {s['median']:6.1f}c {s['p95']:6.1f}c {s['reach10']:6.1f}ms "
          f"{s['levelDb']:+5.1f}dB")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--render", default=os.path.join(here, "..", "build", "tools", "kelvora-render"))
    parser.add_argument("--plugin", default=None)
    parser.add_argument("--keep", default=None, help="folder to keep the rendered files in")
    args = parser.parse_args()

    settings = {"defaults": [], "Retune 0": ["--set", "Retune=0"]}
    rng = np.random.default_rng(SEED)
    print(f"seed {SEED}")
    work = args.keep or tempfile.mkdtemp(prefix="kelvora-quality-")
    os.makedirs(work, exist_ok=True)
    header = f"{'setting':10} {'phrase':22} {'frames':>6} {'<5ct':>6} {'<10ct':>6} {'<20ct':>6} " \
             f"{'median':>7} {'p95':>7} {'reach10':>8} {'level':>6}"
    print(header)
    phrases = {name: synthesise(segments, rng) for name, segments in PHRASES.items()}
    for name, (signal, sung) in phrases.items():
        print_row("input", name, score(signal, sung, signal))
    for setting, options in settings.items():
        for name, (signal, sung) in phrases.items():
            stem = name.replace(" ", "-")
            source = os.path.join(work, f"{stem}.wav")
            target = os.path.join(work, f"{stem}-{setting.replace(' ', '-')}.wav")
            write_wav(source, signal)
            command = [args.render, "--set", "Key=C", "--set", "Scale=Major", *options]
            if args.plugin:
                command += ["--plugin", args.plugin]
            subprocess.run(command + [source, target], check=True)
            print_row(setting, name, score(signal, sung, read_wav(target)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
