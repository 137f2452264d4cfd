#!/usr/bin/env python3
"""Writes the stages' placeholder art into Data/Game/Game.json.

The art lives in the template "stageArt", which the template "stage" uses as
its last entry: the meshes (as "shape" descriptions the data tool turns into
geometry), the vertex-colour shader and material, the particles' soft dot and
material, the renderers and mesh filters, and the bone objects of the enemy
figures. Outside that block the script only touches what it must: it adds
component entries and children to the stage's existing objects, turns the
enemies' skin renderers into skinned mesh renderers, gives the effect prefabs
their particle animators and renderers, puts motion into the characters'
clips, and frames the stage camera. Run it again after changing it: every
edit it makes is replaced, not repeated, and a run over its own output
changes nothing.
"""
import json
import math
import os
import re
import stat
import tempfile

GAME = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Data", "Game", "Game.json")
LIBRARY = "library/zorva default resources"
PARTICLE_ALPHA_BLEND = "#203"  # the built-in "Particle Alpha Blend" shader

MESH_FILTER, MESH_RENDERER, SKINNED_RENDERER = 33, 23, 137
PARTICLE_ANIMATOR, PARTICLE_RENDERER = 12, 26

GROUND = (0.42, 0.56, 0.27)
SHOT = (1.0, 0.92, 0.45)
SKIN_TONE = (0.93, 0.78, 0.62)

# The enemy models: prototype object, body colour, look, and the figure's
# radius in world units. The radius is the hit capsule's (collider radius
# times the body's scale) where that makes a figure of walking size. The
# heavy walker's and the gunner's bodies are scaled so that their capsules
# (radius 11.5 and 3.45 in the body's space) are the figure's size: at the
# walkers' scale of 100 they were hundreds of units wide, the gun's muzzle
# stood inside them and no shot ever met them. The kinds whose capsule is
# still larger (the bomb carrier) or far smaller (the civilians, whose small
# capsule keeps the player's shots off them) get a figure of their role's
# size instead.
ENEMIES = [
    ("e_figureA", (0.78, 0.20, 0.16), "walker", 8.05),
    ("e_figureB", (0.18, 0.30, 0.72), "walker", 6.9),
    ("e_heavy", (0.42, 0.30, 0.50), "walker", 11.5),
    ("e_phantom", (0.80, 0.72, 0.96), "hover", 4.6),
    ("e_civilian", (0.96, 0.86, 0.30), "walker", 5.5),
    ("e_villager", (0.96, 0.58, 0.22), "walker", 5.5),
    ("e_signaller", (0.82, 0.24, 0.66), "walker", 6.0),
    ("e_sentry", (0.62, 0.56, 0.30), "walker", 5.75),
    ("e_burst", (0.55, 0.08, 0.18), "walker", 4.6),
    ("e_raider", (0.32, 0.19, 0.10), "walker", 8.05),
    ("e_grenadier", (0.56, 0.59, 0.64), "walker", 8.05),
    ("e_carrier", (0.82, 0.71, 0.48), "walker", 10.0),
    ("e_bomb", (0.13, 0.13, 0.16), "ball", 5.0),
    ("e_turret", (0.12, 0.55, 0.56), "walker", 5.75),
    ("e_splitter", (0.55, 0.86, 0.18), "blob", 11.5),
]


def shade(colour, factor):
    return [round(min(1.0, c * factor), 3) for c in colour]


def rgb(colour):
    return [round(c, 3) for c in colour]


def part(primitive, size, at=(0, 0, 0), colour=(1, 1, 1), bone=None, axis=None):
    entry = {"primitive": primitive, "size": [round(s, 4) for s in size], "at": [round(a, 4) for a in at],
             "color": rgb(colour)}
    if axis:
        entry["axis"] = axis
    if bone:
        entry["bone"] = bone
    return entry


def mesh(name, title, parts, bones=None):
    shape = {"parts": parts}
    if bones:
        shape["bones"] = bones
    return {"name": name, "class": "Mesh", "fields": {"m_Name": title, "shape": shape}}


def ref(name, file=None):
    r = {"ref": name}
    if file:
        r["file"] = file
    return r


def vec(x, y, z):
    return {"x": x, "y": y, "z": z}


def game_object(name, title, components, layer=0):
    return {"name": name, "class": "GameObject",
            "fields": {"m_Name": title, "m_IsActive": 1, "m_Layer": layer,
                       "m_Component": [{"first": cid, "second": ref(c)} for cid, c in components]}}


def transform(name, owner, father, position, children=()):
    fields = {"m_GameObject": ref(owner), "m_LocalPosition": vec(*[round(p, 5) for p in position]),
              "m_Father": ref(father)}
    if children:
        fields["m_Children"] = [ref(c) for c in children]
    return {"name": name, "class": "Transform", "fields": fields}


def solid_renderer(name, owner, material="art_solid"):
    return {"name": name, "class": "MeshRenderer",
            "fields": {"m_GameObject": ref(owner), "m_Enabled": 1, "m_Materials": [ref(material)]}}


