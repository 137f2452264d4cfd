#pragma once
// Server data: everything the SDK exchanges with its service (pages, pictures,
// analytics records, device tokens, bodiless posts, leaderboard, achievement,
// mirror, player and affiliate data). An object has a type number, a URL that
// is its identity in every cache and queue, a data tree (the envelope's
// "data"), a time stamp, fetch and cache hints and the state of the one HTTP
// exchange that may run for it.
//
// The JSON envelope is both the wire form and the archived form:
//   {"meta":{"type":"<type>","timestamp":<whole seconds>},
//    "internal":{"url":..,"pri":..,"nocache":..},   (archives only)
//    "data":{...}}
// Main thread only, except that archive snapshots may be taken from any thread
// that owns the object exclusively.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AmbrelSDK/ServerData/ServerDataMembers.h"
#include "AmbrelSDK/ServerData/ServerImage.h"

class URLConnection;
class QVAbstractServerData;

// Trees of JSON values that keep the order of their members.
class QVValue;
typedef nlohmann::basic_json<ServerDataMembers> ServerDataTree;
typedef std::shared_ptr<QVAbstractServerData> ServerDataRef;

enum ServerDataType
{
    kServerDataUnknown = -1,
    kServerDataAnalytic = 1,
    kServerDataUIDescription = 2,
    kServerDataImage = 3,
    kServerDataToken = 4,
    kServerDataNullPost = 5,
    kServerDataLeaderboard = 6,
    kServerDataGameCenterLeaderboard = 7,
    kServerDataGameCenterAchievement = 8,
    kServerDataPlayerData = 9,
    kServerDataAchievement = 10,
    kServerDataAffiliate = 11,
};

// Transport statuses of one exchange.
enum ServerDataNetworkStatus
{
    kNetworkOpSuccess = 0,
    kNetworkOpNoConnection = 2,
    kNetworkOpServerError = 3,
    kNetworkOpNotFound = 4,
    kNetworkOpGone = 5,
    kNetworkOpRedirectedNullPost = 6,
    kNetworkOpRejectedOnOldSystem = 7,
};

// The one exception of the SDK: malformed server data.
class ServerDataException : public std::runtime_error
{
public:
    static const char* const kName; // "QVAbstractServerData noinit"
    explicit ServerDataException(const std::string& reason) : std::runtime_error(reason) {}
    const char* name() const { return kName; }
    std::string reason() const { return what(); }
};

class QVServerDataHTTPDelegate
{
public:
    virtual ~QVServerDataHTTPDelegate() = default;
    virtual void serverDataFinishedNetworkOpWithStatus(QVAbstractServerData& serverData, int status) = 0;
};

// The archived form of one object.
struct ArchivedServerData
{
    int archivedType = 0;      // the class that was archived, for an empty stand-in
    std::string envelope;      // "QVAbstractServerData": the envelope with "internal"
    std::vector<uint8_t> image; // "QVAbstractServerData_image": picture bytes, may be empty
};

// The largest response body an exchange accepts (16 MB unless set); a larger one fails with status 2.
int64_t GetServerDataMaxBodyBytes();
void SetServerDataMaxBodyBytes(int64_t bytes);
// Deeper JSON nesting is refused as "Unable to decode data".
constexpr int kServerDataMaxJSONDepth = 64;

class QVAbstractServerData : public std::enable_shared_from_this<QVAbstractServerData>
{
public:
    QVAbstractServerData();
    virtual ~QVAbstractServerData();
    QVAbstractServerData(const QVAbstractServerData&) = delete;
    QVAbstractServerData& operator=(const QVAbstractServerData&) = delete;

    static int dataTypeFromString(const std::string& type);
    static std::string stringFromDataType(int type);
    // Throws ServerDataException on missing text or text that is not a JSON object;
    // null for an envelope without "meta" or with a type outside the table.
    static ServerDataRef serverDataFromJSONData(const std::string& text,
                                                const std::vector<uint8_t>* imageData = nullptr);
    // A new object of the class of the type number (no URL, no data); null outside 1 to 11.
    static ServerDataRef newServerDataOfType(int type);

    std::optional<std::string> JSONRepresentation() const { return JSONRepresentationWithInternal(false); }
    std::optional<std::string> JSONRepresentationWithInternal(bool withInternal) const;

    int fetchComparator(const QVAbstractServerData& other) const;
    bool isEqual(const QVAbstractServerData& other) const;
    bool dataAvailable() const { return _mainDataDictionary != nullptr; }
    bool updatedDataAvailable() const { return !_receivedData.empty() && !_networkOpInProgress; }
    virtual bool doNotCache() const { return _doNotCacheOverride; }
    ServerDataRef serverDataFromUpdatedData();

    std::optional<ArchivedServerData> encodeWithCoder() const;
    // Never null: an entry that cannot be read becomes an empty object of the archived class.
    static ServerDataRef initWithCoder(const ArchivedServerData& archived);

    // The exchange (one at a time per object).
    void initiateGetWithDelegate(QVServerDataHTTPDelegate* delegate);
    void initiatePostWithDelegate(QVServerDataHTTPDelegate* delegate);
    // Cancels the running connection silently and lets go of the delegate.
    void clearDelegate();

