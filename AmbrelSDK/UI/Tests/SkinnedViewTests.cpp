/*
 * Exercises skinned rows as a whole: a row's element and a skin are parsed, a view is built from
 * them, then it is drawn into a cairo surface or touched, and the results are read back. Results
 * show up as pixels, as values in the form model, as posted notifications, as delegate calls and
 * as the application's icon badge number, which changes when a view is drawn, not when it is
 * built. The fixture's root view sits behind the rows and counts the touches they hand on. The
 * theme, pictures and shared stores are set up anew for each fixture test, so expected colours are
 * those of the fixture theme's pictures.
 */
#include <cstdlib>
#include <iterator>

#include "AmbrelSDK/UI/QVSkinnedItemRenderer.h"
#include "AmbrelSDK/UI/QVSkinnedTableViewCell.h"
#include "AmbrelSDK/UI/Tests/UITestSupport.h"
#include "Platform/NotificationCenter.h"
#include "Tests/Support/CheckoutPaths.h"

namespace
{
// The keys of a row's element are matched with these ids, so {"mail":3} gives the tab "mail" the
// value 3. The pixel and touch positions used below are worked out from these rectangles; moving
// an item means changing them too, and the golden picture.
const char* const kRowSkin = R"({"items":[
    {"id":"background","type":"image","themesrc":"images/bg.png","x":0,"y":0,"w":320,"h":50},
    {"id":"title","type":"onelinetext","x":10,"y":14,"w":180,"h":22,"size":16,"color":"text","bgcolor":"outline"},
    {"id":"mail","type":"tab","image":"images/tab.png","depressedimage":"images/tabdown.png","x":200,"y":5,"w":60,"h":40},
    {"id":"switch","type":"switch","depressedimage":"images/on.png","x":270,"y":10,"w":40,"h":30},
    {"type":"button","x":0,"y":0,"w":40,"h":10},
    {"id":"textinput","type":"none","x":10,"y":30,"w":100,"h":20}
]})";

// Touches that no item takes arrive here.
class Root : public PlatformView
{
public:
    Root() : PlatformView({0, 0, 320, 480}) {}
    void TouchesBegan(const std::vector<PlatformTouch*>& touches) override { passedOn += int(touches.size()); }
    int passedOn = 0;
};

struct PressRecorder : QVSkinnedViewDelegate
{
    // One entry for each press, as "id type href", with "-" standing for an absent href: "mail tab
    // -".
    std::vector<std::string> pressed;
    void skinnedViewButtonPressedWithId(QVSkinnedView&, const std::string& id, const std::string& type,
                                        const std::optional<std::string>& href) override
    {
        pressed.push_back(id + " " + type + " " + href.value_or("-"));
    }
};

class SkinnedViewTest : public UITest
{
protected:
    // The caller owns the view; the root is only given a reference to it. The form model is passed
    // on as a raw pointer, so tests declare it before the view and it outlives the view.
    std::unique_ptr<QVSkinnedView> Make(const char* element, ServerDataTree* formModel = nullptr)
    {
        auto view = std::make_unique<QVSkinnedView>(Tree(element), Tree(kRowSkin), PlatformRect{0, 0, 320, 50},
                                                    formModel, false);
        m_Root.AddSubview(*view);
        return view;
    }
    // Goes straight to the subview added last, without a hit test, so a test with several rows
    // touches the newest one, and a point outside the row, such as y = -3, can be delivered too.
    // Root and row both start at 0,0, which makes window and row coordinates the same.
    void Touch(float x, float y)
    {
        PlatformTouch touch;
        touch.windowLocation = {x, y};
        m_Root.GetSubviews().back()->TouchesBegan({&touch});
    }
    Root m_Root;
};

// Exact match without tolerance: sample points must lie in flat, opaque areas, away from blended
// edges.
bool IsColour(uint32_t pixel, uint32_t colour)
{
    return pixel == colour;
}
} // namespace