def mesh_filter(name, owner, mesh_name):
    return {"name": name, "class": "MeshFilter", "fields": {"m_GameObject": ref(owner), "m_Mesh": ref(mesh_name)}}


def quat_x(degrees):
    h = math.radians(degrees) / 2
    return {"x": round(math.sin(h), 6), "y": 0, "z": 0, "w": round(math.cos(h), 6)}


def quat_z(degrees):
    h = math.radians(degrees) / 2
    return {"x": 0, "y": 0, "z": round(math.sin(h), 6), "w": round(math.cos(h), 6)}


def quat_y(degrees):
    h = math.radians(degrees) / 2
    return {"x": 0, "y": round(math.sin(h), 6), "z": 0, "w": round(math.cos(h), 6)}


def rotation_curve(path, keys):
    flat = {"x": 0, "y": 0, "z": 0, "w": 0}
    return {"path": path, "curve": {"m_PreInfinity": 2, "m_PostInfinity": 2,
                                    "m_Curve": [{"time": t, "value": q, "inSlope": flat, "outSlope": flat}
                                                for t, q in keys]}}


class Stage:
    def __init__(self, template):
        self.objects = template["objects"]
        self.by_name = {o.get("name"): o for o in self.objects if "name" in o}
        self.art = []

    def fields(self, name):
        return self.by_name[name]["fields"]

    def add_component(self, owner, class_id, component):
        components = self.fields(owner)["m_Component"]
        if not any(c["second"].get("ref") == component for c in components):
            components.append({"first": class_id, "second": ref(component)})

    def add_child(self, father_transform, child_transform):
        children = self.fields(father_transform).setdefault("m_Children", [])
        if not any(c.get("ref") == child_transform for c in children):
            children.append(ref(child_transform))

    def give_mesh(self, owner, mesh_name, renderer=True, material="art_solid"):
        """A mesh filter (and a renderer unless the object has one) on an existing object."""
        self.art.append(mesh_filter("art_%sF" % owner, owner, mesh_name))
        self.add_component(owner, MESH_FILTER, "art_%sF" % owner)
        if renderer:
            self.art.append(solid_renderer("art_%sR" % owner, owner, material))
            self.add_component(owner, MESH_RENDERER, "art_%sR" % owner)

    def new_object(self, name, title, father_transform, position, mesh_name):
        """A drawn child object of an existing transform."""
        self.art.append(game_object(name, title, [(4, name + "T"), (MESH_FILTER, name + "F"),
                                                  (MESH_RENDERER, name + "R")]))
        self.art.append(transform(name + "T", name, father_transform, position))
        self.art.append(mesh_filter(name + "F", name, mesh_name))
        self.art.append(solid_renderer(name + "R", name))
        self.add_child(father_transform, name + "T")

    def bone(self, name, title, father_transform, position):
        self.art.append(game_object(name, title, [(4, name + "T")]))
        self.art.append(transform(name + "T", name, father_transform, position))
        self.add_child(father_transform, name + "T")
        return name + "T"


def strip_earlier_run(data, stage):
    """Takes out what an earlier run added, so that a run starts from the original."""
    stage.objects[:] = [o for o in stage.objects if o.get("use") != "stageArt"]
    for o in stage.objects:
        fields = o.get("fields", {})
        if "m_Component" in fields:
            fields["m_Component"] = [c for c in fields["m_Component"]
                                     if not c["second"].get("ref", "").startswith("art_")]
        if "m_Children" in fields:
            fields["m_Children"] = [c for c in fields["m_Children"] if not c.get("ref", "").startswith("art_")]
            if not fields["m_Children"]:
                del fields["m_Children"]
    data["templates"].pop("stageArt", None)


def shared_assets(stage):
    art = stage.art
    art.append({"name": "art_shader", "class": "Shader", "fields": {
        "m_Name": "Scene/Vertex Colour",
        "m_Script": "Shader \"Scene/Vertex Colour\" {\nProperties { _MainTex (\"Base\", 2D) = \"white\" {} }\n"
                    "SubShader { Pass { Cull Off Lighting Off\n"
                    "BindChannels { Bind \"Vertex\", vertex Bind \"Color\", color }\n"
                    "SetTexture [_MainTex] { combine primary } } }\n}\n"}})
    art.append({"name": "art_solid", "class": "Material", "fields": {
        "m_Name": "SolidColours", "m_Shader": ref("art_shader"),
        "m_SavedProperties": {"m_TexEnvs": [], "m_Floats": [], "m_Colors": []}}})
    art.append({"name": "art_dot", "class": "Texture2D", "fields": {"m_Name": "SoftDot", "image data": {"dot": 16}}})
    art.append({"name": "art_particles", "class": "Material", "fields": {
        "m_Name": "EffectDots", "m_Shader": ref(PARTICLE_ALPHA_BLEND, LIBRARY),
        "m_SavedProperties": {
            "m_TexEnvs": [{"first": {"name": "_MainTex"},
                           "second": {"m_Texture": ref("art_dot"), "m_Scale": {"x": 1, "y": 1},
                                      "m_Offset": {"x": 0, "y": 0}}}],
            "m_Floats": [],
            "m_Colors": [{"first": {"name": "_Tint"}, "second": {"r": 0.5, "g": 0.5, "b": 0.5, "a": 1}}]}}})
    # The skins keep their material (scripts swap it for the slowed and the
    # fading looks); it draws their vertex colours.
    stage.fields("e_skinMaterial")["m_Shader"] = ref("art_shader")


