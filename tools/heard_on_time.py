#!/usr/bin/env python3
"""Measures whether the circles reach their rings when their beats are heard.

The game plays into OpenAL Soft's wave writer, which writes each mixed period of sound to its file as soon
as it is mixed: the file is the loudspeaker, and a sound is out at the moment its bytes reach the file.

  heard_on_time.py watch RECORDING GROWTH
      Follows RECORDING as the output writes it (inotify on its folder, so it may not exist yet) and, when
      terminated, writes GROWTH: one line per write, "<monotonic clock, s> <file size, bytes>".
  heard_on_time.py analyse --recording R --growth G --ring-log L --music SONG.wav
      Finds the song's music in the recording (by correlating its first sound with the recording), so each
      beat's place in the recording is known; GROWTH gives the moment that place was written (heard); the
      game's ring log (ZYNDRA_RING_LOG) gives the moment its circle reached the ring. Prints the difference
      (ring minus heard, ms) over every beat: count, mean, standard deviation and median.

Only the standard library is used; the recording is the wave writer's 32-bit float WAV, the music a PCM or
float WAV.
"""
import argparse
import bisect
import ctypes
import ctypes.util
import operator
import os
import signal
import statistics
import struct
import sys
import time

IN_MODIFY = 0x2
IN_CREATE = 0x100
IN_CLOEXEC = 0o2000000


class Stopped(Exception):
    pass


def watch(recording, growth_path):
    libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
    fd = libc.inotify_init1(IN_CLOEXEC)
    if fd < 0:
        sys.exit("inotify_init1 failed: %s" % os.strerror(ctypes.get_errno()))
    folder = os.path.dirname(os.path.abspath(recording)).encode()
    if libc.inotify_add_watch(fd, folder, IN_MODIFY | IN_CREATE) < 0:
        sys.exit("inotify_add_watch failed: %s" % os.strerror(ctypes.get_errno()))
    events = []

    def stop(*_):
        raise Stopped()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    last = -1
    try:
        while True:
            os.read(fd, 65536)
            now = time.monotonic()
            try:
                size = os.stat(recording).st_size
            except FileNotFoundError:
                continue
            if size != last:
                events.append((now, size))
                last = size
    except Stopped:
        pass
    with open(growth_path, "w") as out:
        for t, size in events:
            out.write("%.6f %d\n" % (t, size))


def read_wav(path):
    """(frames as mono floats, rate, byte offset of the data, bytes per frame)."""
    with open(path, "rb") as f:
        raw = f.read()
    if raw[:4] != b"RIFF" or raw[8:12] != b"WAVE":
        sys.exit("%s is not a WAV file" % path)
    pos = 12
    fmt = None
    while pos + 8 <= len(raw):
        chunk, size = raw[pos:pos + 4], struct.unpack_from("<I", raw, pos + 4)[0]
        body = pos + 8
        if chunk == b"fmt ":
            tag, channels, rate, _, align, bits = struct.unpack_from("<HHIIHH", raw, body)
            if tag == 0xFFFE:
                tag = struct.unpack_from("<H", raw, body + 24)[0]
            fmt = (tag, channels, rate, align, bits)
        elif chunk == b"data":
            if fmt is None:
                sys.exit("%s has no format before its data" % path)
            tag, channels, rate, align, bits = fmt
            # A recording cut short keeps the size it had when opened: the rest of the file is the data.
            end = len(raw) if size in (0, 0xFFFFFFFF) or body + size > len(raw) else body + size
            count = (end - body) // align
            if tag == 3 and bits == 32:
                values = struct.unpack_from("<%df" % (count * channels), raw, body)
            elif tag == 1 and bits == 16:
                values = [v / 32768.0 for v in struct.unpack_from("<%dh" % (count * channels), raw, body)]
            else:
                sys.exit("%s: unsupported sample format %d/%d bits" % (path, tag, bits))
            mono = [sum(values[i:i + channels]) / channels for i in range(0, len(values), channels)]
            return mono, rate, body, align
        pos = body + size + (size & 1)
    sys.exit("%s has no data" % path)