TEST_F(SkinnedViewTest, GoldenRowWithOutlineTabBadgeAndSwitch)
{
    ServerDataTree form = {{"opt", 1}};
    auto view = Make(R"({"type":"form_switch","formid":"opt","title":"Dravenmoor news","mail":3})", &form);
    view->set_badgesEnabled(true);
    DrawnView drawn(*view, 320, 50);
    // Set-up leaves the number at -7, so a 3 here can only have come from drawing the tab.
    EXPECT_EQ(GetApplicationIconBadgeNumber(), 3);

    const std::string golden = std::string(ZorvaSourceDir()) + "/AmbrelSDK/UI/Tests/Golden/skinned_row.png";
    const std::string written = m_Home + "/row.png";
    ASSERT_EQ(cairo_surface_write_to_png(drawn.Surface(), written.c_str()), CAIRO_STATUS_SUCCESS);
    // With the variable set to any value, the new picture replaces the golden one before the
    // comparison, which then compares the picture with its own copy.
    if (std::getenv("ZORVA_WRITE_GOLDEN") != nullptr)
        std::filesystem::copy_file(written, golden, std::filesystem::copy_options::overwrite_existing);
    // The encoded files are compared, not the pixels, so a change in how the PNG is written also
    // counts as a difference.
    auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string expected = bytes(golden);
    // A missing file reads as an empty string; stopping here names the path instead of reporting a
    // difference.
    ASSERT_FALSE(expected.empty()) << golden;
    EXPECT_TRUE(bytes(written) == expected) << "differs from " << golden << "; drawn: " << written;
}

TEST_F(SkinnedViewTest, SwitchStoresItsValueAndDrawsTheDepressedPicture)
{
    ServerDataTree form = ServerDataTree::object();
    auto view = Make(R"({"type":"form_switch","formid":"opt"})", &form);
    // The form started as an empty object, so making the view stored this 0.
    EXPECT_EQ(form["opt"], 0);
    const uint32_t on = 0xFF20C040u;
    // The steps build on each other: the form goes 1, 0, 0, 1 and the count of passed-on touches
    // never resets. The switch covers x 270 to 310 and y 10 to 40, so the last touch, at y 49, is
    // 9 points below it and still counts.
    const struct
    {
        float x, y;
        int stored;     // the form value after the touch
        bool drawsOn;   // the switch's picture shows
        int passedOn;   // touches handed to the next responder so far
    } steps[] = {
        {260, 25, 1, true, 0},  // 10 points left of the switch: within the grown rectangle
        {290, 25, 0, false, 0}, // inside: off again
        {290, -3, 0, false, 1}, // 13 points above: not the switch's
        {300, 49, 1, true, 1},
    };
    for (const auto& step : steps)
    {
        Touch(step.x, step.y);
        EXPECT_EQ(form["opt"], step.stored) << step.x;
        // A surface keeps what was drawn at that moment, so each step needs a new one. The pixel
        // read is the centre of the switch.
        DrawnView drawn(*view, 320, 50);
        EXPECT_EQ(IsColour(drawn.Pixel(290, 25), on), step.drawsOn) << step.x;
        EXPECT_EQ(m_Root.passedOn, step.passedOn) << step.x;
    }
}

TEST_F(SkinnedViewTest, TextFieldsTakeTheFormValueButPasswordsStartEmpty)
{
    ServerDataTree form = {{"pw", "secret"}, {"name", "Ann"}};
    auto password = Make(R"({"type":"form_passwordinput","formid":"pw"})", &form);
    auto text = Make(R"({"type":"form_textinput","formid":"name","flags":"x emailkeyboard"})", &form);
    ASSERT_NE(password->_textField(), nullptr);
    ASSERT_NE(text->_textField(), nullptr);
    EXPECT_EQ(password->_textField()->GetText(), "");
    EXPECT_TRUE(password->_textField()->IsSecureTextEntry());
    // Making the field also cleared the stored password, "secret", in the form.
    EXPECT_EQ(form["pw"], "");
    EXPECT_EQ(text->_textField()->GetText(), "Ann");
    // The keyboard flag is found although another word stands before it in "flags".
    EXPECT_EQ(text->_textField()->GetKeyboardType(), PlatformTextField::kKeyboardEmailAddress);
    EXPECT_EQ(text->_textField()->GetFrame(), (PlatformRect{10, 30, 100, 20}));

    // Typing stores every change at once; the keyboard notices carry the row.
    std::vector<std::string> notices;
    // Only the address of this variable matters: it identifies the registration when it is
    // removed.
    int observer = 0;
    // An empty name receives notifications of different names; the sender limits them to this
    // view.
    AddNotificationObserver(&observer, std::string(), text.get(), [&](const PlatformNotification& n) {
        notices.push_back(n.name + " " + n.userInfo.at("row") + "/" + n.userInfo.at("section"));
    });
    // Has to come before the field becomes first responder, since the notice posted then already
    // carries the row and section.
    text->set_tableIndexPath({4, 1});
    text->_textField()->BecomeFirstResponder();
    text->_textField()->InsertText("e");
    EXPECT_EQ(form["name"], "Anne");
    text->_textField()->InsertReturn();
    // The callback holds a reference to the local list, so it is removed while the list still
    // exists.
    RemoveNotificationObserver(&observer, std::string(), nullptr);
    EXPECT_EQ(notices, (std::vector<std::string>{"QV_KeyboardWillAppear 4/1", "QV_KeyboardWillDisappear 4/1"}));
}

