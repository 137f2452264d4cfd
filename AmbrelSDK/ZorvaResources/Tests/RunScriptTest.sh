#!/usr/bin/env bash
# scripts/run as a person starts it from a folder of their own, with what is
# built (RUN_NO_BUILD=1), headless, in the environment a person's shell has
# (no XDG_RUNTIME_DIR, no TMPDIR). It runs from a copy of the checkout's
# scripts and Data (the rest linked), so a run that reached the checkout would
# change the copy, never the real one:
#   1. RUN_OUT=. in a folder an earlier run used before the run kept a lock
#      (its Data marked, its player and service folders not): the run takes
#      them on and plays; the folder's remembered port being taken, the
#      service listens on another, the log says so and the folder keeps its
#      port, on which the next run, finding it free, listens again; a file of
#      the person's beside the run's stays as it was;
#   2. a table of output folders the run refuses, each with a message naming
#      what it found, leaving the folder and what its links lead to as they
#      were, byte for byte: someone's own Data, player or service folder (the
#      foreign service and player files of a person), links in the player's
#      and the service's folders (symbolic, or a second name of a file), a
#      folder at each name the run writes a file at, files beside the run's
#      folders that it did not write or that changed since, someone's file at
#      the lock's name, a damaged identity;
#   3. a state file that is a FIFO does not hang the start: the run ends
#      within its bound, saying what failed, and no service is left;
#   4. SIGTERM and SIGHUP to the script, Ctrl-C (SIGINT to its process group)
#      and SIGKILL while it plays, and SIGTERM while it makes the data (the
#      service already started), each with a relative RUN_OUT (made under the
#      working folder): within 5 s no player, data tool or service of the run
#      is left, the script ended by that signal, the service's CA is in the
#      output folder and nowhere in /tmp, and the port the folder was given is
#      below the range the system hands to outgoing connections; while the
#      SIGTERM run plays, a second run on its folder is refused, naming the
#      first's process, and changes none of its files; the SIGKILL run's lock
#      does not hold the next run on its folder.
# The runs see a home of their own, which must stay empty: the sound library,
# with no runtime folder named, once kept one there (linked to /tmp).
#   RunScriptTest.sh <build folder> <work folder>
set -u
build=$1 work=$2
root="$(cd "$(dirname "$0")/../../.." && pwd)"
rm -rf "$work"
checkout="$work/checkout" here="$work/here" outside="$work/outside" cases="$work/cases"
mkdir -p "$checkout" "$here" "$outside" "$cases" "$work/home"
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

# The runs' environment: no display, and what a person's shell over ssh or
# cron has: a home (the test's), no runtime folder, no temporary folder named.
run_env=(env -u DISPLAY -u WAYLAND_DISPLAY -u ZORVA_HOME -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u XDG_CACHE_HOME
    -u XDG_RUNTIME_DIR -u TMPDIR -u PULSE_SERVER -u PULSE_RUNTIME_PATH -u SDL_AUDIODRIVER
    -u ZORVA_AMBREL_SETTINGS -u ZORVA_CA_FILE -u ZORVA_STORE HOME="$work/home" RUN_NO_BUILD=1 BUILD_DIR="$build")
# Every entry of a folder, with its kind, mode, link target and digest.
snapshot() {
    (cd "$1" && find . -printf '%p %y %m %n %l\n' | sort && find . -type f -exec md5sum {} + | sort)
}
checkout_before=$(snapshot "$checkout")
low=$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range)
marker=.made-by-scripts-run

