#!/usr/bin/env python3
"""Plays for a long while in one game process, as a player trying the game would, and fails if it dies.

Each round picks one of a few library songs with MP3 music (the built-in maps and any standard maps given,
imported under titles of their own), plays it for a few seconds, ends it with H, watches its replay from the
results for a few seconds, leaves the replay with Escape and goes back to song select; every fifth round
plays a built-in song the same way. Run it under a display (xvfb-run), from the repository, after a build:

  tools/soak.py [--rounds N] [--build build] [MAP.osu ...]

The game's environment is this one's (LP_NUM_THREADS, MALLOC_PERTURB_, GLIBC_TUNABLES, LD_PRELOAD of
glibc's malloc checker...). It prints a line per round and ends with status 0 when every round went
through and the game exited with status 0; otherwise 1, with the game's standard error.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

here = os.path.dirname(os.path.abspath(__file__))


def library_archives(run_dir, extra_maps, folder):
    """Writes one .osz per map, each with the built-in MP3 as its music, and returns their paths."""
    songs = os.path.join(run_dir, "data", "songs")
    mp3 = next(os.path.join(root, name) for root, _, names in os.walk(songs) for name in names
               if name.endswith(".mp3"))
    maps = sorted(os.path.join(root, name) for root, _, names in os.walk(songs) for name in names
                  if name.endswith(".osu")) + list(extra_maps)
    archives = []
    for i, path in enumerate(maps):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        text = re.sub(r"(?m)^AudioFilename:.*$", "AudioFilename: audio.mp3", text)
        if "AudioFilename:" not in text:
            text = text.replace("[General]", "[General]\nAudioFilename: audio.mp3", 1)
        title = f"Soak {i + 1}"
        text = re.sub(r"(?m)^Title:.*$", f"Title:{title}", text)
        if "Title:" not in text:
            text = text.replace("[Metadata]", f"[Metadata]\nTitle:{title}", 1)
        archive = os.path.join(folder, f"{title}.osz")
        with zipfile.ZipFile(archive, "w") as z:
            z.writestr("map.osu", text)
            z.write(mp3, "audio.mp3")
        archives.append(archive)
    return archives


class Game:
    def __init__(self, binary, folder, env):
        self.stderr = open(os.path.join(folder, "stderr.txt"), "w+")
        self.process = subprocess.Popen([binary], cwd=folder, env=env, stdout=subprocess.DEVNULL,
                                        stderr=self.stderr)
        self.window = None
        for _ in range(200):
            found = subprocess.run(["xdotool", "search", "--pid", str(self.process.pid), "--name", "^Zyndra"],
                                   capture_output=True, text=True).stdout.split()
            if found:
                self.window = found[0]
                break
            time.sleep(0.1)
        if self.window is None:
            raise RuntimeError("no window")

    def alive(self):
        return self.process.poll() is None

    def title(self):
        return subprocess.run(["xdotool", "getwindowname", self.window], capture_output=True, text=True).stdout.strip()

    def key(self, *names):
        subprocess.run(["xdotool", "key", "--window", self.window, *names], check=False)

    def click(self, x, y):
        subprocess.run(["xdotool", "mousemove", "--window", self.window, str(x), str(y), "click", "1"], check=False)

    def wait_title(self, test, seconds=30):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if not self.alive():
                return False
            if test(self.title()):
                return True
            time.sleep(0.1)
        return False

    def errors(self):
        self.stderr.seek(0)
        return self.stderr.read()


def round_trip(game, row_keys, label):
    """One song from song select and back: a few seconds, H, its replay watched a while, then on."""
    game.key(*row_keys)
    time.sleep(0.3)
    game.key("Return")
    if not game.wait_title(lambda t: t != "Zyndra - Song Select"):
        return f"{label}: the song did not start ({game.title()})"
    time.sleep(8)
    game.key("h")
    if not game.wait_title(lambda t: t == "Zyndra - Results"):
        return f"{label}: no results after H ({game.title()})"
    time.sleep(0.5)
    game.key("w")
    # A play that reached no circle keeps no replay: the results stay.
    if game.wait_title(lambda t: t != "Zyndra - Results", 5):
        time.sleep(3)
        game.key("Escape")
        if not game.wait_title(lambda t: t == "Zyndra - Results"):
            return f"{label}: not back to the results after the replay ({game.title()})"
    elif not game.alive():
        return f"{label}: the game ended at the results"
    time.sleep(0.3)
    game.key("Return")
    if not game.wait_title(lambda t: t == "Zyndra - Song Select"):
        return f"{label}: not back to song select ({game.title()})"
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=30)
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("maps", nargs="*", help="more standard maps to play as library songs")
    args = parser.parse_args()
    run_dir = os.path.abspath(os.path.join(args.build, "run"))
    binary = os.path.join(run_dir, "zyndra")

    scratch = tempfile.mkdtemp(prefix="zyndra-soak-")
    env = dict(os.environ)
    for name in ("DATA", "CACHE", "CONFIG"):
        env[f"XDG_{name}_HOME"] = os.path.join(scratch, name.lower())
    env.setdefault("ALSOFT_DRIVERS", "null")
    game_dir = os.path.join(scratch, "game")
    os.makedirs(game_dir)
    for name in ("shaders", "data"):
        os.symlink(os.path.join(run_dir, name), os.path.join(game_dir, name))
    archives = library_archives(run_dir, args.maps, scratch)
    imported = subprocess.run([binary, "--import", *archives], cwd=game_dir, env=env, capture_output=True, text=True)
    if imported.returncode != 0:
        print(imported.stdout, imported.stderr)
        return 1

    game = Game(binary, game_dir, env)
    failure = None
    if not game.wait_title(lambda t: t == "Zyndra", 30):
        failure = "no main menu"
    else:
        time.sleep(1)
        game.click(200, 400)
        if not game.wait_title(lambda t: t == "Zyndra - Song Select"):
            failure = f"no song select ({game.title()})"
    started = time.monotonic()
    for n in range(args.rounds):
        if failure:
            break
        if n % 5 == 4:
            keys, label = ["Home"] + ["Down"] * (n % 3), f"round {n + 1}, built-in song {n % 3 + 1}"
        else:
            back = n % len(archives)
            keys, label = ["End"] + ["Up"] * back, f"round {n + 1}, library song {len(archives) - back}"
        failure = round_trip(game, keys, label)
        print(f"{label}: {'ok' if not failure else failure} ({time.monotonic() - started:.0f} s)", flush=True)
    if not failure:
        # Back to the main menu, then its Exit.
        game.click(200, 850)
        if not game.wait_title(lambda t: t == "Zyndra - Main Menu"):
            failure = f"no main menu after Back ({game.title()})"
        time.sleep(1)
        game.click(200, 850)
        try:
            status = game.process.wait(30)
        except subprocess.TimeoutExpired:
            status = None
        if status != 0 and not failure:
            failure = f"the game ended with status {status} after closing"
    if failure:
        if game.alive():
            game.process.kill()
        print(f"FAILED: {failure}; the game {'ran on' if game.alive() else f'ended with {game.process.wait()}'}")
        print(game.errors()[-4000:])
        print(f"kept: {scratch}")
        return 1
    shutil.rmtree(scratch, ignore_errors=True)
    print(f"{args.rounds} rounds, no fault")
    return 0


if __name__ == "__main__":
    sys.exit(main())
