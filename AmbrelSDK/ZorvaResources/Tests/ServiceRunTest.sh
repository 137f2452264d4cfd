#!/usr/bin/env bash
# The game with its local publisher service, as scripts/run plays it headless
# (replayed taps, the fixed clock, seed 1, the network settled between frames):
#   1. the main menu's service button opens the SDK's interface (its bar's red
#      close button in the frame);
#   2. with the service stopped, the player as scripts/run sets it up: the
#      same taps show the SDK's no-connection dialog, the log says the service
#      could not be reached, a tap on the close button closes the interface
#      and the menu goes on (the scripts read the closing, the play button
#      leads on); the whole game then plays stage 0, whose results post the
#      grand total, which the SDK's outbox keeps;
#   3. a second scripts/run listens on the output folder's port again: the
#      kept post arrives (the service's log holds it with a valid signature,
#      its state the score), and the run browses the leaderboards page, the
#      grand total's whole board (both showing the score: the row's text in
#      the view dump) and the awards, then closes;
#   4. the same on the tablet model (768 x 1024 points): the bar at the left
#      edge, the leaderboards in a popover beside it (its rows' colour in the
#      frame), the awards, the close button resumes the menu;
#   5. a state file that is not JSON is reported and moved aside, not emptied.
# The runs with the service log no SDK error (a skin missing from the theme,
# say). Taps on the SDK's bars go to the centres of the theme's items. The
# runs see a home folder of the test's, with no settings pointing elsewhere
# and, as in a shell over ssh or cron, no runtime folder: all they keep is in
# the output folder, and the home stays empty.
#   ServiceRunTest.sh <build folder> <work folder>
set -u
build=$1 work=$2
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
source "$root/Tools/AmbrelServiceDouble/PlayerRunSupport.sh"
prepare_work
# scripts/run chooses where the player's files go.
unset ZORVA_HOME XDG_CACHE_HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_RUNTIME_DIR TMPDIR PULSE_SERVER SDL_AUDIODRIVER \
    ZORVA_AMBREL_SETTINGS ZORVA_CA_FILE ZORVA_STORE
out="$work/out"
service="$out/service"

fail() {
    [ -f "$service/requests.log" ] && cp "$service/requests.log" "$work/requests.log"
    report_failure "$1" opened reopened first second tablet short
}

# The output folder's port, outside the range the system hands out, so that
# no other program takes it between the runs: the post the SDK keeps names it.
# The service folder as a run leaves it (its marker), with that port.
mkdir -p "$service"
echo "made by scripts/run" >"$service/.made-by-scripts-run"
python3 - "$service/port" <<'PY' || fail "no free port below the system's range"
import random, socket, sys
low = int(open("/proc/sys/net/ipv4/ip_local_port_range").read().split()[0])
for port in random.sample(range(max(1024, low - 12000), low), 200):
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", port))
    except OSError:
        continue
    finally:
        s.close()
    open(sys.argv[1], "w").write("%d\n" % port)
    break
else:
    sys.exit(1)
PY
port=$(cat "$service/port")

names="$root/Scripts/Flow/GameNames.json"

# The service's awards say what the game posts them for: the game's award table pairs the service's
# ids with its own awards, which a region's clear, a region cleared with no foe through, every unit
# spot filled, the downs and rescues counted over time or a unit at its top level unlock (a single
# stage earns none). No service id may be posted for two things.
python3 - "$names" "$root/Scripts" "$root/Data/Ambrel/RunWorld.json" <<'PY' || fail "see above"
import json, re, sys
names = json.load(open(sys.argv[1]))["names"]
def ints(path, name):
    text = open(sys.argv[2] + "/" + path).read()
    return [int(v) for v in re.search(name + r"\s*=\s*\{?([\d,\s]+)", text).group(1).replace(" ", "").strip(",").split(",")]
order = ints("Flow/MainMenuScreen.cs", "AwardOrder")
service = dict(zip(order, names["AwardServiceIds"]))
regions = ["meadows", "canyon", "marsh", "tundra", "ruins", "citadel"]
rules = {}
def rule(award, text):
    if award not in service:
        return
    if rules.setdefault(service[award], text) != text:
        sys.exit("the game posts the service's award %s for %r and for %r" % (service[award], rules[service[award]], text))
