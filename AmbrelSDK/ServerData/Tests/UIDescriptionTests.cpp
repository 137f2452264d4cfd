/*
 * Feeds small inline JSON pages to QVUIDescription and checks what it derives from them: cache
 * tokens, UI type, activation links, redirects, edits and prefetching. PageWith puts the parsed
 * tree straight into the page, so the first two tests need no fetch. The last test goes through
 * the shared QVFetchManager and looks entries up by URL to see which were queued and with what
 * priority.
 */
#include <nlohmann/json.hpp>

#include "AmbrelSDK/ServerData/FetchManager.h"
#include "AmbrelSDK/ServerData/Tests/ServerDataTestSupport.h"
#include "AmbrelSDK/ServerData/UIDescription.h"

namespace
{
// Assigns the parsed tree directly to _mainDataDictionary, so a test controls exactly what the
// page's accessors read.
std::shared_ptr<QVUIDescription> PageWith(const char* json)
{
    auto page = std::make_shared<QVUIDescription>("https://h/page.cuid", 10, 0);
    page->_mainDataDictionary = std::make_shared<ServerDataTree>(ServerDataTree::parse(json));
    return page;
}

// The third row has "basedata" glued to "update_global_nav" and still expects both flags, so
// tokens must be found inside the text rather than split at spaces. "no_cache" also counts as
// mutable, and the unknown type "fancy" gives 0, the same as no type at all.
TEST(UIDescription, CacheTokensAndLayout)
{
    struct Case
    {
        const char* json;
        bool initial, isMutable, noCache, globalNav;
        int uiType, style;
    } cases[] = {
        {R"({"cache":"basedata mutable","uitype":"groupedtable"})", true, true, false, false, 1, 1},
        {R"({"cache":"no_cache"})", false, true, true, false, 0, 0},
        {R"({"cache":"update_global_navbasedata","uitype":"toplevel"})", true, false, false, true, 3, 0},
        {R"({"uitype":"plaintable"})", false, false, false, false, 2, 0},
        {R"({"uitype":"fancy"})", false, false, false, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.json);
        auto page = PageWith(c.json);
        EXPECT_EQ(page->isCacheControlInitial(), c.initial);
        EXPECT_EQ(page->isCacheControlMutable(), c.isMutable);
        EXPECT_EQ(page->isCacheControlNoCache(), c.noCache);
        EXPECT_EQ(page->isCacheControlUpdateGlobalNav(), c.globalNav);
        EXPECT_EQ(page->uiType(), c.uiType);
        EXPECT_EQ(page->uiTypeAsTableViewStyle(), c.style);
    }
    // No dictionary is assigned to this page, so its accessors must answer with zero, false or
    // null instead of failing.
    QVUIDescription empty("https://h/e.cuid", 0, 0);
    EXPECT_EQ(empty.numberOfGroups(), 0);
    EXPECT_EQ(empty.uiType(), 0);
    EXPECT_FALSE(empty.isCacheControlMutable());
    EXPECT_EQ(empty.flatUIElement(), nullptr);
    EXPECT_FALSE(empty.containsActivateUi());
}

TEST(UIDescription, ActivationLinksRedirectAndEditing)
{
    struct Case
    {
        const char* href;
        bool activates;
    } cases[] = {
        {"ambrel://activateui", true},
        {"ambrel://activateuiasguest", true},
        {"x ambrel-activateui://now", true},
        {"ambrel-activateuiasguest://", true},
        {"ambrel://activateui/more", false},
        {"https://h/other", false},
    };
    for (const Case& c : cases)
    {
        // The link sits in the second item, behind one without an href, so the search has to get
        // past items that lack the key.
        const std::string json = std::string(R"({"groups":[{"items":[{"type":"row"},{"href":")") + c.href + "\"}]}]}";
        EXPECT_EQ(PageWith(json.c_str())->containsActivateUi(), c.activates) << c.href;
    }
    // The redirect flag appears once as the number 1 and once as true, and both must count.
    auto page = PageWith(R"({"title":"T","groups":[{"title":"G","items":[{"type":"a"},{"type":"b","redirect":1}]},
                             {"items":[{"type":"c","redirect":true}]}],"tabs":[{"id":"t"}]})");
    EXPECT_EQ(page->viewTitle(), "T");
    EXPECT_EQ(*page->titleForGroup(0), "G");
    EXPECT_EQ(page->numberOfTabs(), 1);
    EXPECT_EQ((*page->uiElementForRedirect())["type"], "b");
    // Indexes are item first, then group: this removes "b" from group 0, which leaves "c" in group
    // 1 as the first redirect.
    page->removeElementForItem(1, 0);
    EXPECT_EQ((*page->uiElementForRedirect())["type"], "c");
    // Inserting at item 0 of group 1 pushes "c" back, so that group grows from one item to two.
    page->insertElement({{"type", "new"}}, 0, 1);
    EXPECT_EQ(page->itemsInGroup(1), 2);
    EXPECT_EQ(page->elementTypeForItem(0, 1), "new");
}

