#!/usr/bin/env python3
"""Plays a song of the running game like a good player, from outside, through the X server.

It reads the song's beatmap with tools/beatmap-dump, starts the level itself (a click on a menu button or
song box, or a key such as H that ends the previous song) and watches the window's title: the game sets it
in the frame that loads the level and starts the music, so the song clock runs from the moment the title
changes, however long the loading took. Then it presses each circle's direction key at the circle's time.
Shots fly straight up from the ship, so it also steers (A/D) under its target, found on the screen as a
player would: a healing structure while one stands (it heals the boss faster than the shots hurt it), else
the boss's eye. Input goes through the XTest extension, as a real keyboard's would.

  tools/autoplay.py --window ID --beatmap FILE.osu (--click X Y | --key NAME) [--library] [--dump PATH]
                    [--no-steering] [--judgement-log FILE] [--pause-at AT [--pause-for FOR]] [--rate R]

With --library the song is one of the player's own, whose music starts after the lead-in its first circle
needs; the presses wait for it.

With --judgement-log (the file the game writes when ZYNDRA_JUDGEMENT_LOG names it) it also listens the
way a player does: the game's circles reach their rings when the beat is heard, which is later than the
music started by the output's latency, so it reads how early or late its presses were judged and shifts the
next ones by the median error so far.

With --pause-at AT [--pause-for FOR] (ms) it pauses the song as a player would: Escape when the music
reaches AT (on the beatmap's timeline), Escape again FOR later (3 s by default) to resume, and after the
game's count-in of a second it plays on, every later press FOR and the count-in later. When the two Escapes are a whole number of the game's steps
apart (1/60 s), the song goes on in the same phase of its steps as it stopped, and the presses after the
pause land as the ones before did. With --judgement-log, the errors judged after the pause then count alone
for the shift.

With --rate R the song is played at R times its pace (practice at another rate): every moment of the
song's timeline, the lead-in's and the pause's included, comes R times sooner; the pause's length and the
count-in are the player's own time.

It prints one line per press to standard output ("<the press's time on the music's timeline, ms> <key>
<the circle's hit time, ms>")
and ends after the last circle, or as soon as the result (won or lost) shows on the screen.
"""
import statistics
import argparse
import ctypes
import ctypes.util
import json
import math
import os
import subprocess
import sys
import threading
import time

# Circle direction (1 left, 2 up, 3 right, 4 down) to the key the game reads for it.
DIRECTION_KEYS = {1: "j", 2: "i", 3: "l", 4: "k"}
# How long each key is held; short enough that the next press of the same key is a new press.
HOLD_S = 0.03
# How long the level may take to load before the song is given up.
START_TIMEOUT_S = 30
# After a pause the game counts the player back in for this long before the song goes on.
COUNT_IN_S = 1.0


