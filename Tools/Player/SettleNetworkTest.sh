#!/usr/bin/env bash
# --settle-network against a service that accepts connections and never
# answers: the SDK's first request (made at the launch) holds the frames for
# the settle timeout (1 s here) and no longer; the player says once what it
# waits for and once that it gives up on it, and plays its 20 frames. Waiting
# 30 s a frame, the run would take ten minutes.
#   SettleNetworkTest.sh <zorva-data> <zorva-player> <repository> <work folder>
set -u
data_tool=$1 player=$2 root=$3 work=$4
source "$root/Tools/AmbrelServiceDouble/PlayerRunSupport.sh"
fail() {
    echo "FAILED: $1"
    [ -f "$work/player.err" ] && { echo "--- player"; cat "$work/player.out" "$work/player.err"; }
    [ -n "${silent_pid:-}" ] && kill "$silent_pid" 2>/dev/null
    exit 1
}
prepare_work
"$data_tool" build "$root/Data/Samples/TwoLevelGame.json" "$work/Data" >/dev/null 2>"$work/build.err" &&
    (cd "$root" && "$data_tool" build Data/Descriptions/builtinResources.json "$work/Data" >/dev/null 2>>"$work/build.err") ||
    fail "zorva-data: $(cat "$work/build.err")"

# Accepts every connection and keeps it, reading nothing and writing nothing.
python3 -c 'import socket, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(16)
print(s.getsockname()[1], flush=True)
held = []
while True:
    held.append(s.accept()[0])' >"$work/port" &
silent_pid=$!
for _ in $(seq 1 600); do
    [ -s "$work/port" ] && break
    sleep 0.1
done
port=$(cat "$work/port")
[ -n "$port" ] || fail "the silent service wrote no port"
cat >"$work/settings.json" <<EOF
{"appId": "0000000001", "secretKey": "0123456789abcdef0123456789abcd", "signingConstant1": "0123456789a",
 "signingConstant2": "012345", "baseURL": "https://127.0.0.1:$port/"}
EOF

started=$(date +%s)
ZORVA_AMBREL_SETTINGS="$work/settings.json" timeout -k 5 120 "$player" --data "$work/Data" --headless --frames 20 \
    --frame-time 0.06 --settle-network --settle-timeout 1 >"$work/player.out" 2>"$work/player.err" ||
    fail "the player exited with $?"
took=$(($(date +%s) - started))
kill "$silent_pid"
silent_pid=""
grep -q "^quit after 20 frames" "$work/player.out" || fail "the player did not play its frames"
waits=$(grep -c "^zorva-player: --settle-network waits for https://127.0.0.1:$port/user_info, which has not moved for 0.5 s$" \
    "$work/player.err")
gives_up=$(grep -c "^zorva-player: --settle-network: https://127.0.0.1:$port/user_info has not moved for 1 s; frames go on" \
    "$work/player.err")
[ "$waits" = 1 ] && [ "$gives_up" = 1 ] || fail "said $waits times what it waits for and $gives_up times that it gives up"
# Other requests the SDK starts may wait their second each; a minute is far more than they need.
[ "$took" -lt 60 ] || fail "the run took $took s"
echo "settle network passed"