def world(stage):
    art = stage.art
    # The ground under the whole field, and a darker road across it.
    art.append(mesh("art_groundMesh", "GroundSurface", [
        part("plane", (900, 700), (0, 0, 200), GROUND),
        part("plane", (900, 2), (0, 0.05, 6), shade(GROUND, 0.8)),
    ]))
    stage.give_mesh("ground", "art_groundMesh")
    # The backdrop: hills and a far ridge beyond the field.
    hills = []
    for i, (x, r, h) in enumerate([(-330, 70, 80), (-200, 90, 110), (-60, 70, 70), (80, 100, 120),
                                   (220, 80, 90), (340, 90, 100)]):
        hills.append(part("cone", (r, h), (x, h / 2, 470 + (i % 2) * 30), shade((0.35, 0.45, 0.32), 0.9 + 0.05 * (i % 3))))
    hills.append(part("box", (1000, 40, 20), (0, 20, 520), (0.30, 0.38, 0.30)))
    art.append(mesh("art_backdropMesh", "Backdrop", hills))
    art.append(game_object("art_backdrop", "StageBackdrop", [(4, "art_backdropT"), (MESH_FILTER, "art_backdropF"),
                                                            (MESH_RENDERER, "art_backdropR")]))
    art.append({"name": "art_backdropT", "class": "Transform",
                "fields": {"m_GameObject": ref("art_backdrop"), "m_LocalPosition": vec(0, 0, 0)}})
    art.append(mesh_filter("art_backdropF", "art_backdrop", "art_backdropMesh"))
    art.append(solid_renderer("art_backdropR", "art_backdrop"))
    props = []
    trunk, leaves, rock = (0.40, 0.27, 0.14), (0.16, 0.38, 0.16), (0.55, 0.53, 0.50)
    # Trees in the far corners beyond the spots and the walkers' starts, rocks at the sides.
    for x, z, s in [(150, 380, 1.1), (178, 300, 0.9), (120, 445, 1.3), (205, 430, 1.0), (-205, 445, 1.2),
                    (62, 475, 1.0), (-120, 485, 1.1), (-250, 60, 1.0), (230, 80, 1.2)]:
        props.append(part("cylinder", (2.5 * s, 14 * s), (x, 7 * s, z), trunk))
        props.append(part("cone", (11 * s, 30 * s), (x, 14 * s + 15 * s, z), leaves))
    for x, z, r in [(165, 245, 6), (-178, 300, 5), (190, 150, 8), (-200, 140, 6), (140, 20, 5)]:
        props.append(part("sphere", (r,), (x, r * 0.4, z), rock))
    art.append(mesh("art_propsMesh", "StageProps", props))
    art.append(game_object("art_props", "StageProps", [(4, "art_propsT"), (MESH_FILTER, "art_propsF"),
                                                      (MESH_RENDERER, "art_propsR")]))
    art.append({"name": "art_propsT", "class": "Transform",
                "fields": {"m_GameObject": ref("art_props"), "m_LocalPosition": vec(0, 0, 0)}})
    art.append(mesh_filter("art_propsF", "art_props", "art_propsMesh"))
    art.append(solid_renderer("art_propsR", "art_props"))
    # Placement spots (the prefab is scaled by 40) and the unit range marker.
    art.append(mesh("art_spotMesh", "SpotPad", [
        part("cylinder", (0.14, 0.01), (0, 0.005, 0), (0.80, 0.78, 0.70)),
        part("cylinder", (0.1, 0.012), (0, 0.007, 0), (0.55, 0.52, 0.45)),
    ]))
    stage.fields("spotPrefabF")["m_Mesh"] = ref("art_spotMesh")
    stage.fields("spotPrefabR")["m_Materials"] = [ref("art_solid")]
    art.append(mesh("art_rangeMesh", "RangeRing", [part("cylinder", (1, 0.02), (0, 0.01, 0), (0.95, 0.95, 0.85))]))
    stage.fields("rangeMarkerF")["m_Mesh"] = ref("art_rangeMesh")
    stage.fields("rangeMarkerR")["m_Materials"] = [ref("art_solid")]
    # The location objects: a defence work per location.
    looks = [((0.62, 0.46, 0.28), (0.48, 0.22, 0.16)), ((0.72, 0.55, 0.38), (0.52, 0.36, 0.22)),
             ((0.45, 0.50, 0.36), (0.30, 0.34, 0.24)), ((0.82, 0.86, 0.90), (0.50, 0.56, 0.62)),
             ((0.60, 0.58, 0.54), (0.40, 0.38, 0.36)), ((0.70, 0.68, 0.74), (0.42, 0.30, 0.52))]
    for k, (wall, roof) in enumerate(looks):
        art.append(mesh("art_location%dMesh" % k, "LocationWork%d" % k, [
            part("box", (24, 12, 14), (0, 6, 0), wall),
            part("cone", (13, 9), (0, 16.5, 0), roof),
            part("box", (6, 8, 0.5), (0, 4, -7.1), shade(wall, 0.6)),
        ]))
        stage.give_mesh("location%d" % k, "art_location%dMesh" % k)


