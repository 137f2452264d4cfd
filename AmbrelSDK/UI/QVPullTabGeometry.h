#pragma once
// The pull tab's states and geometry without views: how far the panels stand
// in from their edge in each state, the toggle between states, the page's
// transform, the keyboard shift and the page shortening. The controller moves
// its views by what these answer.
#include <functional>
#include <optional>
#include <string>

struct QVPullTabPoint
{
    float x = 0;
    float y = 0;
    bool operator==(const QVPullTabPoint& o) const { return x == o.x && y == o.y; }
};

// Scale (sx, sy), then translation (tx, ty).
struct QVPullTabTransform
{
    float sx = 1, sy = 1, tx = 0, ty = 0;
};

// The banner's present row, when the page has one ready.
struct QVPullTabBannerRow
{
    bool ready = false;
    float height = 0;
};

enum
{
    kQVPullTabHidden = 0,
    kQVPullTabClosed = 1,
    kQVPullTabBanner = 2,
    kQVPullTabOpen = 3,
};

// Screen edges: 0 bottom, 1 right, 2 top, 3 left. Orientations 1 and 2 are
// portrait, 3 and 4 landscape.
bool QVPullTabIsLandscape(int orientation);

// How many points the panels stand in from their edge in a state.
float QVPullTabDistanceForState(int state, int edge, int orientation, const QVPullTabBannerRow& row);
// The displacement point of a distance at an edge; the panels are drawn
// translated by minus this point from their rest frames.
QVPullTabPoint QVPullTabOffsetForDistance(float distance, int edge);
// The page's transform in the open panel (shown) or where it waits (slid out).
QVPullTabTransform QVPullTabPageTransform(int edge, int orientation, bool shown);

// A move the toggle asks for.
struct QVPullTabMove
{
    int toState = 0;
    float duration = 0;
    std::string animation; // empty: none
    bool resetBannerRow = false;
    bool stopBanner = false;
    bool closeKeyboard = false;
};
QVPullTabMove QVPullTabToggle(int state, int initialState, bool twoStageMode);

// The id of an orientation's rest frame in the theme's frame table.
const char* QVPullTabFrameIdForOrientation(int orientation);

// The upward keyboard shift (x is always 0).
QVPullTabPoint QVPullTabKeyboardShift(bool pad, int edge, int orientation);
// How many points the page is shortened for the keyboard. windowContains
// answers whether the window holds a point below the page's bottom edge at
// the given y (in window coordinates); the probe stops at the window's height.
float QVPullTabSquishAmount(bool pad, int orientation, float pageBottomY, float windowHeight,
                            const std::function<bool(float y)>& windowContains);

// The state, the displacement and the keyboard share of it, with the moves
// that change them. Each move answers the translation to add to the panels.
class QVPullTabStateModel
{
public:
    QVPullTabStateModel(int edge, int initialState) : m_Edge(edge), m_InitialState(initialState) {}

    int state() const { return m_State; }
    int initialState() const { return m_InitialState; }
    int edge() const { return m_Edge; }
    bool twoStageMode() const { return m_TwoStage; }
    void setTwoStageMode(bool twoStage) { m_TwoStage = twoStage; }
    QVPullTabPoint offset() const { return m_Offset; }
    QVPullTabPoint keyboardOffset() const { return m_KeyboardOffset; }

    QVPullTabPoint offsetForState(int state, int orientation, const QVPullTabBannerRow& row) const;
    // Sets the state at once and answers the panels' translation (minus the change of offset).
    QVPullTabPoint moveTo(int state, int orientation, const QVPullTabBannerRow& row);
    // After a rotation: the panels start again from identity; answers their translation.
    QVPullTabPoint relayoutAfterRotation(int orientation, const QVPullTabBannerRow& row);
    // The banner's row of a height: answers the panels' translation.
    QVPullTabPoint bannerRowShown(float rowHeight);
    // The keyboard: up answers the translation (none outside the open state);
    // down undoes it. clearKeyboard forgets the shift without moving.
    std::optional<QVPullTabPoint> keyboardUp(bool pad, int orientation);
    std::optional<QVPullTabPoint> keyboardDown();
    bool clearKeyboard();

private:
    int m_Edge;
    int m_InitialState;
    int m_State = kQVPullTabHidden;
    bool m_TwoStage = false;
    QVPullTabPoint m_Offset;
    QVPullTabPoint m_KeyboardOffset;
};
