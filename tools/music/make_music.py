#!/usr/bin/env python3
"""Ropeshot's music and sound effects, synthesised from scratch.

A tiny synthesiser in plain Python (no numpy): oscillators, envelopes, a noise source and a
one-pole filter, enough for a light-hearted looping tune (lead, bass, chord arpeggios, drums)
and the short effects of the game. Everything is written as 16-bit mono WAV at 22.05 kHz and
encoded to Ogg Vorbis with oggenc (or sox when oggenc is missing).

    tools/music/make_music.py [--out content/audio] [--wav]   # --wav keeps the .wav files

The output is deterministic: the same script gives the same files.
"""
import argparse
import array
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
import wave

RATE = 22050
TAU = 2.0 * math.pi


# ------------------------------------------------------------------------------------------
# building blocks


def midi_hz(note):
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


NOTE_NAMES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def n(name):
    """'C4', 'F#3', 'Bb2' -> midi number."""
    base = NOTE_NAMES[name[0]]
    i = 1
    if name[i] == "#":
        base += 1
        i += 1
    elif name[i] == "b":
        base -= 1
        i += 1
    return base + 12 * (int(name[i:]) + 1)


def osc(shape, phase):
    """One sample of a waveform at phase (in cycles)."""
    p = phase - math.floor(phase)
    if shape == "sine":
        return math.sin(TAU * p)
    if shape == "tri":
        return 4.0 * p - 1.0 if p < 0.5 else 3.0 - 4.0 * p
    if shape == "saw":
        return 2.0 * p - 1.0
    if shape == "pulse":  # 25% duty: hollow, friendly
        return 1.0 if p < 0.25 else -1.0 / 3.0
    if shape == "square":
        return 1.0 if p < 0.5 else -1.0
    raise ValueError(shape)


def adsr(t, dur, a, d, s, r):
    """Envelope at time t of a note held for dur seconds, released over r."""
    if t < a:
        return t / a
    if t < a + d:
        return 1.0 - (1.0 - s) * (t - a) / d
    if t < dur:
        return s
    if t < dur + r:
        return s * (1.0 - (t - dur) / r)
    return 0.0


class Track:
    """A mono mix buffer of float samples."""

    def __init__(self, seconds):
        self.buf = array.array("d", [0.0]) * int(seconds * RATE + 1)

    def add(self, start, samples, gain=1.0):
        i0 = int(start * RATE)
        buf = self.buf
        n_ = len(buf)
        for k, v in enumerate(samples):
            i = i0 + k
            if i >= n_:
                # Wrap around: a tail that runs past the end sounds at the start, so the loop
                # joins without a click or a cut-off echo.
                i -= n_
            buf[i] += v * gain


def tone(freq, dur, shape="tri", a=0.01, d=0.08, s=0.6, r=0.08, vibrato=0.0, slide=0.0, lowpass=None):
    """A note: `slide` is a pitch change in semitones over the note; `lowpass` a one-pole cut-off in Hz."""
    total = dur + r
    out = []
    phase = 0.0
    lp = 0.0
    alpha = None
    if lowpass:
        x = TAU * lowpass / RATE
        alpha = x / (x + 1.0)
    for k in range(int(total * RATE)):
        t = k / RATE
        f = freq * (2.0 ** (slide * min(t, dur) / dur / 12.0)) if slide else freq
        if vibrato:
            f *= 1.0 + vibrato * math.sin(TAU * 5.5 * t) * min(1.0, t / 0.25)
        phase += f / RATE
        v = osc(shape, phase) * adsr(t, dur, a, d, s, r)
        if alpha:
            lp += alpha * (v - lp)
            v = lp
        out.append(v)
    return out


def noise_burst(dur, decay, rng, lowpass=None, highpass=False):
    out = []
    lp = 0.0
    alpha = 1.0
    if lowpass:
        x = TAU * lowpass / RATE
        alpha = x / (x + 1.0)
    prev = 0.0
    for k in range(int(dur * RATE)):
        t = k / RATE
        v = rng.uniform(-1.0, 1.0)
        lp += alpha * (v - lp)
        v = lp
        if highpass:
            v, prev = v - prev, v
        out.append(v * math.exp(-t / decay))
    return out


