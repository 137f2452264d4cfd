#pragma once
// Server-described pages: the envelope type "uidesc". The page's data holds
// "title", "uitype", "cache" (cache-control tokens), "groups" (each "title"
// and "items"), "tabs" and "uidata". Readers answer 0, null or false for a page
// without data; group, item and tab indexes must lie within their arrays.
#include "AmbrelSDK/ServerData/ServerData.h"

class QVUIDescription : public QVAbstractServerData
{
public:
    QVUIDescription(const std::string& url, int priority, int subPriority, int viewType = 1);

    int numberOfGroups() const;
    const ServerDataTree* titleForGroup(int group) const;
    int itemsInGroup(int group) const;
    ServerDataTree* elementForItem(int item, int group) const;
    std::string elementTypeForItem(int item, int group) const;
    int numberOfTabs() const;
    ServerDataTree* elementForTab(int index) const;
    ServerDataTree* flatUIElement() const;
    std::string viewTitle() const;
    int uiType() const;                 // 0 none, 1 grouped, 2 plain, 3 top level
    int uiTypeAsTableViewStyle() const; // 1 grouped, 0 plain

    bool isCacheControlInitial() const;
    bool isCacheControlMutable() const;
    bool isCacheControlUpdateGlobalNav() const;
    bool isCacheControlUpdatePlayerData() const;
    bool isCacheControlSwitchedUser() const;
    bool isCacheControlNoCache() const;

    bool containsActivateUi() const;
    ServerDataTree* uiElementForRedirect() const;

    void removeElementForItem(int item, int group);
    void insertElement(const ServerDataTree& element, int index, int group);

    void queuePrefetchItemsWithBasePriority(int basePriority);
    std::vector<std::string> queuePrefetchImageUrls();
    void queuePrefetchImageUrlByRowIndex(int row);
    bool prefetchImageUrl(const std::string& url, int priorityIndex);

private:
    bool hasCacheToken(const char* token) const;
    ServerDataTree* group(int index) const;
};
