#!/usr/bin/env bash
# End to end: a headless player (orientation 3) opens the SDK's pull tab on the
# leaderboards, closed, at the bottom edge through the command channel
# ("ActivatePullTabUi|2|bottom|True"), which pauses the player. On the fixed
# clock of 1/30 s, with the view tree dumped at every frame of the run:
# 0.1 s after the command both panels stand 25 points in; a touch beside the
# panel goes to the game's touch table; a tap on the first tab opens the panels
# (320 points in within 0.5 s) on the leaderboards page, asked for with
# "inTabbedView=1" and the pull tab's interface header, shown at scale
# (1, 0.9) and moved (0, 16.000004); "DeactivatePullTabUi", written to the
# channel while the player is paused, slides the panels out within 0.15 s, the
# pull tab goes, and the player runs again (the touch made beside the panel
# reaching the game's scripts).
#   PullTabRunTest.sh <zorva-data> <zorva-player> <ambrel-service-double> <channel description.json>
#                     <settings.json> <theme package> <ZorvaEngine.dll> <Assembly-CSharp.dll> <work folder>
set -u
data_tool=$1 player=$2 double=$3 description=$4 settings=$5 theme=$6 engine=$7 scripts=$8 work=$9
source "$(dirname "$0")/../../../Tools/AmbrelServiceDouble/PlayerRunSupport.sh"
prepare_work

fail() { report_failure "$1" player; }

build_channel_data "$description" "ActivatePullTabUi|2|bottom|True"
# The theme package sits in the application bundle, the folder above Data.
cp "$theme" "$work/" || fail "no theme package $theme"

echo '{"meta":{"type":"uidesc","timestamp":0},"data":{"title":"Leaderboards",
      "groups":[{"items":[{"type":"row_onelinetext","title":"First"}]}]}}' >"$work/fixtures/ambrel/leaderboard.cuid"
start_double 60 --fixtures "$work/fixtures"
point_settings "$settings" "ambrel/"

# Surface pixels (portrait, y up). The interface stands turned for orientation 3
# on the portrait status bar: a point (x, y) of the landscape pull tab is the
# surface pixel (320 - y, 480 - x). Beside the panel: (240, 100), pixel (220, 240);
# the first tab: (40, 307), pixel (13, 440).
cat >"$work/taps.txt" <<'TAPS'
16 began 0 220 240
18 ended 0 220 240
20 began 0 13 440
21 ended 0 13 440
TAPS
export ZORVA_AMBREL_SETTINGS="$work/settings.json" ZORVA_CA_FILE="$work/ca.pem" ZORVA_REACHABILITY=wifi
export ZORVA_DEVICE_ID="pulltab-run-device"
timeout -k 5 100 "$player" --data "$work/Data" --headless --frames 75 --frame-time 0.0333333333333 \
    --device-orientation 3 --replay "$work/taps.txt" --print-input --dump-ui 2-74 \
    --set-pref "40:QVCommands=DeactivatePullTabUi" >"$work/player.out" 2>"$work/player.err" ||
    fail "the player exited with $?"
kill "$double_pid" 2>/dev/null
wait "$double_pid" 2>/dev/null
double_pid=""

grep -q "LEADERBOARDS_PULLTAB" "$work/home/app/Documents/DataStore" || fail "no usage record LEADERBOARDS_PULLTAB"
python3 - "$work/player.out" "$work/requests.log" <<'PY' || fail "see above"
import json, re, struct, sys
out = open(sys.argv[1]).read()
lines = out.splitlines()

def f32(value):
    return struct.unpack("f", struct.pack("f", value))[0]

def tick_after(text):
    """The frame whose dump or input line first follows the line holding text."""
    start = next((i for i, l in enumerate(lines) if text in l), None)
    if start is None:
        sys.exit("no line with %r" % text)
    for l in lines[start:]:
        m = re.match(r"(?:ui|input) frame (\d+)", l)
        if m:
            return int(m.group(1))
    sys.exit("no frame after %r" % text)

def tree(frame):
    m = re.search(r"^ui frame %d\n((?:Window|  ).*\n)*" % frame, out, re.M)
    if not m:
        sys.exit("no view tree at frame %d" % frame)
    return m.group(0)