// Nothing answers on port 1: entries stay queued after their attempts.
class UIDescriptionPrefetchTest : public ServerDataTest
{
};

TEST_F(UIDescriptionPrefetchTest, LinkedPagesAndBannerPictures)
{
    QVFetchManager& manager = QVFetchManager::sharedInstance();
    // A picture fetched this session is not queued again and uses no index.
    auto fresh = std::make_shared<QVImageData>("http://127.0.0.1:1/fresh.png");
    fresh->_freshThisSession = true;
    fresh->_mainDataDictionary = std::make_shared<ServerDataTree>(ServerDataTree::object());
    // The priority of 5000 serves as a marker: if prefetching queued this picture again, the last
    // check would see another value.
    manager.queueServerData(fresh, 5000, 0);

    auto page = PageWith(R"({"groups":[{"items":[
        {"href":"http://127.0.0.1:1/a.cuid","prefetch":5},
        {"href":"http://127.0.0.1:1/b.cuid"},
        {"href":"http://127.0.0.1:1/c.cuid","prefetch":"7"},
        {"type":"banner","image":"blank"},
        {"type":"banner","image":"http://127.0.0.1:1/fresh.png"},
        {"type":"banner","image":"http://127.0.0.1:1/one.png"},
        {"type":"row","image":"http://127.0.0.1:1/row.png"},
        {"type":"banner","image":"http://127.0.0.1:1/two.png"}]}]})");
    // The item's own prefetch value is added to the base: 100 + 5 = 105 for a.cuid, and the string
    // "7" is read as a number to give 107.
    page->queuePrefetchItemsWithBasePriority(100);
    // An ASSERT, because the lines below dereference the result of the same lookup.
    ASSERT_NE(manager.serverDataForURL("http://127.0.0.1:1/a.cuid"), nullptr);
    EXPECT_EQ(manager.serverDataForURL("http://127.0.0.1:1/a.cuid")->_fetchPriority, 105);
    EXPECT_EQ(manager.serverDataForURL("http://127.0.0.1:1/c.cuid")->_fetchPriority, 107);
    EXPECT_EQ(manager.serverDataForURL("http://127.0.0.1:1/b.cuid"), nullptr);

    const std::vector<std::string> queued = page->queuePrefetchImageUrls();
    // Left out are the "blank" placeholder, the picture that is already fresh and the image of the
    // plain row.
    EXPECT_EQ(queued, (std::vector<std::string>{"http://127.0.0.1:1/one.png", "http://127.0.0.1:1/two.png"}));
    // Priorities count up from 400 over the queued pictures only, so the two skipped banners
    // before one.png do not shift it.
    EXPECT_EQ(manager.serverDataForURL("http://127.0.0.1:1/one.png")->_fetchPriority, 400);
    EXPECT_EQ(manager.serverDataForURL("http://127.0.0.1:1/two.png")->_fetchPriority, 401);
    EXPECT_EQ(ServerDataClassType(*manager.serverDataForURL("http://127.0.0.1:1/two.png")), kServerDataImage);
    EXPECT_EQ(manager.serverDataForURL("http://127.0.0.1:1/fresh.png")->_fetchPriority, 5000);
}
} // namespace
