#!/usr/bin/env bash
# scripts/run as a person starts it from a folder of their own, with what is
# built (RUN_NO_BUILD=1), headless. It runs from a copy of the checkout's
# scripts and Data (the rest linked), so a run that reached the checkout would
# change the copy, never the real one:
#   1. RUN_OUT=. makes the data, the player's home and the service's folder in
#      the working folder; links it finds at settings.json and service.out
#      are replaced, the files they lead to left as they were; the folder's
#      remembered port being taken, the service listens on another and the
#      log says so; the checkout is untouched;
#   2. RUN_OUT=<a folder holding a Data folder of its own> is refused with a
#      message, and nothing in that folder changes;
#   3. a damaged identity file fails the run at once, naming the file and how
#      to mend it; a state file that is a FIFO does not hang the start: the
#      run ends within its bound, saying what failed, and no service is left;
#   4. SIGTERM and SIGHUP to the script, Ctrl-C (SIGINT to its process group)
#      and SIGKILL while it plays, and SIGTERM while it makes the data (the
#      service already started), each with a relative RUN_OUT (made under the
#      working folder): within 5 s no player, data tool or service of the run
#      is left, the script ended by that signal, and nothing of the run is in
#      /tmp.
# The runs see a home of their own, which must stay empty.
#   RunScriptTest.sh <build folder> <work folder>
set -u
build=$1 work=$2
root="$(cd "$(dirname "$0")/../../.." && pwd)"
rm -rf "$work"
checkout="$work/checkout" here="$work/here" outside="$work/outside"
mkdir -p "$checkout" "$here" "$outside" "$work/home" "$work/runtime" "$work/tmp"
chmod 700 "$work/runtime"
cp -R "$root/scripts" "$root/Data" "$checkout/"
ln -s "$root/Scripts" "$checkout/Scripts"
run="$checkout/scripts/run"

