#!/usr/bin/env bash
# The game services end to end: a headless player whose script sends score
# reports and a leaderboard download on the SDK's channel, against the service
# double answering the game endpoints over TLS. The double must see exactly
# two signed score posts (1500 once, 1501), the leaderboard download with all
# its lists asked for, and the script the notification grow from the board's
# type alone to all five members; the game's bridge then reads the board's
# rows from the keys the native side writes for it.
#   GameServicesPlayerTest.sh <zorva-data> <zorva-player> <ambrel-service-double> <description.json>
#                             <settings.json> <ZorvaEngine.dll> <Assembly-CSharp.dll> <work folder>
#                             <Assembly-CSharp-firstpass.dll>
set -u
data_tool=$1 player=$2 double=$3 description=$4 settings=$5 engine=$6 scripts=$7 work=$8 plugin=$9
source "$(dirname "$0")/../../../Tools/AmbrelServiceDouble/PlayerRunSupport.sh"
prepare_work

fail() {
    echo "FAILED: $1"
    [ -f "$work/player.out" ] && { echo "--- player output"; cat "$work/player.out" "$work/player.err"; }
    [ -f "$work/requests.log" ] && { echo "--- requests"; cat "$work/requests.log"; }
    [ -n "${double_pid:-}" ] && kill "$double_pid" 2>/dev/null
    exit 1
}

build_data "$description"

start_double 120 --settings "$settings" --game-endpoints

# A user who has signed in before: the SDK's data store says the interface was activated.
mkdir -p "$ZORVA_HOME/Documents"
echo '{"archive":"QVKeyedArchive","version":1,"root":{"o":[["loginHandlerUiActivated",true]]}}' \
    >"$ZORVA_HOME/Documents/DataStore"

# The test settings with the double as the server.
point_settings "$settings" ""
export ZORVA_AMBREL_SETTINGS="$work/settings.json" ZORVA_CA_FILE="$work/ca.pem" ZORVA_REACHABILITY=wifi
export ZORVA_DEVICE_ID="services-test-device"
timeout 100 "$player" --data "$work/Data" --headless --frames 500 --frame-time 0.0333333333333 \
    >"$work/player.out" 2>"$work/player.err" || fail "the player exited with $?"
kill "$double_pid" 2>/dev/null
wait "$double_pid" 2>/dev/null
double_pid=""

python3 - "$work/requests.log" "$work/player.out" <<'PY' || fail "see above"
import json, sys
requests = [json.loads(line) for line in open(sys.argv[1]) if line.strip()]
# The outbox may have both reports on the way at once: their order is not checked.
posts = sorted((r for r in requests if r["path"] == "/leaderboard_score_obtained"), key=lambda r: r["query"])
problems = []
if [r["method"] for r in posts] != ["POST", "POST"]:
    problems.append("expected two score posts, saw %r" % posts)
else:
    for r, value in zip(posts, ["1500.000000", "1501.000000"]):
        if not r["query"].startswith("leaderboardID=lb1&value=%s&sig=" % value) or r["status"] != 200:
            problems.append("score post %r" % r)
        body = json.loads(r["body"] or "null")
        if not isinstance(body, dict) or body.get("meta", {}).get("type") != "nullpost" or "data" in body:
            problems.append("score post body %r" % r["body"])
downloads = [r for r in requests if r["path"] == "/leaderboard_data"]
if not downloads or not downloads[0]["query"].endswith("&type=global&top=1&frds=1&rand=1&curUser=1"):
    problems.append("leaderboard downloads %r" % downloads)
if any(r["status"] == 403 for r in requests):
    problems.append("a request was refused for its signature")
updates = [json.loads(line.split(" ", 2)[2]) for line in open(sys.argv[2])
           if line.startswith("leaderboards update ") and line.strip() != "leaderboards update"]
members = ["leaderboardType", "top20", "top20_friends", "top20_random", "current_user"]
if [sorted(u) for u in updates] != [sorted(members[:n]) for n in range(1, 6)]:
    problems.append("notifications %r" % updates)
# The bridge's fields, filled from the five keys: the double's top list of two, the player 5th.
rows = [line.strip() for line in open(sys.argv[2]) if line.startswith("leaderboard rows ")]
if not rows or rows[-1] != "leaderboard rows type 0; 1 top20 1500; 2 top20 1500; me 5 user":
    problems.append("the bridge's leaderboard rows %r" % rows)
for p in problems:
    print(p)
sys.exit(1 if problems else 0)
PY
grep -q "testsecretkey\|testconst01" "$work/player.out" "$work/player.err" && fail "a secret was printed"
echo "game services end to end passed"
