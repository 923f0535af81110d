"""Decoded samples for the decoder checks."""

import array
import subprocess


def ffmpeg_pcm(path):
    """ffmpeg's decoding of `path` as interleaved 16-bit stereo samples, or
    None when ffmpeg cannot decode it."""
    r = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-ac", "2", "-"],
                       capture_output=True)
    if r.returncode != 0:
        return None
    pcm = array.array("h")
    pcm.frombytes(r.stdout)
    return pcm