for r, award in enumerate(ints("Map/StageResults.cs", "RegionClearAwards")):
    rule(award, "Clear every stage of the %s." % regions[r])
for r, award in enumerate(ints("Map/StageResults.cs", "NoEscapeRegionAwards")):
    rule(award, "Clear every stage of the %s with no foe getting through." % regions[r])
rule(ints("Controller/RunLevelBuild.cs", "FullSpotsAward")[0], "Fill every unit spot of a stage.")
# The achievements that name their award: one without a record posts nothing.
named = [(names["KillAwardA"], "Down a thousand foes in one stage."),
         (names["KillAwardB"], "Down a thousand foes in one sitting."),
         (names["KillAwardC"], "Down ten thousand foes in one sitting."),
         (names["RescueAward"], "See a hundred civilians through."),
         (names["UnitAchievementKeys"][0], "Raise a gun unit to its top level."),
         (names["UnitAchievementKeys"][1], "Raise a slowing unit to its top level."),
         (names["UnitAchievementKeys"][2], "Raise a mortar unit to its top level.")]
for name, text in named:
    if name in names["AwardIds"]:
        rule(names["AwardIds"].index(name), text)
for award in json.load(open(sys.argv[3]))["achievements"]:
    if rules.get(award["id"]) != award["description"]:
        sys.exit("the service's award %s says %r; the game posts it for: %r" %
                 (award["id"], award["description"], rules.get(award["id"], "nothing")))
PY
name() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["names"][sys.argv[2]])' "$names" "$1"; }
map_level=$(name ResultsLevelName)

# play <run> <replay> <frames> [player options...]: scripts/run with the taps.
play() {
    local run=$1 replay=$2 frames=$3
    shift 3
    env -u DISPLAY -u WAYLAND_DISPLAY RUN_NO_BUILD=1 BUILD_DIR="$build" RUN_OUT="$out" \
        timeout -k 5 200 "$root/scripts/run" --frame-time 0.0333333333 --random-seed 1 --settle-network \
        --replay "$replay" --frames "$frames" "$@" >"$work/$run.out" 2>"$work/$run.err" ||
        fail "the $run run exited with $?"
}

# centre <skin> <item id> <screen height>: where a tap (pixels from the bottom
# left of the landscape screen) hits the centre of an item of a bar of the
# theme, the bar standing at the screen's top left.
centre() {
    python3 -c 'import json, sys
item = [i for i in json.load(open(sys.argv[1]))["items"] if i.get("id") == sys.argv[2]][0]
print("%g %g" % (item["x"] + item["w"] / 2, float(sys.argv[3]) - item["y"] - item["h"] / 2))' \
        "$root/Data/AmbrelTheme/AmbrelTheme/$1.ctd" "$2" "$3" || { echo "no item $2 in the skin $1" >&2; return 1; }
}
# tap <frame> <frames held> <x y>: a finger down and up again.
tap() {
    printf '%d began 0 %s\n%d ended 0 %s\n' "$1" "$3" $(($1 + $2)) "$3"
}

# The intro's tap, the service button (-119, -75 of the menu: pixel 121, 85
# from the bottom left), the bar's close button.
intro_and_service="$(tap 300 6 "240 160")
$(tap 400 4 "121 85")"
close_button=$(centre globalnav_landscape closebutton 320)
close=$(tap 460 3 "$close_button")
# The whole game's taps after the menu, up to the results' next button, 120 frames later.
printf '%s\n%s\n' "$intro_and_service" "$close" >"$work/first.replay"
cmake -DOUT="$work/first-whole.replay" -DFROM=400 -DUNTIL=3023 -DSHIFT=120 -P "$root/Tests/Support/WholeGameReplay.cmake" ||
    fail "the whole game's taps could not be read"
cat "$work/first-whole.replay" >>"$work/first.replay"

# The interface open over the paused menu: its bar's red close button.
printf '%s\n' "$intro_and_service" >"$work/opened.replay"
play opened "$work/opened.replay" 446 --screenshot "$work/opened.png"
PYTHONPATH="$here/../../../Tests/Support" python3 - "$work/opened.png" $close_button <<'PY' || fail "see above"
import sys
import PngPixels
width, height, pixel = PngPixels.load(sys.argv[1])
x, y = int(float(sys.argv[2])), height - 1 - int(float(sys.argv[3]))
r, g, b = pixel(x, y)
if (width, height) != (480, 320) or not (r > 150 and g < 100 and b < 100):
    sys.exit("no red close button of the interface's bar: %d x %d, (%d, %d) is %s" % (width, height, x, y, (r, g, b)))
