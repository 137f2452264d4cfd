#pragma once
// Screen-space GUI elements and the camera's GUI layer. GUIElement (class 133,
// abstract) is the base of GUIText and GUITexture: placed by its Transform in
// viewport fractions (y up), ordered by its local z. While enabled and active
// an element belongs to the process-wide element set; registering only
// appends a pending record, applied at the next GUI layer draw. GUILayer
// (class 92) on a camera draws the set after the camera's scene, in depth
// order, skipping elements on layers outside the camera's culling mask.
// Main thread only.
#include <set>
#include <vector>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/MathTypes/Rect.h"

class Camera;

class GUIElement : public Behaviour
{
    REGISTER_DERIVED_ABSTRACT_CLASS(GUIElement, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    GUIElement(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode) {}

    // The camera's viewport in pixels (x, y, width, height).
    virtual void Draw(const Rectf& cameraRect) = 0;
    virtual Rectf GetScreenRectangle(const Rectf& cameraRect) = 0;

    void RegisterWithManager() override;
    void UnregisterFromManager() override;
};

class GUILayer : public Behaviour
{
    REGISTER_DERIVED_CLASS(GUILayer, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    GUILayer(BaseAllocator* allocator, ObjectCreationMode mode) : Behaviour(allocator, mode) {}
    void RegisterWithManager() override {}
    void UnregisterFromManager() override {}

    void DrawElements();
    // a before b when a's local z is smaller.
    static bool CompareDepth(GUIElement* a, GUIElement* b);
};

class GUIElementSet
{
public:
    void Add(SInt32 instanceID) { m_Pending.push_back({true, instanceID}); }
    void Remove(SInt32 instanceID) { m_Pending.push_back({false, instanceID}); }
    void ApplyPendingChanges();

    typedef std::set<SInt32, std::less<SInt32>, DelayedCallPoolAllocator<SInt32>> IDSet;
    const IDSet& GetElements() const { return m_Elements; }
    size_t GetPendingCount() const { return m_Pending.size(); }
    void Clear()
    {
        m_Elements.clear();
        m_Pending.clear();
    }

private:
    struct Change
    {
        bool add;
        SInt32 instanceID;
    };
    IDSet m_Elements;
    std::vector<Change> m_Pending;
};
GUIElementSet& GetGUIElementSet();

template <class TransferFunction> void GUIElement::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
template <class TransferFunction> void GUILayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
