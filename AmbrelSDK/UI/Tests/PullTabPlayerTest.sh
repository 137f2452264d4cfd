#!/usr/bin/env bash
# End to end: a headless player opens the SDK's pull tab through the command
# channel ("ActivatePullTabUi|2|bottom|False": the leaderboards, open at once),
# against the service double serving the leaderboards page from a fixture
# folder. The pull tab's page renderer must ask the double for the page with
# "inTabbedView=1", and the view tree dumped while the player is paused must
# show the page's table, with the fixture's row, in the visible panel.
#   PullTabPlayerTest.sh <zorva-data> <zorva-player> <ambrel-service-double> <channel description.json>
#                        <settings.json> <ZorvaEngine.dll> <Assembly-CSharp.dll> <work folder>
set -u
data_tool=$1 player=$2 double=$3 description=$4 settings=$5 engine=$6 scripts=$7 work=$8
source "$(dirname "$0")/../../../Tools/AmbrelServiceDouble/PlayerRunSupport.sh"
prepare_work

fail() {
    echo "FAILED: $1"
    [ -f "$work/player.out" ] && { echo "--- player output"; cat "$work/player.out" "$work/player.err"; }
    [ -f "$work/requests.log" ] && { echo "--- requests"; cat "$work/requests.log"; }
    [ -n "${double_pid:-}" ] && kill "$double_pid" 2>/dev/null
    exit 1
}

# The channel sample with the pull tab's command in place of its own.
build_channel_data "$description" "ActivatePullTabUi|2|bottom|False"

echo '{"meta":{"type":"uidesc","timestamp":0},"data":{"title":"Leaderboards",
      "groups":[{"items":[{"type":"row_onelinetext","title":"First"}]}]}}' >"$work/fixtures/ambrel/leaderboard.cuid"
start_double 60 --fixtures "$work/fixtures"
point_settings "$settings" "ambrel/"

export ZORVA_AMBREL_SETTINGS="$work/settings.json" ZORVA_CA_FILE="$work/ca.pem" ZORVA_REACHABILITY=wifi
export ZORVA_DEVICE_ID="pulltab-test-device"
timeout 100 "$player" --data "$work/Data" --headless --frames 60 --frame-time 0.0333333333333 --dump-ui 55 \
    >"$work/player.out" 2>"$work/player.err" || fail "the player exited with $?"
kill "$double_pid" 2>/dev/null
wait "$double_pid" 2>/dev/null
double_pid=""

grep -q '"method":"GET","path":"/ambrel/leaderboard.cuid","query":"inTabbedView=1"' "$work/requests.log" ||
    fail "the pull tab's page was not requested"
# The dumped tree: the table in the shown (not hidden) panel, holding the fixture's row.
python3 - "$work/player.out" <<'PY' || fail "see above"
import re, sys
text = open(sys.argv[1]).read()
tree = re.search(r"ui frame 55\n((?:Window|  ).*\n)*", text)
if not tree:
    sys.exit("no view tree dumped at frame 55")
lines = tree.group(0).splitlines()
panel = None
for i, line in enumerate(lines):
    if line.startswith("    SkinnedView") and " hidden" not in line:
        panel = i
if panel is None:
    sys.exit("no shown pull-tab panel")
inside = []
for line in lines[panel + 1:]:
    if not line.startswith("      "):
        break
    inside.append(line)
table = [l for l in inside if l.startswith("      TableView")]
rows = [l for l in inside if 'type="row_onelinetext"' in l]
if len(table) != 1 or len(rows) != 1:
    sys.exit("the panel does not show the page's table with its row:\n" + "\n".join(lines))
PY
echo "pull tab page end to end passed"
