/*
 * Works out where the pull tab's panels stand, as plain numbers. A state first becomes a distance
 * from the edge, then a signed displacement; the state model stores that displacement and answers
 * translations of the opposite sign. The free functions keep nothing between calls: the toggle
 * only proposes a move, and the model stays as it is until one of its own methods is called. The
 * keyboard's shift is added into the same displacement and also remembered apart, so that it can
 * be taken out again.
 */
#include "AmbrelSDK/UI/QVPullTabGeometry.h"

#include <algorithm>
#include <cmath>

namespace
{
const float kClosedDistance = 25;
const float kLongSide = 354;
const float kShortSide = 320;
const float kBannerMargin = 25 + 9;
const float kBannerNotReady = 84;
const float kProbeStep = 5;
} // namespace

bool QVPullTabIsLandscape(int orientation)
{
    return orientation == 3 || orientation == 4;
}

// The hidden state and unknown values both end in the default and give 0. A banner whose row is
// not ready stands at a fixed 84 whatever height it carries; a ready row of 66 gives 66 + 34 =
// 100.
float QVPullTabDistanceForState(int state, int edge, int orientation, const QVPullTabBannerRow& row)
{
    switch (state)
    {
    case kQVPullTabClosed:
        return kClosedDistance;
    case kQVPullTabBanner:
        if (!row.ready)
            return kBannerNotReady;
        return row.height < kLongSide ? row.height + kBannerMargin : kLongSide;
    case kQVPullTabOpen:
    {
        // The long side is vertical in portrait, horizontal in landscape.
        const bool vertical = edge == 0 || edge == 2;
        // The inequality acts as an exclusive or: the bottom edge in portrait gives true != false,
        // so 354; in landscape true != true, so 320. The right edge gives the reverse, 320 in
        // portrait and 354 in landscape.
        return vertical != QVPullTabIsLandscape(orientation) ? kLongSide : kShortSide;
    }
    default:
        return 0;
    }
}

// The sign follows the edge because the panels are translated by minus this point: 25 at the
// bottom gives y = 25 and moves them up by 25. An edge outside 0 to 2 counts as the left one.
QVPullTabPoint QVPullTabOffsetForDistance(float distance, int edge)
{
    switch (edge)
    {
    case 0:
        return {0, distance};
    case 1:
        return {distance, 0};
    case 2:
        return {0, -distance};
    default:
        return {-distance, 0};
    }
}

// The waiting translation equals the open state's displacement for the same edge and orientation,
// so a change to the open distances must be repeated here. The page is squeezed only along the
// axis where that distance is 320.
QVPullTabTransform QVPullTabPageTransform(int edge, int orientation, bool shown)
{
    const bool landscape = QVPullTabIsLandscape(orientation);
    switch (edge)
    {
    case 0:
        return landscape ? QVPullTabTransform{1, 0.9f, 0, shown ? 16.000004f : 320.0f}
                         : QVPullTabTransform{1, 1, 0, shown ? 34.0f : 354.0f};
    case 1:
        return landscape ? QVPullTabTransform{1, 1, shown ? 34.0f : 354.0f, 0}
                         : QVPullTabTransform{0.92f, 1, shown ? 15.599995f : 320.0f, 0};
    case 2:
        return landscape ? QVPullTabTransform{1, 0.9f, 0, shown ? -16.000004f : -320.0f}
                         : QVPullTabTransform{1, 1, 0, shown ? 0.0f : -354.0f};
    case 3:
        return landscape ? QVPullTabTransform{1, 1, shown ? 0.0f : -354.0f, 0}
                         : QVPullTabTransform{0.92f, 1, shown ? -20.599995f : -320.0f, 0};
    default:
        return QVPullTabTransform{};
    }
}

// From hidden the tab goes to its initial state; if that is hidden too, the move has no animation.
// Two-stage mode skips the banner on the way from closed to open. Open and any unknown state
// close.
QVPullTabMove QVPullTabToggle(int state, int initialState, bool twoStageMode)
{
    QVPullTabMove move;
    switch (state)
    {
    case kQVPullTabHidden:
        move.toState = initialState;
        move.duration = initialState == kQVPullTabOpen ? 0.5f : 0.1f;
        if (initialState == kQVPullTabClosed)
            move.animation = "pull_expand_0";
        else if (initialState == kQVPullTabBanner)
            move.animation = "pull_expand_1";
        else if (initialState == kQVPullTabOpen)
            move.animation = "pull_expand_2";
        break;
    case kQVPullTabClosed:
        if (twoStageMode)
            move = {kQVPullTabOpen, 0.5f, "pull_expand_2"};
        else
        {
            move = {kQVPullTabBanner, 0.1f, "pull_expand_1"};
            // The flag is set after the braced assignment, which replaces the whole move and would
            // reset it to false.
            move.resetBannerRow = true;
        }
        break;
    case kQVPullTabBanner:
        move = {kQVPullTabClosed, 0.1f, "pull_contract"};
        move.stopBanner = true;
        break;
    default:
        move = {kQVPullTabClosed, 0.5f, "pull_contract"};
        move.closeKeyboard = true;
        break;
    }
    return move;
}

