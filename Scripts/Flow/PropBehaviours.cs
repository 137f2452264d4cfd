using System.Collections;
using ZorvaEngine;

// A piece of debris that falls, bounces on its own start height, turns, and
// after ten seconds of unpaused time shrinks away and destroys itself. It
// stands still while the game controller is paused.
public class BouncingDebris : MonoBehaviour
{
    public GameController controller;
    public float elapsed;
    public Vector3 rest;
    public Vector3 velocity;
    public float size = 100f;

    public void Start()
    {
        rest = transform.position;
        velocity = new Vector3(0f, 2.5f, 0f);
        controller = GameObject.Find(GameNames.ControllerObjectName).GetComponent(GameNames.GameControllerTypeName)
            as GameController;
    }

    void Update()
    {
        Step(Time.deltaTime);
    }

    // One frame of dt seconds; nothing at all while the controller is paused.
    // The velocity is added once a frame, not scaled by time.
    public void Step(float dt)
    {
        if (controller.holdFlag)
            return;
        velocity.y -= 8f * dt;
        Vector3 p = transform.position + velocity;
        if (p.y < rest.y)
        {
            p.y = rest.y;
            velocity.y = -velocity.y / 2f;
        }
        transform.position = p;
        transform.Rotate(new Vector3(0f, 60f * dt, 0f), Space.Self);
        elapsed += dt;
        if (elapsed > 10f)
        {
            size -= 100f * dt;
            transform.localScale = new Vector3(size, size, size);
            if (size < 0f)
                Object.Destroy(gameObject);
        }
    }
}

// An object that drops from 100 units above its place and keeps bouncing,
// spinning as it goes, until it is told to stop; then it removes itself and
// tells the game controller.
public class DropInProp : MonoBehaviour
{
    public Vector3 rest;
    public Vector3 position;
    public float acceleration = 5f;
    public float speed;
    public bool stop;

    void Start()
    {
        rest = transform.localPosition;
        position = rest + new Vector3(0f, 100f, 0f);
        StartCoroutine(DropInFallRoutine());
    }

    public void Stop()
    {
        stop = true;
    }

    IEnumerator DropInFallRoutine()
    {
        while (!stop)
        {
            speed += acceleration;
            position.y -= speed;
            if (position.y < rest.y)
            {
                speed = -speed / 2f;
                position.y = rest.y;
            }
            transform.localPosition = position;
            transform.Rotate(new Vector3(0f, 2.5f, 0f), Space.Self);
            yield return new WaitForSeconds(1f / 30f);
        }
        yield return new WaitForSeconds(0f);
        Object.Destroy(gameObject);
        GameObject.Find(GameNames.ControllerObjectName).SendMessage(GameNames.DropInDoneMessage);
    }
}

// Turns its object about its forward axis, 15 degrees a second, while on.
public class Spinner : MonoBehaviour
{
    public Transform target;
    public float speed = 15f;
    public bool spinning = true;

    void Start()
    {
        target = transform;
    }

    void Update()
    {
        if (spinning)
            target.Rotate(Vector3.forward, Time.deltaTime * speed, Space.Self);
    }

    public void Toggle()
    {
        Debug.Log(GameNames.SpinnerLogText);
        spinning = !spinning;
    }
}

// A behaviour that does nothing: a placeholder the level data can attach.
public class IdleBehaviour : MonoBehaviour
{
    public void Idle()
    {
    }
}
