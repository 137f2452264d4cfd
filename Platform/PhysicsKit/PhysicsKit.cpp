/*
 * Puts scenes, actors and shapes on top of a Bullet world, keeping the kit's own poses, flags and
 * masses beside the Bullet objects. A dynamic actor is a rigid body around a compound of its
 * shapes, laid out from the centre of mass; a static actor is one plain collision object at its
 * only shape's pose. Shape edits reach Bullet at once, while moves of static actors are queued
 * until SyncMovedActors, which runs before a step, a scene ray query or the handing out of the
 * Bullet world. Bullet's user pointers lead back from objects to actors and from collision shapes
 * to kit shapes, and filtering, rays and mass sums rely on them.
 */
#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Platform/PhysicsKit/PhysicsKitBullet.h"
#include "Platform/PhysicsKit/PhysicsKitInternal.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btUniformScalingShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>

namespace PhysicsKit
{
namespace
{
// How many of its last moves a moved static actor's broadphase box reaches ahead.
const btScalar kMovedStaticReach = 4.0f;

btVector3 ToBt(const Vec3& v)
{
    return btVector3(v.x, v.y, v.z);
}
Vec3 FromBt(const btVector3& v)
{
    return Vec3{v.x(), v.y(), v.z()};
}
btQuaternion ToBt(const Quat& q)
{
    return btQuaternion(q.x, q.y, q.z, q.w);
}
Quat FromBt(const btQuaternion& q)
{
    return Quat{q.x(), q.y(), q.z(), q.w()};
}
btTransform ToBt(const Mat34& m)
{
    // Mat34 holds its rotation row by row, the order in which btMatrix3x3 takes its nine numbers,
    // so nothing is transposed.
    btMatrix3x3 basis(m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0], m.m[1][1], m.m[1][2], m.m[2][0], m.m[2][1],
                      m.m[2][2]);
    return btTransform(basis, ToBt(m.t));
}
Mat34 FromBt(const btTransform& t)
{
    Mat34 m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.m[r][c] = t.getBasis()[r][c];
    m.t = FromBt(t.getOrigin());
    return m;
}
bool Finite(float v)
{
    return std::isfinite(v);
}
bool Finite(const Vec3& v)
{
    return Finite(v.x) && Finite(v.y) && Finite(v.z);
}
bool Finite(const Mat34& pose)
{
    for (const auto& row : pose.m)
        for (float v : row)
            if (!Finite(v))
                return false;
    return Finite(pose.t);
}

// Bullet keeps a margin around boxes; it must not exceed the half extents.
std::unique_ptr<btCollisionShape> MakeBox(const Vec3& halfExtents)
{
    auto box = std::make_unique<btBoxShape>(ToBt(halfExtents));
    // Half extents of (1, 1, 1) get a margin of 0.04, (0.5, 0.01, 0.5) get 0.01, and a box flat on
    // one axis gets 0.
    const float smallest = std::min({halfExtents.x, halfExtents.y, halfExtents.z});
    box->setMargin(std::min(0.04f, std::max(smallest, 0.0f)));
    return box;
}
std::unique_ptr<btCollisionShape> MakeCapsule(float radius, float height)
{
    // Bullet measures the height between the centres of the caps, along Y: radius 0.5 and height 1
    // stand 2 tall. RayCapsule and Volume count the same way.
    return std::make_unique<btCapsuleShape>(radius, height);
}

// Each kit shape wraps the (possibly shared) mesh shape in a shape of its own,
// which carries the kit shape as its user pointer.
std::unique_ptr<btCollisionShape> MakeMeshShape(const ShapeDesc& desc)
{
    // The wrapper points to the mesh's Bullet shape and does not copy it, so the mesh has to
    // outlive the kit shape.
    if (desc.type == kShapeConvex)
        return std::make_unique<btUniformScalingShape>(&BulletShapeOf(*desc.convexMesh), 1.0f);
    return std::make_unique<btScaledBvhTriangleMeshShape>(&BulletShapeOf(*desc.triangleMesh), btVector3(1, 1, 1));
}

bool IsTrigger(const Shape* shape)
{
    return shape != nullptr && shape->isTrigger();
}

// Shapes inside bodies: the pair of child shapes, or a child and a whole
// static object's shape, collide only when their groups do; triggers never.
bool ShapePairCollides(const btCollisionShape* a, const btCollisionShape* b)
{
    const Shape* first = static_cast<const Shape*>(a->getUserPointer());
    const Shape* second = static_cast<const Shape*>(b->getUserPointer());
    // While gTriggerQuery names a trigger, that trigger's pairs are let through against shapes
    // that are not triggers, by group. Without it the next test would refuse them, as a trigger
    // takes part in no ordinary contact.
    if (internal::gTriggerQuery != nullptr && (first == internal::gTriggerQuery || second == internal::gTriggerQuery))
    {
        const Shape* other = first == internal::gTriggerQuery ? second : first;
        if (other == nullptr)
            return true;
        return !IsTrigger(other) &&
               other->getActor().getScene().getGroupCollisionFlag(other->getGroup(), internal::gTriggerQuery->getGroup());
    }
    if (IsTrigger(first) || IsTrigger(second))
        return false;
    // A collision shape without a kit shape behind it has no group that could rule the pair out.
    if (first == nullptr || second == nullptr)
        return true;
    return first->getActor().getScene().getGroupCollisionFlag(first->getGroup(), second->getGroup());
}

// Its one static instance sets Bullet's two child-pair callbacks during static initialisation.
// They are global to the process, so the child pairs of all compounds come to ShapePairCollides,
// and a child shape's user pointer must be null or a kit Shape.
struct HookInstaller
{
    HookInstaller()
    {
        gCompoundChildShapePairCallback = &ShapePairCollides;
        gCompoundCompoundChildShapePairCallback = &ShapePairCollides;
    }
};

float Volume(const Shape& shape)
{
    if (shape.getType() == kShapeBox)
    {
        const Vec3 h = shape.getDimensions();
        // Half extents, hence 2 * 2 * 2 = 8: extents of (1, 2, 3) give 48.
        return 8.0f * h.x * h.y * h.z;
    }
    if (shape.getType() == kShapeConvex || shape.getType() == kShapeMesh)
    {
        // Mesh shapes weigh as their bounds; a flat mesh weighs nothing.
        btVector3 lo, hi;
        shape.impl()->shape->getAabb(btTransform::getIdentity(), lo, hi);
        const btVector3 size = hi - lo;
        // A convex mesh counts as its bounding box. A triangle mesh gives 0 whatever its size, so
        // updateMassFromShapes leaves it no share of the mass.
        return shape.getType() == kShapeConvex ? size.x() * size.y() * size.z() : 0.0f;
    }
    // A cylinder and the two half spheres at its ends: radius 0.5 and height 1 give 0.785 * (1 +
    // 0.667) = 1.309.
    const float r = shape.getRadius();
    return float(M_PI) * r * r * (shape.getHeight() + 4.0f / 3.0f * r);
}

// Ray against a box of half extents h at the origin, in its space.
bool RayBox(const btVector3& o, const btVector3& d, const btVector3& h, float maxT, float& t, btVector3& n)
{
    // The ray is inside the box between its latest entry and its earliest exit over the three
    // axes. From (-3, 0, 0) along +X against half extents of 1, the X faces are crossed at 2 and 4
    // and the other axes are parallel, so t is 2 and the normal (-1, 0, 0).
    float enter = -std::numeric_limits<float>::infinity();
    float exit = std::numeric_limits<float>::infinity();
    int axis = -1;
    float sign = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        if (std::fabs(d[i]) < 1e-12f)
        {
            // A ray parallel to these two faces crosses neither; it misses unless it already runs
            // between them, and dividing by d[i] must be avoided.
            if (o[i] < -h[i] || o[i] > h[i])
                return false;
            continue;
        }
        float t1 = (-h[i] - o[i]) / d[i];
        float t2 = (h[i] - o[i]) / d[i];
        // s is the side of the face entered: the low one, unless the swap shows that the ray runs
        // towards the negative.
        float s = -1.0f;
        if (t1 > t2)
        {
            std::swap(t1, t2);
            s = 1.0f;
        }
        if (t1 > enter)
        {
            enter = t1;
            axis = i;
            sign = s;
        }
        exit = std::min(exit, t2);
    }
    // A negative entry means that the box lies behind or that the ray starts inside it; neither is
    // a hit. axis is still -1 when the direction is zero on all axes.
    if (axis < 0 || enter > exit || enter < 0.0f || enter > maxT)
        return false;
    t = enter;
    n.setValue(0, 0, 0);
    n[axis] = sign;
    return true;
}