# Vision samples every STEP-th pixel of every STEP-th row.
STEP = 4


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class XTest:
    """The few Xlib and XTest calls a player's keyboard and mouse amount to."""

    def __init__(self):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XTranslateCoordinates.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
            ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.x11.XGetImage.restype = ctypes.c_void_p
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                       ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        self.x11.XFree.argtypes = [ctypes.c_void_p]
        self.x11.XInitThreads()
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            sys.exit("autoplay: cannot open the X display (is DISPLAY set?)")

    def keycode(self, name):
        code = self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(name.encode()))
        if code == 0:
            sys.exit(f"autoplay: no key named {name}")
        return code

    def key(self, code, press):
        self.xtst.XTestFakeKeyEvent(self.display, code, 1 if press else 0, 0)
        self.x11.XFlush(self.display)

    def click(self, window, x, y):
        root = self.x11.XDefaultRootWindow(self.display)
        rx, ry, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        self.x11.XTranslateCoordinates(self.display, window, root, x, y, ctypes.byref(rx), ctypes.byref(ry),
                                       ctypes.byref(child))
        self.xtst.XTestFakeMotionEvent(self.display, -1, rx.value, ry.value, 0)
        self.x11.XSync(self.display, 0)
        time.sleep(0.05)
        self.xtst.XTestFakeButtonEvent(self.display, 1, 1, 0)
        self.x11.XFlush(self.display)

    def grab(self, window, x, y, width, height):
        """The window's pixels in a rectangle, as rows of (r, g, b) sampled every STEP pixels."""
        image = self.x11.XGetImage(self.display, window, x, y, width, height, ctypes.c_ulong(~0 & 0xFFFFFFFFFFFFFFFF),
                                   2)  # ZPixmap
        if not image:
            return []
        img = ctypes.cast(image, ctypes.POINTER(XImage)).contents
        data = ctypes.string_at(img.data, img.bytes_per_line * height)
        rows = []
        for row in range(0, height, STEP):
            line = data[row * img.bytes_per_line:(row + 1) * img.bytes_per_line]
            # 32 bits a pixel, blue first.
            rows.append(list(zip(line[2::4 * STEP], line[1::4 * STEP], line[0::4 * STEP])))
        self.x11.XDestroyImage(image)
        return rows

    def title(self, window):
        name = ctypes.c_char_p()
        if not self.x11.XFetchName(self.display, window, ctypes.byref(name)) or not name.value:
            return ""
        text = name.value.decode(errors="replace")
        self.x11.XFree(name)
        return text

    def press_until_new_title(self, window, press, release, timeout_s):
        """Presses, lets go after HOLD_S, and returns the time the window's title changed (None at the
        timeout). The title is watched from the press on: the level may start before the release."""
        old = self.title(window)
        press()
        pressed_at = time.monotonic()
        released = False
        changed_at = None
        while changed_at is None and time.monotonic() < pressed_at + timeout_s:
            if self.title(window) != old:
                changed_at = time.monotonic()
            if not released and time.monotonic() >= pressed_at + HOLD_S:
                release()
                released = True
            time.sleep(0.001)
        if not released:
            time.sleep(max(0.0, pressed_at + HOLD_S - time.monotonic()))
            release()
        return changed_at

    def release_button(self):
        self.xtst.XTestFakeButtonEvent(self.display, 1, 0, 0)
        self.x11.XFlush(self.display)

    def close(self):
        self.x11.XCloseDisplay(self.display)


# Where things stand on the 1600x900 screen: the boss's eye moves along a band near the top, healing
# structures stand at fixed places, and the ship moves along a band near the bottom.
EYE_BAND = (170, 250)
STRUCTURE_PLACES = (400, 800, 1200)
# Only the lower part of a structure: the boss's body never reaches down there, and the smaller
# structures (black holes, shooting towers) show no pink ring in it.
STRUCTURE_BAND = (318, 364)
SHIP_BAND = (660, 724)
# A healing structure's ring shows about thirty pink samples in its band, a passing enemy a few.
PINK_MINIMUM = 10
# The result (YOU WIN or YOU LOSE, the final score, the hint) is three lines of text mid-screen.
RESULT_AREA = (450, 430, 1150, 560)
RESULT_MINIMUM = 150


def is_eye_red(p):
    return p[0] > 200 and p[1] < 80 and p[2] < 110


def is_structure_pink(p):
    return p[0] > 170 and p[1] < 100 and p[2] > 150


def is_ship_white(p):
    return p[0] > 215 and p[1] > 215 and p[2] > 215