PY
grep -q "\[Ambrel\] processing command (ActivateUi, 0)" "$work/opened.out" || fail "the service button sent nothing"

# Opened again after a change of level (to the guide and back): the bar is drawn again, not a
# black frame (a level's textures once took the overlay's with them).
printf '%s\n' "$intro_and_service" "$close" "$(tap 500 4 "118 172")" "$(tap 660 4 "62 25")" "$(tap 800 4 "121 85")" \
    >"$work/reopened.replay"
play reopened "$work/reopened.replay" 846 --screenshot "$work/reopened.png"
PYTHONPATH="$here/../../../Tests/Support" python3 - "$work/reopened.png" $close_button <<'PY' || fail "see above"
import sys
import PngPixels
width, height, pixel = PngPixels.load(sys.argv[1])
x, y = int(float(sys.argv[2])), height - 1 - int(float(sys.argv[3]))
r, g, b = pixel(x, y)
if not (r > 150 and g < 100 and b < 100):
    sys.exit("the interface opened after a change of level shows no red close button: (%d, %d) is %s" %
             (x, y, (r, g, b)))
PY
[ "$(grep -c "\[Ambrel\] processing command (ActivateUi, 0)" "$work/reopened.out")" = 2 ] ||
    fail "the reopened run did not open the interface twice"

grep -q "127.0.0.1:$port/" "$service/settings.json" || fail "the run did not listen on the folder's port $port"

# The whole game with the service stopped, as scripts/run sets the player up (the settings it left
# point at the folder's port, where nothing listens now): the no-connection dialog over the page
# the menu opened; the stage's score is kept by the SDK's outbox in the player's documents.
ZORVA_HOME="$out/player" ZORVA_AMBREL_SETTINGS="$service/settings.json" ZORVA_CA_FILE="$service/ca.pem" \
    timeout -k 5 200 "$build/Tools/Player/zorva-player" --data "$out/Data" --headless --frames 3180 \
    --frame-time 0.0333333333 --random-seed 1 --settle-network --device-orientation 3 --replay "$work/first.replay" \
    --dump-ui 440 >"$work/first.out" 2>"$work/first.err" || fail "the run without the service exited with $?"
python3 - "$work/first.out" "$map_level" "$port" <<'PY' || fail "see above"
import re, sys
out, level, port = open(sys.argv[1]).read(), sys.argv[2], sys.argv[3]
def at(text, after=0):
    found = out.find(text, after)
    if found < 0:
        sys.exit("the run without the service lacks %r (after offset %d)" % (text, after))
    return found
opened = at("[Ambrel] processing command (ActivateUi, 0)")
at("Ambrel Error: the service could not be reached for https://127.0.0.1:%s/" % port, opened)
tree = out[at("ui frame 440"):].split("\nui frame", 1)[0]
if 'SkinnedView frame={{20, 20}, {280, 280}} type="dialog_onebutton"' not in tree:
    sys.exit("no no-connection dialog over the page at frame 440:\n" + tree)
closed = at("[Ambrel] ambrelUiDeactivated", opened)
at("AmbrelBridge: the SDK interface was closed", closed)
at('"%s" loaded' % level, closed)
score = re.search(r"^\[Ambrel\] processing command \(PostLeaderboardResult, dm_grand_total, (\d+), ", out, re.M)
if not score:
    sys.exit("the stage's results posted no score")
open(sys.argv[1] + ".score", "w").write(score.group(1))
PY
score=$(cat "$work/first.out.score")
grep -q "leaderboard_score_obtained" "$out/player/Documents/PostManager" ||
    fail "the SDK's outbox in the output folder does not keep the score's post"

# A second run browses: the service button, the bar's leaderboards tab, the grand total's first
# row (320, 53 of the landscape interface: pixel 320, 267) for the whole board, the awards tab,
# the close button.
printf '%s\n' "$intro_and_service" "$(tap 440 3 "$(centre globalnav_landscape leaderboardstab 320)")" \
    "$(tap 480 1 "320 267")" "$(tap 520 1 "$(centre globalnav_landscape achievementstab 320)")" \
    "$(tap 560 1 "$close_button")" >"$work/second.replay"
