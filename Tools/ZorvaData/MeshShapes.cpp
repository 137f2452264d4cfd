/*
 * Turns a mesh described as a "shape", a list of simple forms with size, place, axis, colour and
 * bone, into the plain vertex and triangle lists of a "geometry", and checks the values of such
 * lists. ExpandMeshShape checks a part's description, builds the part around the y axis in a Part
 * of its own, turns it, moves it and appends it to JSON arrays that the parts share.
 * CheckMeshGeometryValues looks at "geometry" alone, so a shape must be expanded before its result
 * can be checked. Both stop at the first broken rule, describe it in error and return false.
 */
#include "Tools/ZorvaData/MeshShapes.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

using nlohmann::json;

namespace
{
// Few segments: the figures are small on screen and every vertex of a
// skinned one is transformed each frame.
const int kAround = 10;
// Bands from a sphere's equator to a pole. A capsule's cap uses this many and a full sphere twice
// as many, so a sphere has 7 rings of 11 vertices, 77 in all.
const int kCapRings = 3;
const double kPi = 3.14159265358979323846;

using Vec3 = std::array<double, 3>;

// One form in its own space, before it is turned and placed. The first three lists run in
// parallel, one entry per vertex, and triangles holds indices that count from this part's first
// vertex.
struct Part
{
    std::vector<Vec3> positions, normals;
    std::vector<std::array<double, 2>> uv;
    std::vector<unsigned> triangles;