def median_x(rows, x0, test, minimum):
    xs = sorted(x0 + i * STEP for row in rows for i, p in enumerate(row) if test(p))
    return xs[len(xs) // 2] if len(xs) >= minimum else None


class Steering(threading.Thread):
    """Holds A or D to keep the ship under its target; looks at the screen about twenty times a second."""

    def __init__(self, x, window):
        super().__init__(daemon=True)
        self.x, self.window = x, window
        self.keys = {-1: x.keycode("a"), 1: x.keycode("d")}
        self.held = 0
        self.healing_seen = {place: 0 for place in STRUCTURE_PLACES}
        self.stop = threading.Event()
        self.finished = threading.Event()

    def target(self):
        for place in STRUCTURE_PLACES:
            rows = self.x.grab(self.window, place - 64, STRUCTURE_BAND[0], 128, STRUCTURE_BAND[1] - STRUCTURE_BAND[0])
            pink = sum(1 for row in rows for p in row if is_structure_pink(p))
            # Seen twice in a row: a passing little enemy is not a structure.
            self.healing_seen[place] = self.healing_seen[place] + 1 if pink >= PINK_MINIMUM else 0
        standing = [place for place, seen in self.healing_seen.items() if seen >= 2]
        if standing:
            return standing[0]
        return median_x(self.x.grab(self.window, 0, EYE_BAND[0], 1600, EYE_BAND[1] - EYE_BAND[0]), 0, is_eye_red, 3)

    def steer(self, direction):
        if direction == self.held:
            return
        if self.held:
            self.x.key(self.keys[self.held], False)
        if direction:
            self.x.key(self.keys[direction], True)
        self.held = direction

    def result_showing(self):
        x0, y0, x1, y1 = RESULT_AREA
        rows = self.x.grab(self.window, x0, y0, x1 - x0, y1 - y0)
        return sum(1 for row in rows for p in row if p[0] > 200 and p[1] > 200 and p[2] > 200) >= RESULT_MINIMUM

    def run(self):
        while not self.stop.wait(0.05):
            if self.result_showing():
                self.finished.set()
                break
            target = self.target()
            ship = median_x(self.x.grab(self.window, 0, SHIP_BAND[0], 1600, SHIP_BAND[1] - SHIP_BAND[0]), 0,
                            is_ship_white, 2)
            if target is None or ship is None:
                self.steer(0)
                continue
            dx = target - ship
            self.steer(1 if dx > 16 else -1 if dx < -16 else 0)
        self.steer(0)


def read_timeline(dump, beatmap, library):
    # A library map is read as the game reads one: comment lines passed over, older timing points taken.
    command = [dump, "--library", beatmap] if library else [dump, beatmap]
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
    if result.returncode != 0:
        sys.exit(f"autoplay: {dump} could not read {beatmap}")
    return json.loads(result.stdout)["timeline"]


class JudgementLog:
    """The game's judgement log, read as it grows. Each line names the circle's hit time; with the shift
    the press of that circle was made with, it tells how early or late the game hears the beats."""

    def __init__(self, path):
        self.path, self.read_to, self.offsets, self.shift_for = path, 0, [], {}
        self.offsets_before_pause = []

    def resumed(self):
        """The pause moved the song against the presses by what was only estimated: from the next judged
        press on, only the errors after it count (until then, the ones before, all read by now)."""
        self.shift_ms()
        self.offsets_before_pause, self.offsets = self.offsets, []

    def pressing(self, hit_time, shift_ms):
        self.shift_for[round(hit_time)] = shift_ms

    def shift_ms(self):
        """How much later than the beatmap's times to press: the median of the errors so far, each taken
        without the shift its press was made with."""
        try:
            with open(self.path, encoding="ascii", errors="replace") as log:
                log.seek(self.read_to)
                text = log.read()
        except OSError:
            text = ""
        whole = text[:text.rfind("\n") + 1]
        self.read_to += len(whole)
        for line in whole.splitlines():
            fields = line.split()
            if len(fields) == 4:
                hit, error = float(fields[1]), float(fields[2])
                self.offsets.append(error - self.shift_for.get(round(hit), 0.0))
        offsets = self.offsets or self.offsets_before_pause
        return -statistics.median(offsets) if offsets else 0.0


def library_lead_in_ms(beatmap, timeline):
    """How long before its music a player's song starts: long enough for the first circle to fly its whole
    way (1668 ms), or the map's own AudioLeadIn when longer, in whole steps of the game's rules."""
    audio_lead_in = 0
    with open(beatmap, encoding="utf-8", errors="replace") as osu:
        for line in osu:
            if line.startswith("AudioLeadIn:"):
                audio_lead_in = int(line.split(":", 1)[1].strip() or 0)
                break
    first = min((beat["time"] for beat in timeline), default=0)
    needed = max(1668 - first, audio_lead_in)
    step = 1000.0 / 60.0
    return math.ceil(needed / step - 1e-4) * step if needed > 0 else 0.0


def sleep_until(deadline):
    # Coarse sleep, then a short spin: presses land within a millisecond of their time.
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            return
        time.sleep(left - 0.002 if left > 0.003 else 0)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--window", required=True, type=lambda v: int(v, 0), help="the game's X window id")
    parser.add_argument("--beatmap", required=True, help="the song's .osu file")
    start = parser.add_mutually_exclusive_group(required=True)
    start.add_argument("--click", nargs=2, type=int, metavar=("X", "Y"), help="click here to start the song")
    start.add_argument("--key", help="press this key to start the song (e.g. h at the end of the previous one)")
    parser.add_argument("--no-steering", action="store_true", help="only press the circles' keys")
    parser.add_argument("--library", action="store_true",
                        help="a player's own song: its music starts after the lead-in its first circle needs")
    parser.add_argument("--judgement-log", help="the game's judgement log, to press when the beats are heard")
    parser.add_argument("--pause-at", type=float, metavar="AT",
                        help="pause the song (Escape) when its music reaches this time")
    parser.add_argument("--pause-for", type=float, default=3000.0, metavar="FOR",
                        help="resume (Escape again) this long after pausing (default 3000)")
    parser.add_argument("--rate", type=float, default=1.0, help="the rate the song is practised at (default 1)")
    parser.add_argument("--dump", default=os.path.join(here, "..", "build", "tools", "beatmap-dump"),
                        help="the beatmap-dump tool")
    args = parser.parse_args()

    timeline = read_timeline(args.dump, args.beatmap, args.library)
    # Seconds of the song's timeline, in the player's seconds.
    rate = args.rate
    lead_in_s = (library_lead_in_ms(args.beatmap, timeline) / 1000.0 if args.library else 0.0) / rate
    x = XTest()
    codes = {d: x.keycode(k) for d, k in DIRECTION_KEYS.items()}
    escape = x.keycode("Escape")
    # The pause's two Escapes, and how much later than planned everything after them comes.
    pause_s = args.pause_at / 1000.0 / rate + lead_in_s if args.pause_at is not None else None
    delay_s = args.pause_for / 1000.0 + COUNT_IN_S
    events = []
    for beat in timeline:
        code = codes[beat["direction"]]
        at = beat["time"] / 1000.0 / rate + lead_in_s
        if pause_s is not None and at >= pause_s:
            at += delay_s
        events.append((at, 1, code, beat))
        events.append((at + HOLD_S, 0, code, None))
    if pause_s is not None:
        for at, what in ((pause_s, "pause"), (pause_s + args.pause_for / 1000.0, "resume")):
            events.append((at, 1, escape, what))
            events.append((at + HOLD_S, 0, escape, None))
    events.sort(key=lambda e: (e[0], e[1]))

    # The frame that takes the press loads the level, names the window after the song and starts the
    # music; the song clock runs from that frame on. Loading can take seconds on a busy machine.
    if args.click:
        start_time = x.press_until_new_title(args.window, lambda: x.click(args.window, *args.click),
                                             x.release_button, START_TIMEOUT_S)
    else:
        code = x.keycode(args.key)
        start_time = x.press_until_new_title(args.window, lambda: x.key(code, True), lambda: x.key(code, False),
                                             START_TIMEOUT_S)
    if start_time is None:
        sys.exit(f"autoplay: the song did not start within {START_TIMEOUT_S} s (the window's title never changed)")
    print(f"autoplay: {len(timeline)} circles", flush=True)
    steering = None
    if not args.no_steering:
        steering = Steering(x, args.window)
        steering.start()

    judged = JudgementLog(args.judgement_log) if args.judgement_log else None
    shift_ms = 0.0
    for at, press, code, beat in events:
        if beat in ("pause", "resume"):
            # Both Escapes at their planned times: only their distance matters, and the presses' shift
            # moves the song's timeline, not it.
            sleep_until(start_time + at)
            x.key(code, True)
            print(f"autoplay: Escape to {beat} at {(at - lead_in_s) * 1000.0 * rate:.1f} ms", flush=True)
            if beat == "resume" and judged is not None:
                judged.resumed()
            continue
        if press and judged is not None:
            shift_ms = judged.shift_ms()
            judged.pressing(beat["time"], shift_ms)
        sleep_until(start_time + at + shift_ms / 1000.0 / rate)
        x.key(code, bool(press))
        if press:
            print(f"{beat['time'] + shift_ms:.1f} {DIRECTION_KEYS[beat['direction']]} {beat['time']}", flush=True)
        # Once the result shows, the song is over: a key still held is let go.
        if steering is not None and steering.finished.is_set() and not press:
            print("autoplay: the result is showing", flush=True)
            break
    if steering is not None:
        steering.stop.set()
        steering.join()
    x.close()


if __name__ == "__main__":
    main()