play second "$work/second.replay" 600 --dump-ui 478 --dump-ui 518 --dump-ui 558
cp "$service/requests.log" "$work/second-requests.log"
# The post kept while the service was down, arrived at the same address.
python3 - "$work/second-requests.log" "$score" <<'PY' || fail "see above"
import json, sys
requests = [json.loads(line) for line in open(sys.argv[1]) if line.strip()]
posts = [r for r in requests if r["path"] == "/leaderboard_score_obtained"]
if len(posts) != 1 or posts[0]["method"] != "POST" or posts[0]["status"] != 200 or posts[0]["sig"] != "ok" or \
        not posts[0]["query"].startswith("leaderboardID=dm_grand_total&value=%s.000000&sig=" % sys.argv[2]):
    sys.exit("the kept score post in the service's log: %r" % posts)
if any(r["sig"] in ("bad", "missing") for r in requests):
    sys.exit("a request was refused for its signature")
PY
grep -q "\"dm_grand_total\": $score" "$service/state.json" || fail "the service's state does not hold the score: $(cat "$service/state.json")"
python3 - "$work/second.out" "$score" <<'PY' || fail "see above"
import re, sys
out = open(sys.argv[1]).read()
def tree(frame):
    m = re.search(r"^ui frame %d\n((?:Window|  ).*\n)*" % frame, out, re.M)
    if not m:
        sys.exit("no view tree at frame %d" % frame)
    return m.group(0)
row = 'type="row_onelinetext" text="%s. Wayfarer  {:,}"'.format(int(sys.argv[2]))
pages = [(478, "the leaderboards page", ["Grand total, every region", "Meadows"]),
         (518, "the grand total's board", ["Grand total, every region"]),
         (558, "the awards page", ["Awards"])]
for frame, what, titles in pages:
    shown = tree(frame)
    for title in titles:
        if 'Label frame={{0, ' not in shown or ('text="%s"' % title) not in shown:
            sys.exit("%s lacks its title %r at frame %d:\n%s" % (what, title, frame, shown))
    if frame < 558 and not re.search(row % r"\d+", shown):
        sys.exit("%s does not show the posted score at frame %d:\n%s" % (what, frame, shown))
if 'text="Meadows"' in tree(518) or 'text="Not yet: Meadows held"' not in tree(558) and \
        'text="Won: Meadows held"' not in tree(558):
    sys.exit("the board or the awards page is not the one asked for:\n%s%s" % (tree(518), tree(558)))
closed = out.find("[Ambrel] ambrelUiDeactivated")
if closed < 0 or out.find("AmbrelBridge: the SDK interface was closed", closed) < 0:
    sys.exit("the close button did not give the game back")
PY

# The tablet model: the game's menu is the phone's times 1024 / 480 (all 480 units across, a band
# above and below), so the service button (-119, -75 of the menu) is at pixel 258, 224 and the
# play button (-125, 58) at 245, 508. The SDK's
# bar stands at the left edge, its tabs open their pages in a popover beside it. The popover's
# row (390, 100 of the screen: pixel 390, 667) and the bar's close button are read at frame 470.
bar_close=$(centre padnav_left closebutton 768)
printf '%s\n' "$(tap 300 6 "240 160")" "$(tap 400 4 "258 224")" "$(tap 440 3 "$(centre padnav_left leaderboardstab 768)")" \
    "$(tap 480 3 "$(centre padnav_left achievementstab 768)")" "$(tap 520 3 "$bar_close")" "$(tap 580 4 "245 508")" \
    >"$work/tablet.replay"
bar_close_pixel=$(printf '%.0f,%.0f' $bar_close)
ZORVA_MACHINE=iPad1,1 play tablet "$work/tablet.replay" 700 --screen 768x1024 --dump-ui 471 --dump-ui 518 \
    --pixels "390,667;$bar_close_pixel" --pixels-at 470
PYTHONPATH="$here/../../../Tests/Support" python3 - "$work/tablet.out" "$score" "$map_level" "$root/Data/AmbrelTheme/AmbrelTheme" \
    "$bar_close_pixel" <<'PY' || fail "see above"
