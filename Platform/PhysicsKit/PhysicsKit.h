#pragma once
// The physics kit: the SDK object, scenes, actors and shapes that the
// engine's physics components drive, over Bullet (single precision). This is
// the only code that sees Bullet; the engine speaks to the kit in its own
// small types. Main thread only.
//
// Semantics the engine relies on:
// - SDK parameters read back as set. Applied to the simulation: 2 and 3
//   (squared sleep velocities), 7 (angular velocity limit), 8 (continuous
//   collision on/off); the others are stored.
// - A scene's simulate(t) advances by exactly t in one step; t = 0 only runs
//   collision detection, so contacts of new objects are found at once.
// - An actor's pose is its own, whatever centre of mass its shapes give it.
// - A pose set between steps is seen at once by the ray casts.
// - Shape groups (0..31) collide as the scene's group flags say; a shape
//   flagged as trigger takes part in no collision response and no mass.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class btDefaultCollisionConfiguration;

namespace PhysicsKit
{
struct Vec3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};
struct Quat
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};
// Rotation rows and translation.
struct Mat34
{
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vec3 t;
};
struct Ray
{
    Vec3 origin;
    Vec3 direction; // unit length
};

class Actor;
class Scene;
class Shape;
class ConvexMesh;
class TriangleMesh;
class Joint;

// Receives the kit's messages. Code 206 is a debug warning.
class OutputStream
{
public:
    virtual ~OutputStream() {}
    virtual void reportError(int code, const char* message, const char* file, int line) = 0;
    virtual void print(const char* message) = 0;
};

enum ShapeType
{
    kShapeBox = 2,
    kShapeCapsule = 3,
    kShapeConvex = 5,
    kShapeMesh = 6,
};

enum MeshShapeFlags : uint32_t
{
    // Stored and read back; Bullet has no smoothing of sphere contacts.
    kMeshSmoothSphereCollisions = 1,
};

enum ShapeFlags : uint32_t
{
    kShapeTrigger = 7,
    kShapeDisableRaycasting = 0x40,
    kShapeDynamicDynamicCCD = 0x2000,
};

enum BodyFlags : uint32_t
{
    kBodyDisableGravity = 1,
    kBodyFreezePositionX = 2,
    kBodyFreezePositionY = 4,
    kBodyFreezePositionZ = 8,
    kBodyFreezeRotationX = 16,
    kBodyFreezeRotationY = 32,
    kBodyFreezeRotationZ = 64,
    kBodyKinematic = 128,
};

enum ForceMode
{
    kForce = 0,
    kImpulse = 1,
    kVelocityChange = 2,
    kAcceleration = 3,
};

// A triangle list standing for a shape in continuous collision.
struct SimpleTriangleMesh
{
    std::vector<Vec3> points;
    std::vector<uint32_t> triangles; // three indices each
};
struct CCDSkeleton
{
    SimpleTriangleMesh mesh;
    float sweptRadius = 0.0f; // a sphere inside the skeleton's bounds
};

struct ShapeDesc
{
    ShapeType type = kShapeBox;
    Vec3 dimensions;           // box half extents
    float radius = 1.0f;       // capsule
    float height = 1.0f;       // capsule cylinder height, along local Y
    Mat34 localPose;
    uint32_t flags = 0;
    void* userData = nullptr;
    uint16_t materialIndex = 0;
    uint16_t group = 0;
    float skinWidth = -1.0f;
    CCDSkeleton* ccdSkeleton = nullptr;
    // Mesh shapes: the kit mesh (not owned by the shape) and mesh flags.
    ConvexMesh* convexMesh = nullptr;     // kShapeConvex
    TriangleMesh* triangleMesh = nullptr; // kShapeMesh
    uint32_t meshFlags = 0;

    // A finite pose, group <= 31, material index not 0xFFFF, skin width -1 or
    // not negative, finite sizes not negative (capsule radius and height above
    // zero), mesh shapes with their kit mesh.
    bool isValid() const;
};

struct BodyDesc
{
    Vec3 massSpaceInertia{1.0f, 1.0f, 1.0f};
    float mass = 1.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.05f;
    float wakeUpCounter = 0.4f;
    uint32_t flags = 0;
    int solverIterationCount = 4;
    Vec3 linearVelocity;
    Vec3 angularVelocity;
    Vec3 massLocalPosition; // centre of mass in the actor's frame
    bool sleeping = false;
};

