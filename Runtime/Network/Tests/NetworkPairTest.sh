#!/usr/bin/env bash
# Two players over loopback: a server (cube at (1, 2, 3) under scene view 1,
# 150 frames) and a client of the same scene with the cube at the origin (60
# frames). The client must report joining and the cube moved to the server's
# position; the server must report the player joining, then leaving.
#   NetworkPairTest.sh <zorva-data> <zorva-player> <description.json> <ZorvaEngine.dll> <Assembly-CSharp.dll> <work folder>
# Each player runs under a time limit and is stopped by its own process ID only.
set -u
data_tool=$1 player=$2 description=$3 engine=$4 scripts=$5 work=$6
rm -rf "$work"
mkdir -p "$work/home/app" "$work/home/user" "$work/server/Data" "$work/client/Data"
export ZORVA_HOME="$work/home/app" HOME="$work/home/user" XDG_CACHE_HOME="$work/home/user/.cache"
export XDG_CONFIG_HOME="$work/home/user/.config" XDG_DATA_HOME="$work/home/user/.local/share"

fail() {
    echo "FAILED: $1"
    for side in server client; do
        [ -f "$work/$side.out" ] && { echo "--- $side output"; cat "$work/$side.out" "$work/$side.err"; }
    done
    [ -n "${server_pid:-}" ] && kill "$server_pid" 2>/dev/null
    [ -n "${client_pid:-}" ] && kill "$client_pid" 2>/dev/null
    exit 1
}

cp "$description" "$work/server.json"
sed 's/"m_LocalPosition": {"x": 1, "y": 2, "z": 3}/"m_LocalPosition": {"x": 0, "y": 0, "z": 0}/' "$description" >"$work/client.json"
grep -q '"x": 0, "y": 0, "z": 0' "$work/client.json" || fail "the client's cube was not moved to the origin"
for side in server client; do
    "$data_tool" build "$work/$side.json" "$work/$side/Data" --managed "$engine" --managed "$scripts" \
        >/dev/null 2>"$work/$side.build" || fail "zorva-data ($side): $(cat "$work/$side.build")"
done

timeout 60 "$player" --data "$work/server/Data" --headless --frames 150 --network-server 127.0.0.1:0 \
    >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
port=""
for _ in $(seq 1 300); do
    port=$(sed -n 's/^network server listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/server.out")
    [ -n "$port" ] && break
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
done
[ -n "$port" ] || fail "the server printed no port"

timeout 60 "$player" --data "$work/client/Data" --headless --frames 60 --network-connect "127.0.0.1:$port" \
    >"$work/client.out" 2>"$work/client.err" &
client_pid=$!
wait "$client_pid" || fail "the client exited with $?"
client_pid=""
wait "$server_pid" || fail "the server exited with $?"
server_pid=""

grep -q "client OnConnectedToServer" "$work/client.out" || fail "the client did not join"
grep -q "Cube at (1.0, 2.0, 3.0)" "$work/client.out" || fail "the client's cube did not reach (1, 2, 3)"
connected=$(grep -n "server OnPlayerConnected 1$" "$work/server.out" | head -1 | cut -d: -f1)
disconnected=$(grep -n "server OnPlayerDisconnected 1$" "$work/server.out" | head -1 | cut -d: -f1)
[ -n "$connected" ] || fail "the server saw no player join"
[ -n "$disconnected" ] || fail "the server saw no player leave"
[ "$connected" -lt "$disconnected" ] || fail "the player left before joining"
rm -rf "$work/home"
echo "network pair passed"
