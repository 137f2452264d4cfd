/*
 * Exercises the platform layer of views, touches, text, alerts, popovers, image picking and the
 * run loop by comparing results with hand-worked numbers. Touch tests push points through a
 * window, which hit-tests its subviews and hands the touch to small recording views and delegates.
 * Taps on alert buttons and picker items queue their callbacks, so the tests check that nothing
 * has been told yet, run the main run loop once and check again. Animation tests replace the time
 * source and step it by hand, so no test waits. Several tests share process-wide state (the
 * application window, the status bar orientation, the picker's test picture), and changes to it
 * have to be undone before the next test relies on it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Platform/Clock.h"
#include "Platform/DeviceProfile.h"
#include "Platform/PlatformAlertView.h"
#include "Platform/PlatformControls.h"
#include "Platform/PlatformDrawing.h"
#include "Platform/PlatformImagePicker.h"
#include "Platform/PlatformOverlay.h"
#include "Platform/PlatformPopover.h"
#include "Platform/PlatformTableView.h"
#include "Platform/PlatformViews.h"
#include "Platform/RunLoop.h"
#include "Platform/WholeFile.h"
#include "Tests/Support/TempFolder.h"

namespace
{
// Stores where touches begin, converted to this view's own coordinates, so a test can check both
// that the view was hit and that its transform was undone on the way in.
class RecordingView : public PlatformView
{
public:
    using PlatformView::PlatformView;
    void TouchesBegan(const std::vector<PlatformTouch*>& touches) override
    {
        // The conversion is done while the touch is being delivered; a point stored here keeps its
        // value even if the view is moved or turned later.
        for (PlatformTouch* touch : touches)
            began.push_back(touch->LocationInView(this));
    }
    std::vector<PlatformPoint> began;
};

// Compares with a tolerance because a quarter turn built from M_PI / 2 goes through sines and
// cosines and doesn't land exactly on whole numbers.
void ExpectNear(PlatformPoint p, float x, float y)
{
    EXPECT_NEAR(p.x, x, 1e-3);
    EXPECT_NEAR(p.y, y, 1e-3);
}
} // namespace

// Checks that the frame is derived from bounds, centre and transform. The 100 by 50 view has its
// centre at (110 + 50, 215 + 25) = (160, 240). A quarter turn about that centre swaps the sides,
// so the frame becomes 50 by 100 with its origin at (160 - 25, 240 - 50) = (135, 190).
TEST(PlatformViewGeometry, FrameCentreAndTransformAgree)
{
    PlatformView view({110, 215, 100, 50});
    ExpectNear(view.GetCenter(), 160, 240);
    view.SetTransform(PlatformAffineTransform::MakeRotation(M_PI / 2));
    const PlatformRect frame = view.GetFrame();
    EXPECT_NEAR(frame.x, 135, 1e-3);
    EXPECT_NEAR(frame.y, 190, 1e-3);
    EXPECT_NEAR(frame.width, 50, 1e-3);
    EXPECT_NEAR(frame.height, 100, 1e-3);
    // Bounds are untouched by the transform.
    EXPECT_EQ(view.GetBounds(), (PlatformRect{0, 0, 100, 50}));

    // Applying the transform and then its inverse must give back the starting point, which holds
    // whatever order scale and translation are combined in.
    PlatformAffineTransform t = PlatformAffineTransform::MakeScale(2, 3).Translated(5, 7), inverse;
    ASSERT_TRUE(t.Invert(inverse));
    ExpectNear(inverse.Apply(t.Apply({4, -6})), 4, -6);
    // A zero scale squashes the plane to a line, so no inverse exists; Invert has to report that
    // through its result, and hit testing depends on the same case below.
    EXPECT_FALSE(PlatformAffineTransform::MakeScale(0, 1).Invert(inverse));
}

// The parent grows by 100 across and 50 down. The flexible view takes all of it in its size: 80 +
// 100 = 180 wide and 80 + 50 = 130 high, with its margins still 10. The other view has only a
// flexible left margin, so its x moves from 70 to 170 while its size and y stay.
TEST(PlatformViewGeometry, AutoresizingSharesTheChange)
{
    PlatformView parent({0, 0, 100, 100});
    PlatformView flexible({10, 10, 80, 80}), pinnedRight({70, 0, 20, 20});
    flexible.SetAutoresizingMask(PlatformView::kFlexibleWidth | PlatformView::kFlexibleHeight);
    pinnedRight.SetAutoresizingMask(PlatformView::kFlexibleLeftMargin);
    parent.AddSubview(flexible);
    parent.AddSubview(pinnedRight);
    parent.SetFrame({0, 0, 200, 150});
    EXPECT_EQ(flexible.GetFrame(), (PlatformRect{10, 10, 180, 130}));
    EXPECT_EQ(pinnedRight.GetFrame(), (PlatformRect{170, 0, 20, 20}));
}

// Hit testing goes from the topmost subview down and falls back to the window itself when no
// subview takes the point. The table checks stacking order, hidden views, rotated shapes and
// collapsed transforms; the rest checks the coordinates a touch is delivered in and the effect of
// disabling or fading a view.
TEST(PlatformViewHitTest, FollowsTransformsOrderAndVisibility)
{
    PlatformWindow window({0, 0, 320, 480});
    RecordingView back({0, 0, 320, 240}), front({0, 0, 160, 120}), turned({100, 300, 100, 50});
    // Flattened is collapsed to zero width further down, so it must not take the touch at (50,
    // 350) although that point lies inside its original frame.
    PlatformView flattened({0, 300, 100, 100}), hidden({200, 0, 100, 100});
    window.AddSubview(back);
    window.AddSubview(front);
    window.AddSubview(turned);
    window.AddSubview(flattened);
    window.AddSubview(hidden);
    turned.SetTransform(PlatformAffineTransform::MakeRotation(M_PI / 2)); // now 50 wide, 100 high about (150, 325)
    flattened.SetTransform(PlatformAffineTransform::MakeScale(0, 1));
    hidden.SetHidden(true);

    const struct
    {
        PlatformPoint point;
        PlatformView* expected;
    } cases[] = {
        {{10, 10}, &front},       // the later subview is on top
        {{200, 200}, &back},      // outside the front view
        {{250, 50}, &back},       // the hidden view takes nothing
        {{150, 280}, &turned},    // inside the rotated shape, outside the unrotated frame
        {{110, 325}, &window},    // inside the unrotated frame only
        {{50, 350}, &window},     // a transform that cannot be inverted takes no touch
    };
    for (const auto& c : cases)
        EXPECT_EQ(window.HitTest(c.point), c.expected) << c.point.x << "," << c.point.y;

    // The rotation turns window points into the view's own coordinates.
    EXPECT_TRUE(window.SendTouchBegan(1, {150, 280}));
    ASSERT_EQ(turned.began.size(), 1u);
    // The window point (150, 280) is 45 above the centre (150, 325). Undoing the quarter turn
    // makes that 45 to the left of the view's own centre (50, 25), hence (5, 25). The
    // ConvertPointToView check below runs the same numbers the other way, with nullptr standing
    // for window coordinates.
    ExpectNear(turned.began[0], 5, 25);
    // When the hit falls through to the window itself, SendTouchBegan returns false, which tells
    // the caller that no subview wanted the touch.
    EXPECT_FALSE(window.SendTouchBegan(2, {50, 350}));
    ExpectNear(turned.ConvertPointToView({5, 25}, nullptr), 150, 280);

    // A view with interaction disabled is skipped, so the touch reaches what lies beneath it. A
    // fully transparent view is skipped too, which leaves only the window at (10, 10).
    front.SetUserInteractionEnabled(false);
    EXPECT_EQ(window.HitTest({10, 10}), &back);
    back.SetAlpha(0.0f);
    EXPECT_EQ(window.HitTest({10, 10}), &window);
}

namespace
{
// Runs three animation stages on one view, with each stage starting from the values the previous
// one left. Changes made between BeginAnimations and CommitAnimations set the model value
// immediately, while the presentation value moves with the clock; stop callbacks are looked for
// after a run loop pass.
void RunNamedAnimations(FakeTimeSource& clock)
{
    ScopedTimeSource scoped(clock);
    PlatformView view({0, 0, 10, 10});
    // Only the addresses matter: owner is the key that CancelAnimationCallbacks matches, and
    // context must come back unchanged through the callback.
    int owner = 0, context = 0;
    std::vector<std::string> stops;
    auto record = [&](const std::string& name, bool finished, void* ctx) {
        stops.push_back(name + (finished ? " finished" : " cut") + (ctx == &context ? " ctx" : ""));
    };

    // No duration is set, so the default applies. After 0.1 s the alpha is halfway and after 0.2 s
    // the stop is reported, which fixes the default at 0.2 s with a curve that passes its midpoint
    // at half time.
    PlatformView::BeginAnimations("fade", &context);
    PlatformView::SetAnimationDelegate(&owner, record);
    view.SetAlpha(0.0f);
    PlatformView::CommitAnimations();
    EXPECT_EQ(view.GetAlpha(), 0.0f); // the model value changes at once
    EXPECT_FLOAT_EQ(view.GetPresentationAlpha(), 1.0f);
    clock.AdvanceSeconds(0.1);
    RunMainRunLoopOnce();
    EXPECT_NEAR(view.GetPresentationAlpha(), 0.5f, 1e-3);
    EXPECT_TRUE(stops.empty());
    clock.AdvanceSeconds(0.1);
    RunMainRunLoopOnce();
    EXPECT_EQ(stops, std::vector<std::string>{"fade finished ctx"});
    EXPECT_EQ(view.GetPresentationAlpha(), 0.0f);

    // A delayed animation holds its start value; a later one from the current
    // state takes over and the first is reported cut.
    stops.clear();
    PlatformView::BeginAnimations("grow", nullptr);
    PlatformView::SetAnimationDelay(1.0);
    PlatformView::SetAnimationDuration(1.0);
    PlatformView::SetAnimationDelegate(&owner, record);
    view.SetTransform(PlatformAffineTransform::MakeScale(3, 3));
    PlatformView::CommitAnimations();
    // Half a second is still inside the one second delay, so the shown scale stays at 1. Another
    // second brings the time to 1.5 s, halfway through the animation: 1 + 0.5 * (3 - 1) = 2.
    clock.AdvanceSeconds(0.5);
    RunMainRunLoopOnce();
    EXPECT_DOUBLE_EQ(view.GetPresentationTransform().a, 1.0);
    clock.AdvanceSeconds(1.0);
    RunMainRunLoopOnce();
    const double midway = view.GetPresentationTransform().a;
    EXPECT_NEAR(midway, 2.0, 1e-3);
    PlatformView::BeginAnimations("back", nullptr);
    // Without this the new animation would have no reason to start at the scale on screen; the
    // check after the commit makes sure that the view doesn't jump from 2 when the second
    // animation takes over.
    PlatformView::SetAnimationBeginsFromCurrentState(true);
    PlatformView::SetAnimationDelegate(&owner, record);
    view.SetTransform(PlatformAffineTransform());
    PlatformView::CommitAnimations();
    EXPECT_NEAR(view.GetPresentationTransform().a, midway, 1e-3);
    clock.AdvanceSeconds(0.5);
    RunMainRunLoopOnce();
    // The order is part of the check: the later animation reports its finish before the earlier
    // one reports that it was cut.
    EXPECT_EQ(stops, (std::vector<std::string>{"back finished", "grow cut"}));
    EXPECT_TRUE(view.GetPresentationTransform().IsIdentity());

    // A cancelled owner hears nothing.
    stops.clear();
    PlatformView::BeginAnimations("gone", nullptr);
    PlatformView::SetAnimationDelegate(&owner, record);
    // The first stage left the alpha at 0, so this is a real change and would produce a stop
    // callback if the owner weren't cancelled after the commit.
    view.SetAlpha(1.0f);
    PlatformView::CommitAnimations();
    PlatformView::CancelAnimationCallbacks(&owner);
    clock.AdvanceSeconds(1.0);
    RunMainRunLoopOnce();
    EXPECT_TRUE(stops.empty());
}
} // namespace

TEST(PlatformViewAnimation, NamedAnimationsRunOnThePlatformClock)
{
    // Wherever the clock stands: at the system clock's reading, and at a
    // reading where times summed as seconds in doubles once came out a
    // rounding step past the moved clock, reporting stops a run late.
    FakeTimeSource fromSystemClock;
    FakeTimeSource awkward(1023278243606);
    // The same stages run from two starting readings, so the results must depend on elapsed time
    // only and not on how large the clock value is.
    for (FakeTimeSource* clock : {&fromSystemClock, &awkward})
    {
        SCOPED_TRACE(clock->GetTicks());
        RunNamedAnimations(*clock);
    }
}

// Checks text measuring first, using relations between sizes instead of exact widths, and then the
// shrink-to-fit drawing, where the size finally used is returned through an out parameter.
TEST(PlatformStrings, MeasureShrinkTruncateAndWrap)
{
    const std::string text = "A rather long line of text";
    const PlatformSize plain = MeasureString(text, PlatformFont::System(14));
    const PlatformSize bold = MeasureString(text, PlatformFont::BoldSystem(14));
    EXPECT_GT(bold.width, plain.width);
    EXPECT_GT(plain.height, 14.0f);
    EXPECT_LT(plain.height, 20.0f);
    // Wrapped at 60 points the line must break into more than two lines, as its height exceeds
    // twice that of a single line.
    EXPECT_GT(MeasureString(text, PlatformFont::System(14), 60, kLineBreakWordWrap).height, 2 * plain.height);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 40);
    cairo_t* context = cairo_create(surface);
    // Drawing starts at size 20 and may shrink down to minSize. The middle case passes the exact
    // width of the text at size 16, so a width equal to the limit has to count as fitting;
    // otherwise the result would be smaller than 16.
    const struct
    {
        float width, minSize, expectedSize;
    } cases[] = {
        {1000, 10, 20},                                                    // fits: no shrinking
        {MeasureString(text, PlatformFont::BoldSystem(16)).width, 10, 16}, // shrinks to the first size that fits
        {30, 10, 10},                                                      // stops at the minimum and truncates
    };
    for (const auto& c : cases)
    {
        float actual = 0;
        const float drawn = DrawStringAtPoint(context, text, {0, 0}, c.width, PlatformFont::BoldSystem(20), c.minSize,
                                              &actual, kLineBreakTailTruncation);
        EXPECT_EQ(actual, c.expectedSize) << c.width;
        EXPECT_LE(drawn, c.width);
    }
    cairo_destroy(context);
    cairo_surface_destroy(surface);
}

// Without the system font fontconfig draws in another face: the first text
// says so, naming the font; with it (the machine's fonts) nothing is said. In
// a fresh process each, as fontconfig reads its configuration once.
TEST(PlatformStrings, AMissingSystemFontIsSaid)
{
    // The threadsafe style starts the test program anew for the child instead of only forking,
    // which gives each check a process where fontconfig hasn't read a configuration yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempFolder folder;
    const std::string config = folder.PathOf("fonts.conf");
    FILE* file = fopen(config.c_str(), "w");
    ASSERT_NE(file, nullptr);
    // The configuration lists just the temporary folder, which holds no fonts, so the system font
    // can't be found even on a machine that has it. The cache goes there as well.
    fprintf(file, "<?xml version=\"1.0\"?>\n<fontconfig><dir>%s</dir><cachedir>%s</cachedir></fontconfig>\n",
            folder.Path().c_str(), folder.Path().c_str());
    fclose(file);
    // Runs only in the child process, so the environment variable and the exit don't touch the
    // test program itself. The "measured" line marks the end of the output, which lets the second
    // check prove that nothing was printed before it.
    const auto measure = [](const char* fontConfig) {
        if (fontConfig != nullptr)
            setenv("FONTCONFIG_FILE", fontConfig, 1);
        MeasureString("Credits", PlatformFont::System(14));
        fprintf(stderr, "measured\n");
        exit(0);
    };
    // The face that fontconfig falls back to differs between machines, so the pattern accepts any
    // name there. Both the regular and the bold font are reported, although only the regular one
    // is measured.
    EXPECT_EXIT(measure(config.c_str()), testing::ExitedWithCode(0),
                "The system font DejaVu Sans is not installed \\(the package fonts-dejavu-core holds it\\); texts are "
                "drawn in [^\n]*\\.\nThe system font DejaVu Sans Bold is not installed");
    // The anchor at the start makes a font message ahead of "measured" fail the match. This check
    // needs the system font to be installed on the machine.
    EXPECT_EXIT(measure(nullptr), testing::ExitedWithCode(0), "^measured\n$");
}

// Covers three things in turn: the pixels that RenderView paints, the text that DescribeViewTree
// gives for the same views, and the order of a text field's delegate events.
TEST(PlatformRendering, ViewsDrawWithAlphaTransformAndTextInput)
{
    PlatformView root({0, 0, 20, 20});
    PlatformView half({0, 0, 10, 20});
    root.SetBackgroundColor({0, 0, 1, 1});
    half.SetBackgroundColor({1, 0, 0, 1});
    half.SetAlpha(0.5f);
    root.AddSubview(half);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 20);
    cairo_t* context = cairo_create(surface);
    RenderView(context, root);
    // Cairo may hold back drawing, so the surface has to be flushed before its memory is read
    // directly. The stride is given in bytes, and dividing by 4 turns it into pixels for the row
    // arithmetic.
    cairo_surface_flush(surface);
    const uint32_t* pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface));
    const int stride = cairo_image_surface_get_stride(surface) / 4;
    EXPECT_EQ(pixels[5 * stride + 15], 0xFF0000FFu);           // blue
    // Pixel (5, 5) lies in the left half, where red at alpha 0.5 covers blue: about 128 of red and
    // 127 of the blue beneath. A tolerance of 1 allows for rounding.
    const uint32_t mixed = pixels[5 * stride + 5];             // red at half over blue
    EXPECT_NEAR(int((mixed >> 16) & 0xFF), 128, 1);
    EXPECT_NEAR(int(mixed & 0xFF), 127, 1);
    cairo_destroy(context);
    cairo_surface_destroy(surface);

    // The tree is indented by two spaces a level, and alpha is printed for the half-transparent
    // view but not for the opaque root.
    const std::string tree = DescribeViewTree(root);
    EXPECT_NE(tree.find("View frame={{0, 0}, {20, 20}}\n  View frame={{0, 0}, {10, 20}} alpha=0.50\n"),
              std::string::npos)
        << tree;

    struct Recorder : PlatformTextFieldDelegate
    {
        std::vector<std::string> events;
        void TextFieldDidBeginEditing(PlatformTextField&) override { events.push_back("begin"); }
        void TextFieldDidEndEditing(PlatformTextField& f) override { events.push_back("end " + f.GetText()); }
        bool TextFieldShouldReturn(PlatformTextField& f) override
        {
            f.ResignFirstResponder();
            return false;
        }
    } recorder;
    PlatformTextField field({0, 0, 100, 30});
    field.SetDelegate(&recorder);
    field.BecomeFirstResponder();
    // The second character takes two bytes in UTF-8. The first delete removes "!", the second must
    // remove both bytes, leaving "h", and "y" then makes "hy". Deleting a single byte would leave
    // a broken sequence in the text.
    field.InsertText("h\xC3\xA9");
    field.InsertText("!");
    field.DeleteBackward();
    field.DeleteBackward();
    field.InsertText("y");
    // Return asks the delegate, which resigns first responder inside the callback; that is what
    // produces the "end" event and switches text input off.
    field.InsertReturn();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"begin", "end hy"}));
    EXPECT_FALSE(IsTextInputActive());
}

// Maps points of the turned GL view back to the 320 by 480 portrait window. For orientation 3 the
// point (30, 310) gives x = 320 - 310 = 10 and y = 30; for orientation 4, (450, 10) gives x = 10
// and y = 480 - 450 = 30. All four cases therefore hit the same spot in the corner view.
TEST(PlatformOverlayTouches, ViewsTakeTheirTouchesInEveryOrientation)
{
    PlatformWindow& window = GetApplicationWindow();
    RecordingView corner({0, 0, 40, 40}); // the window's top left corner in portrait points
    window.AddSubview(corner);
    const struct
    {
        int orientation;
        float x, y; // where the corner shows in the turned GL view
        float wx, wy;
    } cases[] = {
        {1, 10, 30, 10, 30},
        {2, 310, 450, 10, 30},
        {3, 30, 310, 10, 30},
        {4, 450, 10, 10, 30},
    };
    uintptr_t identity = 100;
    for (const auto& c : cases)
    {
        float wx = 0, wy = 0;
        OverlayPointFromViewPoint(c.x, c.y, c.orientation, wx, wy);
        EXPECT_EQ(wx, c.wx) << c.orientation;
        EXPECT_EQ(wy, c.wy) << c.orientation;
        ++identity;
        // The second argument is the touch phase: 0 begins, 1 moves and 3 ends. Once a view has
        // taken the beginning, the identity belongs to the overlay until the end, even at (200,
        // 200), far outside the corner view. The end releases it.
        EXPECT_TRUE(OverlayTakesTouch(identity, 0, c.x, c.y, c.orientation));
        EXPECT_TRUE(IsOverlayTouch(identity));
        EXPECT_TRUE(OverlayTakesTouch(identity, 1, 200, 200, c.orientation)); // moves stay the views'
        EXPECT_TRUE(OverlayTakesTouch(identity, 3, 200, 200, c.orientation));
        EXPECT_FALSE(IsOverlayTouch(identity));
    }
    EXPECT_EQ(corner.began.size(), 4u);
    // Elsewhere the window itself is hit: the game keeps the touch.
    EXPECT_FALSE(OverlayTakesTouch(7, 0, 200, 200, 1));
    // The end follows the beginning: as no view took the start of this touch, its end isn't taken
    // either.
    EXPECT_FALSE(OverlayTakesTouch(7, 3, 200, 200, 1));
    corner.SetHidden(true);
    EXPECT_FALSE(OverlayTakesTouch(8, 0, 10, 30, 1));
}

namespace
{
// Supplies one section of ten rows, 50 points each, so the content is 500 high and can scroll 500
// - 200 = 300 in the 200 point table below.
struct TenRows : PlatformTableViewDataSource, PlatformTableViewDelegate
{
    int NumberOfSectionsInTableView(PlatformTableView&) override { return 1; }
    int NumberOfRowsInSection(PlatformTableView&, int) override { return 10; }
    std::unique_ptr<PlatformTableViewCell> CellForRowAtIndexPath(PlatformTableView& table,
                                                                 const PlatformIndexPath&) override
    {
        // Takes a cell from the table's reuse store when one is waiting and makes one otherwise.
        // The move is needed because a unique_ptr can't be copied out of the conditional.
        std::unique_ptr<PlatformTableViewCell> cell = table.DequeueReusableCell("row");
        return cell ? std::move(cell) : std::make_unique<PlatformTableViewCell>("row");
    }
    float HeightForRowAtIndexPath(PlatformTableView&, const PlatformIndexPath&) override { return 50; }
};
} // namespace

// A desktop's wheel scrolls the list under the pointer, a row's height a
// line, within the list's ends; elsewhere it goes to nobody.
TEST(PlatformOverlayTouches, TheWheelScrollsTheListUnderThePointer)
{
    PlatformWindow& window = GetApplicationWindow();
    PlatformTableView table({0, 0, 320, 200}, PlatformTableView::kStylePlain);
    TenRows rows;
    table.SetDataSource(&rows);
    table.SetDelegate(&rows);
    window.AddSubview(table);
    table.ReloadData();
    // The cases build on each other's offset. A line counts 44 points even though these rows are
    // 50 high: two lines down give 88, and one up gives 44. Ten down would reach 44 + 440 = 484
    // and stop at 300; twenty up stop at 0.
    const struct
    {
        int orientation;
        float x, y; // over the table in the turned GL view
        float lines;
        float offset;
    } cases[] = {
        {1, 100, 100, -2, 88},
        {1, 100, 100, 1, 44},
        {3, 100, 200, -10, 300}, // the last row at the bottom, no further
        {3, 100, 200, 20, 0},
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE(OverlayTakesWheel(c.x, c.y, c.lines, c.orientation)) << c.lines;
        EXPECT_EQ(table.GetContentOffset().y, c.offset) << c.lines;
    }
    EXPECT_FALSE(OverlayTakesWheel(100, 300, -1, 1)); // below the table
    EXPECT_EQ(table.GetContentOffset().y, 0);
    // A table that may not scroll refuses the wheel, so the caller gets false even with the
    // pointer over it.
    table.SetScrollEnabled(false);
    EXPECT_FALSE(OverlayTakesWheel(100, 100, -1, 1));
    // The window outlives this test, so the table is taken out before later tests send touches
    // through the same window.
    table.RemoveFromSuperview();
}

namespace
{
class RecordingAlertDelegate : public PlatformAlertViewDelegate
{
public:
    void AlertViewClickedButtonAtIndex(PlatformAlertView& alert, int buttonIndex) override
    {
        pressed.push_back(alert.GetButtonTitleAtIndex(buttonIndex));
    }
    std::vector<std::string> pressed;
};

// Counts the questions and the dismissals separately, so a refused dismissal can be told from one
// that was never asked for. It refuses until a test sets allow.
class RecordingPopoverDelegate : public PlatformPopoverControllerDelegate
{
public:
    bool PopoverControllerShouldDismissPopover(PlatformPopoverController&) override
    {
        ++asked;
        return allow;
    }
    void PopoverControllerDidDismissPopover(PlatformPopoverController&) override { ++dismissed; }
    bool allow = false;
    int asked = 0;
    int dismissed = 0;
};

// Sends a touch that begins and ends at the same window point. It leaves the run loop alone, so
// callers can look at the state between the touch and its queued callbacks.
void Tap(PlatformPoint point)
{
    PlatformWindow& window = GetApplicationWindow();
    window.SendTouchBegan(1, point);
    window.SendTouchEnded(1, point);
}

// Writes a PNG filled with opaque red whatever the file's extension, so a known pixel value can be
// checked after decoding.
void WritePNG(const std::string& path, int width, int height)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* context = cairo_create(surface);
    cairo_set_source_rgb(context, 1, 0, 0);
    cairo_paint(context);
    cairo_destroy(context);
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
}
} // namespace

// With orientation 3 the alert stays centred in the portrait window but is turned by a quarter. A
// tap on a button hides it at once and reports the press on the next run loop pass, whereas
// dismissing it from code reports during the call.
TEST(PlatformAlertView, ShowsTurnedAndTellsThePressAfterTheTouch)
{
    SetStatusBarOrientation(3);
    RecordingAlertDelegate delegate;
    // The cancel button takes index 0 and the other titles follow, so "OK" is index 1. Asking for
    // a title past the end gives an empty string.
    PlatformAlertView alert("Incoming", "A message", &delegate, std::string("Cancel"), {"OK"});
    EXPECT_EQ(alert.GetNumberOfButtons(), 2);
    EXPECT_EQ(alert.GetCancelButtonIndex(), 0);
    EXPECT_EQ(alert.GetButtonTitleAtIndex(1), "OK");
    EXPECT_EQ(alert.GetButtonTitleAtIndex(2), "");
    alert.Show();
    ASSERT_TRUE(alert.IsVisible());
    ExpectNear(alert.GetCenter(), 160, 240);
    EXPECT_NEAR(alert.GetTransform().b, 1.0, 1e-9); // +pi/2

    // The "OK" button's centre, in window points, through the turn.
    PlatformButton* ok = alert.GetButtonAtIndex(1);
    const PlatformRect frame = ok->GetFrame();
    Tap(alert.ConvertPointToView({frame.x + frame.width / 2, frame.y + frame.height / 2}, nullptr));
    EXPECT_FALSE(alert.IsVisible());
    EXPECT_TRUE(delegate.pressed.empty());
    RunMainRunLoopOnce();
    EXPECT_EQ(delegate.pressed, std::vector<std::string>{"OK"});

    // Taken away in code: told at once; an index outside the buttons tells nothing.
    alert.Show();
    alert.DismissWithClickedButtonIndex(0, false);
    alert.Show();
    alert.DismissWithClickedButtonIndex(5, false);
    EXPECT_EQ(delegate.pressed, (std::vector<std::string>{"OK", "Cancel"}));
    EXPECT_FALSE(alert.IsVisible());
    // The orientation is shared by the whole process, so it is set back for the tests that follow.
    SetStatusBarOrientation(1);
}

TEST(PlatformPopover, PointsAtItsAnchorAndCatchesTapsOutside)
{
    PlatformWindow& window = GetApplicationWindow();
    PlatformView root({0, 0, 320, 480});
    window.AddSubview(root);
    PlatformView bar({0, 100, 60, 200});
    root.AddSubview(bar);
    RecordingView passthrough({0, 400, 60, 80});
    root.AddSubview(passthrough);

    auto content = std::make_shared<PlatformViewController>();
    PlatformPopoverController popover(content);
    RecordingPopoverDelegate delegate;
    popover.SetDelegate(&delegate);
    popover.SetPopoverContentSize({200, 100}, false);
    popover.SetPassthroughViews({&passthrough});
    EXPECT_EQ(popover.GetPopoverView(), nullptr);
    // The rectangle is in the bar's coordinates. The bar starts at y 100, so the anchor is at y
    // 150 in the root and its middle at 170. With the arrow on the left the box begins at the
    // anchor's right edge, x = 60, and its top is 170 - 100 / 2 = 120.
    popover.PresentFromRect({0, 50, 60, 40}, bar, PlatformPopoverController::kArrowLeft, false);
    ASSERT_TRUE(popover.IsPopoverVisible());
    PlatformView* box = popover.GetPopoverView();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetSuperview(), &root);
    // To the right of the anchor, centred on it: the anchor is (0, 150, 60, 40) in the root.
    EXPECT_EQ(box->GetFrame(), (PlatformRect{60, 120, 200 + PlatformPopoverController::kArrowDepth, 100}));
    EXPECT_EQ(content->GetView().GetSuperview(), box);

    // A pass-through view takes its touch; the delegate hears nothing.
    Tap({30, 440});
    RunMainRunLoopOnce();
    EXPECT_EQ(passthrough.began.size(), 1u);
    EXPECT_EQ(delegate.asked, 0);
    // Outside: the delegate is asked; refused, the popover stays.
    Tap({300, 20});
    RunMainRunLoopOnce();
    EXPECT_EQ(delegate.asked, 1);
    EXPECT_TRUE(popover.IsPopoverVisible());

    // Moved by its owner, it keeps its x through a new size.
    box->SetFrame({90, 120, box->GetFrame().width, 100});
    popover.SetPopoverContentSize({200, 300}, false);
    EXPECT_EQ(box->GetFrame().x, 90);
    EXPECT_EQ(box->GetFrame().height, 300);
    // 170 - 300 / 2 = 20. The vertical position is worked out again from the anchor, while the
    // owner's x is kept.
    EXPECT_EQ(box->GetFrame().y, 20); // centred on the anchor (y 170)
    // Taller than the screen: as tall as the screen, the content cut to it (a table scrolls inside).
    popover.SetPopoverContentSize({200, 700}, false);
    EXPECT_EQ(box->GetFrame(), (PlatformRect{90, 0, 200 + PlatformPopoverController::kArrowDepth, 480}));
    EXPECT_EQ(content->GetView().GetFrame().height, 480);
    // Back at 300 high the box ends at y 320, which puts the next tap, at y 460, clearly outside
    // it.
    popover.SetPopoverContentSize({200, 300}, false);

    delegate.allow = true;
    Tap({300, 460});
    RunMainRunLoopOnce();
    EXPECT_EQ(delegate.asked, 2);
    EXPECT_EQ(delegate.dismissed, 1);
    EXPECT_FALSE(popover.IsPopoverVisible());
    // Dismissing detaches the content view, while the controller itself lives on through the
    // shared pointer held here.
    EXPECT_EQ(content->GetView().GetSuperview(), nullptr);
}

// Fills a folder with two good pictures and three files that must be left out, then checks the
// count, the choice made by a tap, the cancel button, and a test picture that replaces the folder.
TEST(PlatformImagePicker, OffersTheFolderOrTheTestPictureAndReportsTheChoice)
{
    const TempFolder pictures;
    const std::string folder = pictures.Path();
    WritePNG(folder + "/b.png", 30, 20);
    WritePNG(folder + "/a.png", 12, 10);
    // This file holds a valid PNG, so leaving it out shows that the file name's extension decides
    // what is offered.
    WritePNG(folder + "/ignored.txt", 5, 5);
    // A whole picture followed by more than a person's file may hold (sparse):
    // refused by its size, though the decoder would stop at the picture's end.
    WritePNG(folder + "/c.png", 4, 4);
    ASSERT_EQ(truncate((folder + "/c.png").c_str(), off_t(kPersonalFileMaxBytes) + 1), 0);
    // A picture of a side past the limit: refused by its header, before the
    // decoder allocates for it (a small file may name a picture of gigabytes).
    WritePNG(folder + "/d.png", int(kPNGMaxSide) + 1, 1);
    DeviceProfile profile = GetDeviceProfile();
    profile.SetPicturesFolder(folder);
    profile.SetMachine("iPad1,1");
    ScopedDeviceProfile scoped(profile);
    EXPECT_FALSE(PlatformImagePickerController::IsSourceTypeAvailable(PlatformImagePickerController::kCamera));
    EXPECT_TRUE(PlatformImagePickerController::AvailableMediaTypesForSourceType(1).empty());
    EXPECT_TRUE(PlatformImagePickerController::IsSourceTypeAvailable(PlatformImagePickerController::kPhotoLibrary));

    struct Delegate : PlatformImagePickerDelegate
    {
        void ImagePickerDidFinishPickingMedia(PlatformImagePickerController&, const PlatformPickedMedia& media) override
        {
            picked.push_back(media.originalImage);
        }
        void ImagePickerDidCancel(PlatformImagePickerController&) override { ++cancelled; }
        std::vector<std::shared_ptr<PlatformImage>> picked;
        int cancelled = 0;
    } delegate;

    PlatformImagePickerController picker;
    picker.SetDelegate(&delegate);
    ASSERT_EQ(picker.GetPictureCount(), 2u);
    // The thumbnails by file name: a tap on the first picks a.png after the touch.
    PlatformWindow& window = GetApplicationWindow();
    window.AddSubview(picker.GetView());
    Tap({40, 80});
    EXPECT_TRUE(delegate.picked.empty());
    RunMainRunLoopOnce();
    ASSERT_EQ(delegate.picked.size(), 1u);
    EXPECT_EQ(delegate.picked[0]->width, 12);
    EXPECT_EQ(delegate.picked[0]->pixels[0], 0xffff0000u);
    // An index past the two pictures is ignored: the delegate hears nothing and the count stays at
    // 1.
    picker.PickPictureAtIndex(7);
    EXPECT_EQ(delegate.picked.size(), 1u);
    Tap({282, 22}); // "Cancel"
    RunMainRunLoopOnce();
    EXPECT_EQ(delegate.cancelled, 1);
    picker.GetView().RemoveFromSuperview();

    auto handed = std::make_shared<PlatformImage>();
    handed->width = handed->height = 1;
    handed->pixels = {0xff00ff00u};
    SetImagePickerTestPicture(handed);
    PlatformImagePickerController second;
    second.SetDelegate(&delegate);
    // The test picture takes the folder's place instead of joining it, so the count is 1 although
    // the folder still offers two.
    EXPECT_EQ(second.GetPictureCount(), 1u);
    second.PickPictureAtIndex(0);
    // The test picture is process-wide and is cleared here. The check below compares pointers: the
    // delegate must receive the very object that was handed in.
    SetImagePickerTestPicture(nullptr);
    EXPECT_EQ(delegate.picked.back(), handed);
}

// Two threads queue 50 actions each and a third queues one that is cancelled. Order is promised
// within a thread but not between threads, so the results are split by thread before the order is
// checked.
TEST(PlatformRunLoop, ActionsFromOtherThreadsRunOnTheMainThreadInOrder)
{
    std::vector<int> ran;
    const std::thread::id main = std::this_thread::get_id();
    bool allOnMain = true;
    int owner = 0, dropped = 0;
    auto work = [&](int base) {
        for (int i = 0; i < 50; ++i)
            PerformOnMainThreadWithoutWaiting(&owner, [&, value = base + i] {
                allOnMain = allOnMain && std::this_thread::get_id() == main;
                ran.push_back(value);
            });
    };
    std::thread first(work, 0), second(work, 1000);
    std::thread third([&] { PerformOnMainThreadWithoutWaiting(&dropped, [&] { ran.push_back(-1); }); });
    first.join();
    second.join();
    third.join();
    // All threads have been joined, so the 50 + 50 + 1 actions are queued, yet none may run before
    // the main run loop does.
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(GetPendingPerformCount(), 101);
    CancelPerforms(&dropped);
    RunMainRunLoopOnce();
    ASSERT_EQ(ran.size(), 100u);
    EXPECT_TRUE(allOnMain);
    std::vector<int> a, b;
    // The second thread's values start at 1000, so this comparison tells which thread an action
    // came from.
    for (int value : ran)
        (value < 1000 ? a : b).push_back(value);
    EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
    EXPECT_TRUE(std::is_sorted(b.begin(), b.end()));
    EXPECT_EQ(a.size(), 50u);
}
