/*
 * Turns server data objects into JSON envelopes and archive entries and back, and builds the
 * request URLs they are fetched with. Incoming text goes through ParseServerDataJSON to
 * serverDataFromJSONData, which has newServerDataOfType make the object and then fills in its
 * members. The way out is JSONRepresentationWithInternal, which encodeWithCoder wraps for the
 * archive and initWithCoder undoes. The type number ties these steps together, so the name table,
 * the factory and the class test have to agree on it. The rest fills analytics records, decodes
 * pictures and converts between JSON trees and the session's values.
 */
#include "AmbrelSDK/ServerData/ServerData.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sys/utsname.h>

#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/Core/QVValue.h"
#include "AmbrelSDK/ServerData/ServerDataSessionHooks.h"
#include "AmbrelSDK/ServerData/UIDescription.h"
#include "Platform/BoundedJson.h"
#include "Platform/DeviceProfile.h"
#include "Runtime/Utilities/LogAssert.h"

const char* const ServerDataException::kName = "QVAbstractServerData noinit";

namespace
{
// The position is the type number minus 1: "nullpost" stands at index 4 and is type 5. The order
// must follow ServerDataType, and the bound 11 in the two lookups below must match the length.
const char* const kTypeStrings[] = {"analytic",      "uidesc",        "image",      "token",
                                    "nullpost",      "leaderboard",   "gkleaderboard", "gkachievement",
                                    "playerdata",    "achievement",   "affiliate"};

double Now()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A static inside a function is built on first use, so a source can be set even while other files'
// globals are still being initialised.
std::function<AnalyticRecordSource()>& RecordSource()
{
    static std::function<AnalyticRecordSource()> source;
    return source;
}
} // namespace

std::shared_ptr<ServerDataTree> ParseServerDataJSON(const std::string& text)
{
    // Checked before parsing, so deep text is refused without building a tree. The limit also
    // bounds the recursion of ServerDataTreesEqual and QVValueFromServerDataTree on parsed trees.
    // Depth 64 passes and 65 is refused.
    if (JsonNestingDepth(text, kServerDataMaxJSONDepth) > size_t(kServerDataMaxJSONDepth))
        return nullptr;
    // The last argument turns the parser's exceptions off; bad text gives a discarded value
    // instead, which is tested next.
    ServerDataTree tree = ServerDataTree::parse(text, nullptr, false);
    if (tree.is_discarded())
        return nullptr;
    return std::make_shared<ServerDataTree>(std::move(tree));
}

bool ServerDataTreesEqual(const ServerDataTree& a, const ServerDataTree& b)
{
    if (a.is_object() && b.is_object())
    {
        if (a.size() != b.size())
            return false;
        // With equal sizes, finding each member of a in b is enough; no second pass from b is
        // needed.
        for (auto it = a.begin(); it != a.end(); ++it)
        {
            auto other = b.find(it.key());
            if (other == b.end() || !ServerDataTreesEqual(it.value(), *other))
                return false;
        }
        return true;
    }
    if (a.is_array() && b.is_array())
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!ServerDataTreesEqual(a[i], b[i]))
                return false;
        return true;
    }
    // Reached by plain values and by pairs of different kinds. The library compares numbers by
    // value, so 1 equals 1.0, while an object and an array are unequal.
    return a == b;
}

QVAbstractServerData::QVAbstractServerData() : _timeStamp(Now()) {}

// A connection still running would otherwise report to a destroyed object.
QVAbstractServerData::~QVAbstractServerData()
{
    clearDelegate();
}

// The match is exact, case included. A name outside the table gives -1, for which
// newServerDataOfType returns null.
int QVAbstractServerData::dataTypeFromString(const std::string& type)
{
    for (int i = 0; i < 11; ++i)
        if (type == kTypeStrings[i])
            return i + 1;
    return kServerDataUnknown;
}

// "unknown" is not in the table, so an envelope written with it cannot be read back as an object;
// initWithCoder then falls back on the archived class.
std::string QVAbstractServerData::stringFromDataType(int type)
{
    if (type >= 1 && type <= 11)
        return kTypeStrings[type - 1];
    return "unknown";
}