// Ray against a capsule along Y (cap centres at +-halfHeight), in its space.
bool RayCapsule(const btVector3& o, const btVector3& d, float r, float halfHeight, float maxT, float& t,
                btVector3& n)
{
    // From inside: no hit.
    const float clampedY = std::clamp(float(o.y()), -halfHeight, halfHeight);
    // The point at clampedY is the nearest one on the line between the cap centres, so the test
    // covers wall and caps together. An origin exactly on the surface counts as inside.
    if ((o - btVector3(0, clampedY, 0)).length2() <= r * r)
        return false;
    float best = std::numeric_limits<float>::infinity();
    // The wall is solved in X and Z alone, as a circle. When a is about zero the ray runs along Y,
    // cannot cross the wall, and is left to the caps.
    const float a = d.x() * d.x() + d.z() * d.z();
    if (a > 1e-12f)
    {
        const float b = 2.0f * (o.x() * d.x() + o.z() * d.z());
        const float c = o.x() * o.x() + o.z() * o.z() - r * r;
        const float disc = b * b - 4.0f * a * c;
        if (disc >= 0.0f)
        {
            const float tc = (-b - std::sqrt(disc)) / (2.0f * a);
            const float y = o.y() + tc * d.y();
            // The quadratic describes an endless cylinder; a crossing beyond the cap centres is
            // not on the capsule, and the loop below finds the cap there instead.
            if (tc >= 0.0f && std::fabs(y) <= halfHeight)
            {
                best = tc;
                n = btVector3(o.x() + tc * d.x(), 0.0f, o.z() + tc * d.z()) / r;
            }
        }
    }
    for (float cy : {-halfHeight, halfHeight})
    {
        const btVector3 m = o - btVector3(0, cy, 0);
        // This quadratic has no factor for the direction's squared length, so d must have length
        // 1. b is half the usual coefficient, which is why no 4 and no 2 appear below.
        const float b = m.dot(d);
        const float c = m.length2() - r * r;
        const float disc = b * b - c;
        if (disc < 0.0f)
            continue;
        const float ts = -b - std::sqrt(disc);
        // From (0, 5, 0) straight down onto radius 1 and halfHeight 1, the lower cap gives 6 - 1 =
        // 5 and then the upper one 4 - 1 = 3, which replaces it: the hit is at y = 2.
        if (ts >= 0.0f && ts < best)
        {
            best = ts;
            n = (m + ts * d) / r;
        }
    }
    if (best > maxT)
        return false;
    t = best;
    return true;
}
} // namespace

static HookInstaller gHookInstaller;

const Shape* internal::gTriggerQuery = nullptr;

// Bullet asks this before it keeps a pair. Ghost objects and pairs of static actors are refused,
// the latter being counted; a pair with a dynamic actor passes whatever its groups, since one
// actor's shapes may differ in group and are judged singly by ShapePairCollides.
bool internal::OverlapFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const
{
    auto* o0 = static_cast<btCollisionObject*>(p0->m_clientObject);
    auto* o1 = static_cast<btCollisionObject*>(p1->m_clientObject);
    if (btGhostObject::upcast(o0) != nullptr || btGhostObject::upcast(o1) != nullptr)
        return false;
    const Actor* a0 = static_cast<const Actor*>(o0->getUserPointer());
    const Actor* a1 = static_cast<const Actor*>(o1->getUserPointer());
    if (a0 == nullptr || a1 == nullptr)
        return true;
    // Bodies are compounds: their children are filtered pair by pair.
    if (a0->isDynamic() || a1->isDynamic())
        return true;
    ++staticPairsProposed;
    return false;
}

// ---- descriptors

bool ShapeDesc::isValid() const
{
    for (const auto& row : localPose.m)
        for (float v : row)
            if (!Finite(v))
                return false;
    // The group picks a bit in a 32-bit mask, so 31 is the highest that works.
    if (!Finite(localPose.t) || group > 31 || materialIndex == 0xFFFF)
        return false;
    // -1 is the one negative skin width accepted.
    if (!Finite(skinWidth) || (skinWidth < 0.0f && skinWidth != -1.0f))
        return false;
    // A box may be flat, with an extent of 0, but a capsule needs both a radius and a height above
    // zero.
    if (type == kShapeBox)
        return Finite(dimensions) && dimensions.x >= 0.0f && dimensions.y >= 0.0f && dimensions.z >= 0.0f;
    if (type == kShapeCapsule)
        return Finite(radius) && Finite(height) && radius > 0.0f && height > 0.0f;
    if (type == kShapeConvex)
        return convexMesh != nullptr;
    if (type == kShapeMesh)
        return triangleMesh != nullptr;
    return false;
}

// ---- shapes

Shape::Shape(Actor& actor, const ShapeDesc& desc)
    : userData(desc.userData), m_Actor(&actor), m_Type(desc.type), m_Group(desc.group), m_Material(desc.materialIndex),
      m_Flags(desc.flags), m_Skeleton(desc.ccdSkeleton),
      m_ConvexMesh(desc.type == kShapeConvex ? desc.convexMesh : nullptr),
      m_TriangleMesh(desc.type == kShapeMesh ? desc.triangleMesh : nullptr), m_MeshFlags(desc.meshFlags),
      m_Impl(std::make_unique<Impl>())
{
    // The descriptor must have passed isValid already, as createActor and createShape see to:
    // MakeMeshShape dereferences the mesh without looking.
    m_Impl->local = ToBt(desc.localPose);
    m_Impl->halfExtents = desc.dimensions;
    m_Impl->radius = desc.radius;
    m_Impl->height = desc.height;
    if (m_Type == kShapeConvex || m_Type == kShapeMesh)
        m_Impl->shape = MakeMeshShape(desc);
    else
        m_Impl->shape = m_Type == kShapeBox ? MakeBox(desc.dimensions) : MakeCapsule(desc.radius, desc.height);
    // The pair filter and updateMassFromShapes find the kit shape through this pointer, so
    // ReplaceShape has to set it again on a new collision shape.
    m_Impl->shape->setUserPointer(this);
    // The scene's count of triggers is kept in step in three places: here, in the destructor and
    // in setFlag.
    if (isTrigger())
        ++actor.getScene().impl()->triggerShapes;
}

Shape::~Shape()
{
    // The scene is reached through the actor, so a shape must go while both still stand.
    if (isTrigger())
        --m_Actor->getScene().impl()->triggerShapes;
}

void Shape::setGroup(uint16_t group)
{
    m_Group = group;
    // Pairs in the cache were let in under the old group; dropping them makes the filter decide
    // again.
    m_Actor->UpdateBroadphase();
}

void Shape::setFlag(uint32_t flag, bool value)
{
    // flag may hold several bits, and the trigger bit may already have the value asked for.
    // Comparing the state before and after keeps the scene's count right in both cases.
    const bool wasTrigger = isTrigger();
    m_Flags = value ? (m_Flags | flag) : (m_Flags & ~flag);
    if (isTrigger() != wasTrigger)
        m_Actor->getScene().impl()->triggerShapes += isTrigger() ? 1 : -1;
    // A static actor's object has this one shape, so the whole object can be told to give no
    // contact response. On a body that would silence its other shapes too, so there
    // ShapePairCollides alone keeps the trigger out.
    if (!m_Actor->isDynamic())
    {
        btCollisionObject& object = *m_Actor->impl()->object;
        const int flags = object.getCollisionFlags();
        object.setCollisionFlags(IsTrigger(this) ? (flags | btCollisionObject::CF_NO_CONTACT_RESPONSE)
                                                 : (flags & ~btCollisionObject::CF_NO_CONTACT_RESPONSE));
    }
    m_Actor->UpdateBroadphase();
}

void Shape::setLocalPose(const Mat34& pose)
{
    if (!Finite(pose))
    {
        m_Actor->getScene().getSDK().reportError("Shape pose: the pose is not finite.", __LINE__);
        return;
    }
    m_Impl->local = ToBt(pose);
    m_Actor->RebuildMassFrame();
}

Mat34 Shape::getLocalPose() const
{
    return FromBt(m_Impl->local);
}

void Shape::setGlobalPose(const Mat34& pose)
{
    if (!Finite(pose))
    {
        m_Actor->getScene().getSDK().reportError("Shape pose: the pose is not finite.", __LINE__);
        return;
    }
    if (!m_Actor->isDynamic())
    {
        // Solves actor * local = pose for the actor: with a local offset of (0, 1, 0) and no
        // rotation, a shape sent to (5, 3, 0) puts the actor at (5, 2, 0). A static actor moves as
        // a whole and the local pose stays.
        m_Actor->impl()->pose = ToBt(pose) * m_Impl->local.inverse();
        m_Actor->MoveStatic();
        return;
    }
    // On a body it is the other way round: the actor stays where it is and the shape shifts inside
    // it.
    m_Impl->local = ToBt(m_Actor->getGlobalPose()).inverse() * ToBt(pose);
    m_Actor->RebuildMassFrame();
}

Mat34 Shape::getGlobalPose() const
{
    return FromBt(ToBt(m_Actor->getGlobalPose()) * m_Impl->local);
}

void Shape::getWorldBounds(Vec3& min, Vec3& max) const
{
    btVector3 lo, hi;
    m_Impl->shape->getAabb(ToBt(getGlobalPose()), lo, hi);
    min = FromBt(lo);
    max = FromBt(hi);
}

namespace
{
// Exchanges a child in place, so that its index and transform stay. Does nothing when old is not
// among the children.
void SwapChildShape(btCompoundShape& compound, btCollisionShape* old, btCollisionShape* replacement)
{
    for (int i = 0; i < compound.getNumChildShapes(); ++i)
    {
        btCompoundShapeChild& child = compound.getChildList()[i];
        if (child.m_childShape != old)
            continue;
        child.m_childShape = replacement;
        // The compound keeps its own copy of each child's type and margin; left as they were, they
        // would still describe the old shape.
        child.m_childShapeType = replacement->getShapeType();
        child.m_childMargin = replacement->getMargin();
        // Refreshes the child's box in the compound's tree, and the last argument the bounds of
        // the whole compound.
        compound.updateChildTransform(i, child.m_transform, true);
        return;
    }
}
} // namespace

