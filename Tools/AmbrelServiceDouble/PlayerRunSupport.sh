# Steps the SDK's end-to-end player runs share, sourced by their scripts. The
# script sets data_tool, double, engine, scripts and work, and defines fail()
# (usually through report_failure) before calling these.

# A fresh work folder: the data, the double's fixtures, and the application's
# and the user's homes (the player's settings and the runtime's caches stay
# inside the work folder).
prepare_work() {
    rm -rf "$work"
    mkdir -p "$work/home/app" "$work/home/user" "$work/Data" "$work/fixtures/ambrel"
    export ZORVA_HOME="$work/home/app" HOME="$work/home/user" XDG_CACHE_HOME="$work/home/user/.cache"
    export XDG_CONFIG_HOME="$work/home/user/.config" XDG_DATA_HOME="$work/home/user/.local/share"
}

# build_data <description>: the description built into $work/Data.
# The plug-in assembly (the SDK bridge's managed half) goes in too when the
# script sets plugin.
build_data() {
    local assemblies=(--managed "$engine")
    [ -n "${plugin:-}" ] && assemblies+=(--managed "$plugin")
    "$data_tool" build "$1" "$work/Data" "${assemblies[@]}" --managed "$scripts" \
        >/dev/null 2>"$work/build.err" || fail "zorva-data: $(cat "$work/build.err")"
}

# build_channel_data <description> <commands>: the command-channel sample with
# the commands its script writes replaced, built into $work/Data.
build_channel_data() {
    sed "s#\"commands\": \"[^\"]*\"#\"commands\": \"$2\"#" "$1" >"$work/description.json"
    grep -qF "\"commands\": \"$2\"" "$work/description.json" || fail "the description has no commands to replace"
    build_data "$work/description.json"
}

# start_double <lifetime in s> [options...]: the service double on a free port
# with a certificate of its own, logging its requests to $work/requests.log;
# sets double_pid and port.
start_double() {
    local lifetime=$1
    shift
    "$double" --port-file "$work/port" --ca-file "$work/ca.pem" --log "$work/requests.log" \
        --lifetime "$lifetime" "$@" >"$work/double.out" 2>&1 &
    double_pid=$!
    for _ in $(seq 1 300); do
        [ -s "$work/port" ] && break
        kill -0 "$double_pid" 2>/dev/null || break
        sleep 0.1
    done
    port=$(cat "$work/port" 2>/dev/null)
    [ -n "$port" ] || fail "the double wrote no port: $(cat "$work/double.out")"
}

# point_settings <settings.json> <path>: $work/settings.json, the settings with
# their base URL at https://127.0.0.1:$port/<path>.
point_settings() {
    sed "s#\"baseURL\": *\"[^\"]*\"#\"baseURL\": \"https://127.0.0.1:$port/$2\"#" "$1" >"$work/settings.json"
    grep -q "127.0.0.1:$port/" "$work/settings.json" || fail "the settings have no baseURL to replace"
}

# report_failure <message> <run>...: the message, each named run's output
# ($work/<run>.out without the channel's updates, and <run>.err) and the
# double's requests; stops the double and exits with failure.
report_failure() {
    echo "FAILED: $1"
    shift
    local run
    for run in "$@"; do
        [ -f "$work/$run.out" ] && { echo "--- $run run"; grep -v "^channel update" "$work/$run.out"; cat "$work/$run.err"; }
    done
    [ -f "$work/requests.log" ] && { echo "--- requests"; cat "$work/requests.log"; }
    [ -n "${double_pid:-}" ] && kill "$double_pid" 2>/dev/null
    exit 1
}