def player(stage):
    art = stage.art
    coat, steel, dark = (0.24, 0.36, 0.30), (0.50, 0.52, 0.56), (0.20, 0.20, 0.22)
    # The figure stands behind the gun and a little to its left, seen from
    # behind by the stage camera, whose frame ends about at its waist: a head,
    # shoulders and back of a size that reads at the foot of the frame, the
    # right arm down to the grip, the left across to the barrel. The figure's
    # object sits 5 above the ground; the gun's parts are in front of it.
    x, z = -8, -8
    art.append(mesh("art_playerMesh", "PlayerFigure", [
        part("box", (3.5, 16, 4), (x + 2.6, 3, z), shade(coat, 0.6)),
        part("box", (3.5, 16, 4), (x - 2.6, 3, z), shade(coat, 0.6)),
        part("capsule", (7, 30), (x, 25, z), coat),
        part("sphere", (5,), (x, 44, z), SKIN_TONE),
        part("cone", (6.5, 4), (x, 49, z), shade(coat, 0.7)),
        part("box", (3, 26, 3.2), (x + 7.5, 24, z), shade(coat, 0.85)),
        part("box", (3, 3, 10), (x + 7.5, 10, z + 5), shade(coat, 0.85)),
        part("box", (3, 20, 3.2), (x - 7.5, 27, z), shade(coat, 0.85)),
        part("box", (12, 3, 3), (x - 1.5, 17, z + 7), shade(coat, 0.85)),
    ]))
    stage.give_mesh("upperBody", "art_playerMesh")
    # The five weapons, one on each weapon part (the weapon controller shows the chosen one).
    for k, (length, radius, colour) in enumerate([(12, 1.0, steel), (11, 1.8, dark), (13, 1.5, (0.42, 0.34, 0.20)),
                                                  (10, 2.4, (0.30, 0.34, 0.26)), (14, 1.2, (0.56, 0.30, 0.18))]):
        art.append(mesh("art_weapon%dMesh" % k, "PlayerWeapon%d" % k, [
            part("cylinder", (radius, length), (0, 0, length / 2 - 3), colour, axis="z"),
            part("box", (3, 3.4, 6), (0, -0.8, -3), shade(colour, 0.7)),
        ]))
        stage.give_mesh("weaponPart%d" % (k + 1), "art_weapon%dMesh" % k)
    # The muzzle flash: a bright star along the gun's line, in the flash materials' colours.
    art.append(mesh("art_flashMesh", "MuzzleFlash", [
        part("cone", (1.6, 5), (0, 0, 2.5), (1, 1, 1), axis="z"),
        part("box", (4, 0.6, 0.6), (0, 0, 0.5), (1, 1, 1)),
        part("box", (0.6, 4, 0.6), (0, 0, 0.5), (1, 1, 1)),
    ]))
    stage.give_mesh("flash", "art_flashMesh", renderer=False)
    for name, colour in [("flashMaterial0", (1, 0.86, 0.30)), ("flashMaterial1", (1, 0.70, 0.18)),
                         ("flashMaterial2", (1, 0.95, 0.62))]:
        stage.fields(name)["m_SavedProperties"]["m_Colors"] = [
            {"first": {"name": "_Color"}, "second": {"r": colour[0], "g": colour[1], "b": colour[2], "a": 1}}]


def units(stage):
    looks = {"gun": ((0.30, 0.42, 0.66), (0.18, 0.22, 0.32)), "slow": ((0.36, 0.74, 0.86), (0.20, 0.42, 0.52)),
             "mortar": ((0.62, 0.42, 0.24), (0.30, 0.24, 0.18))}
    for level in range(6):
        # Twice the collider's width at the first level, a sixth more each level.
        grow = 2.0 * (1.0 + 0.16 * level)
        for kind, top in (("gun", "Turret"), ("slow", "Barrel"), ("mortar", "Tube")):
            base, head = looks[kind]
            name = "%sModel%d" % (kind, level)
            # A base that widens and a ring per level, so a unit's level shows;
            # it stays below the turning part, which sits 4 (the tube 1) above the ground.
            base_parts = [part("cylinder", (3.2 * grow, 1.6), (0, 0.8, 0), shade(base, 0.75)),
                          part("cylinder", (2.3 * grow, 2.2), (0, 2.7, 0), base)]
            for ring in range(level):
                base_parts.append(part("cylinder", (3.3 * grow - 0.4 * ring, 0.3), (0, 1.75 + 0.32 * ring, 0),
                                       (0.95, 0.85, 0.35)))
            stage.art.append(mesh("art_%sBase" % name, "%sBase%d" % (kind, level), base_parts))
            stage.give_mesh(name, "art_%sBase" % name)
            child = "%s%s" % (name, top)
            if kind == "gun":
                parts = [part("box", (3 * grow, 2 * grow, 3 * grow), (0, grow, 0), head),
                         part("cylinder", (0.45 * grow, 5 * grow), (0, grow, 3.5 * grow), shade(head, 0.7), axis="z")]
            elif kind == "slow":
                parts = [part("sphere", (1.8 * grow,), (0, 1.8 * grow, 0), head),
                         part("cone", (1.0 * grow, 4 * grow), (0, 1.8 * grow, 3 * grow), (0.80, 0.95, 1.0), axis="z")]
            else:
                parts = [part("cylinder", (1.1 * grow, 4.5 * grow), (0, 2.25 * grow + 3, 0), head),
                         part("cylinder", (1.4 * grow, 0.6), (0, 4.5 * grow + 3, 0), shade(head, 0.6))]
            stage.art.append(mesh("art_%sMesh" % child, "%s%d" % (top, level), parts))
            stage.give_mesh(child, "art_%sMesh" % child)