struct ActorDesc
{
    const BodyDesc* body = nullptr; // null: a static actor
    void* userData = nullptr;
    Mat34 globalPose;
    std::vector<const ShapeDesc*> shapes;
};

struct RaycastHit
{
    Shape* shape = nullptr;
    Vec3 worldImpact;
    Vec3 worldNormal;
    uint32_t faceID = 0;
    float distance = 0.0f;
    float u = 0.0f, v = 0.0f;
};

struct MaterialDesc
{
    float dynamicFriction = 0.5f;
    float staticFriction = 0.5f;
    float restitution = 0.0f;
    uint32_t flags = 0;
};

class Material
{
public:
    void loadFromDesc(const MaterialDesc& desc) { m_Desc = desc; }
    void saveToDesc(MaterialDesc& desc) const { desc = m_Desc; }
    uint16_t getMaterialIndex() const { return m_Index; }

private:
    friend class Scene;
    MaterialDesc m_Desc;
    uint16_t m_Index = 0;
};

class Shape
{
public:
    ShapeType getType() const { return m_Type; }
    Actor& getActor() const { return *m_Actor; }
    void* userData = nullptr;

    void setGroup(uint16_t group);
    uint16_t getGroup() const { return m_Group; }
    void setFlag(uint32_t flag, bool value);
    bool getFlag(uint32_t flag) const { return (m_Flags & flag) == flag; }
    bool isTrigger() const { return (m_Flags & kShapeTrigger) != 0; }
    void setMaterial(uint16_t index) { m_Material = index; }
    uint16_t getMaterial() const { return m_Material; }
    CCDSkeleton* getCCDSkeleton() const { return m_Skeleton; }

    void setLocalPose(const Mat34& pose);
    Mat34 getLocalPose() const;
    // On a static actor moves the actor; on a body sets the local pose from it.
    void setGlobalPose(const Mat34& pose);
    Mat34 getGlobalPose() const;
    void getWorldBounds(Vec3& min, Vec3& max) const;

    // Box half extents; capsule radius and cylinder height.
    void setDimensions(const Vec3& halfExtents);
    Vec3 getDimensions() const;
    void setRadius(float radius);
    float getRadius() const;
    void setHeight(float height);
    float getHeight() const;

    // Mesh shapes: their kit mesh (null for other kinds) and mesh flags.
    ConvexMesh* getConvexMesh() const { return m_ConvexMesh; }
    TriangleMesh* getTriangleMesh() const { return m_TriangleMesh; }
    uint32_t getMeshFlags() const { return m_MeshFlags; }

    // This shape alone; no hit from inside the shape. On a triangle mesh the
    // face ID is the triangle's index, (u, v) the hit's weights of the
    // triangle's second and third corners, and the normal follows the
    // triangle's winding.
    bool raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const;

    struct Impl;
    Impl* impl() const { return m_Impl.get(); }
    ~Shape();

private:
    friend class Actor;
    friend class Scene;
    Shape(Actor& actor, const ShapeDesc& desc);
    Actor* m_Actor;
    ShapeType m_Type;
    uint16_t m_Group;
    uint16_t m_Material;
    uint32_t m_Flags;
    CCDSkeleton* m_Skeleton;
    ConvexMesh* m_ConvexMesh;
    TriangleMesh* m_TriangleMesh;
    uint32_t m_MeshFlags;
    std::unique_ptr<Impl> m_Impl;
};

class Actor
{
public:
    void* userData = nullptr;
    bool isDynamic() const { return m_Dynamic; }
    Scene& getScene() const { return *m_Scene; }

    const std::vector<Shape*>& getShapes() const { return m_Shapes; }
    Shape* createShape(const ShapeDesc& desc); // bodies only
    void releaseShape(Shape& shape);

    void setGroup(uint16_t actorGroup) { m_Group = actorGroup; }
    uint16_t getGroup() const { return m_Group; }

    Mat34 getGlobalPose() const;
    Vec3 getGlobalPosition() const;
    Quat getGlobalOrientationQuat() const;
    void setGlobalPose(const Mat34& pose);
    void setGlobalPosition(const Vec3& position);
    void setGlobalOrientationQuat(const Quat& rotation);
    // Kinematic bodies: the pose to reach by the end of the next step.
    void moveGlobalPose(const Mat34& pose);
    void moveGlobalPosition(const Vec3& position);
    void moveGlobalOrientationQuat(const Quat& rotation);

