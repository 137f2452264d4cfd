#!/usr/bin/env bash
# Script calls and network instantiation over loopback: a player as server on
# the calls sample, a probe joining as player 1 that calls "Greet" on the
# board and instantiates the crate (buffered), then a second probe joining
# later, which must get the buffered instantiation right after its welcome.
#   NetworkCallsTest.sh <zorva-data> <zorva-player> <zorva-rpc-probe> <description.json> <ZorvaEngine.dll> <Assembly-CSharp.dll> <work folder>
# Every process runs under a time limit and is stopped by its own process ID only.
set -u
data_tool=$1 player=$2 probe=$3 description=$4 engine=$5 scripts=$6 work=$7
rm -rf "$work"
mkdir -p "$work/home/app" "$work/home/user" "$work/Data"
export ZORVA_HOME="$work/home/app" HOME="$work/home/user" XDG_CACHE_HOME="$work/home/user/.cache"
export XDG_CONFIG_HOME="$work/home/user/.config" XDG_DATA_HOME="$work/home/user/.local/share"

fail() {
    echo "FAILED: $1"
    for out in server first second; do
        [ -f "$work/$out.out" ] && { echo "--- $out output"; cat "$work/$out.out" "$work/$out.err" 2>/dev/null; }
    done
    [ -n "${server_pid:-}" ] && kill "$server_pid" 2>/dev/null
    exit 1
}

"$data_tool" build "$description" "$work/Data" --managed "$engine" --managed "$scripts" \
    >/dev/null 2>"$work/build.err" || fail "zorva-data: $(cat "$work/build.err")"

timeout 60 "$player" --data "$work/Data" --headless --frames 100000 --network-server 127.0.0.1:0 \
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

timeout 30 "$probe" call "$port" >"$work/first.out" 2>"$work/first.err" || fail "the first probe failed"
timeout 30 "$probe" listen "$port" >"$work/second.out" 2>"$work/second.err" || fail "the second probe failed"
kill "$server_pid" 2>/dev/null
wait "$server_pid" 2>/dev/null
server_pid=""

grep -q "^Greet 7 hi (1.0, 2.0, 3.0) from 1$" "$work/server.out" || fail "the board's Greet did not run with the call's arguments"
grep -q "^Crate at (1.0, 2.0, 3.0) from 1$" "$work/server.out" || fail "the crate was not instantiated at (1, 2, 3) by player 1"
grep -q "^server OnPlayerConnected 2$" "$work/server.out" || fail "the second probe did not join"
# The second probe's first message after the welcome is the buffered instantiation.
after=$(grep -A1 "^probe received message 129$" "$work/second.out" | tail -1)
[ "$after" = "probe received __RPCNetworkInstantiate" ] || fail "after the welcome came '$after', not the buffered instantiation"
[ "$(grep -c "^probe received __RPCNetworkInstantiate$" "$work/first.out")" = 0 ] ||
    fail "the caller got its own instantiation back"
rm -rf "$work/home"
echo "network calls passed"