const char* QVPullTabFrameIdForOrientation(int orientation)
{
    switch (orientation)
    {
    case 4:
        return "landscaperight";
    case 3:
        return "landscapeleft";
    case 2:
        return "portraitup";
    default:
        return "portrait";
    }
}

// On the phone the edge plays no part. On the pad the bottom edge shifts most, the sides only in
// landscape, and the top not at all.
QVPullTabPoint QVPullTabKeyboardShift(bool pad, int edge, int orientation)
{
    const bool landscape = QVPullTabIsLandscape(orientation);
    if (!pad)
        return {0, landscape ? 81.0f : 130.0f};
    if (edge == 0)
        return {0, landscape ? 350.0f : 262.0f};
    if (edge == 1 || edge == 3)
        return {0, landscape ? 125.0f : 0.0f};
    return {0, 0};
}

float QVPullTabSquishAmount(bool pad, int orientation, float pageBottomY, float windowHeight,
                            const std::function<bool(float y)>& windowContains)
{
    // Starting at -5 covers a page whose bottom already lies outside the window: portrait gives
    // 162 + 5 - 130 = 37, capped to 32.
    if (pad)
        return 0;
    float extra = -kProbeStep;
    if (windowContains(pageBottomY))
    {
        // The probes lie 5, 15, 30 ... points below the page; they never walk
        // further than the window's height, so a window that answers yes
        // everywhere cannot hold the loop.
        float step = 0;
        float y = pageBottomY;
        do
        {
            step += kProbeStep;
            y += step;
        } while (windowContains(y) && y - pageBottomY <= windowHeight);
        // This is the last step's size less 5, not the distance walked. If the window reaches 40
        // points below the page, the probes at 5, 15 and 30 hit and 50 misses with step 20, so
        // extra is 15: portrait shortens by 162 - 15 - 130 = 17, landscape by 66.
        extra = step - kProbeStep;
    }
    float squish = QVPullTabIsLandscape(orientation) ? std::min(162 - extra - 81, 81.0f)
                                                     : std::min(162 - extra - 130, 32.0f);
    return std::max(squish, 0.0f);
}

QVPullTabPoint QVPullTabStateModel::offsetForState(int state, int orientation,
                                                   const QVPullTabBannerRow& row) const
{
    return QVPullTabOffsetForDistance(QVPullTabDistanceForState(state, m_Edge, orientation, row), m_Edge);
}

// The target is absolute, so a keyboard shift still inside the offset goes out with the move,
// while m_KeyboardOffset keeps its value until clearKeyboard. From closed to open at the bottom in
// portrait, 25 becomes 354 and the answer is y = -329.
QVPullTabPoint QVPullTabStateModel::moveTo(int state, int orientation, const QVPullTabBannerRow& row)
{
    const QVPullTabPoint target = offsetForState(state, orientation, row);
    const QVPullTabPoint delta{target.x - m_Offset.x, target.y - m_Offset.y};
    m_Offset = target;
    m_State = state;
    return {-delta.x, -delta.y};
}

QVPullTabPoint QVPullTabStateModel::relayoutAfterRotation(int orientation, const QVPullTabBannerRow& row)
{
    const QVPullTabPoint target = offsetForState(m_State, orientation, row);
    // Only whole points are added: from 84 towards 100.5 the offset grows by 16 to 100. The answer
    // is the full translation, not a change, since the panels restart from identity.
    m_Offset.x += std::trunc(target.x - m_Offset.x);
    m_Offset.y += std::trunc(target.y - m_Offset.y);
    return {-m_Offset.x, -m_Offset.y};
}

QVPullTabPoint QVPullTabStateModel::bannerRowShown(float rowHeight)
{
    const float delta = rowHeight + kBannerMargin - m_Offset.y;
    m_Offset.y = rowHeight + kBannerMargin;
    return {0, -delta};
}

std::optional<QVPullTabPoint> QVPullTabStateModel::keyboardUp(bool pad, int orientation)
{
    if (m_State != kQVPullTabOpen)
        return std::nullopt;
    // The shift is stored as applied, so keyboardDown takes out the same amount even if the
    // orientation has changed since.
    const QVPullTabPoint k = QVPullTabKeyboardShift(pad, m_Edge, orientation);
    m_KeyboardOffset = k;
    m_Offset.x += k.x;
    m_Offset.y += k.y;
    return QVPullTabPoint{-k.x, -k.y};
}

std::optional<QVPullTabPoint> QVPullTabStateModel::keyboardDown()
{
    if (m_State != kQVPullTabOpen)
        return std::nullopt;
    // The stored shift is cleared here, so a second call in the open state answers a zero
    // translation.
    const QVPullTabPoint k = m_KeyboardOffset;
    m_KeyboardOffset = {};
    m_Offset.x -= k.x;
    m_Offset.y -= k.y;
    return k;
}

bool QVPullTabStateModel::clearKeyboard()
{
    // The shifts are never negative, so this test means that no shift is stored. The offset keeps
    // its share, because the caller moves the panels itself.
    if (m_KeyboardOffset.x <= 0 && m_KeyboardOffset.y <= 0)
        return false;
    m_KeyboardOffset = {};
    return true;
}
