#!/usr/bin/env python3
"""The stage art script over a copy of the repository's layout: a run over the
committed Game.json changes nothing, and a run whose write fails (here at the
file size limit, half way) leaves Game.json as it was and no file beside it.

    StageArtScriptTest.py <source folder> <work folder>
"""
import os
import resource
import shutil
import signal
import subprocess
import sys

source, work = sys.argv[1], sys.argv[2]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(os.path.join(work, "Tools", "ZorvaData"))
os.makedirs(os.path.join(work, "Data", "Game"))
script = os.path.join(work, "Tools", "ZorvaData", "stage_art.py")
game = os.path.join(work, "Data", "Game", "Game.json")
shutil.copy(os.path.join(source, "Tools", "ZorvaData", "stage_art.py"), script)
shutil.copy(os.path.join(source, "Data", "Game", "Game.json"), game)
with open(game, "rb") as f:
    committed = f.read()
failures = []

result = subprocess.run([sys.executable, script], capture_output=True, text=True)
with open(game, "rb") as f:
    again = f.read()
if result.returncode != 0:
    failures.append("the run failed (%d): %s" % (result.returncode, result.stderr))
elif again != committed:
    lines = committed.decode().splitlines(), again.decode().splitlines()
    first = next((i for i, (a, b) in enumerate(zip(*lines)) if a != b), min(map(len, lines)))
    failures.append("a run over the committed Game.json changed it, first at line %d:\n  %s\n  %s" % (
        first + 1, lines[0][first] if first < len(lines[0]) else "(end)",
        lines[1][first] if first < len(lines[1]) else "(end)"))


def limit_file_size():
    # Past the limit a write fails (EFBIG) instead of ending the process.
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (len(committed) // 2, resource.RLIM_INFINITY))


result = subprocess.run([sys.executable, script], capture_output=True, text=True, preexec_fn=limit_file_size)
with open(game, "rb") as f:
    after = f.read()
if result.returncode == 0:
    failures.append("a run whose write failed reported success")
if after != committed:
    failures.append("a failed write left Game.json at %d of its %d bytes" % (len(after), len(committed)))
left = sorted(set(os.listdir(os.path.dirname(game))) - {"Game.json"})
if left:
    failures.append("a failed write left %s beside Game.json" % ", ".join(left))

for failure in failures:
    print("FAILED: " + failure)
sys.exit(1 if failures else 0)