ServerDataRef QVAbstractServerData::newServerDataOfType(int type)
{
    switch (type)
    {
    case kServerDataAnalytic: return std::make_shared<QVAnalyticData>();
    case kServerDataUIDescription:
    {
        auto page = std::make_shared<QVUIDescription>(std::string(), 10000, 0, 1);
        return page;
    }
    case kServerDataImage: return std::make_shared<QVImageData>();
    case kServerDataToken:
    {
        // From an envelope a token is a plain object of type 4.
        auto token = std::make_shared<QVAbstractServerData>();
        // No subclass constructor runs here, so the type has to be set by hand.
        // ServerDataClassType gives 0 for this object, not 4, because it looks at the class.
        token->_dataType = kServerDataToken;
        return token;
    }
    case kServerDataNullPost: return std::make_shared<QVNullPost>();
    case kServerDataLeaderboard: return std::make_shared<QVLeaderboardData>();
    case kServerDataGameCenterLeaderboard: return std::make_shared<QVGameCenterLeaderboardData>();
    case kServerDataGameCenterAchievement: return std::make_shared<QVGameCenterAchievementData>();
    case kServerDataPlayerData: return std::make_shared<QVPlayerData>();
    case kServerDataAchievement: return std::make_shared<QVAchievementData>();
    case kServerDataAffiliate: return std::make_shared<QVAffiliateData>();
    default: return nullptr;
    }
}

// Failure comes in two forms, an exception for text that is no JSON object and null for an
// envelope that names no known type, so a caller has to handle both. Once the type is known, odd
// or missing members fall back to defaults instead of failing the whole object.
ServerDataRef QVAbstractServerData::serverDataFromJSONData(const std::string& text,
                                                           const std::vector<uint8_t>* imageData)
{
    if (text.empty())
        throw ServerDataException("No data supplied to initFromJSONData");
    std::shared_ptr<ServerDataTree> parsed = ParseServerDataJSON(text);
    if (parsed == nullptr || !parsed->is_object())
        throw ServerDataException("Unable to decode data");
    ServerDataTree& envelope = *parsed;
    auto meta = envelope.find("meta");
    if (meta == envelope.end() || !meta->is_object())
        return nullptr;
    int type = kServerDataAnalytic; // a "meta" without "type" is an analytics record
    auto typeMember = meta->find("type");
    if (typeMember != meta->end())
        type = typeMember->is_string() ? dataTypeFromString(typeMember->get<std::string>()) : kServerDataUnknown;
    ServerDataRef object = newServerDataOfType(type);
    if (object == nullptr)
        return nullptr;
    object->_dataType = type;
    auto stamp = meta->find("timestamp");
    // Without a numeric stamp the time becomes 0, replacing the current time set by the
    // constructor, so data of unknown age does not pass as new.
    object->_timeStamp = stamp != meta->end() && stamp->is_number() ? stamp->get<double>() : 0.0;

    auto internal = envelope.find("internal");
    if (internal != envelope.end() && internal->is_object())
    {
        auto url = internal->find("url");
        if (url != internal->end() && url->is_string())
            object->_url = url->get<std::string>();
        auto pri = internal->find("pri");
        if (pri != internal->end())
        {
            // Saturates instead of overflowing: 2.9 becomes 2 and 3000000000 becomes 2147483647.
            if (pri->is_number())
                object->_fetchPriority = ServerDataTreeInt32(*pri);
            else if (pri->is_string())
                object->_fetchPriority = int32_t(std::atoi(pri->get<std::string>().c_str()));
        }
        // A missing member leaves what the constructor set. If present, a boolean counts as it is,
        // a number counts as true unless it is 0, and anything else is false.
        auto nocache = internal->find("nocache");
        if (nocache != internal->end())
            object->_doNotCacheOverride = nocache->is_boolean() ? nocache->get<bool>()
                                          : nocache->is_number() ? nocache->get<double>() != 0
                                                                 : false;
    }
    auto data = envelope.find("data");
    // The subtree is moved, not copied, which is fine because the envelope is not read again. Its
    // kind is not checked, so the data may be something other than an object.
    if (data != envelope.end())
        object->_mainDataDictionary = std::make_shared<ServerDataTree>(std::move(*data));
    // Bytes passed with another type are ignored.
    if (imageData != nullptr && !imageData->empty() && type == kServerDataImage)
        object->_image = DecodeServerImage(imageData->data(), imageData->size());
    return object;
}

