#!/usr/bin/env python3
"""Writes the stages' wave scripts, one text file a level: level0.txt to
level35.txt for the six locations' six stages and level100.txt to
level105.txt for their bonus stages. Run it again after changing the tables
below; the data build reads the files it writes.

A script file holds one wave a line: the wave's text in double quotes, then
the script mark "!" and the wave-end mark "#end". Lines without "!" are
notes. A wave's text is its entries separated by "|"; an entry's fields are
the start delay in seconds, the kind's name, the path, the speed, the health,
the kill points and, for some kinds, one more field (the bonus names, the
info card's number or the signaller's call). Every wave opens with an EVENT
entry, whose health is the banner's countdown in seconds.
"""
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))

# Routes of the path sets: regular stages of location g use set 2g, a
# location's last stage and its bonus stage set 2g + 1.
ROUTES = [7, 9, 7, 10, 10, 12, 9, 14, 10, 16, 12, 20]

# The kinds that fight, in the order they join the stages: the first stage
# that sends them, their speed, health and kill points at stage 0, and the
# info card that a trigger shows on their first stage (0: none).
KINDS = [
    # name            first speed health points card
    ("WALKER",           0, 3.0,   3,  10,  0),
    ("HEAVY",            1, 1.8,  12,  40,  5),
    ("RAIDER",           3, 3.9,   8,  30, 13),
    ("GUNNER",           4, 2.4,   5,  25,  3),
    ("GRENADIER",        6, 2.4,   6,  30, 14),
    ("SENTRY",           8, 2.7,  10,  35, 21),
    ("BURSTGUNNER",     10, 2.4,   8,  40, 19),
    ("SIGNALLER",       11, 3.3,   5,  30, 17),
    ("PHANTOM",         12, 3.0,   6,  45, 20),
    ("BOMBCARRIER",     14, 2.1,  10,  50, 16),
    ("ROLLINGBOMB",     16, 4.5,   2,  15, 15),
    ("SPLITTER",        18, 2.7,   8,  40, 18),
    ("TURNINGSENTRY",   20, 2.7,  12,  45, 21),
]

# The stages that offer a unit kind first (the gun unit from stage 1, the
# slowing unit from 7, the mortar from 13) show its info card: how to build
# one, and why the gun holds fire meanwhile.
UNIT_CARDS = {1: 10, 7: 11, 13: 12}

# Kinds that are not enemies: civilians to spare (from stage 2, card 22) and
# bonus drops (from stage 2, card 23).
CIVILIAN_FROM, CIVILIAN_CARD = 2, 22
BONUS_FROM, BONUS_CARD = 2, 23
BONUS_NAMES = ["Medkit^Ammo", "Rockets^Charges", "Fuel^Medkit", "Crate^Ammo^Fuel"]

LOCATIONS = ["meadow", "canyon", "marsh", "tundra", "ruins", "citadel"]

# Stage 0 is written out: two short waves of slow walkers on routes 0 and 1,
# which meet in front of the gate, and no cards.
STAGE_ZERO = [
    "0,EVENT,0,1,3,0|1,WALKER,0,4,2,10|3,WALKER,1,4,2,10|5,WALKER,0,4,2,10",
    "0,EVENT,0,1,3,0|1,WALKER,1,4,2,10|3,WALKER,0,4,2,10|5,WALKER,1,4,2,10",
]


def number(value):
    text = ("%.2f" % value).rstrip("0").rstrip(".")
    return text if text else "0"


def route_count(level):
    if level >= 100:
        return ROUTES[2 * (level - 100) + 1]
    return ROUTES[2 * (level // 6) + (1 if level % 6 == 5 else 0)]


def start_path(name, routes, rng):
    # Grenadiers walk routes 1 and 2 or 4 and 5 in turn; carriers walk 1 to 4
    # and leave their bombs on 5 to 7; raiders go back and forth on 1 and 2.
    if name == "GRENADIER":
        return rng.choice([1, 4])
    if name in ("BOMBCARRIER", "RAIDER"):
        return rng.randint(1, 4)
    return rng.randrange(routes)


def waves_for(level):
    if level == 0:
        return STAGE_ZERO
    rng = random.Random(level)
    bonus = level >= 100
    step = 6 * (level - 100) + 5 if bonus else level
    routes = route_count(level)
    toughness = 1.0 + step / 15.0
    pace = 1.0 + step / 120.0
    kinds = [k for k in KINDS if k[1] <= step and not (k[0] == "BOMBCARRIER" and routes < 8)]
    new_kinds = [] if bonus else [k for k in kinds if k[1] == level]
    wave_count = 6 if bonus else min(7, 3 + step // 8)
    gap = max(0.7, 2.6 - step * 0.05)
    waves = []
    for w in range(wave_count):
        entries = ["0,EVENT,0,1,%d,0" % (5 if w == 0 else 4)]
        delay = 1.0
        if w == 0:
            for card in ([UNIT_CARDS[level]] if level in UNIT_CARDS else []) + \
                        [k[5] for k in new_kinds if k[5]] + \
                        ([CIVILIAN_CARD] if level == CIVILIAN_FROM else []) + \
                        ([BONUS_CARD] if level == BONUS_FROM else []):
                entries.append("%s,TRIGGER,0,1,1,0,%d" % (number(delay), card))
        count = 3 + step // 4 + w + (2 if bonus else 0)
        # The newest kinds come more often on their first stages.
        pool = [k for k in kinds for _ in range(3 if k in new_kinds else 1)]
        for i in range(count):
            name, _, speed, health, points, _ = rng.choice(pool)
            path = start_path(name, routes, rng)
            entries.append("%s,%s,%d,%s,%d,%d" % (number(delay), name, path, number(speed * pace),
                                                  max(1, round(health * toughness)), points))
            if name == "SIGNALLER":
                entries[-1] += ",call"
            delay += gap * rng.uniform(0.6, 1.4)
        if step >= CIVILIAN_FROM and w % 2 == 1:
            entries.append("%s,CIVILIAN,%d,2.7,1,0" % (number(delay / 2), rng.randrange(routes)))
        if step >= BONUS_FROM and w == wave_count - 2:
            entries.append("%s,BONUS,0,1,1,0,%s" % (number(delay / 2), rng.choice(BONUS_NAMES)))
        if step >= 16 and w == wave_count - 1:
            entries.append("%s,SPLITTER,%d,%s,%d,60" % (number(delay), rng.randrange(routes),
                                                       number(2.7 * pace), round(8 * toughness)))
        waves.append("|".join(entries))
    return waves


def header(level):
    if level >= 100:
        return "Bonus stage of the %s: every kind met there, six waves." % LOCATIONS[level - 100]
    return "Stage %d of the %s." % (level % 6 + 1, LOCATIONS[level // 6])


def main():
    for level in list(range(36)) + list(range(100, 106)):
        lines = [header(level), "One wave a line, then the script mark and the wave's end."]
        lines += ['"%s" ! #end' % wave for wave in waves_for(level)]
        with open(os.path.join(HERE, "level%d.txt" % level), "w") as out:
            out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
