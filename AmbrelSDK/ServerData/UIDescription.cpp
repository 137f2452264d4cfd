/*
 * Reads and edits one interface page kept as a JSON tree, where "groups" hold "items" and "tabs",
 * "uidata", "title", "uitype" and "cache" sit beside them at the top. The readers check types as
 * they descend, so an absent or malformed part gives null, zero or an empty string. Element
 * pointers lead straight into the shared tree, and they must not be kept across an edit or a
 * replacement of it. The prefetch methods walk the items, gather linked pages or banner pictures,
 * and pass those not yet fresh this session to the fetch manager.
 */
#include "AmbrelSDK/ServerData/UIDescription.h"

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "AmbrelSDK/ServerData/FetchManager.h"

namespace
{
const int kBannerPriority = 400;

bool IsString(const ServerDataTree* value)
{
    return value != nullptr && value->is_string();
}

// A missing key gives a null pointer, but a key whose value is JSON null gives a valid pointer to
// that null. Callers that test only the pointer are therefore testing for presence.
const ServerDataTree* Member(const ServerDataTree& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// An absent member, one of another type and an empty string all give "", so callers can't tell
// them apart.
std::string StringMember(const ServerDataTree& object, const char* key)
{
    const ServerDataTree* value = Member(object, key);
    return IsString(value) ? value->get<std::string>() : std::string();
}

// The integer value of a number or numeric text.
int IntegerValue(const ServerDataTree& value)
{
    if (value.is_number())
        return ServerDataTreeInt32(value);
    // Parsing stops at the first character that is no digit, so "12px" gives 12, and text without
    // a leading number gives 0.
    if (value.is_string())
        return std::atoi(value.get<std::string>().c_str());
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    return 0;
}

// Visits items in page order. When the visitor returns false the whole walk ends, not just the
// current group; a group without an "items" array is skipped and the walk goes on.
template <typename Visit>
void ForEachItem(const ServerDataTree* data, Visit visit)
{
    if (data == nullptr)
        return;
    const ServerDataTree* groups = Member(*data, "groups");
    if (groups == nullptr || !groups->is_array())
        return;
    for (const ServerDataTree& group : *groups)
    {
        const ServerDataTree* items = Member(group, "items");
        if (items == nullptr || !items->is_array())
            continue;
        for (const ServerDataTree& item : *items)
            if (!visit(item))
                return;
    }
}
} // namespace

QVUIDescription::QVUIDescription(const std::string& url, int priority, int subPriority, int viewType)
{
    _url = url;
    // The stored priority is the sum, so 100 with a sub-priority of 5 is kept as 105, while the
    // queueing calls below pass the two numbers separately.
    _fetchPriority = priority + subPriority;
    _dataType = kServerDataUIDescription;
    _uiViewType = viewType;
}

// The const covers this object and not the tree, so callers can change the page through the
// returned pointer. The edit methods below rely on that.
ServerDataTree* QVUIDescription::group(int index) const
{
    if (_mainDataDictionary == nullptr || !_mainDataDictionary->is_object())
        return nullptr;
    auto groups = _mainDataDictionary->find("groups");
    if (groups == _mainDataDictionary->end() || !groups->is_array() || index < 0 || size_t(index) >= groups->size())
        return nullptr;
    return &(*groups)[size_t(index)];
}

int QVUIDescription::numberOfGroups() const
{
    const ServerDataTree* groups = _mainDataDictionary ? Member(*_mainDataDictionary, "groups") : nullptr;
    return groups != nullptr && groups->is_array() ? int(groups->size()) : 0;
}

// The title is handed over with whatever JSON type it has, so the caller must check for a string.
const ServerDataTree* QVUIDescription::titleForGroup(int index) const
{
    const ServerDataTree* found = group(index);
    return found ? Member(*found, "title") : nullptr;
}

int QVUIDescription::itemsInGroup(int index) const
{
    const ServerDataTree* found = group(index);
    const ServerDataTree* items = found ? Member(*found, "items") : nullptr;
    return items != nullptr && items->is_array() ? int(items->size()) : 0;
}

// The pointer refers to a slot in the items array. Inserting or removing items in that group can
// move the slots, so fetch the element again after an edit.
ServerDataTree* QVUIDescription::elementForItem(int item, int groupIndex) const
{
    ServerDataTree* found = group(groupIndex);
    if (found == nullptr || !found->is_object())
        return nullptr;
    auto items = found->find("items");
    if (items == found->end() || !items->is_array() || item < 0 || size_t(item) >= items->size())
        return nullptr;
    return &(*items)[size_t(item)];
}

std::string QVUIDescription::elementTypeForItem(int item, int groupIndex) const
{
    const ServerDataTree* element = elementForItem(item, groupIndex);
    return element ? StringMember(*element, "type") : std::string();
}

int QVUIDescription::numberOfTabs() const
{
    const ServerDataTree* tabs = _mainDataDictionary ? Member(*_mainDataDictionary, "tabs") : nullptr;
    return tabs != nullptr && tabs->is_array() ? int(tabs->size()) : 0;
}

ServerDataTree* QVUIDescription::elementForTab(int index) const
{
    // numberOfTabs is 0 unless "tabs" is an array, so this test also guards the subscript below,
    // which would otherwise add a missing key or throw on a wrong type.
    if (index < 0 || index >= numberOfTabs())
        return nullptr;
    return &(*_mainDataDictionary)["tabs"][size_t(index)];
}

ServerDataTree* QVUIDescription::flatUIElement() const
{
    if (_mainDataDictionary == nullptr || !_mainDataDictionary->is_object())
        return nullptr;
    auto found = _mainDataDictionary->find("uidata");
    return found == _mainDataDictionary->end() ? nullptr : &*found;
}

std::string QVUIDescription::viewTitle() const
{
    return _mainDataDictionary ? StringMember(*_mainDataDictionary, "title") : std::string();
}

int QVUIDescription::uiType() const
{
    const std::string type = _mainDataDictionary ? StringMember(*_mainDataDictionary, "uitype") : std::string();
    if (type == "groupedtable")
        return 1;
    if (type == "plaintable")
        return 2;
    if (type == "toplevel")
        return 3;
    return 0;
}

// Only "groupedtable" gives 1. A "plaintable" page has uiType 2 but style 0, as has a page of
// unknown type.
int QVUIDescription::uiTypeAsTableViewStyle() const
{
    return uiType() == 1 ? 1 : 0;
}

bool QVUIDescription::hasCacheToken(const char* token) const
{
    if (_mainDataDictionary == nullptr)
        return false;
    // The token is matched anywhere in the text, without splitting it into words, so a new token
    // must not contain an existing one or be contained in it.
    return StringMember(*_mainDataDictionary, "cache").find(token) != std::string::npos;
}

bool QVUIDescription::isCacheControlInitial() const { return hasCacheToken("basedata"); }
// A "no_cache" page also counts as mutable, even when "mutable" isn't listed.
bool QVUIDescription::isCacheControlMutable() const { return hasCacheToken("mutable") || isCacheControlNoCache(); }
bool QVUIDescription::isCacheControlUpdateGlobalNav() const { return hasCacheToken("update_global_nav"); }
bool QVUIDescription::isCacheControlUpdatePlayerData() const { return hasCacheToken("update_user_data"); }
bool QVUIDescription::isCacheControlSwitchedUser() const { return hasCacheToken("switched_user"); }
bool QVUIDescription::isCacheControlNoCache() const { return hasCacheToken("no_cache"); }

bool QVUIDescription::containsActivateUi() const
{
    bool found = false;
    ForEachItem(_mainDataDictionary.get(),
                [&](const ServerDataTree& item)
                {
                    const ServerDataTree* href = Member(item, "href");
                    if (!IsString(href))
                        return true;
                    const std::string& link = href->get_ref<const std::string&>();
                    // The first two links must match in full, while the other two forms may stand
                    // anywhere in the link.
                    found = link == "ambrel://activateui" || link == "ambrel://activateuiasguest" ||
                            link.find("ambrel-activateui://") != std::string::npos ||
                            link.find("ambrel-activateuiasguest://") != std::string::npos;
                    // Stopping at the first match matters, because each visited link overwrites
                    // the result and a later ordinary link would reset it to false.
                    return !found;
                });
    return found;
}

ServerDataTree* QVUIDescription::uiElementForRedirect() const
{
    for (int g = 0; g < numberOfGroups(); ++g)
        for (int i = 0; i < itemsInGroup(g); ++i)
        {
            // The loop bounds come from the same tree, so the element can't be null here. The
            // first item in page order with a "redirect" key wins, whatever the key's value.
            ServerDataTree* element = elementForItem(i, g);
            if (element->is_object() && element->contains("redirect"))
                return element;
        }
    return nullptr;
}

// Later items move down by one, so a caller removing several by index should start from the
// highest.
void QVUIDescription::removeElementForItem(int item, int groupIndex)
{
    ServerDataTree* found = group(groupIndex);
    if (found == nullptr || !found->is_object() || !found->contains("items"))
        return;
    ServerDataTree& items = (*found)["items"];
    if (items.is_array() && item >= 0 && size_t(item) < items.size())
        items.erase(size_t(item));
}

void QVUIDescription::insertElement(const ServerDataTree& element, int index, int groupIndex)
{
    ServerDataTree* found = group(groupIndex);
    if (found == nullptr || !found->is_object())
        return;
    // The subscript creates a missing "items" as null, which the next step turns into an empty
    // array, so a group without items can receive its first one.
    ServerDataTree& items = (*found)["items"];
    if (items.is_null())
        items = ServerDataTree::array();
    // An index equal to the size is allowed and appends: with three items, 3 adds at the end and 4
    // is ignored.
    if (!items.is_array() || index < 0 || size_t(index) > items.size())
        return;
    items.insert(items.begin() + index, element);
}

void QVUIDescription::queuePrefetchItemsWithBasePriority(int basePriority)
{
    // Collected first: queueing runs passes that may replace this page's tree.
    std::vector<std::pair<std::string, int>> links;
    ForEachItem(_mainDataDictionary.get(),
                [&](const ServerDataTree& item)
                {
                    const ServerDataTree* prefetch = Member(item, "prefetch");
                    const ServerDataTree* href = Member(item, "href");
                    // The presence of "prefetch" selects the item, and its value serves only as
                    // the sub-priority.
                    if (prefetch != nullptr && IsString(href))
                        links.emplace_back(href->get<std::string>(), IntegerValue(*prefetch));
                    return true;
                });
    QVFetchManager& manager = QVFetchManager::sharedInstance();
    for (const auto& [url, subPriority] : links)
    {
        ServerDataRef existing = manager.serverDataForURL(url);
        // A known page that isn't fresh is queued again as the same object; a new one is created
        // only for an unknown address.
        if (existing == nullptr)
            existing = std::make_shared<QVUIDescription>(url, basePriority, subPriority, 1);
        else if (existing->_freshThisSession)
            continue;
        manager.queueServerData(existing, basePriority, subPriority);
    }
}

std::vector<std::string> QVUIDescription::queuePrefetchImageUrls()
{
    std::vector<std::string> images;
    ForEachItem(_mainDataDictionary.get(),
                [&](const ServerDataTree& item)
                {
                    if (StringMember(item, "type") == "banner")
                        images.push_back(StringMember(item, "image"));
                    return true;
                });
    std::vector<std::string> queued;
    int index = 0;
    for (const std::string& url : images)
        if (prefetchImageUrl(url, index))
        {
            queued.push_back(url);
            // The index advances only for pictures really queued, which keeps the sub-priorities
            // without gaps: for banners A, "blank" and C, A gets 0 and C gets 1.
            ++index;
        }
    return queued;
}

// Looks only in the first group and doesn't require the type "banner", unlike the walk over the
// whole page.
void QVUIDescription::queuePrefetchImageUrlByRowIndex(int row)
{
    const ServerDataTree* element = elementForItem(row, 0);
    if (element != nullptr)
        prefetchImageUrl(StringMember(*element, "image"), 0);
}

// Returns true only if the picture was queued now. An empty address, "blank" or a picture already
// fresh gives false, and the caller above counts on this for its numbering.
bool QVUIDescription::prefetchImageUrl(const std::string& url, int priorityIndex)
{
    if (url.empty() || url == "blank")
        return false;
    QVFetchManager& manager = QVFetchManager::sharedInstance();
    ServerDataRef existing = manager.serverDataForURL(url);
    if (existing != nullptr && existing->_freshThisSession)
        return false;
    if (existing == nullptr)
        existing = std::make_shared<QVImageData>(url);
    manager.queueServerData(existing, kBannerPriority, priorityIndex);
    return true;
}