    // Body operations; on a static actor they do nothing and read zero.
    void raiseBodyFlag(uint32_t flag);
    void clearBodyFlag(uint32_t flag);
    bool readBodyFlag(uint32_t flag) const { return (m_BodyFlags & flag) != 0; }
    void setLinearDamping(float damping);
    void setAngularDamping(float damping);
    float getLinearDamping() const;
    float getAngularDamping() const;
    void setMass(float mass);
    float getMass() const;
    void setCMassOffsetLocalPosition(const Vec3& position);
    Vec3 getCMassLocalPosition() const;
    void setMassSpaceInertiaTensor(const Vec3& inertia);
    Vec3 getMassSpaceInertiaTensor() const;
    // Density 0: keeps the total mass, centre and inertia from the shapes that are not triggers.
    void updateMassFromShapes(float density, float totalMass);
    Vec3 getLinearVelocity() const;
    Vec3 getAngularVelocity() const;
    void setLinearVelocity(const Vec3& velocity);
    void setAngularVelocity(const Vec3& velocity);
    void addForce(const Vec3& force, ForceMode mode, bool wakeUp);
    void addLocalForce(const Vec3& force, ForceMode mode, bool wakeUp);
    void addTorque(const Vec3& torque, ForceMode mode, bool wakeUp);
    void addLocalTorque(const Vec3& torque, ForceMode mode, bool wakeUp);
    bool isSleeping() const;
    void wakeUp(float counter = 0.4f);
    void putToSleep();
    int getSolverIterationCount() const { return m_SolverIterations; }
    // The body state that moves an actor to another scene.
    void saveBodyToDesc(BodyDesc& desc) const;

    struct Impl;
    Impl* impl() const { return m_Impl.get(); }
    ~Actor();

private:
    friend class Scene;
    friend class Shape;
    friend class Joint;
    Actor(Scene& scene, const ActorDesc& desc);
    void ApplyBodyFlags();
    void RebuildMassFrame();
    void UpdateBroadphase();
    void UpdateMovedStaticBroadphase();
    void MoveStatic();
    void UpdateJointFrames();
    Scene* m_Scene;
    bool m_Dynamic;
    uint16_t m_Group = 0;
    uint32_t m_BodyFlags = 0;
    float m_Mass = 0.0f;
    int m_SolverIterations = 4;
    Vec3 m_Inertia;
    std::vector<Shape*> m_Shapes;
    std::vector<Joint*> m_Joints; // joints that hold this actor
    std::unique_ptr<Impl> m_Impl;
};

// ---- reports, made by a scene during simulate (zero-time steps included)

enum TriggerStatus : uint32_t
{
    kTriggerOnEnter = 1,
    kTriggerOnLeave = 2,
    kTriggerOnStay = 4,
};

// After every step each trigger shape's overlapping shapes (not triggers,
// their groups colliding, not on the trigger's own actor, never static
// against static) are compared with the step before: new ones enter, kept
// ones stay, gone or released ones leave (the released shape is then null).
class UserTriggerReport
{
public:
    virtual ~UserTriggerReport() {}
    virtual void onTrigger(Shape& triggerShape, Shape* otherShape, uint32_t status) = 0;
};

enum ContactPairFlags : uint32_t
{
    kNotifyOnStartTouch = 2,
    kNotifyOnEndTouch = 4,
    kNotifyOnTouch = 8,
};

struct ContactPoint
{
    Shape* shapes[2] = {nullptr, nullptr}; // the shapes of actors[0] and actors[1]
    Vec3 position;
    Vec3 normal; // pointing from actors[1] towards actors[0]
};

struct ContactPair
{
    Actor* actors[2] = {nullptr, nullptr};
    Vec3 sumNormalForce;   // on actors[0], over the step
    Vec3 sumFrictionForce; // on actors[0], over the step
    std::vector<ContactPoint> points;
};

// After every step the contacts are grouped by actor pair. A pair touches
// while one of its points lies within the skin width (parameter 1); against
// the step before it starts (2), continues (8) or ends (4), and a pair that
// starts and is apart again by the end of the same step reports 2 and 4
// together. A pair reports only the events its two actor groups ask for
// (Scene::setActorGroupPairFlags); pairs with a trigger shape never report.
class UserContactReport
{
public:
    virtual ~UserContactReport() {}
    virtual void onContactNotify(const ContactPair& pair, uint32_t events) = 0;
};

