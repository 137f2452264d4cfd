// The session's services for pages and forms: location, address book, form
// encoding, query parsing and the minute clock.
#include <cstdio>
#include <cstdlib>

#include "AmbrelSDK/Core/QVDataStore.h"
#include "AmbrelSDK/Core/QVJSON.h"
#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/Core/QVPrivateSession.h"
#include "AmbrelSDK/Core/QVURL.h"
#include "Platform/DeviceProfile.h"
#include "Platform/WholeFile.h"

namespace
{
// ZORVA_LOCATION: "lat,lon" is the device's fix; "none" means location
// services are off; unset means on but no fix yet.
enum class LocationState
{
    kOff,
    kNoFix,
    kFix,
};

// The outputs hold a position only when the result is kFix: sscanf may already have written them
// before a text is turned down, so callers must test the result first. Text that is malformed or
// out of range counts as no fix, not as location off.
LocationState ReadLocation(double& latitude, double& longitude)
{
    const char* text = getenv("ZORVA_LOCATION");
    if (text == nullptr || *text == '\0')
        return LocationState::kNoFix;
    if (std::string(text) == "none")
        return LocationState::kOff;
    // The trailing %c catches anything after the second number. "48.2,16.4" converts 2 items and
    // is accepted; "48.2,16.4x" converts 3 and is refused, as is "91,0" by the latitude range.
    char extra = 0;
    if (sscanf(text, "%lf,%lf%c", &latitude, &longitude, &extra) == 2 && latitude >= -90 && latitude <= 90 &&
        longitude >= -180 && longitude <= 180)
        return LocationState::kFix;
    return LocationState::kNoFix;
}

// Six decimals are written every time, so 2.5 becomes "2.500000". The largest float has 39 digits
// before the point, which together with sign, point and decimals fits the 64 characters.
std::string NumberText(float value)
{
    char text[64];
    snprintf(text, sizeof(text), "%f", double(value));
    return text;
}

// The address book: Library/AddressBook.json under the home folder, an array
// of records {"id": n, "kind": "person" or "group", "firstName", "lastName", "emails": [...]}.
struct Contact
{
    // -1 marks a contact without a usable id; such a contact gets no "image" entry.
    int64_t id = -1;
    std::string firstName, lastName;
    // Set only for a name that is a non-empty text. Callers test these before using FullName,
    // which would otherwise give a lone space for a nameless contact.
    bool hasFirst = false, hasLast = false;
    std::vector<std::string> emails;
};

// Reads the file afresh on each call, so edits to the address book show up in the next list. With
// no home folder, an unreadable file or text that is not a JSON array, the result is an empty list
// and the callers need no error path.
std::vector<Contact> ReadPeople()
{
    std::vector<Contact> people;
    const std::string home = GetDeviceProfile().GetHomeFolder();
    if (home.empty())
        return people;
    const std::string path = home + "/Library/AddressBook.json";
    std::string text, problem;
    WholeFileRead read;
    read.maxBytes = kPersonalFileMaxBytes;
    if (!ReadEntireFile(path, text, problem, read))
    {
        // Having no address book is normal and stays silent; only a file that is there but cannot
        // be read is logged.
        if (!read.missing)
            QVLog("Ambrel Error: the address book %s could not be read (%s); it counts as empty", path.c_str(),
                  problem.c_str());
        return people;
    }
    QVValue root;
    if (!QVJSONParse(text, root) || !root.IsArray())
        return people;
    for (const QVValue& record : root.ArrayValue()->Items())
    {
        if (!record.IsDictionary())
            continue;
        const QVDictionary& fields = *record.DictionaryValue();
        const QVValue kind = fields.Get("kind");
        // A record without a "kind" text is taken as a person; only one that names another kind,
        // such as "group", is passed over.
        if (kind.IsString() && kind.StringValue() != "person")
            continue;
        Contact contact;
        const QVValue id = fields.Get("id");
        // Ids that are negative or not integers become -1, so no later code can mistake them for
        // real ones.
        contact.id = id.GetType() == QVValue::kInteger && id.IntegerValue() >= 0 ? id.IntegerValue() : -1;
        const QVValue first = fields.Get("firstName"), last = fields.Get("lastName");
        contact.hasFirst = first.IsString() && !first.StringValue().empty();
        contact.hasLast = last.IsString() && !last.StringValue().empty();
        contact.firstName = first.StringValue();
        contact.lastName = last.StringValue();
        const QVValue emails = fields.Get("emails");
        if (emails.IsArray())
            for (const QVValue& email : emails.ArrayValue()->Items())
                if (email.IsString())
                    contact.emails.push_back(email.StringValue());
        people.push_back(std::move(contact));
    }
    return people;
}

std::string FullName(const Contact& contact)
{
    return contact.firstName + " " + contact.lastName;
}
} // namespace

// Builds "key=value" pairs joined by "&", with both sides escaped so that a "&" or "=" inside a
// text cannot split a pair. {"a": "x&y", "n": 2.5} gives "a=x%26y&n=2.500000". Entries that are
// neither text nor number are left out.
std::string QVPrivateSession::UrlEncodedDictionary(const QVDictionary& dictionary)
{
    std::string out;
    out.reserve(1024);
    for (const auto& [key, value] : dictionary.Entries())
    {
        std::string text;
        if (value.IsString())
            text = value.StringValue();
        else if (value.IsNumber())
            text = NumberText(value.FloatValue());
        else
            continue;
        // Testing the output rather than a position keeps a skipped first entry from leaving a
        // leading "&".
        if (!out.empty())
            out += "&";
        out += QVAddPercentEscapesToValue(key) + "=" + QVAddPercentEscapesToValue(text);
    }
    return out;
}