    // Grows the three vertex lists together, which keeps them the same length, and returns the new
    // vertex's index for use in triangles.
    unsigned Add(const Vec3& position, const Vec3& normal, double u, double v)
    {
        positions.push_back(position);
        normals.push_back(normal);
        uv.push_back({u, v});
        return static_cast<unsigned>(positions.size() - 1);
    }
};

// A ring of vertices around the y axis at height y; a flat normal of slope
// ny (nr outwards) for every vertex of the ring.
void AddRing(Part& part, double radius, double y, double nr, double ny, double v)
{
    // Runs to kAround inclusive, so a ring has 11 vertices for 10 segments: the last lies where
    // the first does but has u = 1 instead of 0. Without it the last segment would run the texture
    // backwards from 0.9 to 0.
    for (int i = 0; i <= kAround; ++i)
    {
        const double angle = 2.0 * kPi * i / kAround;
        const double c = std::cos(angle), s = std::sin(angle);
        part.Add({radius * c, y, radius * s}, {nr * c, ny, nr * s}, double(i) / kAround, v);
    }
}

// Bands between consecutive rings starting at vertex first.
void Stitch(Part& part, unsigned first, int rings)
{
    // The vertices in one ring, the repeated seam vertex included. This must match what AddRing
    // adds, and the rings must follow one another in the part with nothing between them.
    const unsigned row = kAround + 1;
    for (int r = 0; r + 1 < rings; ++r)
        for (unsigned i = 0; i < unsigned(kAround); ++i)
        {
            const unsigned a = first + r * row + i, b = a + 1, c = a + row, d = c + 1;
            // With first = 0 the first quad has a = 0, b = 1, c = 11, d = 12 and gives the
            // triangles 0, 11, 1 and 1, 11, 12. For rings added from the bottom up, the cross
            // product of a triangle's first two edges points outwards; added from the top down,
            // the surface would be inside out.
            part.triangles.insert(part.triangles.end(), {a, c, b, b, c, d});
        }
}

// A flat disc at height y facing up (+1) or down (-1).
void AddDisc(Part& part, double radius, double y, double facing)
{
    // The disc has vertices of its own even where a side wall already has a ring at the same
    // place, because its normals point along y and a shared vertex could hold only one normal.
    const unsigned centre = part.Add({0, y, 0}, {0, facing, 0}, 0.5, 0.5);
    for (int i = 0; i <= kAround; ++i)
    {
        const double angle = 2.0 * kPi * i / kAround;
        const double c = std::cos(angle), s = std::sin(angle);
        part.Add({radius * c, y, radius * s}, {0, facing, 0}, 0.5 + 0.5 * c, 0.5 + 0.5 * s);
    }
    // The rim starts at centre + 1. The two facings list the same rim vertices in opposite order,
    // so that the winding agrees with the normal.
    for (unsigned i = 0; i < unsigned(kAround); ++i)
        if (facing > 0)
            part.triangles.insert(part.triangles.end(), {centre, centre + 2 + i, centre + 1 + i});
        else
            part.triangles.insert(part.triangles.end(), {centre, centre + 1 + i, centre + 2 + i});
}

// Rings of a sphere's cap between latitudes from and to (radians, -pi/2 at
// the bottom), shifted up by lift.
void AddLatitudes(Part& part, double radius, double lift, double from, double to, int bands, double v0, double v1)
{
    // Taken before any ring is added, since Stitch needs the index of the first ring's first
    // vertex.
    const unsigned first = static_cast<unsigned>(part.positions.size());
    for (int r = 0; r <= bands; ++r)
    {
        // The latitudes are evenly spaced, both ends included: a lower cap of three bands has
        // rings at -90, -60, -30 and 0 degrees. At a pole the ring shrinks to practically a point,
        // so one triangle of each quad there has no area.
        const double latitude = from + (to - from) * r / bands;
        const double c = std::cos(latitude), s = std::sin(latitude);
        // The cosine and sine of the latitude are also the outward and upward shares of the unit
        // normal, whatever the radius or lift.
        AddRing(part, radius * c, lift + radius * s, c, s, v0 + (v1 - v0) * r / bands);
    }
    Stitch(part, first, bands + 1);
}

// Gives each of the six faces four vertices of its own, 24 in all, so that the edges stay sharp: a
// corner shared by three faces would need three normals.
void MakeBox(Part& part, const Vec3& size)
{
    const double h[3] = {size[0] / 2, size[1] / 2, size[2] / 2};
    for (int axis = 0; axis < 3; ++axis)
        for (double sign : {1.0, -1.0})
        {
            // u and v span the face so that u x v points along the face's normal.
            const int ua = (axis + 1) % 3, va = (axis + 2) % 3;
            const unsigned first = static_cast<unsigned>(part.positions.size());
            for (int corner = 0; corner < 4; ++corner)
            {
                // Bit 0 of corner picks the side along u and bit 1 the side along v, so corners 0
                // to 3 are (-,-), (+,-), (-,+) and (+,+).
                const double cu = (corner & 1) ? 1 : -1, cv = (corner & 2) ? 1 : -1;
                Vec3 p{}, n{};
                p[axis] = sign * h[axis];
                // Mirroring u on the negative faces turns u x v round with the normal, so the one
                // triangle order below faces outwards on all six sides.
                p[ua] = cu * h[ua] * sign;
                p[va] = cv * h[va];
                n[axis] = sign;
                part.Add(p, n, (cu + 1) / 2, (cv + 1) / 2);
            }
            part.triangles.insert(part.triangles.end(), {first, first + 1, first + 2, first + 1, first + 3, first + 2});
        }
}

// Fills an empty part with the named form, its long axis on y. It does no checking: size must
// already hold the count of numbers listed in kPrimitives, and any name not tested for here ends
// up as a cone. A new primitive therefore needs both a row in that table and a branch here.
void MakeShape(Part& part, const std::string& primitive, const std::vector<double>& size)
{
    if (primitive == "box")
        MakeBox(part, {size[0], size[1], size[2]});
    else if (primitive == "plane")
    {
        const double x = size[0] / 2, z = size[1] / 2;
        part.Add({-x, 0, -z}, {0, 1, 0}, 0, 0);
        part.Add({x, 0, -z}, {0, 1, 0}, 1, 0);
        part.Add({-x, 0, z}, {0, 1, 0}, 0, 1);
        part.Add({x, 0, z}, {0, 1, 0}, 1, 1);
        // Both triangles face up, so the plane has one side only. This replaces the index list
        // instead of adding to it, which relies on the part being empty.
        part.triangles = {0, 2, 1, 2, 3, 1};
    }
    else if (primitive == "sphere")
        AddLatitudes(part, size[0], 0, -kPi / 2, kPi / 2, 2 * kCapRings, 0, 1);
    else if (primitive == "capsule")
    {
        // Half the length of the tube between the caps. Radius 0.5 and height 2 give 0.5: the tube
        // runs from -0.5 to 0.5 and the caps reach -1 and 1. A height below twice the radius would
        // make this negative, which ExpandMeshShape refuses beforehand.
        const double radius = size[0], straight = size[1] / 2 - radius;
        AddLatitudes(part, radius, -straight, -kPi / 2, 0, kCapRings, 0, 0.25);
        // At a height of exactly twice the radius the caps meet and the form is a sphere; a tube
        // would be a band without height.
        if (straight > 0)
        {
            const unsigned first = static_cast<unsigned>(part.positions.size());
            AddRing(part, radius, -straight, 1, 0, 0.25);
            AddRing(part, radius, straight, 1, 0, 0.75);
            Stitch(part, first, 2);
        }
        AddLatitudes(part, radius, straight, 0, kPi / 2, kCapRings, 0.75, 1);
    }
    else if (primitive == "cylinder")
    {
        const double radius = size[0], half = size[1] / 2;
        const unsigned first = static_cast<unsigned>(part.positions.size());
        AddRing(part, radius, -half, 1, 0, 0);
        AddRing(part, radius, half, 1, 0, 1);
        Stitch(part, first, 2);
        AddDisc(part, radius, half, 1);
        AddDisc(part, radius, -half, -1);
    }
    else // cone
    {
        const double radius = size[0], half = size[1] / 2;
        // The side's normal is the slope turned by a right angle. Radius 3 and height 4 give a
        // slant of 5 and a normal 0.8 outwards and 0.6 upwards.
        const double slant = std::hypot(radius, size[1]);
        const unsigned first = static_cast<unsigned>(part.positions.size());
        AddRing(part, radius, -half, size[1] / slant, radius / slant, 0);
        // The tip is a whole ring of radius 0, not one vertex, so each segment keeps its own
        // normal and u up to the point.
        AddRing(part, 0, half, size[1] / slant, radius / slant, 1);
        Stitch(part, first, 2);
        AddDisc(part, radius, -half, -1);
    }
}

// The long axis y turned onto x or z (proper rotations, so windings hold).
Vec3 Orient(const Vec3& v, char axis)
{
    // Sends +y to +x and x to -y. A box is turned too: size [1, 2, 3] with axis "x" measures 2
    // along x, 1 along y and 3 along z.
    if (axis == 'x')
        return {v[1], -v[0], v[2]};
    if (axis == 'z')
        return {v[0], -v[2], v[1]};
    return v;
}

// What ExpandMeshShape must know of a primitive before building it: how many numbers its "size"
// takes, and how to word them in the error message.
struct PrimitiveKind
{
    const char* name;
    size_t sizes;
    const char* meaning;
};
const PrimitiveKind kPrimitives[] = {
    {"box", 3, "[x, y, z]"},          {"capsule", 2, "[radius, height]"}, {"cylinder", 2, "[radius, height]"},
    {"cone", 2, "[radius, height]"},  {"sphere", 1, "[radius]"},          {"plane", 2, "[x, z]"},
};

// Accepts only an array of exactly count numbers. A wrong count leaves out as it was, but an entry
// that is no number leaves it partly filled, so out is of use only after true.
bool ReadNumbers(const json& value, size_t count, std::vector<double>& out)
{
    if (!value.is_array() || value.size() != count)
        return false;
    out.clear();
    for (const json& number : value)
    {
        if (!number.is_number())
            return false;
        out.push_back(number.get<double>());
    }
    return true;
}

constexpr double kFarthest = kFarthestMeshCoordinate;

std::string FloatText(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%g", value);
    return text;
}

// Stores each value as a floating-point number. Bone indices have to stay integers, so they are
// put in with json::array instead.
json Row(std::initializer_list<double> values)
{
    json row = json::array();
    for (double value : values)
        row.push_back(value);
    return row;
}
} // namespace