// A joint whose force or torque of the step went above its maximum breaks:
// it is taken out of the simulation and reported; answering true releases
// it, false keeps it broken (getState) until the owner releases it.
class UserNotify
{
public:
    virtual ~UserNotify() {}
    virtual bool onJointBreak(float breakingImpulse, Joint& joint) = 0;
    virtual void onWake(Actor** actors, uint32_t count) {}
    virtual void onSleep(Actor** actors, uint32_t count) {}
};

// ---- joints

enum JointType
{
    kJointRevolute = 1,
};

enum JointState
{
    kJointSimulating = 1,
    kJointBroken = 2, // broken, or one of its actors released
};

enum RevoluteJointFlags : uint32_t
{
    kRevoluteLimitEnabled = 1,
    kRevoluteMotorEnabled = 2,
    kRevoluteSpringEnabled = 4,
};

struct JointLimitDesc
{
    float value = 0.0f;       // radians
    float restitution = 0.0f; // bounce at the limit, 0..1
    float hardness = 1.0f;
};
struct JointLimitPairDesc
{
    JointLimitDesc low, high;
};
struct MotorDesc
{
    float velTarget = 0.0f; // radians a second
    float maxForce = 0.0f;
    bool freeSpin = false; // the motor only speeds the joint up
};
struct SpringDesc
{
    float spring = 0.0f;
    float damper = 0.0f;
    float targetValue = 0.0f; // radians
};

// A hinge: the two actors keep their anchors together and turn about the
// axis only. Anchors, axes and normals are in each actor's own frame; a null
// second actor is the world, its values in world space. The angle turns
// positively about the first actor's axis.
struct RevoluteJointDesc
{
    Actor* actor[2] = {nullptr, nullptr};
    Vec3 localAnchor[2];
    Vec3 localAxis[2] = {Vec3{0, 0, 1}, Vec3{0, 0, 1}};
    Vec3 localNormal[2] = {Vec3{1, 0, 0}, Vec3{1, 0, 0}};
    float maxForce = 3.40282347e38f;
    float maxTorque = 3.40282347e38f;
    void* userData = nullptr;
    JointLimitPairDesc limit;
    MotorDesc motor;
    SpringDesc spring;
    uint32_t flags = 0;

    // A first actor that is a body in the scene, a second that is another
    // actor or null, unit axes with normals at right angles to them, finite
    // values, maximum force and torque above zero, limits low <= high.
    bool isValid() const;
};

class Joint
{
public:
    void* userData = nullptr;
    JointType getType() const { return kJointRevolute; }
    JointState getState() const { return m_State; }
    Scene& getScene() const { return *m_Scene; }
    void saveToDesc(RevoluteJointDesc& desc) const { desc = m_Desc; }
    // Refused (the joint stays as it was) when the descriptor is not valid or names other actors.
    bool loadFromDesc(const RevoluteJointDesc& desc);
    // The second actor's turn relative to the first about the axis, and its rate.
    float getAngle() const;
    float getVelocity() const;

    struct Impl;
    Impl* impl() const { return m_Impl.get(); }
    ~Joint();

private:
    friend class Scene;
    friend class Actor;
    Joint(Scene& scene, const RevoluteJointDesc& desc);
    void Build();
    void Unlink(); // out of the simulation and the actors' lists
    void UpdateFrames();
    Scene* m_Scene;
    RevoluteJointDesc m_Desc;
    JointState m_State = kJointSimulating;
    std::unique_ptr<Impl> m_Impl;
};

// ---- character controllers

struct ExtendedVec3
{
    double x = 0.0, y = 0.0, z = 0.0;
};

class Controller;

struct ControllerShapeHit
{
    Controller* controller = nullptr;
    Shape* shape = nullptr;
    ExtendedVec3 worldPos;
    Vec3 worldNormal;
    Vec3 dir;
    float length = 0.0f;
};
struct ControllersHit
{
    Controller* controller = nullptr;
    Controller* other = nullptr;
};

enum ControllerAction
{
    kActionNone = 0,
};

