#pragma once
// The GUI clip stack: the nested rectangles of groups, scroll views and
// windows in absolute GUI coordinates, the GUI matrix, and the pass's mouse
// position. Begin starts a GUI pass with the root clip; every push and pop
// rewrites the pass's event into the top clip's coordinates; End checks that
// the pushes and pops were balanced. One stack per process, main thread only.
#include <vector>

#include "Runtime/Export/GUIScriptingHooks.h"
#include "Runtime/MathTypes/Matrix4x4.h"

struct GUIClipEntry
{
    Rectf clipRect;        // absolute, already cut to the parent's
    Vector2f scrollOffset; // the content origin relative to clipRect
    Vector2f totalScrollOffset;
    Vector2f targetOffset; // absolute origin of the surface drawn into
};

class GUIClipStack
{
public:
    GUIClipStack();

    void Begin(GUIEventRecord& event);
    // Checks the balance of the pass and removes what is left of it.
    void End(int eventType);
    // After an exception left the pass: everything goes, without a check.
    void EndThroughException();
    void Push(GUIEventRecord& event, const Rectf& screenRect, Vector2f scrollOffset,
              const Vector2f& renderOffset, bool resetOffset);
    void Pop(GUIEventRecord& event);

    const Matrix4x4f& GetMatrix() const { return m_Matrix; }
    const Matrix4x4f& GetInverseMatrix() const { return m_InverseMatrix; }
    // Refused, with an error, when the matrix cannot be inverted.
    void SetMatrix(GUIEventRecord& event, const Matrix4x4f& matrix);

    // Absolute point to the top clip's local coordinates; zero on an empty stack.
    Vector2f Clip(const Vector2f& absolute) const;
    Vector2f Unclip(const Vector2f& local) const;
    Rectf Unclip(const Rectf& local) const;

    const Vector2f& GetAbsoluteMousePosition() const { return m_AbsoluteMousePosition; }
    // The mouse is inside the top clip.
    bool GetEnabled() const { return m_Enabled; }
    const Rectf& GetVisibleRect() const { return m_VisibleRect; }
    const std::vector<GUIClipEntry>& GetEntries() const { return m_Entries; }

private:
    void ApplyTopClip(GUIEventRecord& event);
    // Absolute point through the inverse matrix (itself while that is the identity).
    Vector2f ToMatrixSpace(const Vector2f& absolute) const;

    std::vector<GUIClipEntry> m_Entries;
    Matrix4x4f m_Matrix;
    Matrix4x4f m_InverseMatrix;
    // The inverse matrix is exactly the identity (as every pass begins).
    bool m_InverseIsIdentity;
    Vector2f m_AbsoluteMousePosition;
    Vector2f m_LastAbsoluteMousePosition;
    Rectf m_VisibleRect;
    bool m_Enabled;
};

GUIClipStack& GetGUIClipStack();