def shots(stage):
    # The shots are scaled by 50 when fired, their long axis along the flight.
    shot = 1.0 / 50
    meshes = {
        # Tracers: long enough to read at the field's far end.
        "bullet": [part("capsule", (1.8 * shot, 12 * shot), (0, 0, 0), SHOT)],
        "slowBullet": [part("sphere", (0.9 * shot,), (0, 0, 0), (0.60, 0.92, 1.0))],
        "thrownBomb": [part("sphere", (1.6,), (0, 0, 0), (0.15, 0.15, 0.17)),
                       part("cylinder", (0.4, 1.2), (0, 1.7, 0), (0.85, 0.55, 0.20))],
        # Scaled by 300 under a unit.
        "marker": [part("cylinder", (0.012, 0.0003), (0, 0.0002, 0), (0.95, 0.90, 0.40))],
        "shellSmall": [part("sphere", (0.9,), (0, 0, 0), (0.35, 0.33, 0.28))],
        "shellLarge": [part("sphere", (1.4,), (0, 0, 0), (0.30, 0.28, 0.24))],
    }
    for owner, parts in meshes.items():
        stage.art.append(mesh("art_%sMesh" % owner, owner[0].upper() + owner[1:], parts))
        stage.give_mesh(owner, "art_%sMesh" % owner)
    # The enemies' shots and carried things (these objects have their renderers).
    carried = {
        "e_enemyBullet": [part("capsule", (0.5 * shot, 2.2 * shot), (0, 0, 0), (1.0, 0.40, 0.30))],
        "e_turretBolt": [part("capsule", (0.6, 3), (0, 0, 0), (0.35, 1.0, 0.85))],
        "e_grenadeShell": [part("sphere", (1.0,), (0, 0, 0), (0.28, 0.32, 0.22))],
        "e_phantomBoltBody": [part("sphere", (1.2,), (0, 0, 0), (0.85, 0.70, 1.0))],
        "e_gunnerGun": [part("box", (1.2, 1.6, 6), (0, 0, 1.5), (0.16, 0.16, 0.18))],
        "e_grenadierWeapon": [part("sphere", (1.1,), (0, 0, 0), (0.28, 0.32, 0.22))],
        "e_carrierLoad": [part("box", (10, 7, 6), (0, 0, 0), (0.50, 0.36, 0.20)),
                          part("sphere", (2.2,), (0, 4.5, 0), (0.13, 0.13, 0.16))],
        "e_crate": [part("box", (10, 10, 10), (0, 5, 0), (0.66, 0.46, 0.22)),
                    part("box", (10.2, 1.4, 10.2), (0, 5, 0), (0.45, 0.30, 0.14))],
        # Scaled by 200 to 450 per kind: a shadow disc of a few units under the figure.
        "e_marker": [part("cylinder", (0.022, 0.0004), (0, 0.0003, 0), shade(GROUND, 0.7))],
    }
    for owner, parts in carried.items():
        stage.art.append(mesh("art_%sMesh" % owner, owner[2:], parts))
        stage.give_mesh(owner, "art_%sMesh" % owner, renderer=False)