    int _dataType = 0;
    int _urlResponseStatus = -1; // the running exchange's HTTP status; -1 without a response
    std::string _urlResponseURL;  // the running exchange's final URL
    QVServerDataHTTPDelegate* _httpDelegate = nullptr;
    std::vector<uint8_t> _receivedData;
    bool _hasReceiveBuffer = false;
    std::shared_ptr<URLConnection> _urlConnection;
    std::shared_ptr<ServerImage> _image;
    bool _doNotCacheOverride = false;
    int32_t _fetchPriority = 0;
    bool _freshThisSession = false;
    bool _placeInPermanentCache = false;
    std::shared_ptr<ServerDataTree> _mainDataDictionary;
    std::optional<std::vector<uint8_t>> _postData;
    double _timeStamp = 0; // seconds since 1970
    std::string _url;       // empty: none
    std::string _sourceUrl;
    int32_t _networkOpAttemptCount = 0;
    bool _networkOpInProgress = false;
    int32_t _uiViewType = 0;

private:
    friend struct ServerDataConnectionDelegate;
    void startExchange(bool post, QVServerDataHTTPDelegate* delegate);
    void connectionDidReceiveResponse(int statusCode, const std::string& finalURL);
    void connectionDidReceiveData(const uint8_t* bytes, size_t count);
    void connectionDidFail();
    void connectionDidFinishLoading();
    std::shared_ptr<struct ServerDataConnectionDelegate> m_ConnectionDelegate;
};

// Is the object of this class (the type number of the class, not of _dataType)?
int ServerDataClassType(const QVAbstractServerData& serverData);

class QVAnalyticData : public QVAbstractServerData
{
public:
    QVAnalyticData(); // an empty record
    void populateWithCurrentData();
};

// Fills an analytics record; set by the session (application id, version,
// session lengths, usage, player id). The device keys are filled here.
struct AnalyticRecordSource
{
    std::string appId;
    bool hasVersion = false;
    double version = 0;
    int lastSessionMinutes = 0;
    int minsSinceLastSession = 0;
    std::shared_ptr<ServerDataTree> usage; // null: left out
    std::string gameCenterPlayerId;          // empty: left out
};
void SetAnalyticRecordSource(std::function<AnalyticRecordSource()> source);

class QVImageData : public QVAbstractServerData
{
public:
    explicit QVImageData(const std::string& url = std::string());
    std::shared_ptr<ServerImage> imageDataAsUIImage();
    void convertToImageDataIfAble();
};

class QVDeviceToken : public QVAbstractServerData
{
public:
    // Without bytes (null) the post carries the bare envelope.
    explicit QVDeviceToken(const std::vector<uint8_t>* tokenBytes);
};

class QVNullPost : public QVAbstractServerData
{
public:
    explicit QVNullPost(const std::string& url = std::string());
};

// Types whose behaviour their own services add; here they are envelopes with data.
class QVLeaderboardData : public QVAbstractServerData
{
public:
    explicit QVLeaderboardData(const std::string& url = std::string());
};
class QVGameCenterLeaderboardData : public QVAbstractServerData
{
public:
    explicit QVGameCenterLeaderboardData(const std::string& url = std::string());
};
class QVGameCenterAchievementData : public QVAbstractServerData
{
public:
    explicit QVGameCenterAchievementData(const std::string& url = std::string());
};
class QVPlayerData : public QVAbstractServerData
{
public:
    explicit QVPlayerData(const std::string& url = std::string());
};
class QVAchievementData : public QVAbstractServerData
{
public:
    explicit QVAchievementData(const std::string& url = std::string());
};
class QVAffiliateData : public QVAbstractServerData
{
public:
    explicit QVAffiliateData(const std::string& url = std::string());
};

// Removes every element identical or equal to the object.
void RemoveServerDataFromArray(std::vector<ServerDataRef>& array, const QVAbstractServerData& serverData);

// Builds request URLs with parameters, each key and value escaped on its own
// ("&", "=", "+" and "#" among what is escaped). Null when the base holds more than one "?".
std::optional<std::string> urlStringUsingBaseUrl(const std::string& base,
                                                 const std::vector<std::pair<std::string, std::string>>& params);
std::optional<std::string> urlStringUsingDomain(const std::string& domain, const std::string& path,
                                                const std::vector<std::pair<std::string, std::string>>& params);
// The platform's URL escaping: bytes that may not stand in a URL become "%XX".
std::string EscapeForURL(const std::string& text);

// Parses JSON text with the depth limit; null when it is not JSON or too deep.
std::shared_ptr<ServerDataTree> ParseServerDataJSON(const std::string& text);
// A number's value as an int32_t: whole numbers and fractions beyond its range
// saturate, a fraction is cut toward zero, anything else is 0. Converting a
// double beyond the range is undefined, and services and theme files may hold
// any number.
int32_t ServerDataTreeInt32(const ServerDataTree& number);
// Equal as dictionaries: members compared by name, whatever their order.
bool ServerDataTreesEqual(const ServerDataTree& a, const ServerDataTree& b);

// The session's values as server data and back: booleans, integers, doubles
// (dates as their doubles), texts, arrays and dictionaries; anything else is
// null in one direction and the empty value in the other.
ServerDataTree QVServerDataTreeFromValue(const QVValue& value);
QVValue QVValueFromServerDataTree(const ServerDataTree& tree);