// A tab's number, and the icon badge's sum of them, are held to an int: a
// service's number past it was converted with undefined behaviour (and gave
// the smallest int), and two large badges overflowed the sum.
TEST_F(SkinnedViewTest, BadgeNumbersAreHeldToAnInt)
{
    const char* const twoTabs = R"({"items":[
        {"id":"mail","type":"tab","x":200,"y":5,"w":60,"h":40},
        {"id":"news","type":"tab","x":100,"y":5,"w":60,"h":40}
    ]})";
    // Number and text add up: 3 + "4" = 7. The smallest int is written as -2147483647 - 1 because
    // 2147483648 does not fit an int literal. The last value is the largest signed 64-bit integer;
    // keeping just its low 32 bits would give -1 instead of the limit.
    const struct
    {
        const char* element;
        int badge;
    } cases[] = {
        {R"({"type":"row","mail":3,"news":"4"})", 7},
        {R"({"type":"row","mail":1e300})", 2147483647},
        {R"({"type":"row","mail":-1e300})", -2147483647 - 1},
        {R"({"type":"row","mail":2147483647,"news":2147483647})", 2147483647},
        {R"({"type":"row","mail":9223372036854775807})", 2147483647},
    };
    for (const auto& c : cases)
    {
        QVSkinnedView view(Tree(c.element), Tree(twoTabs), PlatformRect{0, 0, 320, 50}, nullptr, false);
        view.set_badgesEnabled(true);
        m_Root.AddSubview(view);
        DrawnView drawn(view, 320, 50);
        EXPECT_EQ(GetApplicationIconBadgeNumber(), c.badge) << c.element;
        // The view lives on the stack for one round, so it leaves the root before it is destroyed.
        view.RemoveFromSuperview();
    }
}

TEST_F(SkinnedViewTest, TabsBadgeLinkAndPress)
{
    PressRecorder recorder;
    std::vector<std::map<std::string, std::string>> links;
    int observer = 0;
    AddNotificationObserver(&observer, "tablelink", nullptr,
                            [&](const PlatformNotification& n) { links.push_back(n.userInfo); });

    // A text value: badge "2", icon badge 2, and a touch posts the link.
    auto linked = Make(R"({"type":"row","mail":"2"})");
    linked->set_badgesEnabled(true);
    linked->setDelegate(&recorder);
    DrawnView first(*linked, 320, 50);
    EXPECT_EQ(GetApplicationIconBadgeNumber(), 2);
    // The tab covers the pixels x 200 to 259 and y 5 to 44, so this is its last column, one row
    // below the top.
    EXPECT_TRUE(IsColour(first.Pixel(259, 6), 0xFFD02020u)); // the badge in the tab's top right corner
    Touch(210, 20);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0]["url"], "2");
    EXPECT_EQ(links[0]["nostackpush"], "1");
    EXPECT_EQ(links[0]["rect"], "{{0, 0}, {320, 50}}");
    // A touch on a tab with a text value posts the link and does not reach the delegate.
    EXPECT_TRUE(recorder.pressed.empty());

    // The disabled item is neither drawn nor badged, but still takes touches.
    auto disabled = Make(R"({"type":"row","mail":5,"depressedbutton":"none"})");
    disabled->set_badgesEnabled(true);
    disabled->setDelegate(&recorder);
    disabled->setDisabledItem(std::string("mail"));
    DrawnView second(*disabled, 320, 50);
    // The earlier drawing left 2; with its only numbered tab disabled, this one sets 0.
    EXPECT_EQ(GetApplicationIconBadgeNumber(), 0);
    EXPECT_FALSE(IsColour(second.Pixel(230, 30), 0xFF3060A0u));
    EXPECT_FALSE(IsColour(second.Pixel(259, 6), 0xFFD02020u));
    Touch(210, 20);
    // Here the value is the number 5, not text, so the touch goes to the delegate and no further
    // link is posted.
    EXPECT_EQ(recorder.pressed, std::vector<std::string>{"mail tab -"});
    EXPECT_EQ(disabled->depressedButton(), std::optional<std::string>("mail"));
    EXPECT_EQ(links.size(), 1u);

    // Drawn depressed once it is no longer disabled; the setting 7 "YES" leaves the icon badge alone.
    disabled->setDisabledItem(std::nullopt);
    // The current hooks are copied and one is exchanged, which keeps the others as they were.
    ServerDataSessionHooks hooks = GetServerDataSessionHooks();
    hooks.valueForWorkaroundSetting = [](int setting) { return setting == 7 ? "YES" : ""; };
    SetServerDataSessionHooks(hooks);
    DrawnView third(*disabled, 320, 50);
    EXPECT_TRUE(IsColour(third.Pixel(230, 30), 0xFFA06030u));
    // The tab now counts again with its 5, so the unchanged 0 shows the effect of the setting.
    EXPECT_EQ(GetApplicationIconBadgeNumber(), 0);
    RemoveNotificationObserver(&observer, std::string(), nullptr);
}