import re, sys
import PngPixels
out, score, level, theme, close = open(sys.argv[1]).read(), int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
def tree(frame):
    m = re.search(r"^ui frame %d\n((?:Window|  ).*\n)*" % frame, out, re.M)
    if not m:
        sys.exit("no view tree at frame %d" % frame)
    return m.group(0)
def at(text, after=0):
    found = out.find(text, after)
    if found < 0:
        sys.exit("the tablet run lacks %r (after offset %d)" % (text, after))
    return found
if not tree(471).startswith("ui frame 471\nWindow frame={{0, 0}, {768, 1024}}\n"):
    sys.exit("the tablet's window is not the screen's size:\n" + tree(471))
box = re.search(r"PopoverView frame=\{\{([-\d.]+), ([-\d.]+)\}, \{([\d.]+), ([\d.]+)\}\}", tree(471))
if not box or 'text="Grand total, every region"' not in tree(471) or \
        not re.search(r'text="\d+\. Wayfarer  %s"' % re.escape("{:,}".format(score)), tree(471)):
    sys.exit("no leaderboards popover showing the posted score at frame 471:\n" + tree(471))
x, y, w, h = map(float, box.groups())
if not (0 <= x and x + w <= 1024 and 0 <= y and y + h <= 768 and x <= 390 <= x + w and y <= 100 <= y + h):
    sys.exit("the popover is not on the screen beside the bar: %s" % (box.group(0),))
def seen(point):
    m = re.search(r"^pixel %s: (\d+) (\d+) (\d+)$" % point, out, re.M)
    if not m:
        sys.exit("no pixel %s read" % point)
    return tuple(map(int, m.groups()))
def near(a, b):
    return all(abs(p - q) <= 8 for p, q in zip(a, b))
row = PngPixels.load(theme + "/images/dialog/row.png")[2](10, 10)
red = PngPixels.load(theme + "/images/nav/close.png")[2](0, 0)
if not near(seen("390,667"), row) or not near(seen(close), red):
    sys.exit("the popover's row (%s) or the bar's close button (%s) is not in the frame: %s, %s" %
             (row, red, seen("390,667"), seen(close)))
if 'text="Awards"' not in tree(518) or "PopoverView" not in tree(518):
    sys.exit("no awards popover at frame 518:\n" + tree(518))
opened = at("[Ambrel] ambreliPadPopoversActivated 1")
closed = at("[Ambrel] ambrelUiDeactivated", opened)
at("AmbrelBridge: the SDK interface was closed", closed)
at('"%s" loaded' % level, closed)
PY

# A state file that is not JSON: reported at the start and moved aside whole.
echo '{"scores": {"dm_grand_total": 12' >"$service/state.json"
printf '300 began 0 240 160\n306 ended 0 240 160\n' >"$work/short.replay"
play short "$work/short.replay" 20
grep -q "service: .*state file .* cannot be read; moved aside as .*state.json.unreadable-1" "$work/short.err" ||
    fail "the unreadable state was not reported: $(cat "$work/short.err")"
[ "$(cat "$service/state.json.unreadable-1")" = '{"scores": {"dm_grand_total": 12' ] || fail "the unreadable state was not kept"

# The runs with the service reached it and found all they asked of the theme: no SDK error, the
# store knew the goods the settings name, and the overlay was drawn without a GL call refused.
for run in opened reopened second tablet; do
    errors=$(grep -h "Ambrel Error\|\[QVTheming\]\|OpenGLES error\|Invalid product identifiers" \
        "$work/$run.out" "$work/$run.err")
    [ -z "$errors" ] || fail "the $run run logged SDK errors: $errors"
done

# The player's documents beside the service's files, and nothing in the home the runs saw.
[ -s "$out/player/Documents/DataStore" ] || fail "the SDK's data store is not in the output folder"
written=$(cd "$HOME" && find . -mindepth 1 | head -5)
[ -z "$written" ] || fail "the runs wrote in the home folder: $written"
grep -rq "$(cut -d' ' -f1 "$service/identity")" "$work/first.out" "$work/first.err" "$work/second.out" \
    "$work/second.err" && fail "the secret key was printed"
echo "service run end to end passed"