// Told what a controller touches while it is moved; nothing here moves one.
class UserControllerHitReport
{
public:
    virtual ~UserControllerHitReport() {}
    virtual ControllerAction onShapeHit(const ControllerShapeHit& hit) = 0;
    virtual ControllerAction onControllerHit(const ControllersHit& hit) = 0;
};

// Memory of the controller manager.
class UserAllocator
{
public:
    virtual ~UserAllocator() {}
    virtual void* malloc(size_t size) = 0;
    virtual void* realloc(void* memory, size_t size) = 0;
    virtual void free(void* memory) = 0;
};

// An upright capsule (up is +Y): radius, and height of the cylinder between the caps.
struct CapsuleControllerDesc
{
    ExtendedVec3 position; // the capsule's centre
    float radius = 0.0f;
    float height = 0.0f;
    float slopeLimit = 0.707f; // the cosine of the steepest slope it walks
    float skinWidth = 0.1f;
    float stepOffset = 0.5f;
    int upDirection = 1;  // Y
    int climbingMode = 1; // constrained
    uint32_t interactionFlag = 0;
    UserControllerHitReport* callback = nullptr;
    void* userData = nullptr;

    // Finite values, radius and height above zero, skin width and step offset not negative.
    bool isValid() const;
};

// A capsule controller: a kinematic actor (user data null) with one capsule
// shape, and the position the controller was last put at. Nothing moves it
// but setPosition; updateControllers brings the actor to that position.
class Controller
{
public:
    Actor* getActor() const { return m_Actor; }
    void setPosition(const ExtendedVec3& position);
    const ExtendedVec3& getPosition() const { return m_Position; }
    const ExtendedVec3& getFilteredPosition() const { return m_Filtered; }
    void setCollision(bool enabled);
    bool getCollision() const { return m_Collision; }
    void* getUserData() const { return m_Desc.userData; }
    void setRadius(float radius);
    void setHeight(float height);
    float getRadius() const { return m_Desc.radius; }
    float getHeight() const { return m_Desc.height; }
    float getSlopeLimit() const { return m_Desc.slopeLimit; }
    float getSkinWidth() const { return m_Desc.skinWidth; }
    float getStepOffset() const { return m_Desc.stepOffset; }
    uint32_t getInteraction() const { return m_Desc.interactionFlag; }

    struct Impl;
    Impl* impl() const { return m_Impl.get(); }
    ~Controller();

private:
    friend class ControllerManager;
    Controller(Scene& scene, const CapsuleControllerDesc& desc, Actor& actor);
    void RebuildCharacter();
    void Update();
    Scene* m_Scene;
    CapsuleControllerDesc m_Desc;
    Actor* m_Actor;
    ExtendedVec3 m_Position;
    ExtendedVec3 m_Filtered;
    bool m_Collision = true;
    std::unique_ptr<Impl> m_Impl;
};

class ControllerManager
{
public:
    // Null when the descriptor is not valid or the scene refuses the actor.
    Controller* createController(Scene* scene, const CapsuleControllerDesc& desc);
    // Releases its actor and shape too.
    void releaseController(Controller& controller);
    int getNbControllers() const { return int(m_Controllers.size()); }
    void updateControllers();
    UserAllocator& getAllocator() const { return *m_Allocator; }
    ~ControllerManager();

private:
    friend ControllerManager* CreateControllerManager(UserAllocator* allocator);
    explicit ControllerManager(UserAllocator& allocator) : m_Allocator(&allocator) {}
    UserAllocator* m_Allocator;
    std::vector<Controller*> m_Controllers;
};

// Null without an allocator. Releasing the manager releases its controllers
// (their scenes must still exist).
ControllerManager* CreateControllerManager(UserAllocator* allocator);
void ReleaseControllerManager(ControllerManager* manager);


// A byte stream the cooking writes and the mesh creation reads. Values are
// raw bytes in the machine's byte order. The store calls return the stream.
class Stream
{
public:
    virtual ~Stream() {}
    virtual uint8_t readByte() const = 0;
    virtual uint16_t readWord() const = 0;
    virtual uint32_t readDword() const = 0;
    virtual float readFloat() const = 0;
    virtual double readDouble() const = 0;
    virtual void readBuffer(void* destination, uint32_t size) const = 0;
    virtual Stream& storeByte(uint8_t value) = 0;
    virtual Stream& storeWord(uint16_t value) = 0;
    virtual Stream& storeDword(uint32_t value) = 0;
    virtual Stream& storeFloat(float value) = 0;
    virtual Stream& storeDouble(double value) = 0;
    virtual Stream& storeBuffer(const void* source, uint32_t size) = 0;
};