// The replacement goes into the compound or the object first, and the old shape is destroyed by
// the assignment at the end; the other way round Bullet would for a while point to freed memory.
// The callers follow up with UpdateBroadphase, since the box has changed.
static void ReplaceShape(Shape& shape, Actor& actor, std::unique_ptr<btCollisionShape> replacement)
{
    replacement->setUserPointer(&shape);
    Actor::Impl& a = *actor.impl();
    if (actor.isDynamic())
        SwapChildShape(*a.compound, shape.impl()->shape.get(), replacement.get());
    else
        a.object->setCollisionShape(replacement.get());
    shape.impl()->shape = std::move(replacement);
}

// A shape of another type or a bad size is ignored and the old box stays. Mass and inertia are not
// touched either; updateMassFromShapes works them out anew.
void Shape::setDimensions(const Vec3& halfExtents)
{
    if (m_Type != kShapeBox || !Finite(halfExtents) || halfExtents.x < 0 || halfExtents.y < 0 || halfExtents.z < 0)
        return;
    m_Impl->halfExtents = halfExtents;
    ReplaceShape(*this, *m_Actor, MakeBox(halfExtents));
    m_Actor->UpdateBroadphase();
}

Vec3 Shape::getDimensions() const
{
    return m_Impl->halfExtents;
}

void Shape::setRadius(float radius)
{
    if (m_Type != kShapeCapsule || !Finite(radius) || radius <= 0.0f)
        return;
    m_Impl->radius = radius;
    ReplaceShape(*this, *m_Actor, MakeCapsule(radius, m_Impl->height));
    m_Actor->UpdateBroadphase();
}

float Shape::getRadius() const
{
    return m_Impl->radius;
}

void Shape::setHeight(float height)
{
    if (m_Type != kShapeCapsule || !Finite(height) || height <= 0.0f)
        return;
    m_Impl->height = height;
    ReplaceShape(*this, *m_Actor, MakeCapsule(m_Impl->radius, height));
    m_Actor->UpdateBroadphase();
}

float Shape::getHeight() const
{
    return m_Impl->height;
}

namespace
{
// Collects the nearest hit on a mesh from either path of RayMesh. Bullet's own test fills in the
// collision object; the direct walk through a mesh's tree has none to give and sets hit instead,
// so hasHit accepts both.
struct MeshRayResult : btCollisionWorld::RayResultCallback
{
    btVector3 normal;
    int triangle = -1;
    bool hit = false;
    bool hasHit() const { return hit || m_collisionObject != nullptr; }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        // Later triangles are tested against this smaller fraction, so the last hit reported is
        // the nearest one.
        m_closestHitFraction = result.m_hitFraction;
        m_collisionObject = result.m_collisionObject;
        // Bullet hands both mesh kinds' normals over in world space.
        normal = result.m_hitNormalLocal;
        (void)normalInWorldSpace;
        // A convex shape comes without shape info; -1 tells RayMesh that there is no face to name.
        triangle = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
        return result.m_hitFraction;
    }
};

// One triangle mesh's hits in its own frame, handed on as Bullet's ray test
// of a scaled triangle mesh hands them on (the normal turned into the world
// by the object's rotation alone), so that the hits are the same.
struct TriangleMeshRay : btTriangleRaycastCallback
{
    MeshRayResult* result;
    const btMatrix3x3* basis;

    TriangleMeshRay(const btVector3& from, const btVector3& to, MeshRayResult& r, const btMatrix3x3& b)
        : btTriangleRaycastCallback(from, to, r.m_flags), result(&r), basis(&b)
    {
        // Starts at the fraction the result already holds, so that triangles beyond it are passed
        // over.
        m_hitFraction = r.m_closestHitFraction;
    }

    btScalar reportHit(const btVector3& hitNormalLocal, btScalar hitFraction, int partId,
                       int triangleIndex) override
    {
        btCollisionWorld::LocalShapeInfo info;
        info.m_shapePart = partId;
        info.m_triangleIndex = triangleIndex;
        btCollisionWorld::LocalRayResult local(nullptr, &info, *basis * hitNormalLocal, hitFraction);
        const btScalar kept = result->addSingleResult(local, true);
        found = true;
        return kept;
    }

    bool found = false;
};

// A ray against one mesh collider tests that mesh's tree alone, without the
// world's per-object set-up.
void RayTriangleMesh(const TriangleMesh& mesh, const btScaledBvhTriangleMeshShape& scaled, const btTransform& world,
                     const btVector3& from, const btVector3& to, MeshRayResult& result)
{
    // The segment goes into the mesh's own space, its scale taken out. A fraction along it means
    // the same in both spaces, so the hit needs no conversion back.
    const btTransform toLocal = world.inverse();
    const btVector3 scale = scaled.getLocalScaling();
    const btVector3 fromScaled = (toLocal * from) / scale, toScaled = (toLocal * to) / scale;
    TriangleMeshRay rays(fromScaled, toScaled, result, world.getBasis());
    RayTriangleMeshTree(mesh, fromScaled, toScaled, rays);
    result.hit = rays.found;
}

// The weights of corners b and c of the point p in the triangle (a, b, c).
void Barycentric(const btVector3& p, const btVector3& a, const btVector3& b, const btVector3& c, float& u, float& v)
{
    // With a at (0, 0, 0), b at (1, 0, 0), c at (0, 1, 0) and p at (0.25, 0.5, 0), d11 and d22 are
    // 1 and d12 is 0, so u is 0.25 and v is 0.5. Corner a has the rest, 1 - u - v = 0.25.
    const btVector3 e1 = b - a, e2 = c - a, d = p - a;
    const float d11 = e1.dot(e1), d12 = e1.dot(e2), d22 = e2.dot(e2);
    const float d1 = d.dot(e1), d2 = d.dot(e2);
    const float denominator = d11 * d22 - d12 * d12;
    // A triangle without area would divide by zero. Written as a negation, the test catches a NaN
    // as well.
    if (!(std::fabs(denominator) > 0.0f))
    {
        u = v = 0.0f;
        return;
    }
    u = (d22 * d1 - d12 * d2) / denominator;
    v = (d11 * d2 - d12 * d1) / denominator;
}
} // namespace

static bool RayMesh(const Shape& shape, const btTransform& world, const Ray& ray, float maxDistance, RaycastHit& hit)
{
    const btVector3 from = ToBt(ray.origin);
    const btVector3 to = from + ToBt(ray.direction) * maxDistance;
    MeshRayResult result;
    // The normal follows the winding, whichever side the ray comes from.
    result.m_flags = btTriangleRaycastCallback::kF_KeepUnflippedNormal;
    if (shape.getType() == kShapeMesh && shape.getTriangleMesh() != nullptr)
        RayTriangleMesh(*shape.getTriangleMesh(),
                        *static_cast<const btScaledBvhTriangleMeshShape*>(shape.impl()->shape.get()), world, from, to,
                        result);
    else
    {
        // A stand-alone object for the length of this call: it gives Bullet's single-object test
        // something to name in the result and never joins the world.
        btCollisionObject object;
        object.setCollisionShape(shape.impl()->shape.get());
        object.setWorldTransform(world);
        btTransform fromPose = btTransform::getIdentity(), toPose = btTransform::getIdentity();
        fromPose.setOrigin(from);
        toPose.setOrigin(to);
        btCollisionWorld::rayTestSingle(fromPose, toPose, &object, shape.impl()->shape.get(), world, result);
    }
    if (!result.hasHit())
        return false;
    // The fraction runs from 0 to 1 along the segment: 0.25 of 40 is 10. It is a distance only for
    // a ray direction of length 1.
    const float t = result.m_closestHitFraction * maxDistance;
    const btVector3 point = from + t * ToBt(ray.direction);
    hit.shape = const_cast<Shape*>(&shape);
    hit.distance = t;
    hit.worldImpact = FromBt(point);
    hit.worldNormal = FromBt(result.normal.normalized());
    hit.faceID = 0;
    hit.u = hit.v = 0.0f;
    const TriangleMesh* mesh = shape.getTriangleMesh();
    // The convex case has no mesh and stays at face 0. The widening to size_t comes before the
    // multiplication, so that a large index cannot overflow an int.
    if (mesh != nullptr && result.triangle >= 0 && size_t(result.triangle) * 3 + 2 < mesh->triangles.size())
    {
        const uint32_t* corners = &mesh->triangles[size_t(result.triangle) * 3];
        // The mesh's points are in the shape's space, and MakeMeshShape gives a scale of 1, so
        // undoing the world pose is enough.
        const btVector3 local = world.invXform(point);
        hit.faceID = uint32_t(result.triangle);
        Barycentric(local, ToBt(mesh->points[corners[0]]), ToBt(mesh->points[corners[1]]),
                    ToBt(mesh->points[corners[2]]), hit.u, hit.v);
    }
    return true;
}