def enemies(stage):
    for proto, colour, look, radius in ENEMIES:
        body = proto + "Body"
        body_t = body + "T"
        scale = stage.fields(body_t).get("m_LocalScale", {"x": 1})["x"]
        u = 1.0 / scale  # world units in the body's space
        r = radius
        dark, light = shade(colour, 0.6), shade(colour, 1.25)
        name = "art_fig_" + proto
        bones, parts = [], []
        if look == "walker":
            leg = 2.2 * r
            chest_y = leg + 1.3 * r
            chest = stage.bone("art_%sChest" % proto, "Chest", body_t, (0, chest_y * u, 0))
            legs = [stage.bone("art_%sLegL" % proto, "LegL", body_t, (0.45 * r * u, leg * u, 0)),
                    stage.bone("art_%sLegR" % proto, "LegR", body_t, (-0.45 * r * u, leg * u, 0))]
            bones = [chest] + legs
            parts += [part("capsule", (r * u, 2.7 * r * u), (0, 0, 0), colour, chest),
                      part("sphere", (0.62 * r * u,), (0, 1.95 * r * u, 0), SKIN_TONE, chest),
                      part("box", (0.45 * r * u, 1.9 * r * u, 0.5 * r * u), (1.22 * r * u, -0.1 * r * u, 0), shade(colour, 0.85), chest),
                      part("box", (0.45 * r * u, 1.9 * r * u, 0.5 * r * u), (-1.22 * r * u, -0.1 * r * u, 0), shade(colour, 0.85), chest)]
            for leg_bone in legs:
                parts.append(part("box", (0.6 * r * u, leg * u, 0.65 * r * u), (0, -leg / 2 * u, 0), dark, leg_bone))
        elif look == "hover":
            chest = stage.bone("art_%sChest" % proto, "Chest", body_t, (0, 4 * r * u, 0))
            bones = [chest]
            parts += [part("cone", (1.5 * r * u, 5 * r * u), (0, -1.2 * r * u, 0), colour, chest),
                      part("sphere", (0.9 * r * u,), (0, 1.8 * r * u, 0), light, chest)]
        elif look == "blob":
            chest = stage.bone("art_%sChest" % proto, "Chest", body_t, (0, r * u, 0))
            bones = [chest]
            parts += [part("sphere", (r * u,), (0, 0, 0), colour, chest),
                      part("sphere", (0.25 * r * u,), (0.35 * r * u, 0.45 * r * u, -0.8 * r * u), (0.1, 0.1, 0.1), chest),
                      part("sphere", (0.25 * r * u,), (-0.35 * r * u, 0.45 * r * u, -0.8 * r * u), (0.1, 0.1, 0.1), chest)]
        else:  # the rolling bomb: a ball on its skin, which the bomb turns as it rolls
            skin_t = proto + "SkinT"
            stage.bone("art_%sChest" % proto, "Chest", body_t, (0, r * u, 0))
            bones = [skin_t]
            parts += [part("sphere", (r,), (0, 0, 0), colour, skin_t),
                      part("box", (2.05 * r, 0.5 * r, 0.5 * r), (0, 0, 0), (0.90, 0.30, 0.12), skin_t),
                      part("cylinder", (0.3 * r, 0.6 * r), (0, r + 0.2 * r, 0), (0.85, 0.55, 0.20), skin_t)]
        stage.art.append(mesh(name, proto[2:] + "Figure", parts, bones))
        renderer = stage.by_name[proto + "SkinR"]
        renderer["class"] = "SkinnedMeshRenderer"
        renderer["fields"] = {"m_GameObject": ref(proto + "Skin"), "m_Enabled": 1,
                              "m_Materials": [ref("e_skinMaterial")], "m_Mesh": ref(name),
                              "m_Bones": [ref(b) for b in bones], "m_DirtyAABB": 1}
        for component in stage.fields(proto + "Skin")["m_Component"]:
            if component["second"]["ref"] == proto + "SkinR":
                component["first"] = SKINNED_RENDERER
    # The rolling bomb's skin rides a ball's radius above the ground (its roll clip holds it there).
    bomb_radius = [e[3] for e in ENEMIES if e[0] == "e_bomb"][0]
    roll = stage.fields("e_clipRoll")["m_PositionCurves"][0]["curve"]["m_Curve"]
    for key in roll:
        key["value"] = vec(0, bomb_radius, 0)