def kick(rng):
    out = []
    phase = 0.0
    for k in range(int(0.28 * RATE)):
        t = k / RATE
        f = 48.0 + 110.0 * math.exp(-t / 0.03)
        phase += f / RATE
        out.append(math.sin(TAU * phase) * math.exp(-t / 0.09))
    click = noise_burst(0.01, 0.003, rng, lowpass=3000)
    for i, v in enumerate(click):
        out[i] += 0.3 * v
    return out


def snare(rng):
    body = tone(190, 0.05, "tri", a=0.001, d=0.05, s=0.0, r=0.02)
    hiss = noise_burst(0.18, 0.05, rng, lowpass=6000)
    out = [0.0] * max(len(body), len(hiss))
    for i, v in enumerate(body):
        out[i] += 0.5 * v
    for i, v in enumerate(hiss):
        out[i] += 0.7 * v
    return out


def hat(rng, open_=False):
    return noise_burst(0.12 if open_ else 0.04, 0.04 if open_ else 0.012, rng, highpass=True)


# ------------------------------------------------------------------------------------------
# the tune: 112 beats a minute, 4/4, 32 bars (about 69 s), in C major

BPM = 112
BEAT = 60.0 / BPM
BAR = 4 * BEAT

# Chords per bar (root, quality); each section is 8 bars.
VERSE = [("C", "maj"), ("G", "maj"), ("A", "min"), ("F", "maj")] * 2
CHORUS = [
    ("F", "maj"),
    ("G", "maj"),
    ("E", "min"),
    ("A", "min"),
    ("D", "min"),
    ("G", "maj"),
    ("C", "maj"),
    ("G", "maj"),
]
FORM = VERSE + CHORUS + VERSE + CHORUS  # 32 bars; the last G leads back to the first C

# Melodies as (beat offset within the 8-bar section, length in beats, note). None rests.
MELODY_A = [
    (0, 1, "E5"),
    (1, 1, "G5"),
    (2, 1.5, "C6"),
    (3.5, 0.5, "B5"),
    (4, 1, "D5"),
    (5, 1, "G5"),
    (6, 2, "B5"),
    (8, 1, "C5"),
    (9, 1, "E5"),
    (10, 1.5, "A5"),
    (11.5, 0.5, "G5"),
    (12, 1, "F5"),
    (13, 1, "E5"),
    (14, 2, "C5"),
    (16, 0.5, "E5"),
    (16.5, 0.5, "F5"),
    (17, 1, "G5"),
    (18, 1, "E5"),
    (19, 1, "C6"),
    (20, 1, "B5"),
    (21, 0.5, "A5"),
    (21.5, 0.5, "B5"),
    (22, 2, "D6"),
    (24, 1, "C6"),
    (25, 1, "A5"),
    (26, 1, "E5"),
    (27, 1, "A5"),
    (28, 1, "G5"),
    (29, 1, "F5"),
    (30, 1, "E5"),
    (31, 1, "D5"),
]
MELODY_B = [
    (0, 1.5, "A5"),
    (1.5, 0.5, "G5"),
    (2, 1, "F5"),
    (3, 1, "A5"),
    (4, 1.5, "B5"),
    (5.5, 0.5, "A5"),
    (6, 1, "G5"),
    (7, 1, "D5"),
    (8, 1, "E5"),
    (9, 1, "G5"),
    (10, 1, "B5"),
    (11, 1, "E6"),
    (12, 3, "C6"),
    (15, 1, "A5"),
    (16, 1, "F5"),
    (17, 1, "A5"),
    (18, 1, "D6"),
    (19, 1, "C6"),
    (20, 1, "B5"),
    (21, 1, "G5"),
    (22, 1, "A5"),
    (23, 1, "B5"),
    (24, 2, "C6"),
    (26, 1, "G5"),
    (27, 1, "E5"),
    (28, 1, "D5"),
    (29, 1, "E5"),
    (30, 1, "F5"),
    (31, 1, "G5"),
]


def chord_notes(root, quality, octave):
    r = n(root + str(octave))
    third = 3 if quality == "min" else 4
    return [r, r + third, r + 7]


