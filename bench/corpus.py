"""Builds the benchmark corpus: constant-bit-rate MP3 files of a chosen size.

A few minutes of varied synthetic audio are encoded once per variant with
Debian's `lame`; the encoded frames are then repeated until the file reaches
its size, behind a leading ID3v2 block and in front of a trailing ID3v1 tag.
Every repetition boundary is a frame boundary, so the stream stays a valid
CBR stream of one bitrate index from end to end.

Without `lame` (a bare CI machine), frames with a valid header and a
pseudo-random body stand in: the splitter only looks at headers.
"""

import array
import math
import os
import random
import shutil
import struct
import subprocess
import wave

RATE = 44100

# name, lame arguments, MPEG version field, bitrate index, sample rate,
# kbps, samples per frame
VARIANTS = {
    "mpeg1-128k": (["--cbr", "-b", "128"], 3, 9, 44100, 128, 1152),
    "mpeg1-320k": (["--cbr", "-b", "320"], 3, 14, 44100, 320, 1152),
    "mpeg2-64k": (["--cbr", "-b", "64", "--resample", "22.05"], 2, 8, 22050,
                  64, 576),
}

ID3V2_SIZE = 4096
ID3V1_SIZE = 128
# Bumped whenever the way the corpus is made changes, so that an old corpus
# in the work folder is rebuilt rather than measured.
CORPUS_VERSION = "2"


def _segment(kind, n, rng):
  """One mono segment of n samples in [-1, 1] as a list of floats."""
  t = [i / RATE for i in range(n)]
  two_pi = 2 * math.pi
  if kind == "tone":
    f = rng.uniform(110, 1800)
    return [0.6 * math.sin(two_pi * f * x) for x in t]
  if kind == "chord":
    fs = [rng.uniform(150, 600) * r for r in (1, 1.25, 1.5)]
    return [0.25 * sum(math.sin(two_pi * f * x) for f in fs) for x in t]
  if kind == "sweep":
    f0, f1 = 40.0, rng.uniform(6000, 12000)
    k = (f1 - f0) / (n / RATE)
    return [0.5 * math.sin(two_pi * (f0 * x + k * x * x / 2)) for x in t]
  if kind == "noise":
    a = rng.uniform(0.2, 0.6)
    return [a * rng.uniform(-1, 1) for _ in t]
  if kind == "brown":
    out, v = [], 0.0
    for _ in t:
      v = 0.98 * v + 0.06 * rng.uniform(-1, 1)
      out.append(max(-1.0, min(1.0, 3 * v)))
    return out
  if kind == "drums":
    period = int(RATE * rng.uniform(0.2, 0.5))
    f = rng.uniform(50, 120)
    out = []
    for i in range(n):
      phase = (i % period) / RATE
      env = math.exp(-phase * 18)
      out.append(env * (0.7 * math.sin(two_pi * f * phase) +
                        0.3 * rng.uniform(-1, 1)))
    return out
  if kind == "tremolo":
    f, m = rng.uniform(200, 900), rng.uniform(2, 9)
    return [0.6 * math.sin(two_pi * f * x) * (0.5 + 0.5 * math.sin(two_pi * m * x))
            for x in t]
  # near silence: what a pause between songs sounds like
  return [0.002 * rng.uniform(-1, 1) for _ in t]


KINDS = ["tone", "chord", "sweep", "noise", "drums", "brown", "tremolo",
         "quiet"]


def write_wav(path, seconds, seed=1):
  """Varied stereo audio: segments of a few seconds, each channel its own."""
  rng = random.Random(seed)
  samples = array.array("h")
  done = 0
  total = int(seconds * RATE)
  k = 0
  while done < total:
    n = min(total - done, int(RATE * rng.uniform(3, 9)))
    kind = KINDS[k % len(KINDS)]
    left = _segment(kind, n, rng)
    right = _segment(KINDS[(k + 3) % len(KINDS)], n, rng)
    inter = array.array("h", bytes(4 * n))
    inter[0::2] = array.array("h", (int(32000 * v) for v in left))
    inter[1::2] = array.array("h", (int(32000 * v) for v in right))
    samples.extend(inter)
    done += n
    k += 1
  with wave.open(path, "wb") as w:
    w.setnchannels(2)
    w.setsampwidth(2)
    w.setframerate(RATE)
    w.writeframes(samples.tobytes())


def frame_length(version, kbps, sample_rate, samples, padding):
  return samples // 8 * kbps * 1000 // sample_rate + padding


def synthetic_frames(variant, seconds, seed=1):
  """Frames with a valid header and a pseudo-random body, padded like a
  real encoder pads them, for machines without lame."""
  _, version, index, sample_rate, kbps, samples = VARIANTS[variant]
  rng = random.Random(seed)
  sr_index = {44100: 0, 22050: 0}[sample_rate]
  out = bytearray()
  exact = samples / 8 * kbps * 1000 / sample_rate
  produced, frames = 0.0, int(seconds * sample_rate / samples)
  for i in range(frames):
    base = frame_length(version, kbps, sample_rate, samples, 0)
    pad = 1 if produced + base + 0.5 < exact * (i + 1) else 0
    length = base + pad
    produced += length
    b1 = 0xE0 | (version << 3) | (1 << 1) | 1  # Layer III, no CRC
    b2 = (index << 4) | (sr_index << 2) | (pad << 1)
    body = bytes(rng.getrandbits(8) & 0x7F for _ in range(length - 4))
    out += bytes([0xFF, b1, b2, 0x44]) + body
  return bytes(out)


