/*
 * Holds the nested clip rectangles of one GUI pass in absolute coordinates and keeps the pass's
 * event expressed in the coordinates of the innermost one. Begin saves the absolute mouse
 * positions and pushes the root, so it has to run before Push or Pop can succeed. Push, Pop and
 * SetMatrix change the stack or the matrix and then go through ApplyTopClip, which derives the
 * event, the enabled flag and the visible rectangle afresh from the saved positions. Nothing is
 * therefore accumulated from one nesting level to the next.
 */
#include "Runtime/Export/GUIClipStack.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Utilities/LogAssert.h"

namespace
{
// (x, y, 0, 1) through the matrix, divided by w.
Vector2f MultiplyPointProjective(const Matrix4x4f& m, const Vector2f& p)
{
    const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 3);
    const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 3);
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 3);
    // A w of zero has no finite image, so the origin stands in for it instead of a division by
    // zero.
    return w != 0.0f ? Vector2f(x / w, y / w) : Vector2f(0.0f, 0.0f);
}

bool IsIdentity(const Matrix4x4f& m)
{
    // The comparison is exact: a matrix that is only nearly the identity fails it and keeps taking
    // the full product in ToMatrixSpace.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            if (m.Get(row, column) != (row == column ? 1.0f : 0.0f))
                return false;
    return true;
}

bool Contains(const Rectf& r, const Vector2f& p)
{
    // The right and bottom edges are excluded, so a point on the border of two adjoining
    // rectangles belongs to one of them, and a rectangle of zero width or height contains nothing.
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}
} // namespace

const char* GetGUIEventTypeName(int type)
{
    // Indexed by the event type, so the order must match GUIEventType: 7 gives "Repaint", while -1
    // and 13 give "".
    static const char* const kNames[] = {
        "MouseDown", "MouseUp", "MouseMove",   "MouseDrag",   "KeyDown", "KeyUp", "ScrollWheel",
        "Repaint",   "Layout",  "DragUpdated", "DragPerform", "Ignore",  "Used"};
    return type >= 0 && type < int(sizeof(kNames) / sizeof(kNames[0])) ? kNames[type] : "";
}

GUIClipStack::GUIClipStack() : m_InverseIsIdentity(false), m_Enabled(false) {}

void GUIClipStack::Begin(GUIEventRecord& event)
{
    m_AbsoluteMousePosition = event.mousePosition;
    // Must be read before ApplyTopClip rewrites the event. A mouse at (100, 50) with delta (5, 0)
    // was last at (95, 50). For a scroll wheel the result has no meaning, and ApplyTopClip does
    // not use it.
    m_LastAbsoluteMousePosition = event.mousePosition - event.delta;
    m_Entries.clear();
    m_Matrix.SetIdentity();
    m_InverseMatrix.SetIdentity();
    m_InverseIsIdentity = true;
    // Local coordinates of the root equal absolute ones.
    GUIClipEntry root;
    // The rectangle runs from -10000 to 30000 and the offset cancels its corner: x = 100 becomes
    // 100 - 10000 + 10000 = 100.
    root.clipRect = Rectf(-10000.0f, -10000.0f, 40000.0f, 40000.0f);
    root.scrollOffset = Vector2f(10000.0f, 10000.0f);
    m_Entries.push_back(root);
    ApplyTopClip(event);
}

void GUIClipStack::End(int eventType)
{
    // The root alone means a balanced pass. Ignore and Used events get no message at any depth,
    // even on an empty stack, which is why the pop below is guarded.
    if (m_Entries.size() == 1 || eventType == kGUIEventIgnore || eventType == kGUIEventUsed)
    {
        if (!m_Entries.empty())
            m_Entries.pop_back();
        return;
    }
    // An unbalanced pass is reported with the type in decimal; the stack stays as it is.
    if (m_Entries.empty())
    {
        ErrorString(
            FormatString("GUI Error: You are popping more GUIClips than you are pushing. Make sure they are "
                         "balanced (type:%d)",
                         eventType));
        return;
    }
    ErrorString(
        FormatString("GUI Error: You are pushing more GUIClips than you are popping. Make sure they are "
                     "balanced (type:%d)",
                     eventType));
}

void GUIClipStack::EndThroughException()
{
    m_Entries.clear();
}