def clips(stage):
    """The characters' clips move the figures' bones: legs swing in the walks,
    the body falls in the deaths, the chest sways, recoils or flinches."""
    def set_rotations(clip, curves):
        stage.fields(clip)["m_RotationCurves"] = curves

    def swing(period, degrees):
        q = period / 4
        return [rotation_curve("LegL", [(0, quat_x(0)), (q, quat_x(degrees)), (2 * q, quat_x(0)),
                                        (3 * q, quat_x(-degrees)), (period, quat_x(0))]),
                rotation_curve("LegR", [(0, quat_x(0)), (q, quat_x(-degrees)), (2 * q, quat_x(0)),
                                        (3 * q, quat_x(degrees)), (period, quat_x(0))]),
                rotation_curve("Chest", [(0, quat_z(0)), (q, quat_z(4)), (2 * q, quat_z(0)), (3 * q, quat_z(-4)),
                                         (period, quat_z(0))])]

    set_rotations("e_clipWalk", swing(1.0, 28))
    set_rotations("e_clipMarch", swing(1.0, 34))
    set_rotations("e_clipCrawl", [rotation_curve("Chest", [(0, quat_z(0)), (0.25, quat_z(10)), (0.5, quat_z(0)),
                                                           (0.75, quat_z(-10)), (1.0, quat_z(0))])])
    set_rotations("e_clipHover", [rotation_curve("Chest", [(0, quat_x(0)), (0.5, quat_x(8)), (1.0, quat_x(0))])])
    # The falls turn the body about its feet short of flat: at 72 degrees the
    # figure's chest and legs still clear the ground (flat, the ground plane
    # would cut them through their middle).
    fallen = 72
    falls = {"e_clipDeath": quat_x(-fallen), "e_clipRaiderFall": quat_x(-fallen),
             "e_clipGrenadierFall": quat_x(-fallen), "e_clipCarrierFall": quat_z(fallen),
             "e_clipBurstFall": quat_x(-fallen), "e_clipRaiderFallBack": quat_x(fallen),
             "e_clipGrenadierFallBack": quat_x(fallen), "e_clipBurstFallBack": quat_x(fallen),
             "e_clipBurstFallSide": quat_z(-fallen)}
    for clip, down in falls.items():
        set_rotations(clip, [rotation_curve("", [(0, quat_x(0)), (0.45, down)])])
    moves = {"e_clipStrike": [(0, quat_x(0)), (0.5, quat_x(30)), (1.0, quat_x(0)), (1.5, quat_x(0))],
             "e_clipLob": [(0, quat_x(0)), (0.4, quat_x(-25)), (0.7, quat_x(20)), (1.0, quat_x(0))],
             "e_clipStagger": [(0, quat_x(0)), (0.15, quat_x(-25)), (0.3, quat_x(10)), (0.5, quat_x(0))],
             "e_clipSignal": [(0, quat_z(0)), (0.25, quat_z(15)), (0.5, quat_z(-15)), (0.75, quat_z(15)), (1.0, quat_z(0))],
             "e_clipShoot": [(0, quat_x(0)), (0.1, quat_x(-12)), (0.5, quat_x(0))],
             "e_clipRattle": [(0, quat_x(0)), (0.25, quat_x(-8)), (0.5, quat_x(0)), (0.75, quat_x(-8)), (1.0, quat_x(0))],
             "e_clipPhantomCast": [(0, quat_x(0)), (0.5, quat_x(-20)), (1.0, quat_x(0))],
             "e_clipPhantomFlinch": [(0, quat_y(0)), (0.3, quat_y(40)), (1.0, quat_y(0))],
             "e_clipPost": [(0, quat_x(0)), (0.5, quat_x(15))],
             "e_clipStand": [(0, quat_x(15)), (1.0, quat_x(15))],
             "e_clipShootLeft": [(0, quat_y(0)), (0.1, quat_y(12)), (0.3, quat_y(0))],
             "e_clipShootRight": [(0, quat_y(0)), (0.1, quat_y(-12)), (0.3, quat_y(0))]}
    for clip, keys in moves.items():
        set_rotations(clip, [rotation_curve("Chest", keys)])


def packed(c, a):
    """A 32-bit colour as stored: red in the low byte, alpha in the high one."""
    return {"rgba": c[0] | c[1] << 8 | c[2] << 16 | a << 24}


def effects(stage):
    """Every effect prefab gets an animator and a renderer of soft dots, a colour of its own."""
    looks = {
        # prototype: (colour, size growth, rise)
        "puffEffect": ((0.90, 0.90, 0.86), 1.5, 3),        # puff
        "impactEffect": ((1.00, 0.62, 0.16), 2.0, 0),      # impact
        "longPuffEffect": ((0.38, 0.36, 0.36), 0.8, 6),    # smoke
        "flashEffect": ((1.00, 0.98, 0.70), 3.0, 0),       # flash
        "debrisEffect": ((0.46, 0.32, 0.18), 0.2, -4),     # debris
        "slowDebrisEffect": ((0.62, 0.86, 1.00), 0.3, -2),  # the slowing shot's debris
        "charge": ((1.00, 0.40, 0.12), 0.5, 0),            # the thrown charge's trail
        "e_phantomBoltSmoke": ((0.72, 0.58, 0.92), 0.8, 1),  # the phantom bolt's trail
    }
    for proto, (colour, grow, rise) in looks.items():
        c = [int(round(255 * v)) for v in colour]
        fade = [255, 255, 230, 150, 40]
        stage.art.append({"name": "art_%sAnimator" % proto, "class": "ParticleAnimator", "fields": {
            "m_GameObject": ref(proto), "Does Animate Color?": 1,
            **{"colorAnimation[%d]" % i: packed(c, a) for i, a in enumerate(fade)},
            "sizeGrow": grow, "force": vec(0, rise, 0), "autodestruct": 0}})
        stage.art.append({"name": "art_%sRenderer" % proto, "class": "ParticleRenderer", "fields": {
            "m_GameObject": ref(proto), "m_Enabled": 1, "m_Materials": [ref("art_particles")]}})
        stage.add_component(proto, PARTICLE_ANIMATOR, "art_%sAnimator" % proto)
        stage.add_component(proto, PARTICLE_RENDERER, "art_%sRenderer" % proto)
    # The effects' dots are a few units across at the field's distances.
    for proto in ("puffEffectEmitter", "impactEffectEmitter", "longPuffEffectEmitter", "flashEffectEmitter",
                  "debrisEffectEmitter", "slowDebrisEffectEmitter"):
        fields = stage.fields(proto)
        fields["minSize"], fields["maxSize"] = 4, 7
        fields["rndVelocity"] = vec(8, 8, 8)
        fields["m_Ellipsoid"] = vec(2, 2, 2)
    # The hit flash emits for a twentieth of a second: a burst, not a trickle.
    stage.fields("flashEffectEmitter")["minEmission"] = 240
    stage.fields("flashEffectEmitter")["maxEmission"] = 300
    # The thrown bomb trails smoke of its own.
    stage.art.append({"name": "art_thrownBombEmitter", "class": "EllipsoidParticleEmitter", "fields": {
        "m_GameObject": ref("thrownBomb"), "m_Enabled": 1, "m_Emit": 1, "minSize": 2, "maxSize": 3,
        "minEnergy": 0.4, "maxEnergy": 0.6, "minEmission": 20, "maxEmission": 30,
        "rndVelocity": vec(1, 1, 1), "Simulate in Worldspace?": 1}})
    stage.art.append({"name": "art_thrownBombAnimator", "class": "ParticleAnimator", "fields": {
        "m_GameObject": ref("thrownBomb"), "Does Animate Color?": 1,
        **{"colorAnimation[%d]" % i: packed((90, 86, 80), a) for i, a in enumerate([255, 220, 160, 90, 20])},
        "sizeGrow": 1.0, "autodestruct": 0}})
    stage.art.append({"name": "art_thrownBombRenderer", "class": "ParticleRenderer", "fields": {
        "m_GameObject": ref("thrownBomb"), "m_Enabled": 1, "m_Materials": [ref("art_particles")]}})
    for class_id, component in ((15, "art_thrownBombEmitter"), (PARTICLE_ANIMATOR, "art_thrownBombAnimator"),
                                (PARTICLE_RENDERER, "art_thrownBombRenderer")):
        stage.add_component("thrownBomb", class_id, component)


