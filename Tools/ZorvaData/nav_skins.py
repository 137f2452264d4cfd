#!/usr/bin/env python3
"""Writes the project theme's navigation bar skins and their pictures into
Data/AmbrelTheme/AmbrelTheme/.

The phone bars: "globalnav_portrait" and "basicnav_portrait" (320 x 160, under
the page), "globalnav_landscape" and "basicnav_landscape" (160 x 320, left of
the page). The pad's left bars "padnav_left" (92 x 626) and "padnav_basic_left"
(92 x 353) and the bottom ones the callers name, "padnav_bottom" and
"padnav_basic_bottom" (the same, turned). The SDK parks the pad's bar at fixed
points of the screen while no popover is open (its right edge at 768 - 142 =
626 points, or 415 before sign-in, in landscape), so the bars are as long as
those points leave them. The full bars hold the four main tabs, the basic ones
the profile tab only; each has a back button and a close button. The items
never overlap: on a bar too short for all of them at full size they shrink
along it. Run it again after changing it.
"""
import json
import os

from pulltab_skins import png, rect, write

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Data", "AmbrelTheme", "AmbrelTheme")
TABS = (("profiletab", "profile.cuid"), ("challengestab", "challenges.cuid"),
        ("leaderboardstab", "leaderboard.cuid"), ("achievementstab", "achievements.cuid"))
BUTTON = 60
GAP = 10


def bar(size, across, tabs):
    """A bar of the given size; its tabs, then back and close, run along it
    (across: from left to right, else from top to bottom)."""
    w, h = size
    items = [dict(id="background", type="image", themesrc="images/nav/bar.png", **rect((0, 0, w, h)))]
    side = (h if across else w) - 2 * GAP
    length = w if across else h
    # Each item and the gap after it; the tabs from the start, the two buttons at the end.
    step = min(BUTTON + GAP, (length - GAP) // (len(tabs) + 2))
    button = step - GAP
    for k, (tab_id, href) in enumerate(tabs):
        along = GAP + k * step
        frame = (along, GAP, button, side) if across else (GAP, along, side, button)
        items.append(dict(id=tab_id, type="tab", href=href, image="images/nav/tab.png",
                          depressedimage="images/nav/tab_down.png", **rect(frame)))
    for k, (button_id, picture) in enumerate((("backbutton", "back"), ("closebutton", "close"))):
        along = length - (2 - k) * step
        frame = (along, GAP, button, side) if across else (GAP, along, side, button)
        items.append(dict(id=button_id, type="button", image="images/nav/%s.png" % picture,
                          depressedimage="images/nav/%s_down.png" % picture, **rect(frame)))
    return {"items": items}


def write_skin(name, content):
    write(os.path.join(ROOT, name + ".ctd"), json.dumps(content, indent=1) + "\n")


def main():
    for prefix, tabs in (("globalnav", TABS), ("basicnav", TABS[:1])):
        write_skin(prefix + "_portrait", bar((320, 160), True, tabs))
        write_skin(prefix + "_landscape", bar((160, 320), False, tabs))
    for prefix, tabs, length in (("padnav", TABS, 626), ("padnav_basic", TABS[:1], 353)):
        write_skin(prefix + "_left", bar((92, length), False, tabs))
        write_skin(prefix + "_bottom", bar((length, 92), True, tabs))
    images = os.path.join(ROOT, "images", "nav")
    write(os.path.join(images, "bar.png"), png(4, 4, (30, 36, 52, 255)))
    write(os.path.join(images, "tab.png"), png(4, 4, (70, 90, 140, 255)))
    write(os.path.join(images, "tab_down.png"), png(4, 4, (120, 150, 220, 255)))
    write(os.path.join(images, "back.png"), png(4, 4, (200, 200, 210, 255)))
    write(os.path.join(images, "back_down.png"), png(4, 4, (150, 150, 160, 255)))
    write(os.path.join(images, "close.png"), png(4, 4, (190, 60, 50, 255)))
    write(os.path.join(images, "close_down.png"), png(4, 4, (140, 40, 30, 255)))


if __name__ == "__main__":
    main()
