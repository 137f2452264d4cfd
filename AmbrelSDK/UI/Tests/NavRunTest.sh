#!/usr/bin/env bash
# End to end: a headless player (orientation 3, reachability wifi, a fresh data
# store) opens the SDK's interface through the command channel ("ActivateUi|0"),
# which pauses the player. On the fixed clock of 1/30 s, the first opening of
# the day shows the basic bar and the splash page the double serves: one second
# after the command the view tree holds the bar at (0, 0, 160, 320) and the page
# at (160, 0, 320, 320) of the turned interface, and a screenshot taken while
# paused shows both. A second run taps the bar's "closebutton": the interface
# closes, the game's scripts read "QVUIDeactivated" as "YES" and the player's
# frames move again.
#   NavRunTest.sh <zorva-data> <zorva-player> <ambrel-service-double> <channel description.json>
#                 <settings.json> <theme package> <ZorvaEngine.dll> <Assembly-CSharp.dll> <work folder>
set -u
data_tool=$1 player=$2 double=$3 description=$4 settings=$5 theme=$6 engine=$7 scripts=$8 work=$9
source "$(dirname "$0")/../../../Tools/AmbrelServiceDouble/PlayerRunSupport.sh"
prepare_work

fail() { report_failure "$1" first second; }

build_channel_data "$description" "ActivateUi|0"
# The theme package sits in the application bundle, the folder above Data.
cp "$theme" "$work/" || fail "no theme package $theme"

echo '{"meta":{"type":"uidesc","timestamp":0},"data":{"title":"Welcome",
      "groups":[{"items":[{"type":"row_onelinetext","title":"Welcome"}]}]}}' >"$work/fixtures/ambrel/splash.cuid"
start_double 80 --fixtures "$work/fixtures"
point_settings "$settings" "ambrel/"
export ZORVA_AMBREL_SETTINGS="$work/settings.json" ZORVA_CA_FILE="$work/ca.pem" ZORVA_REACHABILITY=wifi
export ZORVA_DEVICE_ID="nav-run-device"

# Each run starts with a fresh data store, so that it is the day's first opening.
run() {
    local name=$1
    shift
    rm -rf "$work/home/app"
    mkdir -p "$work/home/app"
    ZORVA_HOME="$work/home/app" timeout -k 5 100 "$player" --data "$work/Data" --headless --frame-time 0.0333333333333 \
        --device-orientation 3 "$@" >"$work/$name.out" 2>"$work/$name.err" || fail "the $name run exited with $?"
}
# The command is taken by frame 10: the screenshot is of frame 43, well over a second later.
run first --frames 44 --dump-ui 2-43 --screenshot "$work/shot.png"
# The close button of the landscape bar at (80, 280) of the turned interface:
# surface pixel (320 - 280, 480 - 80).
printf '46 began 0 40 400\n47 ended 0 40 400\n' >"$work/taps.txt"
run second --frames 70 --dump-ui 2-69 --replay "$work/taps.txt"
kill "$double_pid" 2>/dev/null
wait "$double_pid" 2>/dev/null
double_pid=""

grep -q '"method":"GET","path":"/ambrel/splash.cuid"' "$work/requests.log" || fail "the splash page was not asked for"
PYTHONPATH="$(dirname "$0")/../../../Tests/Support" python3 - "$work" <<'PY' || fail "see above"
import re, sys
import PngPixels
work = sys.argv[1]

def tree(out, frame):
    m = re.search(r"^ui frame %d\n((?:Window|  ).*\n)*" % frame, out, re.M)
    if not m:
        sys.exit("no view tree at frame %d" % frame)
    return m.group(0)

def tick_after(out, text):
    at = out.find(text)
    if at < 0:
        sys.exit("no %r" % text)
    m = re.search(r"^ui frame (\d+)$", out[at:], re.M)
    if not m:
        sys.exit("no frame after %r" % text)
    return int(m.group(1))

first = open(work + "/first.out").read()
opened = tick_after(first, "processing command (ActivateUi, 0)")
shown = tree(first, opened + 30)
# The turned root holds the basic bar (landscape shown, portrait hidden) and the page.
if not re.search(r"^  View frame=\{\{0, 0\}, \{320, 480\}\} transform=\[-?0\.000 1\.000 -1\.000 -?0\.000 0 0\]", shown, re.M):
    sys.exit("no interface turned for orientation 3 one second after the command:\n" + shown)
if not re.search(r"^    SkinnedView frame=\{\{0, 0\}, \{160, 320\}\} type=\"\" depressed=\"profiletab\"$", shown, re.M):
    sys.exit("no basic bar at (0, 0, 160, 320):\n" + shown)
if not re.search(r"^    TableView frame=\{\{160, 0\}, \{320, 320\}\}", shown, re.M) or 'type="row_onelinetext"' not in shown:
    sys.exit("no splash page at (160, 0, 320, 320):\n" + shown)
# The screenshot (portrait surface, top row first): the bar lies across the top
# 160 rows, its close button at (10..70, 10..150) red; the page below it, its
# one row along the right edge (x 270 to 320) over the page's background.
width, height, pixel = PngPixels.load(work + "/shot.png")
if (width, height) != (320, 480):
    sys.exit("the screenshot is %d x %d" % (width, height))
close, bar, row, page = pixel(40, 80), pixel(100, 5), pixel(295, 300), pixel(150, 300)
if not (close[0] > 150 and close[1] < 100 and close[2] < 100):
    sys.exit("no close button in the screenshot: %s" % (close,))
if len({close, bar, row, page}) != 4:
    sys.exit("the screenshot does not show the bar and the page: close %s, bar %s, row %s, page %s"
             % (close, bar, row, page))

second = open(work + "/second.out").read()
opened = tick_after(second, "processing command (ActivateUi, 0)")
if "TableView" not in tree(second, 45):
    sys.exit("the interface is not open before the tap:\n" + tree(second, 45))
closed = tick_after(second, "[Ambrel] ambrelUiDeactivated")
if closed < 46 or "View" in tree(second, closed).split("\n", 2)[2]:
    sys.exit("the tap on the close button did not close the interface (frame %d):\n%s" % (closed, tree(second, closed)))
before = [int(n) for n in re.findall(r"^channel update (\d+)$", second[:second.find("ambrelUiDeactivated")], re.M)]
after = [int(n) for n in re.findall(r"^channel update (\d+)$", second[second.find("ambrelUiDeactivated"):], re.M)]
if not after or min(after) != max(before) + 1 or len(after) < 10:
    sys.exit("the player's frames did not move again after the close: %s then %s" % (before[-3:], after[:3]))
if not re.search(r"^channel read QVUIDeactivated YES at frame %d$" % min(after), second, re.M):
    sys.exit("the scripts did not read QVUIDeactivated as YES")
print("opened at frame %d, closed at frame %d; close %s, bar %s, row %s, page %s" % (opened, closed, close, bar, row, page))
PY
echo "navigation run end to end passed"
