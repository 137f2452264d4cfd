#!/usr/bin/env python3
"""Writes the project theme's edge pull-tab skins and tab pictures into
Data/AmbrelTheme/AmbrelTheme/.

For each edge (bottom, right, top, left): a portrait and a landscape skin per
page (news, leaderboard, ...) and per tab count (ambrel_1tab ... ambrel_4tab),
each with a "_overlay" skin for its foreground strip, the panels' rest frames
("overlay_position", phone and pad), and the tab pictures the session names
(images/pulltab_<edge>/tab_<name>[_contract|_expand].png).

A panel is as deep as the open panel stands in (354 points across the long
side, 320 across the short one) and lies just outside its edge; its strip of
tabs, 25 points deep, faces the screen. Run it again after changing it.
"""
import json
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Data", "AmbrelTheme", "AmbrelTheme")
EDGES = ("bottom", "right", "top", "left")
STRIP = 25
# (name, tab picture, page) of the single-page skins.
PAGES = (
    ("news", "news", "inbox.cuid"),
    ("leaderboard", "leaderboards", "leaderboard.cuid"),
    ("achievements", "achievements", "achievements.cuid"),
    ("gifting", "gifting", "promotional_gifts.cuid"),
    ("challenges", "challenges", "challenges.cuid"),
    ("profile", "profile", "profile.cuid"),
    ("ambrel", "ambrel", "ambrel.cuid"),
    ("findfriends", "friends", "find_friends.cuid"),
)
PICTURES = ("news", "leaderboards", "achievements", "gifting", "challenges", "profile", "ambrel", "friends",
            "virtualgoods", "virtualcurrencies")
SCREENS = {"phone": (320, 480), "pad": (768, 1024)}


def depth(edge, landscape):
    vertical = edge in ("bottom", "top")
    return 354 if vertical != landscape else 320


def panel_frame(edge, landscape, screen):
    w, h = screen if not landscape else (screen[1], screen[0])
    d = depth(edge, landscape)
    return {
        "bottom": (0, h, w, d),
        "top": (0, -d, w, d),
        "right": (w, 0, d, h),
        "left": (-d, 0, d, h),
    }[edge]


def strip_frame(edge, landscape):
    """The tab strip's rectangle inside the panel (phone sizes)."""
    _, _, w, h = panel_frame(edge, landscape, SCREENS["phone"])
    return {
        "bottom": (0, 0, w, STRIP),
        "top": (0, h - STRIP, w, STRIP),
        "right": (0, 0, STRIP, h),
        "left": (w - STRIP, 0, STRIP, h),
    }[edge]


def tab_frame(edge, landscape, k):
    sx, sy, _, _ = strip_frame(edge, landscape)
    if edge in ("bottom", "top"):
        return (sx + 10 + 62 * k, sy, 60, STRIP)
    return (sx, sy + 10 + 62 * k, STRIP, 60)


def back_frame(edge, landscape):
    sx, sy, sw, sh = strip_frame(edge, landscape)
    if edge in ("bottom", "top"):
        return (sx + sw - 70, sy, 60, STRIP)
    return (sx, sy + sh - 70, STRIP, 60)


def rect(frame):
    x, y, w, h = frame
    return {"x": x, "y": y, "w": w, "h": h}


def tab_item(edge, landscape, k, tab_id, picture, href):
    folder = "images/pulltab_%s/tab_%s" % (edge, picture)
    item = {"id": tab_id, "type": "tab", "href": href, "image": folder + ".png",
            "contractimage": folder + "_contract.png", "expandimage": folder + "_expand.png"}
    item.update(rect(tab_frame(edge, landscape, k)))
    return item


def skin(edge, landscape, tabs):
    _, _, w, h = panel_frame(edge, landscape, SCREENS["phone"])
    items = [dict(id="background", type="image", themesrc="images/pulltab_%s/panel.png" % edge, **rect((0, 0, w, h)))]
    items += [tab_item(edge, landscape, k, *tab) for k, tab in enumerate(tabs)]
    items.append(dict(id="backbutton", type="button", image="images/pulltab_%s/back.png" % edge,
                      **rect(back_frame(edge, landscape))))
    return {"items": items}


def overlay(edge, landscape):
    return {"items": [dict(id="foreground", type="image", themesrc="images/pulltab_%s/strip.png" % edge,
                           **rect(strip_frame(edge, landscape)))]}


def png(width, height, rgba):
    row = b"\x00" + bytes(rgba) * width
    raw = row * height

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(path, mode) as f:
        f.write(data)


def write_skin(name, content):
    write(os.path.join(ROOT, "pulltab", name + ".ctd"), json.dumps(content, indent=1) + "\n")


def main():
    for edge in EDGES:
        for landscape, suffix in ((False, "portrait"), (True, "landscape")):
            for name, picture, page in PAGES:
                base = "%s/%s_%s" % (edge, name, suffix)
                write_skin(base, skin(edge, landscape, [(name + "tab", picture, page)]))
                write_skin(base + "_overlay", overlay(edge, landscape))
            for n in range(1, 5):
                base = "%s/ambrel_%dtab_%s" % (edge, n, suffix)
                tabs = [("tab%d" % (k + 1), PICTURES[k], PAGES[k][2]) for k in range(n)]
                write_skin(base, skin(edge, landscape, tabs))
                write_skin(base + "_overlay", overlay(edge, landscape))
        frames = {}
        for device, key in (("phone", "iPhoneFrames"), ("pad", "iPadFrames")):
            frames[key] = []
            for orientation, landscape in (("portrait", False), ("portraitup", False),
                                           ("landscapeleft", True), ("landscaperight", True)):
                frames[key].append(dict(id=orientation, **rect(panel_frame(edge, landscape, SCREENS[device]))))
        write_skin(edge + "/overlay_position", frames)

        images = os.path.join(ROOT, "images", "pulltab_" + edge)
        write(os.path.join(images, "panel.png"), png(4, 4, (24, 28, 40, 230)))
        write(os.path.join(images, "strip.png"), png(4, 4, (255, 255, 255, 40)))
        write(os.path.join(images, "back.png"), png(30, 12, (200, 200, 210, 255)))
        across = edge in ("bottom", "top")
        size = (60, STRIP) if across else (STRIP, 60)
        for picture in PICTURES:
            write(os.path.join(images, "tab_%s.png" % picture), png(*size, (70, 90, 140, 255)))
            write(os.path.join(images, "tab_%s_contract.png" % picture), png(*size, (160, 110, 50, 255)))
            write(os.path.join(images, "tab_%s_expand.png" % picture), png(*size, (60, 170, 90, 255)))


if __name__ == "__main__":
    main()
