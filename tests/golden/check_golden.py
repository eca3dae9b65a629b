#!/usr/bin/env python3
"""check_golden.py CHECKER GOLDEN_DIR: plays every golden replay with the checker (zyndra-replay-check of
some build of the rules) and compares what it makes of each, to the last bit, with what was recorded."""
import os
import pathlib
import subprocess
import sys
import tempfile

checker, golden = sys.argv[1], pathlib.Path(sys.argv[2])
expected = {}
maps = set()
for line in (golden / "expected.txt").read_text().splitlines():
    if line.startswith("#") or not line.strip():
        continue
    replay, map_file, figures = line.split(" ", 2)
    expected[replay] = figures
    maps.add(map_file)
if not expected:
    sys.exit("no golden replays listed in %s" % (golden / "expected.txt"))

# An empty home: the player's own library plays no part.
with tempfile.TemporaryDirectory() as home:
    env = dict(os.environ, XDG_DATA_HOME=home, XDG_CACHE_HOME=home, XDG_CONFIG_HOME=home)
    command = [checker, "--exact"]
    for map_file in sorted(maps):
        command += ["--map", str(golden / map_file)]
    command += [str(golden / replay) for replay in sorted(expected)]
    run = subprocess.run(command, capture_output=True, text=True, env=env, cwd=home)

got = {}
for line in run.stdout.splitlines():
    path, _, figures = line.partition(": ")
    got[pathlib.Path(path).name] = figures
failures = []
for replay, figures in sorted(expected.items()):
    if got.get(replay) != figures:
        failures.append("%s\n  recorded: %s\n  played:   %s" % (replay, figures, got.get(replay, "(nothing)")))
if run.returncode != 0 or failures:
    print(run.stderr, end="")
    print("\n".join(failures))
    sys.exit("%d of %d golden replays did not play as recorded (checker status %d)"
             % (len(failures), len(expected), run.returncode))
print("%d golden replays played to their recorded figures, to the last bit" % len(expected))