TEST_F(SkinnedViewTest, DeactivationListsAndSwallowedTouches)
{
    // The list is in the store before the view is made. With only "t1" in it, "t1->disc" takes
    // effect and "t2->title" does not; "broken" has no arrow and "t1->a->b" has two, so both are
    // dropped. In "activate", the part after "@" is the item and the part before it the picture;
    // "t1->bad" has no "@" and is dropped.
    QVValue list = QVValue::NewArray();
    list.ArrayValue()->Append(QVValue("t1"));
    QVDataStore::SharedInstance()->SetImageActivationList(list);
    auto view = Make(R"({"type":"row","href":"http://example.com/x","yesnoconfirm":"Sure?","title":"T",
        "deactivate":"t1->disc|t2->title|broken|t1->a->b","activate":"t1->images/on.png@mail|t1->bad"})");
    EXPECT_FALSE(view->_uiElement()->contains("href"));
    EXPECT_FALSE(view->_uiElement()->contains("yesnoconfirm"));
    EXPECT_EQ(view->_uiDeactivations(), (std::set<std::string>{"disc"}));
    EXPECT_EQ(view->_uiActivations(), (std::map<std::string, std::string>{{"mail", "images/on.png"}}));

    // A button without an id swallows its touch; a touch on no item goes on.
    Touch(20, 5);
    EXPECT_EQ(m_Root.passedOn, 0);
    // This point lies on the background and within the "textinput" rectangle, yet neither takes
    // the touch in a plain row.
    Touch(100, 45);
    EXPECT_EQ(m_Root.passedOn, 1);
}

