#!/usr/bin/env bash
# End to end: Twitter through the phone interface of a headless player
# (orientation 3) against the service double, which plays the SDK server and
# the Twitter hosts. "ActivateUi|0" opens the splash page, whose first row links
# "ambrel://twitterlogin"; a tap on it starts the log-in: the dialog loads the
# authorisation page, a followed link (its "Allow") shows the PIN, the access
# token is fetched and twitter_settings.cuid is asked for with the double's
# tokens. That page's row links "ambrel://twitterlogout": a tap asks for
# twitter_settings.cuid?logout=1. A later run on the same data starts signed
# out: its log-in asks for a new request token. The tokens never appear in the
# output. The run goes on the fixed clock as fast as it can while the requests
# take real time: the events are spaced well apart, and the link is followed
# several times over (once the PIN shows, the page has no link left).
#   SocialRunTest.sh <zorva-data> <zorva-player> <ambrel-service-double> <channel description.json>
#                    <settings.json> <theme package> <ZorvaEngine.dll> <Assembly-CSharp.dll> <work folder>
set -u
data_tool=$1 player=$2 double=$3 description=$4 settings=$5 theme=$6 engine=$7 scripts=$8 work=$9
source "$(dirname "$0")/../../../Tools/AmbrelServiceDouble/PlayerRunSupport.sh"
prepare_work

fail() { report_failure "$1" first later; }

build_channel_data "$description" "ActivateUi|0"
cp "$theme" "$work/" || fail "no theme package $theme"

# The first opening of the day shows the splash page, a later one the profile page.
for page in splash profile; do
    echo '{"meta":{"type":"uidesc","timestamp":0},"data":{"title":"Welcome","groups":[{"items":[
          {"type":"row_onelinetext","title":"Twitter","href":"ambrel://twitterlogin"}]}]}}' \
        >"$work/fixtures/ambrel/$page.cuid"
done
# The double's own Twitter settings page is empty: this one holds the log-out link.
cat >"$work/script.json" <<'JSON'
{"/ambrel/twitter_settings.cuid": {"headers": {"Content-Type": "application/json"},
  "body": "{\"meta\":{\"type\":\"uidesc\",\"timestamp\":0},\"data\":{\"title\":\"Twitter\",\"groups\":[{\"items\":[{\"type\":\"row_onelinetext\",\"title\":\"Sign out\",\"href\":\"ambrel://twitterlogout\"}]}]}}"}}
JSON
start_double 100 --fixtures "$work/fixtures" --social-endpoints --script "$work/script.json"
# The SDK server and the Twitter hosts are all the double.
sed -e "s#\"baseURL\": *\"[^\"]*\"#\"baseURL\": \"https://127.0.0.1:$port/ambrel/\"#" \
    -e "s#\"\(twitterWebHost\|twitterAPIHost\|facebookGraphHost\)\": *\"[^\"]*\"#\"\1\": \"127.0.0.1:$port\"#" \
    "$settings" >"$work/settings.json"
[ "$(grep -c "127.0.0.1:$port" "$work/settings.json")" = 4 ] || fail "the settings have no hosts to replace"
export ZORVA_AMBREL_SETTINGS="$work/settings.json" ZORVA_CA_FILE="$work/ca.pem" ZORVA_REACHABILITY=wifi
export ZORVA_DEVICE_ID="social-run-device"

run() {
    local name=$1
    shift
    timeout -k 5 100 "$player" --data "$work/Data" --headless --frame-time 0.0333333333333 --device-orientation 3 "$@" \
        >"$work/$name.out" 2>"$work/$name.err" || fail "the $name run exited with $?"
}
# The page's first row at (320, 25) of the turned interface: surface pixel (295, 160).
{
    echo "45 began 0 295 160"
    echo "46 ended 0 295 160"
    for frame in 150 200 250 300 350; do echo "$frame link 0"; done
    echo "500 began 0 295 160"
    echo "501 ended 0 295 160"
} >"$work/first.txt"
run first --frames 560 --replay "$work/first.txt" --dump-ui 100
first_requests=$(wc -l <"$work/requests.log")
printf '45 began 0 295 160\n46 ended 0 295 160\n' >"$work/later.txt"
run later --frames 200 --replay "$work/later.txt"
kill "$double_pid" 2>/dev/null
wait "$double_pid" 2>/dev/null
double_pid=""

python3 - "$work" "$first_requests" <<'PY' || fail "see above"
import json, re, sys
work, first_count = sys.argv[1], int(sys.argv[2])
requests = [json.loads(l) for l in open(work + "/requests.log")]
first, later = requests[:first_count], requests[first_count:]
names = [r["path"] + ("?" + r["query"] if r["query"] else "") for r in first]

def position(name):
    if name not in names:
        sys.exit("the first run did not ask for %s:\n%s" % (name, "\n".join(names)))
    return names.index(name)

chain = ["/oauth/request_token", "/oauth/authorize?oauth_token=RT1", "/oauth/authorize?oauth_token=RT1&allow=1",
         "/oauth/access_token", "/ambrel/twitter_settings.cuid?twitterToken=AT-9&twitterSecretToken=AS9",
         "/ambrel/twitter_settings.cuid?logout=1"]
at = [position(name) for name in chain]
if at != sorted(at):
    sys.exit("the log-in and log-out came out of order:\n" + "\n".join(names))
if "TwitterDialog" not in re.search(r"^ui frame 100\n((?:Window|  ).*\n)*", open(work + "/first.out").read(), re.M).group(0):
    sys.exit("no Twitter dialog on the window at frame 100")
for name in ("first", "later"):
    text = open("%s/%s.out" % (work, name)).read() + open("%s/%s.err" % (work, name)).read()
    if "AT-9" in text or "AS9" in text:
        sys.exit("the %s run wrote a token out" % name)
later_names = [r["path"] + ("?" + r["query"] if r["query"] else "") for r in later]
if "/oauth/request_token" not in later_names or any("twitterToken" in n for n in later_names):
    sys.exit("the later run did not start signed out:\n" + "\n".join(later_names))
PY
echo "social run end to end passed"