# 1. RUN_OUT=. in an earlier run's folder, the port it remembers held by another program.
mkdir -p "$here/Data" "$here/service" "$here/player/Library"
echo "an earlier run's data" >"$here/Data/$marker"
echo "an earlier frame" >"$here/last-frame.png"
echo "an earlier preference" >"$here/player/Library/Preferences"
echo "my notes" >"$here/notes.txt"
# (Below the system's range, as the run's own ports are, so that no outgoing connection takes it
# once it is let go.)
python3 -c 'import random, socket, sys, time
low = int(sys.argv[1])
for port in random.sample(range(max(1024, low - 12000), low), 200):
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", port))
    except OSError:
        s.close()
        continue
    s.listen()
    print(port, flush=True)
    time.sleep(600)
    break' "$low" >"$work/held-port" &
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
[ -f "$here/Data/$marker" ] && [ -f "$here/Data/mainData" ] || fail "RUN_OUT=. made no data in the working folder"
[ -f "$here/player/$marker" ] && [ -f "$here/service/$marker" ] || fail "the earlier run's folders were not taken on"
[ "$(cat "$here/notes.txt")" = "my notes" ] || fail "the person's file beside the run's changed"
[ "$(head -c 8 "$here/last-frame.png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] ||
    fail "the earlier run's last frame was not replaced by this run's"
[ "$(stat -c %a "$here/service/settings.json")" = 600 ] || fail "the settings are not private"
port=$(sed -n 's#.*"baseURL": "https://127.0.0.1:\([0-9]*\)/".*#\1#p' "$here/service/settings.json")
[ -n "$port" ] && [ "$port" != "$held" ] || fail "the service's port: '$port' (held: $held)"
grep -q "scripts/run: port $held is taken; the local service listens on $port for this run" "$work/dot.err" ||
    fail "the log does not say that port $held is taken"
grep -q "127.0.0.1:$port; its files are in" "$work/dot.err" || fail "the log does not name port $port"
[ "$(cat "$here/service/port")" = "$held" ] || fail "the folder gave up its port $held for $(cat "$here/service/port")"
# The port free again: the next run listens there.
(cd "$here" && RUN_OUT=. "${run_env[@]}" timeout -k 5 120 "$run" --frames 5 >"$work/dot-again.out" \
    2>"$work/dot-again.err") || fail "the second RUN_OUT=. run exited with $?"
grep -q "listens on 127.0.0.1:$held; its files are in" "$work/dot-again.err" && ! grep -q "is taken" "$work/dot-again.err" ||
    fail "the second run did not listen on the folder's port $held again"
[ "$(cat "$here/notes.txt")" = "my notes" ] || fail "the person's file beside the run's changed"

# 2. Output folders the run refuses. own <folder> <names...>: folders the run made (their marker).
own() {
    local folder=$1 name
    shift
    for name in "$@"; do
        mkdir -p "$folder/$name"
        echo "made by scripts/run" >"$folder/$name/$marker"
    done
}
# refused <case> <what the message says after "scripts/run: <the case's folder>/">: the run on
# that folder (prepared by the caller) ends with status 1 and that message, the folder and
# what lies outside it as they were. Each case's faults are collected in table_faults.
table_faults=""
refused() {
    local folder="$cases/$1" before outside_before status faults=""
    before=$(snapshot "$folder")
    outside_before=$(snapshot "$outside")
    (cd "$here" && RUN_OUT="$folder" "${run_env[@]}" timeout -k 5 60 "$run" --frames 5 >"$work/$1.out" \
        2>"$work/$1.err")
    status=$?
    [ "$status" = 1 ] || faults+=" exited with $status;"
    grep -qF "scripts/run: $folder/$2" "$work/$1.err" || faults+=" did not say '$2' ($(head -c 300 "$work/$1.err"));"
    [ "$(snapshot "$folder")" = "$before" ] ||
        faults+=" the folder changed: $(diff <(echo "$before") <(snapshot "$folder") | head -6 | tr '\n' ' ');"
    [ "$(snapshot "$outside")" = "$outside_before" ] || faults+=" what lies outside it changed;"
    if [ -n "$faults" ]; then
        table_faults+="
  $1:$faults"
    else
        echo "refused: $1"
    fi
}
mkdir -p "$outside/documents" "$outside/library"
echo "someone's document" >"$outside/documents/mine"
echo "not the run's" >"$outside/settings"
echo "someone's store" >"$outside/datastore"

# A person's own service and player folders (their mode kept too), and someone's data.
mkdir -p "$cases/foreign/service" "$cases/foreign/player"
for file in service/requests.log service/port service/service.out player/Store; do
    echo mine >"$cases/foreign/$file"
