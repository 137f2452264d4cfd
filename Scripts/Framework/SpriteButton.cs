using System;
using System.Collections.Generic;
using ZorvaEngine;

public delegate void ClickHandler();

// A sprite batch whose main quad is a button: it grows a little while pressed
// and fires when the pointer is released over it, calling its click handlers
// and leaving its object's name in the shared pointer state for the screen.
public class SpriteButton : SpriteBatch
{
    public const int Idle = 0;
    public const int Released = 1;
    public const int Pressed = 2;

    const float PressScale = 1.02f;
    const float PressAgainScale = 1.05f;

    public PointerState pointer;
    public HUDQuad mainQuad;
    public HUDQuad overlayQuad;
    public HUDQuad altQuad;
    public List<ClickHandler> click = new List<ClickHandler>();
    public bool pressScaling = true;
    public float hitScale = 1f;
    // The button reacts only while this is 0 or less.
    public int disableCount;
    public int pressState = Idle;

    // Update refuses once (with an error) when the button cannot run.
    bool reportedUnusable;

    public SpriteButton(string name, Texture texture, int shaderKind, float x, float y, float z, int layer)
        : base(name, texture, shaderKind, x, y, z, layer)
    {
        Attach();
    }

    public SpriteButton(string name, Texture texture, Material material, float x, float y, float z, int layer)
        : base(name, texture, material, x, y, z, layer)
    {
        Attach();
    }

    // pressScaling and hitScale are set by their initialisers before the base
    // construction runs, as the subclasses' Build may rely on them.
    void Attach()
    {
        GameObject central = GameObject.Find(FrameworkNames.CentralObject);
        if (central == null)
        {
            base.Destroy();
            throw new InvalidOperationException("Sprite button '" + gameObject.name + "' needs the object \"" +
                                                FrameworkNames.CentralObject + "\" in the scene");
        }
        pointer = central.GetComponent<PointerState>();
        SpriteButtonLink link = (SpriteButtonLink)gameObject.AddComponent(typeof(SpriteButtonLink));
        link.Bind(this);
    }

    // Answers the quad it made, which callers keep to change it later.
    public HUDQuad SetMainQuad(SpriteFrame frame, float depth)
    {
        mainQuad = AddQuad(frame, depth);
        return mainQuad;
    }

    public HUDQuad SetQuads(SpriteFrame frame, SpriteFrame altFrame, float depth)
    {
        mainQuad = AddQuad(frame, depth);
        altQuad = AddQuad(altFrame, depth);
        altQuad.SetVisible(false);
        return mainQuad;
    }

    public void ScaleToHalf()
    {
        gameObject.transform.localScale = new Vector3(0.5f, 0.5f, 0.5f);
    }

    public void SetVisible(bool visible)
    {
        mainQuad.SetVisible(visible);
        if (!visible)
            pressState = Idle;
        if (altQuad != null)
            altQuad.SetVisible(false);
    }

    public void CountDisable(bool disable)
    {
        disableCount += disable ? 1 : -1;
    }

    public void AddClickHandler(ClickHandler handler)
    {
        click.Add(handler);
    }

    // Removes the last registration of the handler.
    public void RemoveClickHandler(ClickHandler handler)
    {
        int last = click.LastIndexOf(handler);
        if (last >= 0)
            click.RemoveAt(last);
    }

    // p is relative to the button object's world position. A crossing test on
    // the main quad's corners under the object's scale and hitScale: a point on
    // the bottom edge is inside, one on the top edge outside.
    public bool ContainsPoint(Vector3 p)
    {
        if (!mainQuad.visible && (altQuad == null || !altQuad.visible))
            return false;
        Vector3 objectScale = gameObject.transform.localScale;
        float kx = objectScale.x * hitScale, ky = objectScale.y * hitScale;
        Vector3[] corners = mainQuad.corners;
        int crossings = 0;
        for (int i = 0; i < 4; ++i)
        {
            int j = (i + 1) % 4;
            float xi = corners[i].x * kx, yi = corners[i].y * ky;
            float xj = corners[j].x * kx, yj = corners[j].y * ky;
            if ((yi <= p.y && p.y < yj) || (yj <= p.y && p.y < yi))
            {
                float x = xi + (xj - xi) * (p.y - yi) / (yj - yi);
                if (p.x < x)
                    ++crossings;
            }
        }
        return (crossings & 1) == 1;
    }

    // One step of the press state machine, once a frame.
    public void Update()
    {
        if (pointer == null || mainQuad == null)
        {
            if (!reportedUnusable)
            {
                reportedUnusable = true;
                Debug.LogError("Sprite button '" + gameObject.name + "' cannot react: it has " +
                               (pointer == null ? "no pointer state" : "no main quad"));
            }
            return;
        }
        if (!mainQuad.visible || disableCount > 0 || !live)
            return;

        bool down = pointer.buttonDown;
        // An idle button with the pointer up has nothing to test.
        if (pressState == Idle && !down && overlayQuad == null)
            return;
        // A sample whose ray missed is outside every button: its point is the
        // last hit's, which would otherwise press the button hit last.
        bool inside = pointer.hasHit && ContainsPoint(pointer.hit.point - gameObject.transform.position);
        switch (pressState)
        {
        case Idle:
            if (inside && down)
            {
                if (pressScaling)
                    mainQuad.SetScale(PressScale, PressScale);
                if (overlayQuad != null)
                    overlayQuad.SetVisible(true);
                pressState = Pressed;
            }
            break;
        case Released:
            if (inside)
            {
                if (down)
                {
                    pressState = Pressed;
                    if (pressScaling)
                        mainQuad.SetScale(PressAgainScale, PressAgainScale);
                }
            }
            else
                ReturnToIdle();
            break;
        case Pressed:
            if (!inside)
                ReturnToIdle();
            else if (!down)
            {
                foreach (ClickHandler handler in click.ToArray())
                    handler();
                pointer.SetCapture(gameObject.name);
                mainQuad.SetScale(1f, 1f);
                pressState = Released;
            }
            break;
        }
        if (overlayQuad != null)
        {
            Vector2 position = mainQuad.position;
            Vector2 scale = mainQuad.scale;
            overlayQuad.SetPosition(position.x, position.y);
            overlayQuad.SetScale(scale.x, scale.y);
        }
    }

    void ReturnToIdle()
    {
        mainQuad.SetScale(1f, 1f);
        if (overlayQuad != null)
            overlayQuad.SetVisible(false);
        pressState = Idle;
    }

    public override void Destroy()
    {
        base.Destroy();
    }
}