// Replaces "shape" in fields by the "geometry" it describes; fields without a shape are left alone
// and count as success. The new lists are built aside and put in at the very end, so a refused
// shape leaves fields unchanged. transforms holds the names a bone may have.
bool ExpandMeshShape(json& fields, const std::set<std::string>& transforms, std::string& error)
{
    if (!fields.is_object() || !fields.contains("shape"))
        return true;
    if (fields.contains("geometry"))
    {
        error = "a mesh is described by \"shape\" or by \"geometry\", not both";
        return false;
    }
    const json& shape = fields["shape"];
    if (!shape.is_object() || !shape.contains("parts") || !shape["parts"].is_array() || shape["parts"].empty())
    {
        error = "\"shape\" must be {\"parts\": [...]} with at least one part";
        return false;
    }
    // Unknown entries are refused here and in each part, so that a misspelt key is reported
    // instead of silently giving a default.
    for (auto it = shape.begin(); it != shape.end(); ++it)
        if (it.key() != "parts" && it.key() != "bones")
        {
            error = "\"shape\": unknown entry \"" + it.key() + "\"";
            return false;
        }
    // A bone's position in this list is the index written into the weights, so the order matters.
    std::vector<std::string> bones;
    for (const json& bone : shape.value("bones", json::array()))
    {
        if (!bone.is_string() || transforms.count(bone.get<std::string>()) == 0)
        {
            error = "\"shape\": the bone " + bone.dump() + " names no Transform of this file";
            return false;
        }
        bones.push_back(bone.get<std::string>());
    }

    json vertices = json::array(), normals = json::array(), uv = json::array(), colors = json::array();
    json weights = json::array(), triangles = json::array();
    // The number of vertices from the parts already added. After a box, which has 24, the next
    // part's index 0 is written as 24.
    unsigned base = 0;
    for (size_t index = 0; index < shape["parts"].size(); ++index)
    {
        const json& description = shape["parts"][index];
        const std::string where = "\"shape\" part " + std::to_string(index);
        // This has to come before the calls of value() below, which throw on anything but an
        // object.
        if (!description.is_object())
        {
            error = where + " must be an object";
            return false;
        }
        for (auto it = description.begin(); it != description.end(); ++it)
            if (it.key() != "primitive" && it.key() != "size" && it.key() != "at" && it.key() != "axis" &&
                it.key() != "color" && it.key() != "bone")
            {
                error = where + ": unknown entry \"" + it.key() + "\"";
                return false;
            }
        const json primitive = description.value("primitive", json());
        const PrimitiveKind* kind = nullptr;
        for (const PrimitiveKind& candidate : kPrimitives)
            if (primitive.is_string() && primitive.get<std::string>() == candidate.name)
                kind = &candidate;
        if (kind == nullptr)
        {
            error = where + ": unknown primitive " + primitive.dump() +
                    " (box, capsule, cylinder, cone, sphere or plane)";
            return false;
        }
        std::vector<double> size, at = {0, 0, 0}, color = {1, 1, 1, 1};
        if (!ReadNumbers(description.value("size", json()), kind->sizes, size))
        {
            error = where + ": a " + kind->name + "'s \"size\" is " + kind->meaning;
            return false;
        }
        // Sizes are kept as floats: one that becomes zero or infinite there
        // would build a flat or infinite mesh.
        for (double value : size)
            if (!(value > 0) || !(value <= FLT_MAX) || !(static_cast<float>(value) > 0))
            {
                // The comparisons are written negated so that a NaN would fail them too. 1e-50
                // passes as a double but becomes 0 as a float, hence the last test; the FLT_MAX
                // test stands before it because converting a larger double to float is undefined.
                error = where + ": every size of the " + kind->name +
                        " must be above zero and a float other than zero, not " + description["size"].dump();
                return false;
            }
        if (std::string(kind->name) == "capsule" && size[1] < 2 * size[0])
        {
            error = where + ": a capsule's height must be at least twice its radius";
            return false;
        }
        if (description.contains("at") &&
            (!ReadNumbers(description["at"], 3, at) ||
             std::any_of(at.begin(), at.end(), [](double value) { return !(std::fabs(value) <= kFarthest); })))
        {
            error = where + ": \"at\" must be [x, y, z], each at most " + FloatText(kFarthest) + " either way";
            return false;
        }
        const json colorValue = description.value("color", json());
        if (!colorValue.is_null())
        {
            // Three numbers are tried first: [1, 0, 0] becomes 1, 0, 0 with alpha 1. Four numbers
            // fail that count and are read by the second call. A missing or null colour keeps the
            // white set above.
            const bool opaque = ReadNumbers(colorValue, 3, color);
            if (opaque)
                color.push_back(1);
            else if (!ReadNumbers(colorValue, 4, color))
            {
                error = where + ": \"color\" must be [r, g, b] or [r, g, b, a]";
                return false;
            }
            // The mesh keeps a byte a channel: a value past the ends would be
            // clamped to them, a colour other than the one described.
            if (std::any_of(color.begin(), color.end(), [](double value) { return !(value >= 0 && value <= 1); }))
            {
                error = where + ": every \"color\" value must lie between 0 and 1, not " + colorValue.dump();
                return false;
            }
        }
        // A value that is no string becomes the empty text, so the test below refuses it along
        // with unknown letters.
        const json axisValue = description.value("axis", json("y"));
        const std::string axis = axisValue.is_string() ? axisValue.get<std::string>() : "";
        if (axis != "x" && axis != "y" && axis != "z")
        {
            error = where + ": \"axis\" must be \"x\", \"y\" or \"z\"";
            return false;
        }
        // -1 means the shape has no bones. Once it lists some, every part must name one of them,
        // and a part may not name a bone when none are listed. The weights are thus either absent
        // or there for every vertex.
        int bone = -1;
        if (description.contains("bone") || !bones.empty())
        {
            const json name = description.value("bone", json());
            const auto found = name.is_string() ? std::find(bones.begin(), bones.end(), name.get<std::string>())
                                                : bones.end();
            if (found == bones.end())
            {
                error = where + ": the bone " + name.dump() + " is not one of the shape's \"bones\"";
                return false;
            }
            bone = static_cast<int>(found - bones.begin());
        }

        Part part;
        MakeShape(part, kind->name, size);
        for (size_t v = 0; v < part.positions.size(); ++v)
        {
            // The turn comes before the move, so "at" is given in the mesh's axes and not in the
            // part's turned ones. Normals are turned but not moved.
            const Vec3 p = Orient(part.positions[v], axis[0]), n = Orient(part.normals[v], axis[0]);
            const Vec3 placed = {p[0] + at[0], p[1] + at[1], p[2] + at[2]};
            // Checked again after placing, since a size may be as large as a float holds and an
            // "at" within the limit can still push a vertex past it.
            if (std::any_of(placed.begin(), placed.end(), [](double value) { return !(std::fabs(value) <= kFarthest); }))
            {
                error = where + ": the " + kind->name + " reaches farther than " + FloatText(kFarthest) +
                        " from the origin, past where the mesh's bounds can be held in floats";
                return false;
            }
            vertices.push_back(Row({placed[0], placed[1], placed[2]}));
            normals.push_back(Row({n[0], n[1], n[2]}));
            uv.push_back(Row({part.uv[v][0], part.uv[v][1]}));
            colors.push_back(Row({color[0], color[1], color[2], color[3]}));
            // Full weight on a single bone: a part follows its bone rigidly and does not bend
            // between two.
            if (bone >= 0)
                weights.push_back({{"weights", Row({1, 0, 0, 0})}, {"bones", json::array({bone, 0, 0, 0})}});
        }
        for (unsigned corner : part.triangles)
            triangles.push_back(base + corner);
        base += static_cast<unsigned>(part.positions.size());
    }
    // All parts join in one sub-mesh; a part's colour survives only in its vertices.
    json geometry = {{"vertices", std::move(vertices)},
                     {"normals", std::move(normals)},
                     {"uv", std::move(uv)},
                     {"colors", std::move(colors)},
                     {"subMeshes", json::array({{{"triangles", std::move(triangles)}}})}};
    if (!bones.empty())
    {
        json poses = json::array();
        // One identity matrix per bone, in the order of the bone list. Under the usual skinning
        // formula, bone matrix times bind pose times vertex, a part's coordinates then count from
        // its bone.
        for (size_t i = 0; i < bones.size(); ++i)
            poses.push_back(Row({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
        geometry["boneWeights"] = std::move(weights);
        geometry["bindPoses"] = std::move(poses);
    }
    // shape refers into fields and is invalid from here on, so nothing below may use it.
    fields.erase("shape");
    fields["geometry"] = std::move(geometry);
    return true;
}

// Checks the numbers of a "geometry", whether written by hand or made by ExpandMeshShape. It
// judges values, not structure: a missing list, or an entry of another type, is passed over and
// does not fail.
bool CheckMeshGeometryValues(const json& fields, std::string& error)
{
    const json* geometry = fields.is_object() && fields.contains("geometry") ? &fields["geometry"] : nullptr;
    if (geometry == nullptr || !geometry->is_object())
        return true;
    // One list and the test each of its numbers must pass. The rule text completes the sentence
    // "every ... value must", so it has to begin with a verb.
    struct Rule
    {
        const char* list;
        bool (*holds)(double);
        std::string rule;
    };
    const Rule rules[] = {
        {"vertices", [](double value) { return std::fabs(value) <= kFarthest; },
         "lie within " + FloatText(kFarthest) + " of the origin (where the mesh's bounds can be held in floats)"},
        {"colors", [](double value) { return value >= 0 && value <= 1; }, "lie between 0 and 1"},
    };
    for (const Rule& rule : rules)
    {
        // A missing list comes back as null and is skipped by the next test.
        const json list = geometry->value(rule.list, json());
        if (!list.is_array())
            continue;
        for (size_t entry = 0; entry < list.size(); ++entry)
        {
            if (!list[entry].is_array())
                continue;
            // A number past a float's range is refused where the arrays are read, as no float.
            for (const json& value : list[entry])
                if (value.is_number() && std::fabs(value.get<double>()) <= FLT_MAX && !rule.holds(value.get<double>()))
                {
                    error = std::string("\"geometry\": every \"") + rule.list + "\" value must " + rule.rule +
                            ", not " + list[entry].dump() + " (entry " + std::to_string(entry) + ")";
                    return false;
                }
        }
    }
    // Bone weights, which the shape makes as {1, 0, 0, 0} on a bone of its
    // list: a weight must be a float (past its range it would be an
    // infinity), a bone an index (an int would take 4294967296 as bone 0).
    const json skin = geometry->value("boneWeights", json());
    // The array test in the loop condition also covers a mesh without bone weights, where skin is
    // null and the loop never starts.
    for (size_t entry = 0; skin.is_array() && entry < skin.size(); ++entry)
    {
        const json& influence = skin[entry];
        const json weights = influence.is_object() ? influence.value("weights", json()) : json();
        const json bones = influence.is_object() ? influence.value("bones", json()) : json();
        for (const json& weight : weights.is_array() ? weights : json::array())
            if (weight.is_number() && !(std::fabs(weight.get<double>()) <= FLT_MAX))
            {
                error = "\"geometry\": every \"boneWeights\" weight must be a float, not " + weight.dump() +
                        " (entry " + std::to_string(entry) + ")";
                return false;
            }
        // An unsigned number too large for long long, such as 18446744073709551615, turns negative
        // in the conversion (here -1) and is refused by the test against 0.
        for (const json& bone : bones.is_array() ? bones : json::array())
            if (bone.is_number_integer() && (bone.get<long long>() < 0 || bone.get<long long>() > INT32_MAX))
            {
                error = "\"geometry\": every \"boneWeights\" bone must be an index from 0 to " +
                        std::to_string(INT32_MAX) + ", not " + bone.dump() + " (entry " + std::to_string(entry) + ")";
                return false;
            }
    }
    return true;
}