enum MeshDescFlags : uint32_t
{
    kMeshFlipNormals = 1,
    kMeshComputeConvex = 4,
};

// Geometry handed to the cooking: pointCount points and triangleCount
// triangles of three 32-bit indices, at the given strides in bytes.
struct MeshDesc
{
    uint32_t numVertices = 0;
    uint32_t numTriangles = 0;
    uint32_t pointStrideBytes = 12;
    uint32_t triangleStrideBytes = 12;
    const void* points = nullptr;
    const void* triangles = nullptr;
    uint32_t flags = 0;
    float convexEdgeThreshold = 0.001f;

    // Points and triangles present, strides of at least 12 bytes, every
    // index below numVertices.
    bool isValid() const;
};

// Pure functions: any thread may cook at the same time as another. False
// when the descriptor is not valid or the geometry gives nothing (a convex
// hull of fewer than four points that do not lie in a plane is accepted as
// long as there is at least one point). Triangles of zero area are kept.
bool CookTriangleMesh(const MeshDesc& desc, Stream& stream);
bool CookConvexMesh(const MeshDesc& desc, Stream& stream);

// Kit meshes made from cooked data by the SDK; the Bullet side is in the Impl.
class TriangleMesh
{
public:
    uint32_t getCount() const { return uint32_t(points.size()); }
    std::vector<Vec3> points;
    std::vector<uint32_t> triangles; // three indices each
    struct Impl;
    std::unique_ptr<Impl> impl;
    ~TriangleMesh();
};

class ConvexMesh
{
public:
    std::vector<Vec3> points; // the hull's points
    struct Impl;
    std::unique_ptr<Impl> impl;
    ~ConvexMesh();
};

class SDK;

class Scene
{
public:
    SDK& getSDK() const { return *m_SDK; }
    void setGravity(const Vec3& gravity);
    Vec3 getGravity() const;
    void setTiming(float maxTimeStep, int maxIterations, int method);

    void setGroupCollisionFlag(uint16_t group1, uint16_t group2, bool collide);
    bool getGroupCollisionFlag(uint16_t group1, uint16_t group2) const;
    void setActorGroupPairFlags(uint16_t group1, uint16_t group2, uint32_t flags);
    uint32_t getActorGroupPairFlags(uint16_t group1, uint16_t group2) const;

    uint16_t createMaterial(const MaterialDesc& desc);
    Material* getMaterialFromIndex(uint16_t index);
    int getNbMaterials() const { return int(m_Materials.size()); }

    Actor* createActor(const ActorDesc& desc);
    void releaseActor(Actor& actor);
    int getNbActors() const { return int(m_Actors.size() - m_ReleasedActorSlots); }
    int getNbStaticShapes() const;
    // Null when the descriptor is not valid or its actors are not this scene's.
    Joint* createJoint(const RevoluteJointDesc& desc);
    void releaseJoint(Joint& joint);
    int getNbJoints() const { return int(m_Joints.size()); }

    void setUserTriggerReport(UserTriggerReport* report) { m_TriggerReport = report; }
    void setUserContactReport(UserContactReport* report) { m_ContactReport = report; }
    void setUserNotify(UserNotify* notify) { m_Notify = notify; }
    UserTriggerReport* getUserTriggerReport() const { return m_TriggerReport; }
    UserContactReport* getUserContactReport() const { return m_ContactReport; }
    UserNotify* getUserNotify() const { return m_Notify; }
    // In the order they were made.
    std::vector<Actor*> getActors() const;
    // Slots of released actors passed over since the scene was made: a
    // release costs a look-up, not a walk of the list.
    uint64_t getActorSlotsMoved() const { return m_ActorSlotsMoved; }

    // One step of exactly elapsed seconds (0: collision detection only).
    void simulate(float elapsed);
    void flushStream() {}
    bool fetchResults() { return true; }
    void flushCaches() {}
    int getStepCount() const { return m_Steps; }
    // Collision boxes that the steps have recomputed since the scene was made:
    // what a step costs for the objects it holds, counted.
    uint64_t getStepBoxUpdates() const;