bool Shape::raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const
{
    // Written as a negation so that a NaN distance is refused along with zero and negative ones.
    if (!(maxDistance > 0.0f))
        return false;
    // A static actor's object already sits at the shape's pose.
    const btTransform world =
        m_Actor->isDynamic() ? ToBt(getGlobalPose()) : m_Actor->impl()->object->getWorldTransform();
    if (m_Type == kShapeConvex || m_Type == kShapeMesh)
    {
        // Bullet's mesh test works on the segment's end point: an endless or huge length puts it out of
        // float range and the test misses. Nothing is hit past the shape's bounds, so end the segment there.
        btVector3 lo, hi;
        m_Impl->shape->getAabb(world, lo, hi);
        const btVector3 origin = ToBt(ray.origin);
        float far = 0.0f;
        for (int i = 0; i < 8; ++i)
        {
            const btVector3 corner((i & 1) ? hi.x() : lo.x(), (i & 2) ? hi.y() : lo.y(), (i & 4) ? hi.z() : lo.z());
            far = std::max(far, (corner - origin).length());
        }
        // With the furthest corner of the bounds 12 away, a ray of the largest float's length is
        // cut to 13. The spare 1 keeps the end point clear of the last surface.
        return RayMesh(*this, world, ray, std::min(maxDistance, far + 1.0f), hit);
    }
    // Boxes and capsules are tested in the shape's own space. The pose holds no scale, so t stays
    // a world distance, and a rotation's transpose is its inverse. Just the normal has to be
    // turned back.
    const btVector3 origin = world.invXform(ToBt(ray.origin));
    const btVector3 direction = world.getBasis().transpose() * ToBt(ray.direction);
    float t = 0.0f;
    btVector3 normal;
    const bool found = m_Type == kShapeBox
                           ? RayBox(origin, direction, ToBt(m_Impl->halfExtents), maxDistance, t, normal)
                           : RayCapsule(origin, direction, m_Impl->radius, 0.5f * m_Impl->height, maxDistance, t,
                                        normal);
    if (!found)
        return false;
    hit.shape = const_cast<Shape*>(this);
    hit.distance = t;
    hit.worldImpact = FromBt(ToBt(ray.origin) + t * ToBt(ray.direction));
    hit.worldNormal = FromBt((world.getBasis() * normal).normalized());
    hit.faceID = 0;
    hit.u = hit.v = 0.0f;
    return true;
}

// ---- actors