done
chmod 755 "$cases/foreign/service"
refused foreign "player was not made by scripts/run"
own "$cases/foreign-service" player
mkdir -p "$cases/foreign-service/service"
echo 4000 >"$cases/foreign-service/service/port"
refused foreign-service "service was not made by scripts/run"
mkdir -p "$cases/foreign-data/Data"
echo "my data" >"$cases/foreign-data/Data/mine.txt"
refused foreign-data "Data was not made by scripts/run"
# Links in the run's own folders, which would lead the player's or the service's writes outside.
own "$cases/documents-link" player service
ln -s "$outside/documents" "$cases/documents-link/player/Documents"
refused documents-link "player/Documents is a symbolic link"
own "$cases/library-link" player service
ln -s "$outside/library" "$cases/library-link/player/Library"
refused library-link "player/Library is a symbolic link"
own "$cases/settings-link" player service
ln -s "$outside/settings" "$cases/settings-link/service/settings.json"
refused settings-link "service/settings.json is a symbolic link"
own "$cases/hard-link" player player/Documents service
ln "$outside/datastore" "$cases/hard-link/player/Documents/DataStore"
refused hard-link "player/Documents/DataStore has another name"
# A folder at a name the run keeps a file at.
for name in service/requests.log service/port service/listening-port service/service.out service/settings.json \
    player/Store last-frame.png AmbrelTheme.ambreltheme; do
    folder="$cases/folder-at-${name//\//-}"
    own "$folder" player service
    mkdir -p "$folder/$name"
    echo mine >"$folder/$name/inside"
    refused "folder-at-${name//\//-}" "$name is a folder, where the run keeps a file of that name"
done
# Files beside the run's folders that it did not write, or that changed since it did; a lock file of someone's.
for name in last-frame.png AmbrelTheme.ambreltheme run-tap.replay; do
    mkdir -p "$cases/foreign-$name"
    echo mine >"$cases/foreign-$name/$name"
    refused "foreign-$name" "$name is not the file scripts/run wrote there"
done
own "$cases/changed-replay" player service
echo "changed" >"$cases/changed-replay/run-tap.replay"
echo "$(printf '300 began 0 240 160\n306 ended 0 240 160\n' | md5sum | cut -d' ' -f1) run-tap.replay" \
    >"$cases/changed-replay/.scripts-run-files"
refused changed-replay "run-tap.replay is not the file scripts/run wrote there"
mkdir -p "$cases/foreign-lock"
echo mine >"$cases/foreign-lock/.scripts-run.lock"
refused foreign-lock ".scripts-run.lock is not the lock file scripts/run keeps"
own "$cases/damaged" player service
echo "half a key" >"$cases/damaged/service/identity"
refused damaged "service/identity is damaged"
grep -qF "Remove it to make a new one" "$work/damaged.err" || table_faults+="
  damaged: the message does not say how to mend it"
[ -z "$table_faults" ] || fail "output folders the run should have refused:$table_faults"

# 3. A state file that is a FIFO.
own "$here/fifo" player service
mkfifo "$here/fifo/service/state.json"
(cd "$here" && RUN_OUT=fifo RUN_SERVICE_TIMEOUT=2 "${run_env[@]}" timeout -k 5 60 "$run" >"$work/fifo.out" \
    2>"$work/fifo.err")
status=$?
[ "$status" = 1 ] && grep -q "^scripts/run: the local service \(did not start\|ended at its start\)" "$work/fifo.err" ||
    fail "the state file that is a FIFO (status $status)"

# 4. The signals, and what is left of the run of 3. ps lists the processes whose arguments name the output folder.
python3 - "$run" "$here" "$low" "${run_env[@]}" <<'PY' || fail "see above"
import glob, os, signal, subprocess, sys, time
run, here, low, env_args = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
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
# The files of a run that a second run on its folder could remove, replace or change.
def run_files(out):
    names = ["Data", "Data/mainData", "Data/.made-by-scripts-run", "service/ca.pem", "service/port", "service/listening-port",
             "service/identity", "service/settings.json", "player/Store",
             "AmbrelTheme.ambreltheme", "run-tap.replay", ".scripts-run-files"]
    seen = {}
    for name in names:
        info = os.lstat(os.path.join(out, name))
        seen[name] = (info.st_ino, info.st_mtime_ns, info.st_size)
    for name in ("service/requests.log", "service/service.out"):  # the service appends to them
        seen[name] = os.lstat(os.path.join(out, name)).st_ino
    return seen
