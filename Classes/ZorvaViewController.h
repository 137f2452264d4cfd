#pragma once
// How the GL view follows the screen orientation the game requests. The view
// controller answers the platform's rotation questions; once a frame
// ApplyPendingOrientation turns the GL view, the status bar and the screen
// manager to the orientation the game wants and, after a change between
// portrait and landscape, rebuilds the GL surface and redraws before it shows
// anything. Orientations: 1 portrait, 2 upside down, 3 landscape left,
// 4 landscape right (5 auto-rotation and 0 none are only requested).
// Main thread only.
class EAGLView;

class ZorvaViewController
{
public:
    void SetView(EAGLView* view);
    EAGLView* GetView() const { return m_View; }

    bool ShouldAutorotateToInterfaceOrientation(int interfaceOrientation);
    void WillRotateToInterfaceOrientation(int interfaceOrientation);
    void DidRotateFromInterfaceOrientation(int previousInterfaceOrientation);

private:
    EAGLView* m_View = nullptr;
};

ZorvaViewController& GetZorvaViewController();

// 3 gives (3, 4), 4 gives (4, 8), 2 gives (2, 2), anything else (1, 1).
void ConvertInterfaceOrientation(int interfaceOrientation, int& orientation, int& maskBit);
bool IsOrientationChangePending(int& target);
// Exactly one of the two is a landscape orientation.
bool IsOrientationClassChange(int a, int b);
void ApplyPendingOrientation();
// Rotation in radians and bounds (points) of the GL view for orientation 1 to 4.
float GetTransformForOrientation(int orientation);
void GetBoundsForOrientation(int orientation, float& width, float& height);
int GetStatusBarOrientation();

// The platform's side: on a change of the device's orientation it asks the
// view controller whether to rotate and, if so, rotates the view to it.
void PostDeviceOrientationDidChange();