void GUIClipStack::Push(GUIEventRecord& event, const Rectf& screenRect, Vector2f scroll,
                        const Vector2f& render, bool resetOffset)
{
    if (m_Entries.empty())
    {
        ErrorString("GUIClip pushing empty stack not allowed.");
        return;
    }
    const GUIClipEntry parent = m_Entries.back();
    // screenRect is in the parent's local coordinates. With the parent at x = 100, scrolled by
    // -20, a rectangle at x = 30 starts at absolute 110.
    float left = parent.clipRect.x + parent.scrollOffset.x + screenRect.x;
    float top = parent.clipRect.y + parent.scrollOffset.y + screenRect.y;
    // Taken from the uncut left and top, so that a later cut shrinks the rectangle instead of
    // shifting it.
    float right = left + screenRect.width;
    float bottom = top + screenRect.height;
    // A cut left or top edge moves the scroll offset, so the content stays in place.
    if (parent.clipRect.x > left)
    {
        // With left = 80 and the parent at 100, scroll.x drops by 20 and left becomes 100; the
        // content origin stays at 80.
        scroll.x += left - parent.clipRect.x;
        left = parent.clipRect.x;
    }
    if (top < parent.clipRect.y)
    {
        scroll.y += top - parent.clipRect.y;
        top = parent.clipRect.y;
    }
    right = std::min(right, parent.clipRect.x + parent.clipRect.width);
    bottom = std::min(bottom, parent.clipRect.y + parent.clipRect.height);

    GUIClipEntry entry;
    // A rectangle wholly outside its parent would come out with a negative size. It becomes empty
    // but is still pushed, so the matching Pop stays valid.
    entry.clipRect =
        Rectf(left, top, left >= right ? 0.0f : right - left, top >= bottom ? 0.0f : bottom - top);
    entry.scrollOffset = scroll;
    entry.totalScrollOffset = parent.totalScrollOffset + scroll;
    entry.targetOffset =
        resetOffset ? Vector2f(left + scroll.x + render.x, top + scroll.y + render.y) : parent.targetOffset;
    m_Entries.push_back(entry);
    ApplyTopClip(event);
}

void GUIClipStack::Pop(GUIEventRecord& event)
{
    // The root is not for Pop to remove; it stays until End or EndThroughException.
    if (m_Entries.size() <= 1)
    {
        ErrorString("Invalid GUIClip stack popping");
        return;
    }
    m_Entries.pop_back();
    ApplyTopClip(event);
}

void GUIClipStack::SetMatrix(GUIEventRecord& event, const Matrix4x4f& matrix)
{
    Matrix4x4f inverse;
    // Inverted into a local first, so a refused matrix leaves the old matrix and its inverse in
    // place as a matching pair.
    if (!InvertMatrix4x4(matrix, inverse))
    {
        ErrorString(
            "Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you "
            "scale by 0 on Z-axis?");
        return;
    }
    m_Matrix = matrix;
    m_InverseMatrix = inverse;
    m_InverseIsIdentity = IsIdentity(inverse);
    if (!m_Entries.empty())
        ApplyTopClip(event);
}

Vector2f GUIClipStack::Clip(const Vector2f& absolute) const
{
    if (m_Entries.empty())
        return Vector2f();
    const GUIClipEntry& top = m_Entries.back();
    // Clip rectangles live in the space before the GUI matrix, so the inverse comes first. Under a
    // scale of 2, absolute x = 200 becomes 100 before the offsets are subtracted.
    const Vector2f q = ToMatrixSpace(absolute);
    return Vector2f(q.x - top.scrollOffset.x - top.clipRect.x, q.y - top.scrollOffset.y - top.clipRect.y);
}

Vector2f GUIClipStack::Unclip(const Vector2f& local) const
{
    if (m_Entries.empty())
        return Vector2f();
    const GUIClipEntry& top = m_Entries.back();
    const Vector2f q = MultiplyPointProjective(m_Matrix, local);
    return Vector2f(q.x + top.scrollOffset.x + top.clipRect.x, q.y + top.scrollOffset.y + top.clipRect.y);
}

Rectf GUIClipStack::Unclip(const Rectf& local) const
{
    if (m_Entries.empty())
        return Rectf();
    const GUIClipEntry& top = m_Entries.back();
    return Rectf(local.x + top.scrollOffset.x + top.clipRect.x, local.y + top.scrollOffset.y + top.clipRect.y,
                 local.width, local.height);
}

Vector2f GUIClipStack::ToMatrixSpace(const Vector2f& absolute) const
{
    // The identity gives the point back unchanged, except that a NaN or infinite coordinate spreads to
    // the other one through its zero factor: those take the full product.
    if (m_InverseIsIdentity && std::isfinite(absolute.x) && std::isfinite(absolute.y))
        return absolute;
    return MultiplyPointProjective(m_InverseMatrix, absolute);
}

void GUIClipStack::ApplyTopClip(GUIEventRecord& event)
{
    if (m_Entries.empty())
        return;
    const GUIClipEntry& top = m_Entries.back();
    // Set before the delta, which is the difference of two local points. The clip offsets cancel
    // there, leaving only the matrix's effect: under a scale of 2, a move of 10 becomes 5.
    event.mousePosition = Clip(m_AbsoluteMousePosition);
    m_Enabled = Contains(top.clipRect, ToMatrixSpace(m_AbsoluteMousePosition));
    // A scroll wheel's delta is the scroll amount, not mouse movement.
    if (event.type != kGUIEventScrollWheel)
        event.delta = event.mousePosition - Clip(m_LastAbsoluteMousePosition);
    // The clip rectangle's own corner in local coordinates is minus the scroll offset: content
    // scrolled by -50 is visible from 50 on.
    m_VisibleRect = Rectf(-top.scrollOffset.x, -top.scrollOffset.y, top.clipRect.width, top.clipRect.height);
    if (event.type == kGUIEventRepaint)
        if (GUIScriptingHooks& hooks = GetGUIScriptingHooks(); hooks.applyRepaintClip != nullptr)
            hooks.applyRepaintClip(*this);
}

GUIClipStack& GetGUIClipStack()
{
    static GUIClipStack stack;
    return stack;
}