Actor::Actor(Scene& scene, const ActorDesc& desc)
    : userData(desc.userData), m_Scene(&scene), m_Dynamic(desc.body != nullptr), m_Impl(std::make_unique<Impl>())
{
    Impl& a = *m_Impl;
    StepWorld& world = scene.impl()->world;
    const btTransform pose = ToBt(desc.globalPose);
    // shapes[0] is taken unchecked: createActor lets a static actor through with exactly one valid
    // shape.
    if (!m_Dynamic)
    {
        a.pose = pose;
        m_Shapes.push_back(new Shape(*this, *desc.shapes[0]));
        a.object = std::make_unique<btCollisionObject>();
        a.object->setUserPointer(this);
        a.object->setCollisionShape(m_Shapes[0]->impl()->shape.get());
        a.object->setWorldTransform(pose * m_Shapes[0]->impl()->local);
        if (IsTrigger(m_Shapes[0]))
            a.object->setCollisionFlags(a.object->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        if (Material* material = scene.getMaterialFromIndex(desc.shapes[0]->materialIndex))
        {
            MaterialDesc m;
            material->saveToDesc(m);
            a.object->setFriction(m.dynamicFriction);
            a.object->setRestitution(m.restitution);
        }
        world.AddStaticObject(*a.object);
        return;
    }
    const BodyDesc& body = *desc.body;
    a.compound = std::make_unique<btCompoundShape>();
    m_Mass = body.mass;
    m_Inertia = body.massSpaceInertia;
    m_BodyFlags = body.flags;
    m_SolverIterations = body.solverIterationCount;
    // massFrame leads from the actor's frame to the centre of mass, which is the body's frame in
    // Bullet. Hence body = actor * massFrame when a pose is set, and actor = body * inverse when
    // it is read.
    a.massFrame.setOrigin(ToBt(body.massLocalPosition));
    btRigidBody::btRigidBodyConstructionInfo info(body.mass, nullptr, a.compound.get(), ToBt(body.massSpaceInertia));
    auto rigid = std::make_unique<btRigidBody>(info);
    a.body = rigid.get();
    a.object = std::move(rigid);
    a.object->setUserPointer(this);
    // Bullet keeps friction and restitution per object and not per child, so a body takes them
    // from material 0, whatever materials its shapes name. A static actor, above, uses its own
    // shape's.
    if (Material* material = scene.getMaterialFromIndex(0))
    {
        MaterialDesc m;
        material->saveToDesc(m);
        a.body->setFriction(m.dynamicFriction);
        a.body->setRestitution(m.restitution);
    }
    a.body->setWorldTransform(pose * a.massFrame);
    // Bullet works out a kinematic body's velocity from the way between these two transforms; were
    // they to differ here, the first step would see a move from the world's origin.
    a.body->setInterpolationWorldTransform(a.body->getWorldTransform());
    world.addRigidBody(a.body);
    setLinearDamping(body.linearDamping);
    setAngularDamping(body.angularDamping);
    const SDK& sdk = scene.getSDK();
    // The parameters are squared speeds while Bullet takes plain ones: 0.64 becomes 0.8. The max
    // keeps a negative parameter from giving a NaN.
    a.body->setSleepingThresholds(std::sqrt(std::max(0.0f, sdk.getParameter(kParamSleepLinearVelocitySquared))),
                                  std::sqrt(std::max(0.0f, sdk.getParameter(kParamSleepAngularVelocitySquared))));
    // The body has to be in the world by now, because a kinematic flag makes this take it out and
    // add it again.
    ApplyBodyFlags();
    a.body->setLinearVelocity(ToBt(body.linearVelocity));
    a.body->setAngularVelocity(ToBt(body.angularVelocity));
    // Comes after the velocities, which putToSleep sets to zero: a body created asleep starts at
    // rest even if its descriptor names a speed.
    if (body.sleeping)
        putToSleep();
    for (const ShapeDesc* shape : desc.shapes)
        createShape(*shape);
}

Actor::~Actor()
{
    for (Shape* shape : m_Shapes)
        delete shape;
}

// Needed after a change to a shape's size, group, flags or place. It writes the actor's exact box
// and throws its cached pairs away.
void Actor::UpdateBroadphase()
{
    btDiscreteDynamicsWorld& world = m_Scene->impl()->world;
    btCollisionObject& object = *m_Impl->object;
    // An object outside the world has no handle; its box is worked out when it is added.
    if (object.getBroadphaseHandle() == nullptr)
        return;
    world.updateSingleAabb(&object);
    // Pairs found under the old groups or sizes are found again.
    world.getPairCache()->cleanProxyFromPairs(object.getBroadphaseHandle(), world.getDispatcher());
    // The broadphase now holds the plain box, so the wider one that UpdateMovedStaticBroadphase
    // remembers is no longer true.
    m_Impl->reachValid = false;
}

// A static actor moved between world reads. The broadphase keeps a box that
// holds the actor's own box and reaches ahead along its last move (and one
// move to the sides, for a turning path), and is told again only once the
// actor leaves it: re-sorting the tree at every move of a walking character's
// collider was most of the cost of moving it. The broadphase only proposes
// pairs and ray candidates, each then tested against the shape itself, so a
// larger box finds the same contacts and hits.
void Actor::UpdateMovedStaticBroadphase()
{
    Impl& a = *m_Impl;
    btCollisionObject& object = *a.object;
    btBroadphaseProxy* proxy = object.getBroadphaseHandle();
    if (m_Dynamic || proxy == nullptr)
    {
        UpdateBroadphase();
        return;
    }
    btDiscreteDynamicsWorld& world = m_Scene->impl()->world;
    btVector3 lo, hi;
    object.getCollisionShape()->getAabb(object.getWorldTransform(), lo, hi);
    // The contact margin the world adds to every box.
    const btVector3 margin(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
    lo -= margin;
    hi += margin;
    const btVector3 centre = (lo + hi) * 0.5f;
    // While the actor's box is still within the one last given to the broadphase, the tree is left
    // alone and just the pairs are dropped.
    const bool inside = a.reachValid && a.reachMin.x() <= lo.x() && a.reachMin.y() <= lo.y() &&
                        a.reachMin.z() <= lo.z() && hi.x() <= a.reachMax.x() && hi.y() <= a.reachMax.y() &&
                        hi.z() <= a.reachMax.z();
    if (!inside)
    {
        btVector3 reachLo = lo, reachHi = hi;
        if (a.reachValid)
        {
            // At most the box's own diagonal in all: a jump across the world
            // must not leave a box as wide as the world.
            btVector3 move = centre - a.lastCentre;
            // With a diagonal of 2, a move of 0.1 reaches 0.4 ahead and 0.1 to the sides. A move
            // of 10 would reach 40; it is scaled by 2 / 40 to 0.5, so it reaches 2 ahead, and the
            // sides are held to 2 as well.
            const btScalar length = move.length(), diagonal = (hi - lo).length();
            if (length * kMovedStaticReach > diagonal)
                move *= diagonal / (length * kMovedStaticReach);
            const btVector3 ahead = move * kMovedStaticReach;
            const btScalar side = std::min(length, diagonal);
            // Taking the minimum and maximum with the present box keeps the actor inside: a move
            // along +X stretches the high side and leaves the low one.
            reachLo.setMin(lo + ahead);
            reachHi.setMax(hi + ahead);
            reachLo -= btVector3(side, side, side);
            reachHi += btVector3(side, side, side);
        }
        world.getBroadphase()->setAabb(proxy, reachLo, reachHi, world.getDispatcher());
        // The first move after a plain update has no last centre to measure from, so it stores the
        // box without reach and the next one looks ahead.
        a.reachValid = true;
        a.reachMin = reachLo;
        a.reachMax = reachHi;
    }
    // Stored even when the tree was left alone, so that the next move is measured from this place
    // and not from the last re-sort.
    a.lastCentre = centre;
    // As after any broadphase update: the actor's pairs are found again.
    world.getPairCache()->cleanProxyFromPairs(proxy, world.getDispatcher());
}

// A static actor follows its pose at once for its own shape's queries; the
// broadphase learns of the move before the next step or world query, so an
// actor moved many times between steps is re-sorted only once.
void Actor::MoveStatic()
{
    Impl& a = *m_Impl;
    a.object->setWorldTransform(a.pose * m_Shapes[0]->impl()->local);
    // The flag keeps an actor from standing in the queue twice, and tells releaseActor whether it
    // has to be taken out of it.
    if (a.broadphaseStale || a.object->getBroadphaseHandle() == nullptr)
        return;
    a.broadphaseStale = true;
    m_Scene->impl()->staleActors.push_back(this);
}

// The scene holds one callback: a second call replaces the first, and null takes it away.
void Scene::setBeforeWorldRead(void (*callback)(void* context), void* context)
{
    m_Impl->beforeWorldRead = callback;
    m_Impl->beforeWorldReadContext = context;
}

void Scene::SyncMovedActors()
{
    // Runs before the queue is read, so that static actors moved by the callback are still brought
    // up to date in this pass.
    if (m_Impl->beforeWorldRead != nullptr)
        m_Impl->beforeWorldRead(m_Impl->beforeWorldReadContext);
    std::vector<Actor*>& stale = m_Impl->staleActors;
    for (Actor* actor : stale)
    {
        // Cleared so that the next move queues the actor again; left set, MoveStatic would return
        // early and the broadphase would miss all later moves.
        actor->impl()->broadphaseStale = false;
        actor->UpdateMovedStaticBroadphase();
    }
    stale.clear();
}

// Children sit relative to the centre of mass, which Bullet takes as the body's frame.
void Actor::RebuildMassFrame()
{
    Impl& a = *m_Impl;
    if (!m_Dynamic)
    {
        a.object->setWorldTransform(a.pose * m_Shapes[0]->impl()->local);
        UpdateBroadphase();
        return;
    }
    // A shape at (0, 3, 0) in an actor whose centre of mass is at (0, 1, 0) becomes a child at (0,
    // 2, 0).
    const btTransform inverse = a.massFrame.inverse();
    for (Shape* shape : m_Shapes)
        for (int i = 0; i < a.compound->getNumChildShapes(); ++i)
            if (a.compound->getChildShape(i) == shape->impl()->shape.get())
                a.compound->updateChildTransform(i, inverse * shape->impl()->local, false);
    // The loop passes false to put this off, so the compound's bounds are worked out once and not
    // per child.
    a.compound->recalculateLocalAabb();
    UpdateBroadphase();
    UpdateJointFrames();
}

// Null for a static actor, which keeps its single shape, and for an invalid descriptor. The actor
// owns the new shape. Mass and inertia stay as they are until updateMassFromShapes is called.
Shape* Actor::createShape(const ShapeDesc& desc)
{
    if (!m_Dynamic || !desc.isValid())
        return nullptr;
    Shape* shape = new Shape(*this, desc);
    m_Shapes.push_back(shape);
    m_Impl->compound->addChildShape(m_Impl->massFrame.inverse() * shape->impl()->local, shape->impl()->shape.get());
    UpdateBroadphase();
    // The new shape may bring a skeleton with a larger radius than the actor had.
    m_Scene->ApplyContinuousCollision(*this);
    return shape;
}

// A shape of another actor is ignored. On a static actor this releases the actor too, so the
// caller may use neither afterwards.
void Actor::releaseShape(Shape& shape)
{
    auto it = std::find(m_Shapes.begin(), m_Shapes.end(), &shape);
    if (it == m_Shapes.end())
        return;
    if (m_Dynamic)
    {
        // The scene forgets the shape and the compound drops its child while the shape still
        // exists; after the delete both would hold a dangling pointer.
        m_Scene->ForgetShape(shape);
        m_Impl->compound->removeChildShape(shape.impl()->shape.get());
        m_Shapes.erase(it);
        delete &shape;
        UpdateBroadphase();
        m_Scene->ApplyContinuousCollision(*this);
        return;
    }
    // A static actor's only shape goes with the actor.
    m_Scene->releaseActor(*this);
}

Mat34 Actor::getGlobalPose() const
{
    if (!m_Dynamic)
        return FromBt(m_Impl->pose);
    return FromBt(m_Impl->body->getWorldTransform() * m_Impl->massFrame.inverse());
}

Vec3 Actor::getGlobalPosition() const
{
    return getGlobalPose().t;
}

Quat Actor::getGlobalOrientationQuat() const
{
    btQuaternion q;
    ToBt(getGlobalPose()).getBasis().getRotation(q);
    return FromBt(q);
}

void Actor::setGlobalPose(const Mat34& pose)
{
    // Bullet cannot place an object at a non-finite pose: refused, the actor stays.
    if (!Finite(pose))
    {
        m_Scene->getSDK().reportError("Actor pose: the pose is not finite.", __LINE__);
        return;
    }
    Impl& a = *m_Impl;
    if (!m_Dynamic)
    {
        a.pose = ToBt(pose);
        MoveStatic();
        return;
    }
    // A jump, not a motion: both transforms are set, so a kinematic body gets no velocity from the
    // distance. Velocities are kept and a sleeping body is not woken. moveGlobalPose sets just the
    // first transform, for the opposite effect.
    const btTransform world = ToBt(pose) * a.massFrame;
    a.body->setWorldTransform(world);
    a.body->setInterpolationWorldTransform(world);
    // A body's box is updated at once; the queue of stale actors is for static ones.
    m_Scene->impl()->world.updateSingleAabb(a.body);
}

void Actor::setGlobalPosition(const Vec3& position)
{
    Mat34 pose = getGlobalPose();
    pose.t = position;
    setGlobalPose(pose);
}

void Actor::setGlobalOrientationQuat(const Quat& rotation)
{
    btTransform pose = ToBt(getGlobalPose());
    pose.setRotation(ToBt(rotation));
    setGlobalPose(FromBt(pose));
}

void Actor::moveGlobalPose(const Mat34& pose)
{
    // Ignored without an error unless the body is kinematic; a free body is moved by forces,
    // velocities or setGlobalPose.
    if (!m_Dynamic || !readBodyFlag(kBodyKinematic))
        return;
    if (!Finite(pose))
    {
        m_Scene->getSDK().reportError("Actor move: the pose is not finite.", __LINE__);
        return;
    }
    // The step takes the way from the last pose to this one as the body's velocity.
    m_Impl->body->setWorldTransform(ToBt(pose) * m_Impl->massFrame);
}

void Actor::moveGlobalPosition(const Vec3& position)
{
    Mat34 pose = getGlobalPose();
    pose.t = position;
    moveGlobalPose(pose);
}

void Actor::moveGlobalOrientationQuat(const Quat& rotation)
{
    btTransform pose = ToBt(getGlobalPose());
    pose.setRotation(ToBt(rotation));
    moveGlobalPose(FromBt(pose));
}

void Actor::ApplyBodyFlags()
{
    Impl& a = *m_Impl;
    if (!m_Dynamic)
        return;
    btDiscreteDynamicsWorld& world = m_Scene->impl()->world;
    btRigidBody& body = *a.body;
    const bool kinematic = readBodyFlag(kBodyKinematic);
    const bool wasKinematic = body.isKinematicObject();
    // Bullet files a body by its kind when it is added. One that changes between kinematic and
    // free must leave under its old kind, before the flags below change, and come back under the
    // new one.
    if (kinematic != wasKinematic)
        world.removeRigidBody(&body);
    if (kinematic)
    {
        body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        // Bullet moves a body of mass 0 by no force. The real mass stays in m_Mass, so clearing
        // the flag brings it back.
        body.setMassProps(0.0f, btVector3(0, 0, 0));
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
        body.setActivationState(DISABLE_DEACTIVATION);
    }
    else
    {
        body.setCollisionFlags(body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        body.setMassProps(m_Mass, ToBt(m_Inertia));
        // setActivationState does not lead out of DISABLE_DEACTIVATION, so the state has to be
        // forced or the body would never sleep again.
        if (wasKinematic)
            body.forceActivationState(ACTIVE_TAG);
    }
    body.updateInertiaTensor();
    if (kinematic != wasKinematic)
        world.addRigidBody(&body);
    // Gravity comes after addRigidBody, which gives a body the world's gravity and would undo a
    // zero set earlier.
    if (readBodyFlag(kBodyDisableGravity))
    {
        body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(btVector3(0, 0, 0));
    }
    else
    {
        body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(world.getGravity());
    }
    // A factor of 0 freezes an axis: the velocity setters and the velocity-change modes multiply
    // by these factors too.
    body.setLinearFactor(btVector3(readBodyFlag(kBodyFreezePositionX) ? 0 : 1, readBodyFlag(kBodyFreezePositionY) ? 0 : 1,
                                   readBodyFlag(kBodyFreezePositionZ) ? 0 : 1));
    body.setAngularFactor(btVector3(readBodyFlag(kBodyFreezeRotationX) ? 0 : 1,
                                    readBodyFlag(kBodyFreezeRotationY) ? 0 : 1,
                                    readBodyFlag(kBodyFreezeRotationZ) ? 0 : 1));
}

void Actor::raiseBodyFlag(uint32_t flag)
{
    if (!m_Dynamic)
        return;
    m_BodyFlags |= flag;
    ApplyBodyFlags();
}

void Actor::clearBodyFlag(uint32_t flag)
{
    if (!m_Dynamic)
        return;
    m_BodyFlags &= ~flag;
    ApplyBodyFlags();
}

// Damping d slows by exp(-d) a second; Bullet scales by (1 - b) a second.
void Actor::setLinearDamping(float damping)
{
    if (!m_Dynamic)
        return;
    // Damping 0.5 becomes 1 - exp(-0.5) = 0.393, so 0.607 of the speed is left after a second.
    // Bullet takes both dampings in one call, hence the angular one is handed over again.
    m_Impl->linearDamping = damping;
    m_Impl->body->setDamping(1.0f - std::exp(-std::max(damping, 0.0f)), 1.0f - std::exp(-m_Impl->angularDamping));
}

void Actor::setAngularDamping(float damping)
{
    if (!m_Dynamic)
        return;
    m_Impl->angularDamping = std::max(damping, 0.0f);
    m_Impl->body->setDamping(1.0f - std::exp(-std::max(m_Impl->linearDamping, 0.0f)),
                             1.0f - std::exp(-m_Impl->angularDamping));
}

float Actor::getLinearDamping() const
{
    return m_Dynamic ? m_Impl->linearDamping : 0.0f;
}

float Actor::getAngularDamping() const
{
    return m_Dynamic ? m_Impl->angularDamping : 0.0f;
}

void Actor::setMass(float mass)
{
    if (!m_Dynamic)
        return;
    m_Mass = mass;
    // Goes through the flags and not straight to Bullet, so that a kinematic body stays at mass 0
    // there and takes the new mass once it is free. The inertia setter does the same.
    ApplyBodyFlags();
}

float Actor::getMass() const
{
    return m_Dynamic ? m_Mass : 0.0f;
}

void Actor::setCMassOffsetLocalPosition(const Vec3& position)
{
    if (!m_Dynamic)
        return;
    // The actor's pose is derived through massFrame, so it has to be read before the frame changes
    // and written back after. Without this the body would stay and the actor would jump by the
    // offset.
    const Mat34 pose = getGlobalPose();
    m_Impl->massFrame = btTransform(btQuaternion::getIdentity(), ToBt(position));
    RebuildMassFrame();
    setGlobalPose(pose);
}

Vec3 Actor::getCMassLocalPosition() const
{
    return m_Dynamic ? FromBt(m_Impl->massFrame.getOrigin()) : Vec3{};
}

void Actor::setMassSpaceInertiaTensor(const Vec3& inertia)
{
    if (!m_Dynamic)
        return;
    m_Inertia = inertia;
    ApplyBodyFlags();
}

Vec3 Actor::getMassSpaceInertiaTensor() const
{
    return m_Dynamic ? m_Inertia : Vec3{};
}

// A density above zero decides the mass and totalMass is ignored; otherwise totalMass is shared
// out by volume.
void Actor::updateMassFromShapes(float density, float totalMass)
{
    if (!m_Dynamic)
        return;
    Impl& a = *m_Impl;
    const int count = a.compound->getNumChildShapes();
    std::vector<btScalar> masses(count, 0.0f);
    float volume = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const Shape* shape = static_cast<const Shape*>(a.compound->getChildShape(i)->getUserPointer());
        // A skipped shape keeps its entry of 0, because Bullet matches masses to children by
        // index.
        if (shape == nullptr || IsTrigger(shape))
            continue;
        masses[i] = Volume(*shape);
        volume += masses[i];
    }
    // With nothing but triggers, triangle meshes or flat boxes there is no volume to share by, and
    // the old mass stays.
    if (!(volume > 0.0f))
        return;
    // Volumes 1 and 3 at density 2 make a mass of 8, shared as 2 and 6; so do density 0 and a
    // totalMass of 8.
    const float mass = density > 0.0f ? density * volume : totalMass;
    for (btScalar& m : masses)
        m *= mass / volume;
    // The principal frame of the children as they sit now, taken back to the actor's frame.
    btTransform principal;
    btVector3 inertia;
    a.compound->calculatePrincipalAxisTransform(masses.data(), principal, inertia);
    // The pose is read under the old frame and set again under the new one. principal is relative
    // to the current frame, so it is multiplied on the right. ApplyBodyFlags comes last to hand
    // Bullet the new mass and inertia.
    const Mat34 pose = getGlobalPose();
    a.massFrame = a.massFrame * principal;
    m_Mass = mass;
    m_Inertia = FromBt(inertia);
    RebuildMassFrame();
    setGlobalPose(pose);
    ApplyBodyFlags();
}

Vec3 Actor::getLinearVelocity() const
{
    return m_Dynamic ? FromBt(m_Impl->body->getLinearVelocity()) : Vec3{};
}

Vec3 Actor::getAngularVelocity() const
{
    return m_Dynamic ? FromBt(m_Impl->body->getAngularVelocity()) : Vec3{};
}

void Actor::setLinearVelocity(const Vec3& velocity)
{
    if (m_Dynamic && !readBodyFlag(kBodyKinematic))
    {
        // The factor drops frozen axes, which Bullet's setter does not do itself.
        m_Impl->body->setLinearVelocity(ToBt(velocity) * m_Impl->body->getLinearFactor());
        m_Impl->body->activate();
    }
}

void Actor::setAngularVelocity(const Vec3& velocity)
{
    if (m_Dynamic && !readBodyFlag(kBodyKinematic))
    {
        m_Impl->body->setAngularVelocity(ToBt(velocity) * m_Impl->body->getAngularFactor());
        m_Impl->body->activate();
    }
}

void Actor::addForce(const Vec3& force, ForceMode mode, bool wake)
{
    if (!m_Dynamic || readBodyFlag(kBodyKinematic))
        return;
    btRigidBody& body = *m_Impl->body;
    const btVector3 f = ToBt(force);
    // The force and acceleration modes add up in Bullet until the next step; the other two change
    // the velocity at once. An acceleration of 3 on a mass of 2 is a force of 6, so it works alike
    // on any mass.
    switch (mode)
    {
    case kForce: body.applyCentralForce(f); break;
    case kImpulse: body.applyCentralImpulse(f); break;
    case kVelocityChange: body.setLinearVelocity(body.getLinearVelocity() + f * body.getLinearFactor()); break;
    case kAcceleration: body.applyCentralForce(f * m_Mass); break;
    }
    if (wake)
        body.activate();
}

void Actor::addLocalForce(const Vec3& force, ForceMode mode, bool wake)
{
    // The rotation turns the direction alone; the force still acts at the centre of mass.
    addForce(FromBt(ToBt(getGlobalPose()).getBasis() * ToBt(force)), mode, wake);
}

void Actor::addTorque(const Vec3& torque, ForceMode mode, bool wake)
{
    if (!m_Dynamic || readBodyFlag(kBodyKinematic))
        return;
    btRigidBody& body = *m_Impl->body;
    const btVector3 t = ToBt(torque);
    switch (mode)
    {
    case kForce: body.applyTorque(t); break;
    case kImpulse: body.applyTorqueImpulse(t); break;
    case kVelocityChange: body.setAngularVelocity(body.getAngularVelocity() + t * body.getAngularFactor()); break;
    case kAcceleration:
    {
        // Torque is inertia times angular acceleration, and Bullet keeps the inverse tensor, so it
        // is inverted back. With no inertia on some axis the determinant is 0 and there is no
        // inverse; the torque is then left out.
        const btMatrix3x3& inverse = body.getInvInertiaTensorWorld();
        if (std::fabs(inverse.determinant()) > 1e-12f)
            body.applyTorque(inverse.inverse() * t);
        break;
    }
    }
    if (wake)
        body.activate();
}

void Actor::addLocalTorque(const Vec3& torque, ForceMode mode, bool wake)
{
    addTorque(FromBt(ToBt(getGlobalPose()).getBasis() * ToBt(torque)), mode, wake);
}

bool Actor::isSleeping() const
{
    return m_Dynamic && m_Impl->body->getActivationState() == ISLAND_SLEEPING;
}

void Actor::wakeUp(float)
{
    if (m_Dynamic)
        m_Impl->body->activate(true);
}

void Actor::putToSleep()
{
    if (!m_Dynamic || readBodyFlag(kBodyKinematic))
        return;
    // The velocities go first, so that a body woken later starts from rest and does not carry on
    // with its old motion.
    m_Impl->body->setLinearVelocity(btVector3(0, 0, 0));
    m_Impl->body->setAngularVelocity(btVector3(0, 0, 0));
    m_Impl->body->setActivationState(ISLAND_SLEEPING);
}

void Actor::saveBodyToDesc(BodyDesc& desc) const
{
    if (!m_Dynamic)
        return;
    // Mass and inertia come from the kit's copies, since Bullet's are 0 while the body is
    // kinematic. Velocities and sleep change in the step and are read from Bullet.
    desc.mass = m_Mass;
    desc.massSpaceInertia = m_Inertia;
    desc.linearDamping = m_Impl->linearDamping;
    desc.angularDamping = m_Impl->angularDamping;
    desc.flags = m_BodyFlags;
    desc.solverIterationCount = m_SolverIterations;
    desc.linearVelocity = getLinearVelocity();
    desc.angularVelocity = getAngularVelocity();
    desc.massLocalPosition = FromBt(m_Impl->massFrame.getOrigin());
    desc.sleeping = isSleeping();
}

// ---- scenes

Scene::Scene(SDK& sdk) : m_SDK(&sdk), m_Impl(std::make_unique<Impl>(sdk.m_SpareConfiguration))
{
    // All bits set: every group collides with every other until told otherwise.
    std::fill(std::begin(m_GroupCollision), std::end(m_GroupCollision), 0xFFFFFFFFu);
    m_Impl->world.setGravity(btVector3(0, -9.81f, 0));
    // Material 0, which dynamic actors take their friction and restitution from.
    createMaterial(MaterialDesc());
}

Scene::~Scene()
{
    // The reports are switched off first, so that taking the scene apart calls nobody back.
    m_TriggerReport = nullptr;
    m_ContactReport = nullptr;
    m_Notify = nullptr;
    while (!m_Joints.empty())
        releaseJoint(*m_Joints.back());
    while (!m_Actors.empty())
    {
        // releaseActor leaves a null in the slot, which the next turn removes here. The count goes
        // down with it, because compaction and getActors calculate with it.
        if (m_Actors.back() == nullptr)
        {
            m_Actors.pop_back();
            --m_ReleasedActorSlots;
        }
        else
            releaseActor(*m_Actors.back());
    }
}

void Scene::setGravity(const Vec3& gravity)
{
    m_Impl->world.setGravity(ToBt(gravity));
}

Vec3 Scene::getGravity() const
{
    return FromBt(m_Impl->world.getGravity());
}

// Does nothing: simulate takes the whole elapsed time as one step.
void Scene::setTiming(float, int, int) {}

void Scene::setGroupCollisionFlag(uint16_t group1, uint16_t group2, bool collide)
{
    if (group1 > 31 || group2 > 31)
        return;
    if (collide)
    {
        // Both rows are written, so the order of the groups does not matter: groups 2 and 5 set
        // bit 5 of row 2 and bit 2 of row 5.
        m_GroupCollision[group1] |= 1u << group2;
        m_GroupCollision[group2] |= 1u << group1;
    }
    else
    {
        m_GroupCollision[group1] &= ~(1u << group2);
        m_GroupCollision[group2] &= ~(1u << group1);
    }
}

bool Scene::getGroupCollisionFlag(uint16_t group1, uint16_t group2) const
{
    return group1 <= 31 && group2 <= 31 && (m_GroupCollision[group1] & (1u << group2)) != 0;
}

void Scene::setActorGroupPairFlags(uint16_t group1, uint16_t group2, uint32_t flags)
{
    if (group1 < 3 && group2 < 3)
        m_ActorGroupPairFlags[group1][group2] = m_ActorGroupPairFlags[group2][group1] = flags;
}

uint32_t Scene::getActorGroupPairFlags(uint16_t group1, uint16_t group2) const
{
    return group1 < 3 && group2 < 3 ? m_ActorGroupPairFlags[group1][group2] : 0;
}

uint16_t Scene::createMaterial(const MaterialDesc& desc)
{
    auto material = std::make_unique<Material>();
    material->loadFromDesc(desc);
    material->m_Index = uint16_t(m_Materials.size());
    // Each material is held by its own pointer, so one handed out by getMaterialFromIndex stays in
    // place while the vector grows.
    m_Materials.push_back(std::move(material));
    return m_Materials.back()->m_Index;
}

Material* Scene::getMaterialFromIndex(uint16_t index)
{
    return index < m_Materials.size() ? m_Materials[index].get() : nullptr;
}

Actor* Scene::createActor(const ActorDesc& desc)
{
    // All checks come before the actor is made, so a refusal leaves the scene as it was.
    if (!Finite(desc.globalPose))
        return nullptr;
    for (const ShapeDesc* shape : desc.shapes)
        if (shape == nullptr || !shape->isValid())
            return nullptr;
    // A static actor carries exactly one shape.
    if (desc.body == nullptr && desc.shapes.size() != 1)
        return nullptr;
    Actor* actor = new Actor(*this, desc);
    // Noted before the push, while the size is still the index that the actor will get.
    m_ActorSlots[actor] = m_Actors.size();
    m_Actors.push_back(actor);
    if (actor->isDynamic())
        m_Impl->world.dynamicActors.push_back(actor);
    ApplyContinuousCollision(*actor);
    return actor;
}

void Scene::releaseActor(Actor& actor)
{
    auto slot = m_ActorSlots.find(&actor);
    // An actor that is not in this scene is ignored; the look-up compares its address and does not
    // read it.
    if (slot == m_ActorSlots.end())
        return;
    // Emptying the slot leaves the other actors' indices valid, where an erase would shift those
    // behind it.
    m_Actors[slot->second] = nullptr;
    m_ActorSlots.erase(slot);
    ++m_ReleasedActorSlots;
    // Compacts when more than 16 slots and more than half of all are empty: of 40 slots, the 21st
    // release does it (42 > 40). Small scenes are left alone, and the cost of moving the living is
    // spread over many releases. Their order is kept.
    if (m_ReleasedActorSlots > 16 && m_ReleasedActorSlots * 2 > m_Actors.size())
    {
        size_t kept = 0;
        for (Actor* live : m_Actors)
        {
            ++m_ActorSlotsMoved;
            if (live == nullptr)
                continue;
            m_ActorSlots[live] = kept;
            m_Actors[kept++] = live;
        }
        m_Actors.resize(kept);
        m_ReleasedActorSlots = 0;
    }
    if (actor.isDynamic())
    {
        std::vector<Actor*>& bodies = m_Impl->world.dynamicActors;
        bodies.erase(std::find(bodies.begin(), bodies.end(), &actor));
    }
    // SyncMovedActors would otherwise call into a deleted actor.
    if (actor.impl()->broadphaseStale)
    {
        std::vector<Actor*>& stale = m_Impl->staleActors;
        stale.erase(std::find(stale.begin(), stale.end(), &actor));
    }
    // Its joints break, its shapes leave their triggers, its pairs are forgotten.
    while (!actor.m_Joints.empty())
        actor.m_Joints.back()->Unlink();
    for (const Shape* shape : actor.getShapes())
        ForgetShape(*shape);
    for (auto pair = m_Impl->touchingPairs.begin(); pair != m_Impl->touchingPairs.end();)
        pair = pair->first.first == &actor || pair->first.second == &actor ? m_Impl->touchingPairs.erase(pair)
                                                                           : std::next(pair);
    // Bullet lets go of the object before the delete destroys it along with its shapes, whose
    // destructors still reach the scene.
    if (actor.m_Dynamic)
        m_Impl->world.removeRigidBody(actor.impl()->body);
    else
        m_Impl->world.RemoveStaticObject(*actor.impl()->object);
    delete &actor;
}

std::vector<Actor*> Scene::getActors() const
{
    std::vector<Actor*> actors;
    // A copy without the empty slots, so the caller may release actors while walking it.
    actors.reserve(m_Actors.size() - m_ReleasedActorSlots);
    for (Actor* actor : m_Actors)
        if (actor != nullptr)
            actors.push_back(actor);
    return actors;
}

int Scene::getNbStaticShapes() const
{
    int count = 0;
    for (const Actor* actor : m_Actors)
        if (actor != nullptr && !actor->isDynamic())
            count += int(actor->getShapes().size());
    return count;
}

void Scene::ApplySleepThresholds()
{
    const float linear = std::sqrt(std::max(0.0f, m_SDK->getParameter(kParamSleepLinearVelocitySquared)));
    const float angular = std::sqrt(std::max(0.0f, m_SDK->getParameter(kParamSleepAngularVelocitySquared)));
    for (Actor* actor : m_Actors)
        if (actor != nullptr && actor->isDynamic())
            actor->impl()->body->setSleepingThresholds(linear, angular);
}

// Bodies with skeletons clamp their motion when continuous collision is on.
void Scene::ApplyContinuousCollision()
{
    for (Actor* actor : m_Actors)
        if (actor != nullptr)
            ApplyContinuousCollision(*actor);
}

// An actor's own settings depend on nothing else: a new or reshaped actor
// needs only its own (the whole scene's each time made a wave's N colliders
// cost N squared).
void Scene::ApplyContinuousCollision(Actor& actor)
{
    if (!actor.isDynamic())
        return;
    // The largest swept radius among the shapes decides: skeletons of 0.2 and 0.5 give 0.5. A
    // motion threshold of 0 turns sweeping off in Bullet, so a body without a skeleton is not
    // swept.
    const bool on = m_SDK->getParameter(kParamContinuousCollision) != 0.0f;
    float radius = 0.0f;
    for (const Shape* shape : actor.getShapes())
        if (shape->getCCDSkeleton() != nullptr)
            radius = std::max(radius, shape->getCCDSkeleton()->sweptRadius);
    btRigidBody& body = *actor.impl()->body;
    body.setCcdMotionThreshold(on ? radius : 0.0f);
    body.setCcdSweptSphereRadius(on ? radius : 0.0f);
}

uint64_t Scene::getStepBoxUpdates() const
{
    return m_Impl->world.boxUpdates;
}

void Scene::simulate(float elapsed)
{
    btDiscreteDynamicsWorld& world = m_Impl->world;
    SyncMovedActors();
    // Zero, negative and NaN times refresh contacts and triggers where things stand; nothing moves
    // and no step is counted.
    if (!(elapsed > 0.0f))
    {
        world.performDiscreteCollisionDetection();
        ReportTriggers();
        ReportContacts(0.0f);
        return;
    }
    PrepareJoints();
    // With 0 substeps Bullet takes the elapsed time as one step of that length, instead of cutting
    // it into fixed ones and keeping the remainder.
    world.stepSimulation(elapsed, 0, elapsed);
    ++m_Steps;
    BreakJoints();
    ReportTriggers();
    ReportContacts(elapsed);
    // A limit of 7 scales a spin of 14 by one half and keeps its axis. Zero or less turns the
    // limit off.
    const float limit = m_SDK->getParameter(kParamMaxAngularVelocity);
    if (limit > 0.0f)
        for (Actor* actor : m_Impl->world.dynamicActors)
        {
            btRigidBody& body = *actor->impl()->body;
            const btVector3 w = body.getAngularVelocity();
            const float length = w.length();
            if (length > limit)
                body.setAngularVelocity(w * (limit / length));
        }
}

// Rays end inside the world's bounds: the largest float as a length would overflow.
bool Scene::ClipRay(const Ray& ray, float& maxDistance)
{
    if (!(maxDistance > 0.0f) || !Finite(ray.origin) || !Finite(ray.direction))
    {
        m_SDK->reportError("Raycast: the maximum distance must be above zero and the ray finite.", __LINE__);
        return false;
    }
    // An empty scene is a plain miss, not an error, and there are no bounds to clip to.
    if (getNbActors() == 0)
        return false;
    btVector3 lo, hi;
    m_Impl->broadphase.getBroadphaseAabb(lo, hi);
    const btVector3 origin = ToBt(ray.origin);
    float far = 0.0f;
    for (int i = 0; i < 8; ++i)
    {
        const btVector3 corner((i & 1) ? hi.x() : lo.x(), (i & 2) ? hi.y() : lo.y(), (i & 4) ? hi.z() : lo.z());
        far = std::max(far, (corner - origin).length());
    }
    // A point 1 beyond the furthest corner lies outside the bounds of all objects, so a ray of
    // unit direction loses no hit by ending there.
    maxDistance = std::min(maxDistance, far + 1.0f);
    return true;
}

namespace
{
// The broadphase proposes objects by their boxes, and process tests their shapes. closest shrinks
// with each hit and is the length of the next test, so a later shape counts only when it is
// nearer.
struct CandidateRay : btBroadphaseRayCallback
{
    Ray ray;
    uint32_t groups = 0;
    bool any = false;
    float closest = 0.0f;
    RaycastHit best;
    bool found = false;

    CandidateRay(const Ray& r, uint32_t g, float maxDistance, bool firstHit) : ray(r), groups(g), any(firstHit)
    {
        closest = maxDistance;
        const btVector3 dir = ToBt(r.direction);
        // These are Bullet's inputs for its ray-against-box test. A zero component gets a very
        // large number in place of a division by zero.
        for (int i = 0; i < 3; ++i)
            m_rayDirectionInverse[i] = dir[i] == 0.0f ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / dir[i];
        m_signs[0] = m_rayDirectionInverse[0] < 0.0;
        m_signs[1] = m_rayDirectionInverse[1] < 0.0;
        m_signs[2] = m_rayDirectionInverse[2] < 0.0;
        m_lambda_max = maxDistance;
    }

    bool process(const btBroadphaseProxy* proxy) override
    {
        // When any hit will do, further candidates are turned away before a shape is tested.
        if (any && found)
            return false;
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const Actor* actor = static_cast<const Actor*>(object->getUserPointer());
        if (actor == nullptr)
            return true;
        for (const Shape* shape : actor->getShapes())
        {
            // groups is a mask: 5 lets groups 0 and 2 be hit.
            if ((groups & (1u << shape->getGroup())) == 0 || shape->getFlag(kShapeDisableRaycasting))
                continue;
            RaycastHit hit;
            if (shape->raycast(ray, closest, hit))
            {
                closest = hit.distance;
                best = hit;
                found = true;
                if (any)
                    return false;
            }
        }
        return true;
    }
};
} // namespace

Shape* Scene::raycastClosestShape(const Ray& ray, RaycastHit& hit, uint32_t groups, float maxDistance)
{
    // Has to come before ClipRay, which reads the bounds of the broadphase: an actor moved beyond
    // the old bounds would be cut off.
    SyncMovedActors();
    if (groups == 0 || !ClipRay(ray, maxDistance))
        return nullptr;
    CandidateRay query(ray, groups, maxDistance, false);
    const btVector3 from = ToBt(ray.origin);
    m_Impl->broadphase.rayTest(from, from + ToBt(ray.direction) * maxDistance, query);
    // On a miss, hit keeps what the caller had in it.
    if (!query.found)
        return nullptr;
    hit = query.best;
    return hit.shape;
}

bool Scene::raycastAnyShape(const Ray& ray, uint32_t groups, float maxDistance)
{
    SyncMovedActors();
    if (groups == 0 || !ClipRay(ray, maxDistance))
        return false;
    // The last argument stops at the first hit found, which need not be the nearest.
    CandidateRay query(ray, groups, maxDistance, true);
    const btVector3 from = ToBt(ray.origin);
    m_Impl->broadphase.rayTest(from, from + ToBt(ray.direction) * maxDistance, query);
    return query.found;
}

btDiscreteDynamicsWorld& BulletWorldOf(Scene& scene)
{
    // Brings the world up to date as it is handed out. Static actors moved later are queued again,
    // so ask anew and do not keep the reference across moves.
    scene.SyncMovedActors();
    return scene.impl()->world;
}

// ---- SDK

SDK::SDK(OutputStream* output) : m_Output(output)
{
    m_Parameters[kParamSkinWidth] = 0.025f;
    // Stored squared: bodies may sleep below a speed of 0.8.
    m_Parameters[kParamSleepLinearVelocitySquared] = 0.8f * 0.8f;
    m_Parameters[kParamSleepAngularVelocitySquared] = 1.0f;
    m_Parameters[kParamBounceThreshold] = -2.0f;
    m_Parameters[kParamMaxAngularVelocity] = 7.0f;
}

SDK::~SDK()
{
    // releaseScene takes the scene out of the list, which ends the loop.
    while (!m_Scenes.empty())
        releaseScene(*m_Scenes.back());
}

SDK* SDK::create(OutputStream* output)
{
    // No kit without an output, because reportError uses it without a check.
    return output != nullptr ? new SDK(output) : nullptr;
}

void SDK::release()
{
    delete this;
}

void SDK::setParameter(int parameter, float value)
{
    if (parameter < 0 || parameter >= kParameterCount)
        return;
    // Stored before the scenes are told, since they read the value back through getParameter.
    m_Parameters[parameter] = value;
    for (Scene* scene : m_Scenes)
    {
        // Existing bodies hold copies of these settings, so they are pushed to them. The limit on
        // angular velocity needs no push, as simulate reads it at each step.
        if (parameter == kParamSleepLinearVelocitySquared || parameter == kParamSleepAngularVelocitySquared)
            scene->ApplySleepThresholds();
        if (parameter == kParamContinuousCollision)
            scene->ApplyContinuousCollision();
    }
}

float SDK::getParameter(int parameter) const
{
    return parameter >= 0 && parameter < kParameterCount ? m_Parameters[parameter] : 0.0f;
}

Scene* SDK::createScene()
{
    m_Scenes.push_back(new Scene(*this));
    return m_Scenes.back();
}

void SDK::releaseScene(Scene& scene)
{
    auto it = std::find(m_Scenes.begin(), m_Scenes.end(), &scene);
    // A scene of another SDK is ignored.
    if (it == m_Scenes.end())
        return;
    m_Scenes.erase(it);
    delete &scene;
}

CCDSkeleton* SDK::createCCDSkeleton(const SimpleTriangleMesh& mesh)
{
    // Points are required, as the bounds start from the first one; triangles may be empty but must
    // come in whole threes, with indices inside the points.
    if (mesh.points.empty() || mesh.triangles.size() % 3 != 0)
        return nullptr;
    for (uint32_t index : mesh.triangles)
        if (index >= mesh.points.size())
            return nullptr;
    auto skeleton = std::make_unique<CCDSkeleton>();
    skeleton->mesh = mesh;
    Vec3 lo = mesh.points[0], hi = mesh.points[0];
    for (const Vec3& p : mesh.points)
    {
        lo = Vec3{std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = Vec3{std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    // Half the smallest side of the bounds: 2 by 1 by 4 gives 0.5. A flat mesh gives 0, which
    // leaves sweeping off.
    skeleton->sweptRadius = 0.5f * std::min({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    m_Skeletons.push_back(std::move(skeleton));
    // The SDK owns the skeleton and the pointer stays valid as the list grows.
    return m_Skeletons.back().get();
}

// Shapes refer to their skeleton without owning it, and ApplyContinuousCollision reads it through
// them, so release it after the shapes that name it.
void SDK::releaseCCDSkeleton(CCDSkeleton& skeleton)
{
    auto it = std::find_if(m_Skeletons.begin(), m_Skeletons.end(),
                           [&](const std::unique_ptr<CCDSkeleton>& s) { return s.get() == &skeleton; });
    if (it != m_Skeletons.end())
        m_Skeletons.erase(it);
}

void SDK::reportError(const char* message, int line)
{
    m_Output->reportError(1, message, "Platform/PhysicsKit/PhysicsKit.cpp", line);
}
} // namespace PhysicsKit