std::optional<std::string> QVAbstractServerData::JSONRepresentationWithInternal(bool withInternal) const
{
    ServerDataTree envelope = ServerDataTree::object();
    const double stamp = std::trunc(_timeStamp);
    // Converting a double outside the range of int32_t is undefined, so such a stamp is written as
    // 0; NaN fails both comparisons and also gives 0. A stamp of 1234.9 is written as 1234.
    const int32_t seconds =
        stamp >= double(INT32_MIN) && stamp <= double(INT32_MAX) ? int32_t(stamp) : int32_t(0);
    envelope["meta"] = {{"type", stringFromDataType(_dataType)}, {"timestamp", seconds}};
    // The hints depend on the URL: an object without one loses its priority and cache hint in the
    // archive as well.
    if (withInternal && !_url.empty())
        envelope["internal"] = {{"url", _url}, {"pri", _fetchPriority}, {"nocache", _doNotCacheOverride}};
    if (_mainDataDictionary != nullptr)
        envelope["data"] = *_mainDataDictionary;
    // dump throws on invalid UTF-8. Returning no text lets encodeWithCoder give up on this one
    // object without an exception reaching its caller.
    try
    {
        return envelope.dump();
    }
    catch (const std::exception&)
    {
        return std::nullopt; // text that is not UTF-8
    }
}

// Priorities are compared as unsigned numbers, so negative ones rank above all others: -1 counts
// as 4294967295, and comparing it with 5 gives 1.
int QVAbstractServerData::fetchComparator(const QVAbstractServerData& other) const
{
    const uint32_t mine = uint32_t(_fetchPriority);
    const uint32_t theirs = uint32_t(other._fetchPriority);
    return mine < theirs ? -1 : mine > theirs ? 1 : 0;
}

// Only the data trees count, not URL, type or time stamp. An object without data equals nothing,
// not even itself.
bool QVAbstractServerData::isEqual(const QVAbstractServerData& other) const
{
    if (_mainDataDictionary == nullptr || other._mainDataDictionary == nullptr)
        return false;
    return ServerDataTreesEqual(*_mainDataDictionary, *other._mainDataDictionary);
}

// Gives a new object built from the received bytes, or this same object when they cannot be used,
// so the result is not null and the older data survives a bad answer. Pictures are converted in
// place instead. Empty received data takes the malformed path, since serverDataFromJSONData throws
// on empty text. The object must be owned by a shared_ptr.
ServerDataRef QVAbstractServerData::serverDataFromUpdatedData()
{
    if (_dataType == kServerDataImage)
    {
        if (auto* image = dynamic_cast<QVImageData*>(this))
            image->convertToImageDataIfAble();
        return shared_from_this();
    }
    try
    {
        const std::string text(_receivedData.begin(), _receivedData.end());
        ServerDataRef fresh = serverDataFromJSONData(text);
        if (fresh == nullptr)
        {
            // The URL is cut at the "?", so its query parameters stay out of the log; without one
            // it is logged whole.
            QVLog("Ambrel Error: the service's answer for %s is not a data envelope; it is left out",
                  _url.substr(0, _url.find('?')).c_str());
            return shared_from_this();
        }
        // The URL is the object's identity in caches and queues, so the requested one replaces
        // whatever the answer carried.
        fresh->_url = _url;
        return fresh;
    }
    catch (const ServerDataException&)
    {
        QVLog("Ambrel Error: the service's answer for %s is malformed; it is left out",
              _url.substr(0, _url.find('?')).c_str());
        return shared_from_this();
    }
}

std::optional<ArchivedServerData> QVAbstractServerData::encodeWithCoder() const
{
    std::optional<std::string> envelope = JSONRepresentationWithInternal(true);
    if (!envelope)
        return std::nullopt;
    ArchivedServerData archived;
    // The class is stored, not _dataType, because initWithCoder needs it when the envelope itself
    // cannot be read.
    archived.archivedType = ServerDataClassType(*this);
    archived.envelope = std::move(*envelope);
    // The bytes are kept as received, and only when a decoded picture exists, so initWithCoder can
    // decode them again.
    if (_image != nullptr && !_receivedData.empty())
        archived.image = _receivedData;
    return archived;
}

// Both failures of serverDataFromJSONData, null and exception, end in the fallback below. An
// archived type of 0, as a plain token gets, makes a base object there.
ServerDataRef QVAbstractServerData::initWithCoder(const ArchivedServerData& archived)
{
    try
    {
        if (ServerDataRef object = serverDataFromJSONData(archived.envelope, &archived.image))
            return object;
    }
    catch (const ServerDataException&)
    {
    }
    ServerDataRef empty = newServerDataOfType(archived.archivedType);
    if (empty == nullptr)
        empty = std::make_shared<QVAbstractServerData>();
    empty->_url.clear();
    return empty;
}