def render_music():
    rng = random.Random(7)
    seconds = len(FORM) * BAR
    lead = Track(seconds)
    bass = Track(seconds)
    keys = Track(seconds)
    drums = Track(seconds)

    # Drum hits are rendered once and reused.
    k_, s_, h_, ho_ = kick(rng), snare(rng), hat(rng), hat(rng, True)

    for bar, (root, quality) in enumerate(FORM):
        t0 = bar * BAR
        section = bar // 8
        # Bass: root and fifth, a bouncing eighth-note figure.
        r = n(root + "2")
        pattern = [r, r, r + 12, r, r + 7, r, r + 12, r + 7]
        for i, note in enumerate(pattern):
            bass.add(
                t0 + i * BEAT / 2,
                tone(midi_hz(note), BEAT / 2 * 0.8, "tri", a=0.005, d=0.1, s=0.7, r=0.04, lowpass=900),
            )
        # Keys: the chord broken into sixteenths, up and down, soft and plucked.
        notes = chord_notes(root, quality, 4)
        arp = [notes[0], notes[1], notes[2], notes[0] + 12, notes[2], notes[1]] * 3
        for i in range(16):
            keys.add(
                t0 + i * BEAT / 4,
                tone(midi_hz(arp[i]), BEAT / 4 * 0.6, "sine", a=0.004, d=0.1, s=0.2, r=0.12),
            )
        # Drums: kick on 1 and 3, snare on 2 and 4, hats on the eighths; a fill every 8th bar.
        first = section == 0 and bar < 2
        for beat in range(4):
            tb = t0 + beat * BEAT
            if beat in (0, 2):
                drums.add(tb, k_, 0.9)
            if beat in (1, 3) and not first:
                drums.add(tb, s_, 0.45)
            drums.add(tb, h_, 0.18)
            drums.add(tb + BEAT / 2, ho_ if beat == 3 else h_, 0.14)
        if bar % 8 == 7:
            for i in range(4):
                drums.add(t0 + 3 * BEAT + i * BEAT / 4, s_, 0.18 + 0.07 * i)

    # Lead: verse tune over the verses, chorus tune over the choruses; the second time round an
    # octave-doubled echo thickens it.
    for section in range(4):
        mel = MELODY_A if section % 2 == 0 else MELODY_B
        t0 = section * 8 * BAR
        for beat, length, note in mel:
            if note is None:
                continue
            dur = length * BEAT * 0.9
            lead.add(
                t0 + beat * BEAT,
                tone(
                    midi_hz(n(note)),
                    dur,
                    "pulse",
                    a=0.01,
                    d=0.12,
                    s=0.55,
                    r=0.12,
                    vibrato=0.004,
                    lowpass=2600,
                ),
            )
            if section >= 2:
                lead.add(
                    t0 + beat * BEAT + BEAT * 0.75,
                    tone(midi_hz(n(note) - 12), dur, "tri", a=0.01, d=0.1, s=0.5, r=0.1),
                    0.25,
                )

    mix = array.array("d", [0.0]) * len(lead.buf)
    for track, gain in ((lead, 0.26), (bass, 0.34), (keys, 0.12), (drums, 0.42)):
        for i, v in enumerate(track.buf):
            mix[i] += v * gain
    return mix


# ------------------------------------------------------------------------------------------
# the effects


def concat(*parts):
    out = []
    for p in parts:
        out.extend(p)
    return out


def mix_into(base, other, offset=0.0, gain=1.0):
    i0 = int(offset * RATE)
    if len(base) < i0 + len(other):
        base.extend([0.0] * (i0 + len(other) - len(base)))
    for i, v in enumerate(other):
        base[i0 + i] += v * gain
    return base