# Every file in /tmp (two levels down) of the CA's size that holds it.
def copies_in_tmp(ca):
    found = []
    for top, folders, files in os.walk("/tmp"):
        if top.count("/") >= 3:
            folders[:] = []
        for name in files:
            path = os.path.join(top, name)
            try:
                if os.path.getsize(path) == len(ca) and open(path, "rb").read() == ca:
                    found.append(path)
            except OSError:
                pass
    return found
if processes(here + "/fifo"):
    sys.exit("processes of the fifo run are left: %s" % processes(here + "/fifo"))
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
    if folder == "term":
        # A second run on the folder while this one plays.
        before = run_files(out)
        second = subprocess.run(env_args + ["RUN_OUT=" + folder, run, "--frames", "5"], cwd=here,
                                capture_output=True, text=True, timeout=60)
        said = "scripts/run: %s is in use by another scripts/run (process %d)" % (out, script.pid)
        if second.returncode != 1 or said not in second.stderr:
            script.kill()
            sys.exit("the second run on the playing folder: status %d, said:\n%s" % (second.returncode, second.stderr))
        if run_files(out) != before or script.poll() is not None:
            script.kill()
            sys.exit("the second run changed the playing run's files: %s -> %s" % (before, run_files(out)))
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
    # The service's CA is written to its folder (it listened before the player started), and nowhere else.
    ca_file = out + "/service/ca.pem"
    if stage == "play" and not os.path.isfile(ca_file):
        sys.exit("the %s run's service wrote no CA to %s" % (folder, ca_file))
    if os.path.isfile(ca_file):
        copies = copies_in_tmp(open(ca_file, "rb").read())
        if copies:
            sys.exit("the %s run left its CA in %s" % (folder, copies))
    # The folder's first port, below the range the system hands to outgoing connections.
    if stage == "play":
        port = int(open(out + "/service/port").read())
        if not max(1024, low - 12000) <= port < low:
            sys.exit("the %s run's folder was given port %d, not one below %d" % (folder, port, low))
    print("SIG%s (%s): all ended within %.2f s" % (name, folder, time.monotonic() - signalled))
PY
for name in term hup int kill; do
    [ -d "$here/$name/Data" ] || fail "RUN_OUT=$name was not made under the working folder"
done
# The lock of the run killed outright holds no one back.
(cd "$here" && RUN_OUT=kill "${run_env[@]}" timeout -k 5 120 "$run" --frames 5 >"$work/after-kill.out" \
    2>"$work/after-kill.err") || fail "the run after the one killed outright exited with $?"

# The CAs of the RUN_OUT=. runs and of the one after the SIGKILL, like those of the signalled runs:
# in the output folder, and nowhere in /tmp (two levels down).
for ca in "$here/service/ca.pem" "$here/kill/service/ca.pem"; do
    [ -f "$ca" ] || fail "no CA in $ca"
    copies=$(find /tmp -maxdepth 2 -type f -size "$(stat -c %s "$ca")c" -readable 2>/dev/null |
        while read -r file; do cmp -s "$ca" "$file" && echo "$file"; done)
    [ -z "$copies" ] || fail "a run left its CA in $copies"
done
# Nothing in the home: the sound library's runtime folders in /tmp are linked from there, so
# none there is the runs' (other programs share /tmp, so a new entry is not by itself the runs';
# their CAs were looked for in it above). The checkout as it was.
written=$(cd "$work/home" && find . -mindepth 1 | head -5)
[ -z "$written" ] || fail "the runs wrote in their home folder: $written"
[ "$(snapshot "$checkout")" = "$checkout_before" ] ||
    fail "the checkout changed: $(diff <(echo "$checkout_before") <(snapshot "$checkout") | head -10)"
echo "run script cases passed"
