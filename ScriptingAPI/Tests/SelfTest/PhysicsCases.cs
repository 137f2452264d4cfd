// Physics through the engine API in the player: rays from a camera at the
// origin against a capsule and a scaled box, layer masks and the default mask,
// and the rigid body a collider is attached to.
using ZorvaEngine;

namespace ZorvaSelfTest
{
    public static class PhysicsCases
    {
        [Case]
        static void RaysFromTheCameraHitCapsulesOnTheirLayers()
        {
            GameObject cameraHolder = new GameObject("PHY camera", typeof(Camera));
            Camera camera = cameraHolder.GetComponent<Camera>();
            GameObject capsuleHolder = new GameObject("PHY capsule");
            capsuleHolder.layer = 8;
            capsuleHolder.transform.position = new Vector3(0f, 0f, 5f);
            CapsuleCollider capsule = capsuleHolder.AddComponent<CapsuleCollider>();
            capsule.radius = 0.5f;
            capsule.height = 1f;

            Ray ray = camera.ScreenPointToRay(new Vector3(160f, 240f, 0f));
            RaycastHit hit;
            Check.True(Physics.Raycast(ray, out hit, float.PositiveInfinity, -1), "the centre ray hits the capsule");
            Check.Near(new Vector3(0f, 0f, 4.5f), hit.point, 1e-3f, "the point");
            Check.Near(4.2f, hit.distance, 1e-3f, "the distance from the near plane");
            Check.Near(new Vector3(0f, 0f, -1f), hit.normal, 1e-3f, "the normal");
            Check.True(hit.collider == capsule, "the collider");
            Check.True(!Physics.Raycast(ray, out hit, float.PositiveInfinity, ~(1 << 8)), "a mask without layer 8");
            Check.True(Physics.Raycast(ray, out hit, 10f), "the default mask takes layer 8");

            capsuleHolder.layer = 2;
            Check.True(!Physics.Raycast(ray, out hit, 10f), "layer 2 without a mask (ray)");
            Check.True(!Physics.Raycast(ray.origin, ray.direction, out hit), "layer 2 without a mask (origin)");
            Check.True(!Physics.Raycast(ray.origin, ray.direction, out hit, 10f), "layer 2 with a distance");
            Check.True(Physics.Raycast(ray, out hit, 10f, 1 << 2), "layer 2 named in the mask");
            Object.Destroy(capsuleHolder);
            Object.Destroy(cameraHolder);
        }

        [Case]
        static void AScaledBoxIsHitOnItsScaledFace()
        {
            GameObject holder = new GameObject("PHY box");
            holder.transform.position = new Vector3(5f, 0f, 0f);
            holder.transform.localScale = new Vector3(2f, -1f, 1f);
            BoxCollider box = holder.AddComponent<BoxCollider>();
            box.size = new Vector3(1f, 2f, 3f);
            RaycastHit hit;
            Check.True(Physics.Raycast(Vector3.zero, new Vector3(1f, 0f, 0f), out hit), "the ray along +x hits");
            Check.Near(4f, hit.distance, 1e-3f, "the distance");
            Check.Near(new Vector3(-1f, 0f, 0f), hit.normal, 1e-3f, "the normal");
            Check.Near(new Vector3(4f, 0f, 0f), hit.point, 1e-3f, "the point");
            Object.Destroy(holder);
        }

        [Case]
        static void AColliderKnowsTheBodyItIsAttachedTo()
        {
            GameObject lonely = new GameObject("PHY static");
            BoxCollider loose = lonely.AddComponent<BoxCollider>();
            Check.True(loose.attachedRigidbody == null, "a static collider has no body");

            GameObject parent = new GameObject("PHY parent");
            Rigidbody body = parent.AddComponent<Rigidbody>();
            GameObject child = new GameObject("PHY child");
            child.transform.parent = parent.transform;
            BoxCollider attached = child.AddComponent<BoxCollider>();
            Check.True(attached.attachedRigidbody == body, "a child's collider is on the parent's body");
            Object.Destroy(parent);
            Object.Destroy(lonely);
        }
    }
}