// Tests the real class, so a changed _dataType does not matter. An object of the plain base class
// gives 0.
int ServerDataClassType(const QVAbstractServerData& serverData)
{
    if (dynamic_cast<const QVAnalyticData*>(&serverData)) return kServerDataAnalytic;
    if (dynamic_cast<const QVUIDescription*>(&serverData)) return kServerDataUIDescription;
    if (dynamic_cast<const QVImageData*>(&serverData)) return kServerDataImage;
    if (dynamic_cast<const QVDeviceToken*>(&serverData)) return kServerDataToken;
    if (dynamic_cast<const QVNullPost*>(&serverData)) return kServerDataNullPost;
    if (dynamic_cast<const QVLeaderboardData*>(&serverData)) return kServerDataLeaderboard;
    if (dynamic_cast<const QVGameCenterLeaderboardData*>(&serverData)) return kServerDataGameCenterLeaderboard;
    if (dynamic_cast<const QVGameCenterAchievementData*>(&serverData)) return kServerDataGameCenterAchievement;
    if (dynamic_cast<const QVPlayerData*>(&serverData)) return kServerDataPlayerData;
    if (dynamic_cast<const QVAchievementData*>(&serverData)) return kServerDataAchievement;
    if (dynamic_cast<const QVAffiliateData*>(&serverData)) return kServerDataAffiliate;
    return 0;
}

void RemoveServerDataFromArray(std::vector<ServerDataRef>& array, const QVAbstractServerData& serverData)
{
    std::vector<ServerDataRef> kept;
    kept.reserve(array.size());
    // Identity is tested as well because isEqual is false for objects without data, such as a
    // bodiless post. The array must hold no null references.
    for (ServerDataRef& element : array)
        if (element.get() != &serverData && !element->isEqual(serverData))
            kept.push_back(std::move(element));
    // The removed elements are released on return. A caller that goes on using the object needs
    // its own reference, as QVAsyncPostManager takes before calling.
    array.swap(kept);
}

// Types made by the SDK.

QVAnalyticData::QVAnalyticData()
{
    _dataType = kServerDataAnalytic;
    // An empty object rather than null, because populateWithCurrentData writes straight into the
    // tree.
    _mainDataDictionary = std::make_shared<ServerDataTree>(ServerDataTree::object());
}

void SetAnalyticRecordSource(std::function<AnalyticRecordSource()> source)
{
    RecordSource() = std::move(source);
}

// Writes the current values over the record's tree, which must exist. Optional keys are set only
// when there is a value, so on a second call a key that is skipped keeps its earlier value.
void QVAnalyticData::populateWithCurrentData()
{
    ServerDataTree& record = *_mainDataDictionary;
    const DeviceProfile profile = GetDeviceProfile();
    utsname names{};
    uname(&names);
    // The text is the kernel release that uname reports. The struct starts zeroed, so a failed
    // call leaves just "Version ".
    record["osversion"] = std::string("Version ") + names.release;
    // Searching backwards from position 0 is a prefix test: "iPad13,4" gives "iPad", and any other
    // machine name gives "iPhone".
    record["devicemodel"] = profile.GetMachine().rfind("iPad", 0) == 0 ? "iPad" : "iPhone";
    record["deviceuname"] = profile.GetMachine();
    if (!profile.GetPreferredLanguages().empty())
        record["preferredlang"] = profile.GetPreferredLanguages().front();
    // With no source set the defaults stand, so the version and both session lengths are still
    // written, as 0.
    AnalyticRecordSource source;
    if (RecordSource())
        source = RecordSource()();
    if (!source.appId.empty())
        record["appid"] = source.appId;
    record["appversion"] = source.version;
    record["lastsessionlength"] = source.lastSessionMinutes;
    record["minssincelast"] = source.minsSinceLastSession;
    const int reach = SessionReachability();
    record["connection"] = reach == kReachabilityCell ? "cell" : reach == kReachabilityWifi ? "wifi" : "none";
    // The tree is copied, so later changes to the session's usage data do not alter this record.
    if (source.usage != nullptr)
        record["usage"] = *source.usage;
    if (!source.gameCenterPlayerId.empty())
        record["gkplayerid"] = source.gameCenterPlayerId;
}

QVImageData::QVImageData(const std::string& url)
{
    _dataType = kServerDataImage;
    _url = url;
}

// Decodes on first request and keeps the result. While _image stays null, each call with received
// bytes tries again.
std::shared_ptr<ServerImage> QVImageData::imageDataAsUIImage()
{
    if (_image == nullptr && !_receivedData.empty())
        _image = DecodeServerImage(_receivedData.data(), _receivedData.size());
    return _image;
}