def effects():
    rng = random.Random(11)
    fx = {}
    # shoot: the bowstring's twang and the arrow's whoosh
    twang = tone(220, 0.12, "saw", a=0.001, d=0.1, s=0.2, r=0.1, slide=-5, lowpass=1800)
    whoosh = noise_burst(0.25, 0.09, rng, lowpass=2500)
    fx["shoot"] = mix_into(twang, whoosh, 0.02, 0.5)
    # cut: a quick snip, two bright clicks
    snip = noise_burst(0.05, 0.01, rng, highpass=True)
    fx["cut"] = mix_into(list(snip), tone(1800, 0.03, "square", a=0.001, d=0.03, s=0.0, r=0.02), 0.0, 0.2)
    mix_into(fx["cut"], noise_burst(0.05, 0.008, rng, highpass=True), 0.06, 0.8)
    # pass: a rising major arpeggio with a held top note
    pas = []
    for i, note in enumerate(["C5", "E5", "G5", "C6"]):
        mix_into(
            pas,
            tone(
                midi_hz(n(note)),
                0.5 if i == 3 else 0.12,
                "pulse",
                a=0.005,
                d=0.1,
                s=0.6,
                r=0.2,
                vibrato=0.006 if i == 3 else 0.0,
                lowpass=3000,
            ),
            i * 0.11,
            0.6,
        )
    fx["pass"] = pas
    # fail: a falling, wobbling line
    fail = []
    for i, note in enumerate(["G4", "F#4", "F4"]):
        mix_into(
            fail,
            tone(midi_hz(n(note)), 0.22, "saw", a=0.01, d=0.1, s=0.7, r=0.05, lowpass=1200),
            i * 0.25,
            0.5,
        )
    mix_into(
        fail,
        tone(midi_hz(n("E4")), 0.6, "saw", a=0.01, d=0.1, s=0.7, r=0.2, vibrato=0.03, slide=-1, lowpass=1000),
        0.75,
        0.5,
    )
    fx["fail"] = fail
    # click: a short wooden tick for buttons
    fx["click"] = mix_into(
        tone(1200, 0.015, "sine", a=0.001, d=0.015, s=0.0, r=0.02),
        noise_burst(0.02, 0.004, rng, lowpass=5000),
        0.0,
        0.3,
    )
    # spring: a boing that wobbles up
    boing = []
    phase = 0.0
    for k in range(int(0.45 * RATE)):
        t = k / RATE
        f = 180 + 260 * t / 0.45 + 40 * math.sin(TAU * 14 * t)
        phase += f / RATE
        boing.append(osc("tri", phase) * math.exp(-t / 0.18))
    fx["spring"] = boing
    # saw: a buzzing blade, loopable (an exact number of wobbles)
    buzz = []
    phase = 0.0
    for k in range(int(0.5 * RATE)):
        t = k / RATE
        phase += 110 / RATE
        v = osc("saw", phase) * 0.6 + osc("saw", phase * 2.01) * 0.3
        buzz.append(v * (0.7 + 0.3 * math.sin(TAU * 16 * t)))
    fx["saw"] = buzz
    # empty: no arrow left, a dull double knock on wood with nothing in it
    empty = []
    for i, f in enumerate([150, 120]):
        mix_into(empty, tone(f, 0.09, "sine", a=0.001, d=0.07, s=0.0, r=0.03, slide=-2), i * 0.11, 0.8)
        mix_into(empty, noise_burst(0.03, 0.006, rng, lowpass=900), i * 0.11, 0.35)
    fx["empty"] = empty
    return fx


# ------------------------------------------------------------------------------------------
# output


def normalise(samples, peak=0.85):
    top = max(1e-9, max(abs(v) for v in samples))
    g = peak / top
    return [v * g for v in samples]


def fade_edges(samples, ms=4):
    k = int(ms / 1000 * RATE)
    for i in range(min(k, len(samples))):
        samples[i] *= i / k
        samples[-1 - i] *= i / k
    return samples


def write_wav(path, samples):
    data = array.array("h", (int(max(-1.0, min(1.0, v)) * 32767) for v in samples))
    if sys.byteorder == "big":
        data.byteswap()
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data.tobytes())


def encode(wav, ogg):
    if shutil.which("oggenc"):
        subprocess.run(["oggenc", "-Q", "-q", "3", "-o", ogg, wav], check=True)
    elif shutil.which("sox"):
        subprocess.run(["sox", wav, "-C", "3", ogg], check=True)
    else:
        sys.exit("make_music: needs oggenc (vorbis-tools) or sox to write .ogg files")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", default=os.path.join(here, "..", "..", "content", "audio"))
    ap.add_argument("--wav", action="store_true", help="keep the .wav files next to the .ogg files")
    ap.add_argument("--only", help="comma-separated names (music, shoot, cut, ...)")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    only = set(args.only.split(",")) if args.only else None

    sounds = {}
    if not only or "music" in only:
        sounds["music"] = normalise(list(render_music()), 0.8)
    for name, s in effects().items():
        if not only or name in only:
            sounds[name] = fade_edges(normalise(s))

    with tempfile.TemporaryDirectory() as tmp:
        for name, s in sounds.items():
            wav = os.path.join(args.out if args.wav else tmp, name + ".wav")
            write_wav(wav, s)
            encode(wav, os.path.join(args.out, name + ".ogg"))
            print(f"{name}.ogg: {len(s) / RATE:.1f} s")


if __name__ == "__main__":
    main()