TEST_F(SkinnedViewTest, BadgePicturesScaleIntoTheTabCorner)
{
    const char* skin = R"({"items":[{"id":"tab","type":"tab","x":100,"y":10,"w":60,"h":40}]})";
    const uint32_t green = 0xFF00FF00u;
    const struct
    {
        int width, height;
        float drawnWidth, drawnHeight; // pixels touched: the scaled size rounded up
    } cases[] = {
        {30, 30, 26, 26}, // scaled to the width limit; the height is not checked again
        {20, 30, 15, 22}, // scaled to the height limit: about 14.67 x 22
    };
    for (const auto& c : cases)
    {
        // Pictures are read again at every drawing, so replacing the file is enough to change the
        // badge for the next view.
        WriteThemePicture("images/global_components/badge.png", TestPng(c.width, c.height, green));
        QVSkinnedView view(Tree(R"({"type":"row","tab":""})"), Tree(skin), {0, 0, 200, 60}, nullptr, false);
        view.set_badgesEnabled(true);
        DrawnView drawn(view, 200, 60);
        // Any trace of green counts, including partly covered edge pixels, which is why a width of
        // 14.67 is measured as 15.
        const PlatformRect box = drawn.Box([](uint32_t p) { return ((p >> 8) & 0xFF) > 0; });
        EXPECT_EQ(box.width, c.drawnWidth) << c.width << "x" << c.height;
        EXPECT_EQ(box.height, c.drawnHeight);
        EXPECT_EQ(box.x + box.width, 160.0f); // the right edge on the tab's
        EXPECT_EQ(box.y, 10.0f);
    }
    // The badge text's font: already at the target height, it stays.
    const PlatformFont font = PlatformFont::BoldSystem(14);
    const float height = MeasureString("3", font).height;
    EXPECT_EQ(QVSkinnedItemRenderer::getFontForTargetFontHeight(height, "3", font), font);
    const PlatformFont smaller = QVSkinnedItemRenderer::getFontForTargetFontHeight(height - 4, "3", font);
    EXPECT_LT(smaller.size, 14.0f);
    EXPECT_LE(MeasureString("3", smaller).height, height - 4);
    // One point larger is already too high, so the size found is not smaller than it needs to be.
    EXPECT_GT(MeasureString("3", PlatformFont::BoldSystem(smaller.size + 1)).height, height - 4);
}

TEST_F(SkinnedViewTest, CellsAndTheLoadingView)
{
    QVTabLoadingView loading({0, 0, 768, 900});
    const PlatformRect spinner = loading._spinner()->GetFrame();
    // The spinner's centre is at 160,160 even in a frame of 768 by 900; it does not follow the
    // frame's middle.
    EXPECT_EQ(spinner.x + spinner.width / 2, 160.0f);
    EXPECT_EQ(spinner.y + spinner.height / 2, 160.0f);
    EXPECT_TRUE(loading._spinner()->IsAnimating());
    // The theme's 203040 is divided by 256 per channel, not by 255.
    EXPECT_EQ(loading.GetBackgroundColor(), (PlatformColor{0x20 / 256.0f, 0x30 / 256.0f, 0x40 / 256.0f, 1}));

    const char* stretchySkin = R"({"items":[{"id":"background","type":"image","x":0,"y":0,"w":320,"h":60},
        {"id":"body","type":"stretchytext","x":10,"y":10,"w":300,"h":20,"size":14}]})";
    QVSkinnedTableViewCell cell(Tree(R"({"type":"row","href":"x","body":"one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen seventeen eighteen nineteen twenty"})"),
                                Tree(stretchySkin), "row", nullptr, false, nullptr);
    ASSERT_NE(cell.skinnedView(), nullptr);
    EXPECT_EQ(cell.GetContentView().ViewWithTag(3001), cell.skinnedView());
    cell.setIndexPath({2, 0});
    EXPECT_EQ(cell.indexPath(), (QVIndexPath{2, 0}));
    const float height = cell.determineHeightForRow();
    ASSERT_NE(cell.skinnedView()->_stretchyLabel(), nullptr);
    // The row grows by what the label gains over its skin height: a label 70 high instead of 20
    // would make the 60-point row 110 high.
    EXPECT_EQ(height, cell.skinnedView()->_stretchyLabel()->GetFrame().height + 60 - 20);
    EXPECT_GT(height, 60.0f);
    // Selection is shown only by the skinned view's veil.
    cell.SetSelected(true, false);
    EXPECT_TRUE(cell.skinnedView()->isHighlighted());
    // The veil is added as the last subview, on top of the content, and deselecting removes it
    // instead of hiding it, so the count falls back to 1.
    ASSERT_EQ(cell.skinnedView()->GetSubviews().size(), 2u);
    EXPECT_FLOAT_EQ(cell.skinnedView()->GetSubviews().back()->GetAlpha(), 0.4f);
    cell.SetSelected(false, false);
    EXPECT_EQ(cell.skinnedView()->GetSubviews().size(), 1u);
}

TEST(SkinnedViewVideo, TheAddressIsEscapedAsAnAttributeValue)
{
    const std::string page = QVSkinnedView::videoPageForAddress("x.com/v\"><script>alert(1)</script>", 300, 200.4f);
    EXPECT_NE(page.find("src=\"http://x.com/v&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\""), std::string::npos)
        << page;
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_NE(page.find("width=\"300\" height=\"200\""), std::string::npos);
}