def camera(stage):
    """The stage camera frames every unit spot of the six locations and the
    walkers' paths, its vertical field of view kept: higher, further back and
    steeper than a camera at the gun. The second camera keeps its pose."""
    # The world camera also draws layer 19, where the game puts what it shows
    # in the world beside the models: the hit flashes, the flip-book bursts,
    # the tracers and the labels over the characters. No camera drew it.
    stage.fields("coreC")["m_CullingMask"] = {"m_Bits": 2147484159 | 1 << 19}
    # The nearest thing the cameras see, the player's figure, is about 500
    # away: a near plane of 0.3 left the 16-bit depth buffer some 18 units
    # of resolution over the field, so the ground cut through the spots'
    # pads and the figures' feet. At 100 it resolves a twentieth of a unit.
    for name in ("coreC", "worldCamC"):
        stage.fields(name)["near clip plane"] = 100
    pitch = math.radians(34) / 2
    for name in ("coreT", "worldCamT"):
        fields = stage.fields(name)
        fields["m_LocalPosition"] = vec(-12, 370, -360)
        fields["m_LocalRotation"] = {"x": round(math.sin(pitch), 7), "y": 0, "z": 0, "w": round(math.cos(pitch), 7)}


# A list of numbers only, on one line of the file, and the same list as
# json.dumps spreads it over one line a number.
ONE_LINE_NUMBERS = re.compile(r'"([^"\n]+)": \[([-+0-9.eE, ]+)\]')
SPREAD_NUMBERS = re.compile(r'"([^"\n]+)": \[\n([-+0-9.eE,\s]+?)\n\s*\]')


def numbers(text):
    return tuple(item.strip() for item in text.split(","))


def keep_one_line_lists(original, text):
    """Lists of numbers that the file keeps on one line by hand stay on one
    line, so that a run over an unchanged file changes nothing."""
    kept = {(m.group(1), numbers(m.group(2))) for m in ONE_LINE_NUMBERS.finditer(original)}

    def join(m):
        key, values = m.group(1), numbers(m.group(2))
        if (key, values) not in kept:
            return m.group(0)
        return '"%s": [%s]' % (key, ", ".join(values))

    return SPREAD_NUMBERS.sub(join, text)


def write_aside(path, text):
    """Writes text to path through a file of its own beside it, renamed over
    path once complete: a failed write leaves path as it was."""
    folder = os.path.dirname(os.path.abspath(path))
    handle, temporary = tempfile.mkstemp(dir=folder, prefix="." + os.path.basename(path) + ".", suffix=".tmp")
    try:
        with os.fdopen(handle, "w") as f:
            f.write(text)
            f.flush()
            os.fsync(f.fileno())
        os.chmod(temporary, stat.S_IMODE(os.stat(path).st_mode))
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def main():
    with open(GAME) as f:
        original = f.read()
    data = json.loads(original)
    stage = Stage(data["templates"]["stage"])
    strip_earlier_run(data, stage)
    shared_assets(stage)
    world(stage)
    player(stage)
    units(stage)
    shots(stage)
    enemies(stage)
    clips(stage)
    effects(stage)
    camera(stage)
    data["templates"]["stageArt"] = {"objects": stage.art}
    stage.objects.append({"use": "stageArt"})
    text = json.dumps(data, indent=1)
    # The sounds' note lists are kept on one line in the file.
    text = re.sub(r'"notes": \[([-0-9.,\s]*)\]',
                  lambda m: '"notes": [' + ", ".join(m.group(1).split()).replace(",,", ",") + "]", text)
    write_aside(GAME, keep_one_line_lists(original, text))


if __name__ == "__main__":
    main()