def first_sound(samples, threshold):
    for i, v in enumerate(samples):
        if abs(v) > threshold:
            return i
    return None


def resample(samples, start, count, ratio):
    """`count` samples from `start` at `ratio` input samples per output sample, linearly interpolated."""
    out = []
    for k in range(count):
        x = start + k * ratio
        i = int(x)
        if i + 1 >= len(samples):
            break
        f = x - i
        out.append(samples[i] * (1 - f) + samples[i + 1] * f)
    return out


def locate_music(music, music_rate, recording, rate):
    """The recording frame where the music's frame 0 lands, and how well the sound there matches."""
    onset = first_sound(music, 0.01)
    if onset is None:
        sys.exit("the music is silent")
    ratio = music_rate / rate
    # A template of the music's first sound at the recording's rate, from a little before it.
    lead = int(0.005 * rate)
    template = resample(music, onset - lead * ratio, int(0.1 * rate), ratio)
    coarse = first_sound(recording, 1e-3)
    if coarse is None:
        sys.exit("the recording is silent")
    reach = int(0.06 * rate)
    norm_t = sum(v * v for v in template) ** 0.5
    best, best_score = None, -2.0
    for k in range(max(0, coarse - lead - reach), coarse - lead + reach):
        window = recording[k:k + len(template)]
        if len(window) < len(template):
            break
        norm_w = sum(v * v for v in window) ** 0.5
        if norm_w == 0:
            continue
        score = sum(map(operator.mul, template, window)) / (norm_t * norm_w)
        if score > best_score:
            best, best_score = k, score
    if best is None:
        sys.exit("the music was not found in the recording")
    return best + lead - onset / ratio, best_score


def analyse(args):
    recording, rate, data_offset, frame_bytes = read_wav(args.recording)
    music, music_rate, _, _ = read_wav(args.music)
    music_start, match = locate_music(music, music_rate, recording, rate)
    if match < 0.9:
        sys.exit("the music's first sound matches the recording only %.2f: not found" % match)

    growth = [tuple(float(v) for v in line.split()) for line in open(args.growth) if line.strip()]
    # A device opened again rewrites its file: only the last recording counts.
    for i in range(len(growth) - 1, 0, -1):
        if growth[i][1] < growth[i - 1][1]:
            growth = growth[i:]
            break
    sizes = [size for _, size in growth]

    def written_at(frame):
        end = data_offset + (int(frame) + 1) * frame_bytes
        i = bisect.bisect_left(sizes, end)
        return growth[i][0] if i < len(growth) else None

    differences = []
    for line in open(args.ring_log):
        parts = line.split()
        if len(parts) != 2:
            continue
        ring_ms, beat_ms = float(parts[0]), float(parts[1])
        heard = written_at(music_start + beat_ms * rate / 1000.0)
        if heard is not None:
            differences.append(ring_ms - heard * 1000.0)
    if not differences:
        sys.exit("no beat of the ring log is in the recording")
    print("music found at %.1f ms into the recording (match %.3f)" % (music_start * 1000.0 / rate, match))
    print("%d beats: circle at the ring minus beat heard: mean %+.2f ms, standard deviation %.2f ms, "
          "median %+.2f ms" % (len(differences), statistics.fmean(differences), statistics.pstdev(differences),
                               statistics.median(differences)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    w = commands.add_parser("watch")
    w.add_argument("recording")
    w.add_argument("growth")
    a = commands.add_parser("analyse")
    a.add_argument("--recording", required=True)
    a.add_argument("--growth", required=True)
    a.add_argument("--ring-log", required=True)
    a.add_argument("--music", required=True)
    args = parser.parse_args()
    if args.command == "watch":
        watch(args.recording, args.growth)
    else:
        analyse(args)


if __name__ == "__main__":
    main()