fail() {
    echo "FAILED: $1"
    local file
    for file in "$work"/*.err; do
        [ -f "$file" ] && { echo "--- $file"; grep -v "^Mono path" "$file"; }
    done
    [ -n "${held_pid:-}" ] && kill "$held_pid" 2>/dev/null
    exit 1
}

# The runs' environment: no display, a home and a runtime folder of their own
# (a login session has one; the sound library keeps its sockets there), and
# their own temporary folder.
run_env=(env -u DISPLAY -u WAYLAND_DISPLAY -u ZORVA_HOME -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME
    -u ZORVA_AMBREL_SETTINGS -u ZORVA_CA_FILE HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime"
    TMPDIR="$work/tmp" RUN_NO_BUILD=1 BUILD_DIR="$build")
# Every file of a folder, with its kind and digest.
snapshot() {
    (cd "$1" && find . -printf '%p %y\n' | sort && find . -type f -exec md5sum {} + | sort)
}
checkout_before=$(snapshot "$checkout")

# 1. RUN_OUT=. with links at two of the names the run writes, and the port it remembers held by another.
mkdir -p "$here/service"
echo "not the run's" >"$outside/settings"
echo "not the run's either" >"$outside/output"
ln -s "$outside/settings" "$here/service/settings.json"
ln -s "$outside/output" "$here/service/service.out"
python3 -c 'import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen()
print(s.getsockname()[1], flush=True)
time.sleep(600)' >"$work/held-port" &
held_pid=$!
for _ in $(seq 1 600); do
    [ -s "$work/held-port" ] && break
    sleep 0.1
done
held=$(cat "$work/held-port")
[ -n "$held" ] || fail "no port held"
echo "$held" >"$here/service/port"
(cd "$here" && RUN_OUT=. "${run_env[@]}" timeout -k 5 120 "$run" --frames 20 --frame-time 0.0333333333 \
    >"$work/dot.out" 2>"$work/dot.err") || fail "RUN_OUT=. exited with $?"
kill "$held_pid"
wait "$held_pid" 2>/dev/null
held_pid=""
[ -f "$here/Data/.made-by-scripts-run" ] && [ -f "$here/Data/mainData" ] || fail "RUN_OUT=. made no data in the working folder"
[ -d "$here/player/Library" ] || fail "the player's home is not in the output folder"
[ "$(cat "$outside/settings")" = "not the run's" ] && [ "$(cat "$outside/output")" = "not the run's either" ] ||
    fail "the run wrote through a link: $(cat "$outside/settings" "$outside/output")"
[ ! -L "$here/service/settings.json" ] && [ ! -L "$here/service/service.out" ] || fail "the links were kept"
[ "$(stat -c %a "$here/service/settings.json")" = 600 ] || fail "the settings are not private"
port=$(cat "$here/service/port")
[ -n "$port" ] && [ "$port" != "$held" ] || fail "the service's port: '$port' (held: $held)"
grep -q "scripts/run: port $held is taken; the local service listens on $port now" "$work/dot.err" ||
    fail "the log does not say that port $held is taken"
grep -q "\"baseURL\": \"https://127.0.0.1:$port/\"" "$here/service/settings.json" || fail "the settings lack port $port"

# 2. A folder with a Data folder of its own.
mkdir -p "$work/foreign/Data"
echo "my data" >"$work/foreign/Data/mine.txt"
echo "my notes" >"$work/foreign/notes.txt"
foreign_before=$(snapshot "$work/foreign")
(cd "$here" && RUN_OUT="$work/foreign" "${run_env[@]}" timeout -k 5 60 "$run" >"$work/foreign.out" 2>"$work/foreign.err")
status=$?
[ "$status" = 1 ] || fail "RUN_OUT with a Data folder of its own exited with $status"
grep -q "^scripts/run: $work/foreign/Data was not made by scripts/run" "$work/foreign.err" ||
    fail "no message for the Data folder of its own"
[ "$(snapshot "$work/foreign")" = "$foreign_before" ] || fail "the folder with its own Data changed"

# 3. A damaged identity; a state file that is a FIFO.
mkdir -p "$here/damaged/service" "$here/fifo/service"
echo "half a key" >"$here/damaged/service/identity"
(cd "$here" && RUN_OUT=damaged "${run_env[@]}" timeout -k 5 60 "$run" >"$work/damaged.out" 2>"$work/damaged.err")
status=$?
[ "$status" = 1 ] && grep -q "^scripts/run: $here/damaged/service/identity is damaged.* Remove it to make a new one" \
    "$work/damaged.err" || fail "the damaged identity (status $status): $(cat "$work/damaged.err")"
[ ! -e "$here/damaged/Data" ] || fail "the run with the damaged identity went on"
mkfifo "$here/fifo/service/state.json"
(cd "$here" && RUN_OUT=fifo RUN_SERVICE_TIMEOUT=2 "${run_env[@]}" timeout -k 5 60 "$run" >"$work/fifo.out" \
    2>"$work/fifo.err")
status=$?
[ "$status" = 1 ] && grep -q "^scripts/run: the local service \(did not start\|ended at its start\)" "$work/fifo.err" ||
    fail "the state file that is a FIFO (status $status)"

# 4. The signals, and what is left of the runs of 3. ps lists the processes whose arguments name the output folder.
python3 - "$run" "$here" "$checkout/Data/Game/Game.json" "${run_env[@]}" <<'PY' || fail "see above"
import glob, os, signal, subprocess, sys, time
run, here, description, env_args = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
def processes(folder):
    found = []
    for cmdline in glob.glob("/proc/[0-9]*/cmdline"):
        try:
            args = open(cmdline, "rb").read().split(b"\0")
        except OSError:
            continue
        if any(folder.encode() in a for a in args) and \
                os.path.basename(args[0]) in (b"zorva-player", b"zorva-data", b"ambrel-service-double"):
            found.append((int(cmdline.split("/")[2]), b" ".join(args).decode(errors="replace")[:160]))
    return found
def wait_until(condition, seconds):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True
for folder in ("damaged", "fifo"):
    if processes(here + "/" + folder):
        sys.exit("processes of the %s run are left: %s" % (folder, processes(here + "/" + folder)))
# (signal, what runs when it comes, the output folder)
for name, stage, folder in (("TERM", "play", "term"), ("HUP", "play", "hup"), ("INT", "play", "int"),
                            ("KILL", "play", "kill"), ("TERM", "data", "term-data")):
    number = getattr(signal, "SIG" + name)
    out = here + "/" + folder
    run_args = env_args
    if stage == "data":
        # The build as it is but for a data tool that never finishes (under the real one's name,
        # which the checks look for): it holds the data build until the signal comes.
        real = [a for a in env_args if a.startswith("BUILD_DIR=")][0].split("=", 1)[1]
        held = os.path.join(os.path.dirname(here), "held-build")
        tools = os.path.join(held, "Tools")
        os.makedirs(os.path.join(tools, "ZorvaData"))
        for top, skip, into in ((real, "Tools", held), (os.path.join(real, "Tools"), "ZorvaData", tools)):
            for entry in os.listdir(top):
                if entry != skip:
                    os.symlink(os.path.join(top, entry), os.path.join(into, entry))
        tool = os.path.join(tools, "ZorvaData", "zorva-data")
        with open(tool, "w") as stand_in:
            stand_in.write('#!/bin/bash\nexec -a zorva-data python3 -c "import time; time.sleep(600)" "$@"\n')
        os.chmod(tool, 0o755)
        run_args = [a if not a.startswith("BUILD_DIR=") else "BUILD_DIR=" + held for a in env_args]
    with open(out + ".out", "w") as stdout, open(out + ".err", "w") as stderr:
        # A terminal's foreground job: a process group of its own that takes Ctrl-C.
        script = subprocess.Popen(run_args + ["RUN_OUT=" + folder, run], cwd=here, stdout=stdout,
                                  stderr=stderr, start_new_session=True,
                                  preexec_fn=lambda: signal.signal(signal.SIGINT, signal.SIG_DFL))
    # The data tool, or the player, beside the service.
    wanted = {"play": "zorva-player", "data": "zorva-data"}[stage]
    started = lambda: script.poll() is not None or (
        len(processes(out + "/")) == 2 and any(wanted in text.split()[0] for _, text in processes(out + "/")))
    if not wait_until(started, 120) or script.poll() is not None:
        script.kill()
        sys.exit("the %s run did not start its %s and service (%s):\n%s" %
                 (folder, wanted, script.poll(), open(out + ".err").read()))
    if name == "INT":
        os.killpg(script.pid, number)
    else:
        os.kill(script.pid, number)
    signalled = time.monotonic()
    if not wait_until(lambda: not processes(out + "/") and script.poll() is not None, 5):
        left = processes(out + "/")
        script.kill()
        for pid, _ in left:
            os.kill(pid, signal.SIGKILL)
        sys.exit("5 s after SIG%s (%s): the script %s, left: %s" % (name, folder, script.poll(), left))
    if script.returncode != -number:
        sys.exit("the %s run did not end by SIG%s: %s\n%s" % (folder, name, script.returncode, open(out + ".err").read()))
    # The service's CA, which it copies to /tmp; a service stopped early may have written none.
    ca = open(out + "/service/ca.pem").read() if os.path.exists(out + "/service/ca.pem") else None
    for copy in glob.glob("/tmp/service-double-ca-*") if ca else []:
        try:
            if open(copy).read() == ca:
                sys.exit("the %s run left its CA in %s" % (folder, copy))
        except OSError:
            pass
    print("SIG%s (%s): all ended within %.2f s" % (name, folder, time.monotonic() - signalled))
PY
for name in term hup int kill; do
    [ -d "$here/$name/Data" ] || fail "RUN_OUT=$name was not made under the working folder"
done
[ -z "$(ls -A "$work/tmp")" ] || fail "the runs left files in their temporary folder: $(ls -A "$work/tmp")"
written=$(cd "$work/home" && find . -mindepth 1 | head -5)
[ -z "$written" ] || fail "the runs wrote in their home folder: $written"
[ "$(snapshot "$checkout")" = "$checkout_before" ] ||
    fail "the checkout changed: $(diff <(echo "$checkout_before") <(snapshot "$checkout") | head -10)"
echo "run script cases passed"