def lame_frames(variant, wav, tmp):
  args = VARIANTS[variant][0]
  mp3 = os.path.join(tmp, variant + ".mp3")
  # -t: no Xing/LAME tag frame, so the file is audio frames only.
  subprocess.run(["lame", "--quiet", "-t", "--noreplaygain"] + args +
                 [wav, mp3], check=True)
  with open(mp3, "rb") as f:
    data = f.read()
  if data[:3] == b"ID3" or data[0] != 0xFF or (data[1] & 0xE0) != 0xE0:
    raise RuntimeError("%s: lame output does not start with a frame" % mp3)
  if b"Xing" in data[:2048] or b"Info" in data[:2048]:
    raise RuntimeError("%s: lame wrote a tag frame despite -t" % mp3)
  return data


def id3v2_block(size=ID3V2_SIZE):
  def frame(fid, text):
    body = b"\x00" + text.encode("latin-1")
    return fid + struct.pack(">I", len(body)) + b"\x00\x00" + body
  frames = (frame(b"TIT2", "Quarnel benchmark corpus") +
            frame(b"TPE1", "Synthetic signals") +
            frame(b"TALB", "Bench") + frame(b"TYER", "2024"))
  body_size = size - 10
  frames += bytes(body_size - len(frames))  # padding
  syncsafe = bytes([(body_size >> s) & 0x7F for s in (21, 14, 7, 0)])
  return b"ID3\x03\x00\x00" + syncsafe + frames


def id3v1_tag(title):
  def field(text, n):
    return text.encode("latin-1")[:n].ljust(n, b"\x00")
  return (b"TAG" + field(title, 30) + field("Synthetic signals", 30) +
          field("Bench", 30) + b"2024" + field("quarnel bench", 30) + b"\x0c")


def build_file(path, frames, size):
  """Writes ID3v2 + frames repeated to about `size` bytes + ID3v1."""
  room = size - ID3V2_SIZE - ID3V1_SIZE
  reps, rest = divmod(room, len(frames))
  tmp = path + ".part"
  with open(tmp, "wb") as f:
    f.write(id3v2_block())
    for _ in range(reps):
      f.write(frames)
    # End on a whole frame: cut the last partial copy at a frame start.
    f.write(frames[:_last_frame_start(frames, rest)])
    f.write(id3v1_tag(os.path.basename(path)))
  os.replace(tmp, path)


_KBPS = {3: [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
         2: [0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160]}
_SAMPLE_RATES = {3: (44100, 48000, 32000), 2: (22050, 24000, 16000)}


def _last_frame_start(frames, limit):
  """The largest frame start in `frames` at or below `limit` (MPEG-1 or
  MPEG-2 Layer III frames, back to back)."""
  best, i = 0, 0
  while i + 4 <= len(frames) and i <= limit:
    best = i
    version = (frames[i + 1] >> 3) & 3
    kbps = _KBPS[version][frames[i + 2] >> 4]
    sample_rate = _SAMPLE_RATES[version][(frames[i + 2] >> 2) & 3]
    samples = 1152 if version == 3 else 576
    i += frame_length(version, kbps, sample_rate, samples,
                      (frames[i + 2] >> 1) & 1)
  return best


def audio_range(path):
  """(first frame offset, audio end) of a corpus file."""
  return ID3V2_SIZE, os.path.getsize(path) - ID3V1_SIZE


def build(folder, sizes, variants, seconds=180, log=print):
  """Makes the corpus files that are missing; returns {(variant, size
  label): path}. `sizes` maps a label such as "60M" to a byte count."""
  os.makedirs(folder, exist_ok=True)
  stamp = os.path.join(folder, "corpus-version")
  if not os.path.exists(stamp) or open(stamp).read() != CORPUS_VERSION:
    for name in os.listdir(folder):
      if name.endswith(".mp3"):
        os.remove(os.path.join(folder, name))
    with open(stamp, "w") as f:
      f.write(CORPUS_VERSION)
  use_lame = shutil.which("lame") is not None
  tmp = os.path.join(folder, "encode")
  wav = os.path.join(tmp, "source-%ds.wav" % seconds)
  paths = {}
  for variant in variants:
    frames = None
    for label, size in sizes.items():
      path = os.path.join(folder, "%s-%s.mp3" % (variant, label))
      paths[(variant, label)] = path
      if os.path.exists(path):
        continue
      if frames is None:
        if use_lame:
          os.makedirs(tmp, exist_ok=True)
          if not os.path.exists(wav):
            log("corpus: synthesising %d s of audio" % seconds)
            write_wav(wav + ".part", seconds)
            os.replace(wav + ".part", wav)
          log("corpus: encoding %s with lame" % variant)
          frames = lame_frames(variant, wav, tmp)
        else:
          log("corpus: lame missing, synthetic frames for %s" % variant)
          frames = synthetic_frames(variant, seconds)
      log("corpus: writing %s" % os.path.basename(path))
      build_file(path, frames, size)
  return paths