// No "?" gives nullopt, while a "?" with nothing after it gives an empty map. Keys and values stay
// as written, without undoing percent escapes, and a repeated key keeps its last value.
std::optional<std::map<std::string, std::string>> QVPrivateSession::ParamDictionaryFromUrlString(
    const std::string& url)
{
    const size_t question = url.find('?');
    if (question == std::string::npos)
        return std::nullopt;
    std::map<std::string, std::string> parameters;
    const std::string query = url.substr(question + 1);
    size_t start = 0;
    while (start <= query.size())
    {
        // For the last part find returns npos, which min turns into the query's length; start then
        // becomes size + 1 and ends the loop.
        const size_t end = std::min(query.find('&', start), query.size());
        const std::string part = query.substr(start, end - start);
        const size_t equals = part.find('=');
        if (equals == std::string::npos)
        {
            if (!part.empty())
                parameters[part] = std::string(); // a key without a value
        }
        else if (part.find('=', equals + 1) == std::string::npos)
            parameters[part.substr(0, equals)] = part.substr(equals + 1);
        start = end + 1;
    }
    return parameters;
}

void QVPrivateSession::StartLocationManager()
{
    m_HasLocationManager = true;
    m_LocationUpdating = true;
}

// Leaves m_HasLocationManager set, so LocationServicesAvailable and the form fields still read the
// location after updates stop.
void QVPrivateSession::StopLocationManager()
{
    m_LocationUpdating = false;
}

// Waiting for a fix still counts as available; only a missing manager or the "none" setting gives
// false.
bool QVPrivateSession::LocationServicesAvailable() const
{
    double latitude = 0, longitude = 0;
    return m_HasLocationManager && ReadLocation(latitude, longitude) != LocationState::kOff;
}

void QVPrivateSession::AddCommonFieldsToFormModel(QVDictionary& form)
{
    double latitude = 0, longitude = 0;
    // The manager is tested first, so without one the location is not even read. Both fields are
    // sent in either case, as numbers with a fix and as the text "unavailable" without.
    const bool known = m_HasLocationManager && ReadLocation(latitude, longitude) == LocationState::kFix;
    form.Set("ambrel-latitude", known ? QVValue::Double(latitude) : QVValue("unavailable"));
    form.Set("ambrel-longitude", known ? QVValue::Double(longitude) : QVValue("unavailable"));
    form.Set("_spring_security_remember_me", "true");
}

QVValue QVPrivateSession::GetArrayOfAddressBookEmailAddresses() const
{
    QVValue list = QVValue::NewArray();
    for (const Contact& contact : ReadPeople())
        for (const std::string& email : contact.emails)
            list.ArrayValue()->Append(email);
    return list;
}

QVValue QVPrivateSession::GetArrayOfAddressBookEmailAddressesNamesAndContactIDs() const
{
    QVValue contacts = QVValue::NewDictionary();
    for (const Contact& contact : ReadPeople())
    {
        if (contact.emails.empty())
            continue;
        QVValue record = QVValue::NewDictionary();
        if (contact.hasFirst || contact.hasLast)
            record.DictionaryValue()->Set("name", FullName(contact));
        if (contact.id >= 0)
            record.DictionaryValue()->Set("image", "ambrel-contactimage://" + std::to_string(contact.id));
        contacts.DictionaryValue()->Set(contact.emails[0], record);
    }
    return contacts;
}

// Lists every address of a contact, unlike the method above. A nameless contact's address stands
// in as its own name.
QVValue QVPrivateSession::GetDictionaryOfAddressBookEmailAddressesAndNames() const
{
    QVValue names = QVValue::NewDictionary();
    for (const Contact& contact : ReadPeople())
        for (const std::string& email : contact.emails)
            names.DictionaryValue()->Set(email, contact.hasFirst || contact.hasLast ? FullName(contact) : email);
    return names;
}

void QVPrivateSession::EveryMinuteMethod()
{
    // Counted before the hold-back test, so held minutes are not lost: if sending is held for
    // minutes 1 to 3, the first clocked value is 4.
    ++m_CurrentSessionMinutes;
    if (IsSettingString(kAmbrelSettingHoldBackSending, "YES"))
        return;
    ClockSessionMinutes(m_CurrentSessionMinutes);
}

// Analytics go out on the first call with a count above zero and the flag keeps later minutes from
// repeating them. The minute count and time are written to the store on every call, also for
// minute 0.
void QVPrivateSession::ClockSessionMinutes(int minutes)
{
    if (!m_AnalyticsHaveBeenPosted && minutes > 0)
    {
        PostAnalyticData();
        m_AnalyticsHaveBeenPosted = true;
    }
    QVDataStore* store = QVDataStore::SharedInstance();
    store->Dictionary().Set("currentsessionmins", QVValue::Integer(minutes));
    store->Dictionary().Set("lastsessioninterval", QVValue::Double(SessionNowForClock()));
    store->WriteToFile();
}

void QVPrivateSession::PostAnalyticData()
{
    StartPostManager();
    if (postAnalyticsHook)
        postAnalyticsHook();
}