    // Shapes whose group is in the mask and that take ray casts.
    Shape* raycastClosestShape(const Ray& ray, RaycastHit& hit, uint32_t groups, float maxDistance);
    bool raycastAnyShape(const Ray& ray, uint32_t groups, float maxDistance);

    // Brings the broadphase up to date with the static actors moved since it
    // was last read (the steps and world queries do this themselves). The
    // callback set here runs first, so that a user holding moves back can
    // hand them over before the world is read.
    void SyncMovedActors();
    void setBeforeWorldRead(void (*callback)(void* context), void* context);

    struct Impl;
    Impl* impl() const { return m_Impl.get(); }
    ~Scene();

private:
    friend class SDK;
    friend class Actor;
    friend class Shape;
    explicit Scene(SDK& sdk);
    bool ClipRay(const Ray& ray, float& maxDistance);
    void ApplySleepThresholds();
    void ApplyContinuousCollision();
    void ApplyContinuousCollision(Actor& actor);
    void PrepareJoints();
    void BreakJoints();
    void ReportTriggers();
    void ReportContacts(float elapsed);
    void ForgetShape(const Shape& shape);
    SDK* m_SDK;
    bool HasActor(const Actor* actor) const { return m_ActorSlots.count(actor) != 0; }
    // In the order they were made; a released actor leaves a null slot until
    // the list is compacted (when half of it is empty), so that releasing a
    // long wave's thousands one by one moves each slot a bounded number of times.
    std::vector<Actor*> m_Actors;
    std::unordered_map<const Actor*, size_t> m_ActorSlots;
    size_t m_ReleasedActorSlots = 0;
    uint64_t m_ActorSlotsMoved = 0;
    std::vector<Joint*> m_Joints;
    UserTriggerReport* m_TriggerReport = nullptr;
    UserContactReport* m_ContactReport = nullptr;
    UserNotify* m_Notify = nullptr;
    std::vector<std::unique_ptr<Material>> m_Materials;
    uint32_t m_GroupCollision[32];
    uint32_t m_ActorGroupPairFlags[3][3] = {};
    int m_Steps = 0;
    std::unique_ptr<Impl> m_Impl;
};

class SDK
{
public:
    // Null when the output stream is missing.
    static SDK* create(OutputStream* output);
    void release();

    void setParameter(int parameter, float value);
    float getParameter(int parameter) const;

    Scene* createScene();
    void releaseScene(Scene& scene);
    const std::vector<Scene*>& getScenes() const { return m_Scenes; }

    CCDSkeleton* createCCDSkeleton(const SimpleTriangleMesh& mesh);
    void releaseCCDSkeleton(CCDSkeleton& skeleton);
    int getNbCCDSkeletons() const { return int(m_Skeletons.size()); }

    // Read the cooked data from the stream's current position (a stream is
    // read from its start once); null when the data do not make a mesh.
    TriangleMesh* createTriangleMesh(const Stream& stream);
    ConvexMesh* createConvexMesh(const Stream& stream);
    void releaseTriangleMesh(TriangleMesh& mesh);
    void releaseConvexMesh(ConvexMesh& mesh);
    int getNbTriangleMeshes() const { return m_TriangleMeshes; }
    int getNbConvexMeshes() const { return m_ConvexMeshes; }

    OutputStream& output() const { return *m_Output; }
    void reportError(const char* message, int line);

    enum
    {
        kParameterCount = 128
    };

private:
    explicit SDK(OutputStream* output);
    ~SDK();
    friend class Scene;
    OutputStream* m_Output;
    float m_Parameters[kParameterCount] = {};
    std::vector<Scene*> m_Scenes;
    // The collision configuration of the last scene released, for the next
    // scene made (see PhysicsKitInternal.h).
    std::unique_ptr<btDefaultCollisionConfiguration> m_SpareConfiguration;
    std::vector<std::unique_ptr<CCDSkeleton>> m_Skeletons;
    int m_TriangleMeshes = 0;
    int m_ConvexMeshes = 0;
};

// Parameters with a meaning in the kit.
enum Parameter
{
    kParamSkinWidth = 1,
    kParamSleepLinearVelocitySquared = 2,
    kParamSleepAngularVelocitySquared = 3,
    kParamBounceThreshold = 4,
    kParamMaxAngularVelocity = 7,
    kParamContinuousCollision = 8,
    kParamContinuousCollisionEpsilon = 73,
};
} // namespace PhysicsKit