def panel_shifts(frame):
    """The vertical translations drawn for the two panels (portrait, landscape):
    an animation's presented transform while it runs, else the view's own."""
    shifts = []
    for line in tree(frame).splitlines():
        if not line.startswith("    SkinnedView"):
            continue
        m = re.search(r"presented=\[([^\]]*)\]", line) or re.search(r"transform=\[([^\]]*)\]", line)
        values = [float(v) for v in m.group(1).split()] if m else [1, 0, 0, 1, 0, 0]
        if values[:5] != [1, 0, 0, 1, 0]:
            sys.exit("frame %d: a panel is not only moved up or down:\n%s" % (frame, tree(frame)))
        shifts.append(values[5])
    if len(shifts) != 2:
        sys.exit("frame %d: not two panels:\n%s" % (frame, tree(frame)))
    return shifts

if "--> activateAmbrelPullTabUIOnLeaderboards [screenEdge 0][closed 1]" not in out:
    sys.exit("the pull tab's activation was not logged")
opened = tick_after("processing command (ActivatePullTabUi, 2, bottom, True)")
if panel_shifts(opened + 3) != [-25, -25]:
    sys.exit("0.1 s after the command the panels are not 25 points in: %s" % panel_shifts(opened + 3))

# The touch beside the panel is in the game's touch table (the player is paused:
# held there, seen by the scripts once the player runs again).
if not re.search(r"^input frame 17: .*fingers down 1$", out, re.M):
    sys.exit("the touch beside the panel did not reach the game's touch table")

# The tab tapped at frame 20: open (320 points in) within 0.5 s, on the page.
if panel_shifts(35) != [-320, -320]:
    sys.exit("0.5 s after the tap the panels are not open: %s" % panel_shifts(35))
page = re.search(r"^      TableView .*transform=\[(\S+) (\S+) (\S+) (\S+) (\S+) (\S+)\]", tree(35), re.M)
if not page or [float(v) for v in page.groups()[:5]] != [1, 0, 0, 0.9, 0] or f32(float(page.group(6))) != f32(16.000004):
    sys.exit("the page is not at scale (1, 0.9) moved (0, 16.000004):\n" + tree(35))
landscape = tree(35).split("\n    SkinnedView")[2]
if "\n      TableView" not in landscape or 'type="row_onelinetext"' not in landscape:
    sys.exit("the shown panel does not hold the page's table with its row:\n" + tree(35))
requests = [json.loads(l) for l in open(sys.argv[2])]
if not any(r["path"] == "/ambrel/leaderboard.cuid" and r["query"] == "inTabbedView=1" and r["uiview"] == "ambrel-tab"
           for r in requests):
    sys.exit("the leaderboards page was not asked for as a pull-tab page")

# Deactivated while paused: sliding out, then gone, and the player runs again.
closing = tick_after("processing command (DeactivatePullTabUi)")
for frame in (closing + 1, closing + 2, closing + 3):
    if not all(-320 < y < 0 for y in panel_shifts(frame)):
        sys.exit("frame %d: the panels are not sliding out: %s" % (frame, panel_shifts(frame)))
if "PullTabView" in tree(closing + 5):
    sys.exit("the pull tab is still on the window 0.17 s after DeactivatePullTabUi:\n" + tree(closing + 5))
updates = [int(n) for n in re.findall(r"^channel update (\d+)$", out, re.M)]
after = out[out.index("processing command (DeactivatePullTabUi)"):]
if not re.search(r"^channel update \d+$", after, re.M) or max(updates) < 20:
    sys.exit("the player did not run again after the pull tab closed")
# The first frame the scripts run again sees the touch made beside the panel.
resumed = re.search(r"^input frame \d+: touches (\d+), mouse \(([-\d.]+), ([-\d.]+)\), held 323", after, re.M)
if not resumed or resumed.groups() != ("1", "220", "240"):
    sys.exit("the scripts did not see the touch made beside the panel")
print("opened at frame %d, closed at frame %d" % (opened, closing))
PY
echo "pull tab run end to end passed"