// Unlike imageDataAsUIImage this replaces a picture already decoded, once the exchange is over and
// has left bytes. If decoding gives nothing, the earlier picture stays.
void QVImageData::convertToImageDataIfAble()
{
    if (!updatedDataAvailable())
        return;
    if (std::shared_ptr<ServerImage> image = DecodeServerImage(_receivedData.data(), _receivedData.size()))
        _image = image;
}

// Null and empty differ: null leaves _postData unset, while an empty vector sets an empty body.
QVDeviceToken::QVDeviceToken(const std::vector<uint8_t>* tokenBytes)
{
    _dataType = kServerDataToken;
    _doNotCacheOverride = true;
    if (tokenBytes == nullptr)
        return;
    static const char digits[] = "0123456789abcdef";
    std::vector<uint8_t> text;
    text.reserve(tokenBytes->size() * 2);
    for (uint8_t byte : *tokenBytes)
    {
        // Each byte becomes two hex digits, high half first: 0x3f gives "3" and then "f".
        text.push_back(uint8_t(digits[byte >> 4]));
        text.push_back(uint8_t(digits[byte & 15]));
    }
    _postData = std::move(text);
}

QVNullPost::QVNullPost(const std::string& url)
{
    _dataType = kServerDataNullPost;
    _url = url;
}

// These classes differ only in their type number. The members belong to the base class, so they
// are assigned in the body and not in an initialiser list. A further class also needs a name in
// kTypeStrings and a case in both newServerDataOfType and ServerDataClassType.
#define ZORVA_SERVER_DATA_TYPE(Class, Type) \
    Class::Class(const std::string& url)    \
    {                                       \
        _dataType = Type;                   \
        _url = url;                         \
    }
ZORVA_SERVER_DATA_TYPE(QVLeaderboardData, kServerDataLeaderboard)
ZORVA_SERVER_DATA_TYPE(QVGameCenterLeaderboardData, kServerDataGameCenterLeaderboard)
ZORVA_SERVER_DATA_TYPE(QVGameCenterAchievementData, kServerDataGameCenterAchievement)
ZORVA_SERVER_DATA_TYPE(QVPlayerData, kServerDataPlayerData)
ZORVA_SERVER_DATA_TYPE(QVAchievementData, kServerDataAchievement)
ZORVA_SERVER_DATA_TYPE(QVAffiliateData, kServerDataAffiliate)
#undef ZORVA_SERVER_DATA_TYPE

// URL building.

namespace
{
// What may stand in a URL unescaped: letters, digits and the reserved and
// unreserved marks; in one key or value of a query, not those that would split
// it, turn into a space or end the query.
const char* const kURLMarks = "-_.!~*'()/:?&=;@+$,#[]";
// With this list "a&b=c" becomes "a%26b%3Dc"; with kURLMarks it would stay as it is and read as
// two parameters.
const char* const kQueryValueMarks = "-_.!~*'()/:?;@$,[]";

std::string EscapeForURLKeeping(const std::string& text, const std::string& allowed)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The bytes are taken as unsigned because isalnum is undefined for negative values and the
    // shifts below need 0 to 255. Text is escaped byte by byte, so a space becomes "%20" and a
    // two-byte UTF-8 letter becomes two escapes.
    for (unsigned char c : text)
    {
        if (std::isalnum(c) || (c < 128 && allowed.find(char(c)) != std::string::npos))
            out += char(c);
        else
        {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}
} // namespace

// The percent sign is not among the marks, so text must not be escaped beforehand: "%20" would
// become "%2520".
std::string EscapeForURL(const std::string& text)
{
    return EscapeForURLKeeping(text, kURLMarks);
}

// Escapes the path, then the base's own query, then the parameters, joining them with one "?" and
// after that "&". The base "h/p?a=1&b" with the parameter q = "x y&z" gives
// "h/p?a=1&b&q=x%20y%26z".
std::optional<std::string> urlStringUsingBaseUrl(const std::string& base,
                                                 const std::vector<std::pair<std::string, std::string>>& params)
{
    const size_t question = base.find('?');
    if (question != std::string::npos && base.find('?', question + 1) != std::string::npos)
        return std::nullopt;
    std::string result = EscapeForURL(base.substr(0, question));
    bool appended = false;
    if (question != std::string::npos)
    {
        const std::string query = base.substr(question + 1);
        size_t start = 0;
        while (true)
        {
            const size_t end = query.find('&', start);
            result += appended ? "&" : "?";
            // The base's query is taken as already built, so its "=" signs are left standing,
            // unlike those inside the parameters below.
            result += EscapeForURL(query.substr(start, end == std::string::npos ? std::string::npos : end - start));
            appended = true;
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    for (const auto& [key, value] : params)
    {
        result += appended ? "&" : "?";
        result += EscapeForURLKeeping(key, kQueryValueMarks) + "=" + EscapeForURLKeeping(value, kQueryValueMarks);
        appended = true;
    }
    LogString(result);
    return result;
}

// The two parts are joined as they are, with no slash added between them, and a "?" in either
// counts toward the limit of one.
std::optional<std::string> urlStringUsingDomain(const std::string& domain, const std::string& path,
                                                const std::vector<std::pair<std::string, std::string>>& params)
{
    return urlStringUsingBaseUrl(domain + path, params);
}

ServerDataTree QVServerDataTreeFromValue(const QVValue& value)
{
    switch (value.GetType())
    {
    case QVValue::kBoolean:
        return value.BoolValue();
    case QVValue::kInteger:
        return value.IntegerValue();
    // A date turns into a plain number here, so it comes back from QVValueFromServerDataTree as a
    // double and not as a date.
    case QVValue::kDouble:
    case QVValue::kDate:
        return value.DoubleValue();
    case QVValue::kString:
        return value.StringValue();
    case QVValue::kArray:
    {
        ServerDataTree array = ServerDataTree::array();
        // A missing array still gives an empty JSON array, not null; the dictionary case below
        // does the same.
        if (value.ArrayValue())
            for (size_t i = 0; i < value.ArrayValue()->Count(); ++i)
                array.push_back(QVServerDataTreeFromValue(value.ArrayValue()->At(i)));
        return array;
    }
    case QVValue::kDictionary:
    {
        ServerDataTree object = ServerDataTree::object();
        if (value.DictionaryValue())
            for (const auto& [key, item] : value.DictionaryValue()->Entries())
                object[key] = QVServerDataTreeFromValue(item);
        return object;
    }
    default:
        return nullptr;
    }
}

int32_t ServerDataTreeInt32(const ServerDataTree& number)
{
    // Must be tested first, because the library's is_number_integer is also true for unsigned
    // numbers. Read as int64_t, 9223372036854775808 would turn negative and be clamped to the
    // wrong end.
    if (number.is_number_unsigned())
        return number.get<uint64_t>() > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(number.get<uint64_t>());
    if (number.is_number_integer())
        return int32_t(std::clamp<int64_t>(number.get<int64_t>(), INT32_MIN, INT32_MAX));
    if (!number.is_number_float())
        return 0;
    const double value = number.get<double>();
    // NaN would pass both range tests below and reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    return value >= 2147483647.0 ? INT32_MAX : value <= -2147483648.0 ? INT32_MIN : int32_t(value);
}

QVValue QVValueFromServerDataTree(const ServerDataTree& tree)
{
    switch (tree.type())
    {
    case ServerDataTree::value_t::boolean:
        return QVValue::Boolean(tree.get<bool>());
    case ServerDataTree::value_t::number_integer:
        return QVValue::Integer(tree.get<int64_t>());
    // The parser stores whole numbers without a minus sign as unsigned, so 5 arrives here and -5
    // in the case above.
    case ServerDataTree::value_t::number_unsigned:
        // Past the signed range the number keeps its size as a double, as the SDK's JSON reader keeps it.
        if (tree.get<uint64_t>() > uint64_t(INT64_MAX))
            return QVValue::Double(double(tree.get<uint64_t>()));
        return QVValue::Integer(int64_t(tree.get<uint64_t>()));
    case ServerDataTree::value_t::number_float:
        return QVValue::Double(tree.get<double>());
    case ServerDataTree::value_t::string:
        return QVValue::String(tree.get<std::string>());
    case ServerDataTree::value_t::array:
    {
        auto array = std::make_shared<QVArray>();
        for (const ServerDataTree& item : tree)
            array->Append(QVValueFromServerDataTree(item));
        return QVValue::Array(array);
    }
    case ServerDataTree::value_t::object:
    {
        auto dictionary = std::make_shared<QVDictionary>();
        for (const auto& [key, item] : tree.items())
            dictionary->Set(key, QVValueFromServerDataTree(item));
        return QVValue::Dictionary(dictionary);
    }
    // JSON null ends up here and becomes the empty value.
    default:
        return QVValue();
    }
}
