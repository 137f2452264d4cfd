#include <openssl/evp.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "AmbrelSDK/Core/Tests/AmbrelTestSupport.h"
#include "AmbrelSDK/Core/QVKeyedArchive.h"
#include "AmbrelSDK/Core/QVSerialWorker.h"
#include "AmbrelSDK/Core/QVText.h"

namespace
{
// The signature scheme written out with OpenSSL directly.
std::string ExpectedSignature(std::string text)
{
    for (char& c : text)
        c = char(tolower(c));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    char digits[3];
    for (unsigned int i = 0; i < length; ++i)
    {
        snprintf(digits, sizeof(digits), "%02x", digest[i]);
        hex += digits;
    }
    return hex;
}

std::map<std::string, std::string> Headers(const URLRequest& request)
{
    std::map<std::string, std::string> headers;
    for (const auto& [name, value] : request.headers)
        headers[name.UTF8String()] = value.UTF8String();
    return headers;
}

class QVSessionTests : public AmbrelTest
{
protected:
    QVPrivateSession& StartSession(double version = 1.0)
    {
        QVPrivateSession* session = QVPrivateSession::SharedInstance();
        EXPECT_NE(session, nullptr);
        session->SessionActivated(std::string("1234567890"), nullptr, version, std::string("testtheme"),
                                  std::string("abcdefghijklmnopqrstuvwxyz0123"));
        return *session;
    }

    std::map<std::string, std::string> HeadersFor(const std::string& url)
    {
        URLRequest request;
        request.url = url;
        QVPrivateSession::SharedInstance()->AddHeadersToURLRequest(request);
        return Headers(request);
    }
};
} // namespace

TEST_F(QVSessionTests, IdentityHeaders)
{
    StartSession();
    setenv("ZORVA_REACHABILITY", "cell", 1);
    auto headers = HeadersFor("https://sdk.example.test:8443/api/user_info?x=1");
    EXPECT_EQ(headers["x-ambrel-appid"], "1234567890");
    EXPECT_EQ(headers["x-ambrel-udid"], "device-0001");
    EXPECT_EQ(headers["x-ambrel-uname"], "iPhone3,1");
    EXPECT_EQ(headers["x-ambrel-appversion"], "1.0000");
    EXPECT_EQ(headers["x-ambrel-ambrelversion"], "2.2 build 0227");
    EXPECT_EQ(headers["x-ambrel-secret"],
              ExpectedSignature("device-00011234567890abcdefghijklmnopqrstuvwxyz0123constantoneconsta"));
    EXPECT_EQ(headers.count("x-ambrel-gcid") + headers.count("x-ambrel-themecaps"), 0u);

    const struct
    {
        const char* reachability;
        const char* connection;
    } connections[] = {{"cell", "cell"}, {"wifi", "wifi"}, {"none", "none"}};
    for (const auto& c : connections)
    {
        setenv("ZORVA_REACHABILITY", c.reachability, 1);
        EXPECT_EQ(HeadersFor("https://SDK.example.test:8443/other")["x-ambrel-connection"], c.connection);
    }

    // A later device id override changes the id sent, not the cached signature.
    QVPrivateSession::SharedInstance()->ActivateAmbrelSetting(kAmbrelSettingDeviceIdOverride, "spoofed");
    auto later = HeadersFor("https://sdk.example.test:8443/api/x");
    EXPECT_EQ(later["x-ambrel-udid"], "spoofed");
    EXPECT_EQ(later["x-ambrel-secret"], headers["x-ambrel-secret"]);
    EXPECT_EQ(QVDataStore::SharedInstance()->SpoofUdid(), QVValue("spoofed"));
    QVPrivateSession::SharedInstance()->ActivateAmbrelSetting(kAmbrelSettingDeviceIdOverride, QVValue());
    EXPECT_TRUE(QVDataStore::SharedInstance()->SpoofUdid().IsNull());
}

TEST_F(QVSessionTests, HeadersGoOnlyToTheSDKServer)
{
    StartSession();
    const struct
    {
        const char* url;
        bool identified;
    } cases[] = {
        {"https://sdk.example.test:8443/api/page.cuid", true},
        {"https://sdk.example.test:8443/elsewhere", true},
        {"https://sdk.example.test/api/", false},           // another port
        {"http://sdk.example.test:8443/api/", false},       // another scheme
        {"https://pictures.example.test:8443/api/", false}, // another host
        {"https://sdk.example.test.evil:8443/api/", false},
        {"https://evil@sdk.example.test:8443/api/", true}, // user info does not change the host
        {"https://sdk.example.test:8443@evil.test/api/", false},
        {"not a url", false},
    };
    for (const auto& c : cases)
    {
        auto headers = HeadersFor(c.url);
        EXPECT_EQ(headers.empty(), !c.identified) << c.url;
        EXPECT_EQ(headers.count("x-ambrel-secret"), c.identified ? 1u : 0u) << c.url;
    }
}

TEST_F(QVSessionTests, GameCenterHeadersNeedSupportAndAPlayer)
{
    StartSession(2.5);
    QVPrivateSession& session = *QVPrivateSession::SharedInstance();
    const struct
    {
        const char* support;
        const char* player;
        bool present;
    } cases[] = {{nullptr, "G:1", false}, {"YES", nullptr, false}, {"NO", "G:1", false}, {"YES", "G:1", true}};
    for (const auto& c : cases)
    {
        session.ActivateAmbrelSetting(kAmbrelSettingGameCenterSupport, c.support ? QVValue(c.support) : QVValue());
        session.SetGameCenterIdentity(c.player ? std::optional<std::string>(c.player) : std::nullopt,
                                      std::string("Al ice"), std::string("gcsig"));
        auto headers = HeadersFor("https://sdk.example.test:8443/api/");
        EXPECT_EQ(headers["x-ambrel-appversion"], "2.5000");
        EXPECT_EQ(headers.count("x-ambrel-gcid"), c.present ? 1u : 0u);
        EXPECT_EQ(headers.count("x-ambrel-gcalias"), c.present ? 1u : 0u);
        EXPECT_EQ(headers.count("x-ambrel-gcsecret"), c.present ? 1u : 0u);
        if (c.present)
        {
            EXPECT_EQ(headers["x-ambrel-gcid"], "G:1");
            EXPECT_EQ(headers["x-ambrel-gcalias"], "Al%20ice");
            EXPECT_EQ(headers["x-ambrel-gcsecret"], "gcsig");
        }
    }
}

TEST_F(QVSessionTests, SignaturesIgnoreCase)
{
    QVPrivateSession& session = StartSession();
    const std::string expected = ExpectedSignature("1234567890abcdefghijklmnopqrstuvwxyz0123constantoneconsta");
    EXPECT_EQ(session.SignatureForValues(""), expected);
    session.SessionActivated(std::string("ABCDEF"), nullptr, 1.0, std::string("t"),
                             std::string("abcdefghijklmnopqrstuvwxyz0123"));
    const std::string upper = session.SignatureForValues("X");
    session.SessionActivated(std::string("abcdef"), nullptr, 1.0, std::string("t"),
                             std::string("abcdefghijklmnopqrstuvwxyz0123"));
    EXPECT_EQ(session.SignatureForValues("x"), upper);
    EXPECT_EQ(QVPrivateSession::HexHashForString(std::string("a\0b", 3)), "0CC175B9C0F1B6A831C399E269772661");

    // The whole text is lower-cased, not only its ASCII letters (digests worked
    // out with another implementation of Unicode's lower-casing).
    const struct
    {
        const char* values;
        const char* signature;
    } unicode[] = {
        {"ÄÖÜ Straße", "4ba9c1f6ad1912450a9686b660359bbb"},
        {"İstanbul", "7f5fac449128836d6fbcfdcd8d01ac25"}, // a dotted i, whatever the device's language
        {"ΣΑΣ", "373d9344d43673af1710209e863e66ea"},      // no final sigma: letters follow
        {"Ǆ", "feeee9066aa356de5243655a90ccb779"},
    };
    for (const auto& c : unicode)
        EXPECT_EQ(session.SignatureForValues(c.values), c.signature) << c.values;
    EXPECT_EQ(session.SignatureForValues("ÄÖÜ"), session.SignatureForValues("äöü"));
}

TEST(QVText, LowerCaseAndLengthCountCharacters)
{
    const struct
    {
        std::string text;
        std::string lower;
        size_t length;
    } cases[] = {
        {"", "", 0},
        {"AbC", "abc", 3},
        {"ÉCOLE", "école", 5},
        {"İ", "i\xCC\x87", 1},          // full mapping: i and a combining dot
        {"\xF0\x9F\x8F\x86", "\xF0\x9F\x8F\x86", 2}, // outside the first plane: two units
        {std::string("A\0B", 3), std::string("a\0b", 3), 3},
        {"A\xFF" "B", "a\xFF" "b", 3}, // a byte that is not UTF-8 stays and counts as one
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(QVLowercaseString(c.text), c.lower) << c.text;
        EXPECT_EQ(QVStringLength(c.text), c.length) << c.text;
    }
}

TEST_F(QVSessionTests, ValidationAndStart)
{
    InstallOutboxes();
    const struct
    {
        std::optional<std::string> appId, theme;
        int code;
        const char* message;
    } cases[] = {
        {std::nullopt, std::nullopt, 1, "The application ID is unset"},
        {std::nullopt, "t", 1, "The application ID is unset"},
        {"1", std::nullopt, 2, "The theme is not setup"},
    };
    QVPrivateSession& session = *QVPrivateSession::SharedInstance();
    for (const auto& c : cases)
    {
        AmbrelLogLines().clear();
        session.SessionActivated(c.appId, nullptr, 1.0, c.theme, std::string("k"));
        QVError error;
        EXPECT_FALSE(session.ValidateSession(error));
        EXPECT_EQ(error.domain, "AmbrelSession");
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(CountLines(std::string("Ambrel Error:  Session activation failed - ") + c.message), 1);
        EXPECT_EQ(m_PostManager->starts, 0);
        EXPECT_FALSE(QVDataStore::SharedInstance()->Dictionary().Contains("firstrun"));
    }
    session.SessionActivated(std::string("1"), nullptr, 1.0, std::string("t"), std::string("k"));
    EXPECT_EQ(m_PostManager->starts, 1);
    EXPECT_EQ(m_GameCenterPostManager->starts, 1);
    EXPECT_EQ(QVDataStore::SharedInstance()->Dictionary().Get("firstrun"), QVValue("YES"));
    // Neither the id nor the key reaches the log.
    for (const std::string& line : AmbrelLogLines())
        EXPECT_EQ(line.find("1234567890"), std::string::npos) << line;

    // Setting 2: "NO" starts both outboxes at once, "YES" only stores.
    session.ActivateAmbrelSetting(kAmbrelSettingHoldBackSending, "YES");
    EXPECT_EQ(m_PostManager->starts, 1);
    session.ActivateAmbrelSetting(kAmbrelSettingHoldBackSending, "NO");
    EXPECT_EQ(m_PostManager->starts, 2);
    EXPECT_EQ(m_GameCenterPostManager->starts, 2);
    EXPECT_EQ(session.ValueForWorkaroundSetting(kAmbrelSettingHoldBackSending), QVValue("NO"));
}

TEST_F(QVSessionTests, SettingsFile)
{
    const struct
    {
        std::string text;
        bool loads;
    } cases[] = {
        {kTestSettingsJSON, true},
        {R"({"appId":"1","secretKey":"k","signingConstant1":"a","signingConstant2":"b","baseURL":"http://h/"})", false},
        {R"({"appId":"1","secretKey":"k","signingConstant1":"a","signingConstant2":"b","baseURL":"https://h/x"})",
         false},
        {R"({"appId":"1","secretKey":"k","signingConstant1":"a","baseURL":"https://h/"})", false},
        {R"({"appId":1,"secretKey":"k","signingConstant1":"a","signingConstant2":"b","baseURL":"https://h/"})", false},
        {R"({"appId":"1","secretKey":"k","signingConstant1":"a","signingConstant2":"b","baseURL":"https:///"})", false},
        {"[]", false},
    };
    for (const auto& c : cases)
    {
        QVSettings settings;
        std::string problem;
        EXPECT_EQ(QVSettings::LoadFromJSON(c.text, settings, problem), c.loads) << c.text;
        EXPECT_EQ(settings.IsLoaded(), c.loads);
        // The reason names keys, never values.
        EXPECT_EQ(problem.find("abcdefghij"), std::string::npos);
    }
    QVSettings settings;
    std::string problem;
    EXPECT_FALSE(QVSettings::LoadFromFile(PathOf("missing.json"), settings, problem));
}

TEST_F(QVSessionTests, DataStoreSurvivesDamage)
{
    QVDataStore* store = QVDataStore::SharedInstance();
    store->Dictionary().Set("k", QVValue::Integer(3));
    ASSERT_TRUE(store->WriteToFile());
    const std::string path = store->SaveFilePath();
    QVDataStore::ReleaseSharedInstance();
    EXPECT_EQ(QVDataStore::SharedInstance()->Dictionary().Get("k"), QVValue::Integer(3));
    QVDataStore::ReleaseSharedInstance();

    std::ofstream(path, std::ios::binary | std::ios::trunc) << "{\"archive\":";
    AmbrelLogLines().clear();
    EXPECT_TRUE(QVDataStore::SharedInstance()->Dictionary().Empty());
    EXPECT_EQ(CountLines("DataStore.corrupt"), 1);
    EXPECT_TRUE(FileExists(path + ".corrupt"));
    // The next write replaces the file.
    QVDataStore::SharedInstance()->Dictionary().Set("k", "again");
    ASSERT_TRUE(QVDataStore::SharedInstance()->WriteToFile());
    QVValue read;
    ASSERT_EQ(QVUnarchiveRootObjectFromFile(path, read), kQVUnarchiveRead);
    EXPECT_EQ(read.DictionaryValue()->Get("k"), QVValue("again"));
}

TEST_F(QVSessionTests, DataStoreSnapshotsAndUsage)
{
    QVDataStore::SetNowFunctionForTests([] { return 1300000000.9; });
    QVDataStore* store = QVDataStore::SharedInstance();
    store->LogUsageDataForTabActivated("profiletab");
    store->LogUsageDataForUiActivatedWithType("PROFILE");
    const QVValue current = store->Dictionary().Get("currentusagedata");
    ASSERT_TRUE(current.IsArray());
    ASSERT_EQ(current.ArrayValue()->Count(), 2u);
    EXPECT_EQ(current.ArrayValue()->At(0).ArrayValue()->At(0), QVValue::Integer(1300000000));
    EXPECT_EQ(current.ArrayValue()->At(0).ArrayValue()->At(1), QVValue("TAB_ACT"));
    EXPECT_EQ(current.ArrayValue()->At(1).ArrayValue()->At(6), QVValue("PROFILE"));
    // The write waits for the next run of the run loop, then for the writer thread.
    EXPECT_FALSE(FileExists(store->SaveFilePath()));
    Advance(0.0);
    QVDataStore::WaitForBackgroundWrites();
    EXPECT_TRUE(FileExists(store->SaveFilePath()));

    // A snapshot taken now is what a background write stores, whatever changes after.
    const QVValue snapshot = store->SnapshotForBackgroundWrite();
    store->Dictionary().Set("later", "x");
    ASSERT_TRUE(store->WriteSnapshot(snapshot));
    QVValue read;
    ASSERT_EQ(QVUnarchiveRootObjectFromFile(store->SaveFilePath(), read), kQVUnarchiveRead);
    EXPECT_FALSE(read.DictionaryValue()->Contains("later"));

    store->MoveUsageDataToReadyToGo();
    EXPECT_EQ(store->ReadyToGoUsageData().ArrayValue()->Count(), 2u);
    EXPECT_FALSE(store->Dictionary().Contains("currentusagedata"));
}

TEST_F(QVSessionTests, DataStoreWritesLandInTheOrderAsked)
{
    QVDataStore* store = QVDataStore::SharedInstance();
    const auto stored = [store]() {
        QVValue read;
        EXPECT_EQ(QVUnarchiveRootObjectFromFile(store->SaveFilePath(), read), kQVUnarchiveRead);
        return read.IsDictionary() ? read.DictionaryValue()->Get("k") : QVValue();
    };
    // Queued writes, each of its own state: the last asked is the one kept.
    for (int i = 0; i < 20; ++i)
    {
        store->Dictionary().Set("k", QVValue::Integer(i));
        store->WriteToFileInBackground();
    }
    // The copy was taken when asked: a change made after it waits for the next write.
    store->Dictionary().Set("k", "unwritten");
    QVDataStore::WaitForBackgroundWrites();
    EXPECT_EQ(stored(), QVValue::Integer(19));
    // A write made at once overtakes the queued ones, which never land over it.
    for (int i = 0; i < 20; ++i)
    {
        store->Dictionary().Set("k", QVValue::Integer(i));
        store->WriteToFileInBackground();
    }
    store->Dictionary().Set("k", "now");
    ASSERT_TRUE(store->WriteToFile());
    QVDataStore::WaitForBackgroundWrites();
    EXPECT_EQ(stored(), QVValue("now"));
    // Released with a write still queued: the next store reads the last state.
    store->Dictionary().Set("k", "queued");
    store->WriteToFileInBackground();
    QVDataStore::ReleaseSharedInstance();
    EXPECT_EQ(QVDataStore::SharedInstance()->Dictionary().Get("k"), QVValue("queued"));
}

TEST(QVSerialWorkerTest, RunsEveryTaskInOrderAndKeepsNoneAtItsEnd)
{
    std::vector<int> ran;
    {
        QVSerialWorker worker;
        // The first task holds the thread while the others queue behind it.
        worker.Post([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
        for (int i = 0; i < 50; ++i)
            worker.Post([&ran, i] { ran.push_back(i); });
        worker.Stop();
        ASSERT_EQ(ran.size(), 50u);
        // Posted after a stop: the worker starts again, and its end runs the queue.
        worker.Post([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
        for (int i = 50; i < 60; ++i)
            worker.Post([&ran, i] { ran.push_back(i); });
    }
    ASSERT_EQ(ran.size(), 60u);
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ(ran[i], i);
}

TEST_F(QVSessionTests, LoginHandlerFlagsAndTerms)
{
    InstallOutboxes();
    StartSession();
    QVLoginHandler* handler = QVLoginHandler::SharedInstance();
    EXPECT_FALSE(handler->IsUserLoggedIn());
    const struct
    {
        const char* url;
        const char* status;
        bool accepted;
        int restarts;
    } cases[] = {
        {"https://sdk.example.test:8443/api/terms?termsAccepted=true", "2", false, 0},
        {"https://sdk.example.test:8443/api/terms?termsAccepted=true", "1", true, 1},
        {"https://sdk.example.test:8443/api/terms?termsAccepted=false", "1", false, 1},
    };
    for (const auto& c : cases)
    {
        PlatformNotification notification;
        notification.name = c.url;
        notification.object = QVFetchManagerNotificationObject();
        notification.userInfo = {{"url", c.url}, {"status", c.status}};
        PostNotification(notification);
        EXPECT_EQ(handler->IsUserTOSAccepted(), c.accepted) << c.url << " " << c.status;
        EXPECT_EQ(m_PostManager->retries, c.restarts);
        EXPECT_EQ(m_GameCenterPostManager->retries, c.restarts);
    }
    // The first opening signs the user in for good.
    handler->UiHasBeenActivated();
    EXPECT_EQ(m_PostManager->retries, 2);
    handler->UiHasBeenActivated();
    EXPECT_EQ(m_PostManager->retries, 2);
    QVLoginHandler::ReleaseSharedInstance();
    QVDataStore::ReleaseSharedInstance();
    EXPECT_TRUE(QVLoginHandler::SharedInstance()->IsUserLoggedIn());
    EXPECT_FALSE(QVLoginHandler::SharedInstance()->IsUserTOSAccepted());
}

TEST_F(QVSessionTests, DayWindow)
{
    static double now = 1000000.0;
    QVLoginHandler::SetNowFunctionForTests([] { return now; });
    QVLoginHandler* handler = QVLoginHandler::SharedInstance();
    EXPECT_TRUE(handler->IsFirstUiActivationToday());
    handler->SetIsFirstUiActivationToday(false);
    const struct
    {
        double after;
        bool first;
    } cases[] = {{0.0, false}, {43200.0, false}, {43201.0, true}};
    for (const auto& c : cases)
    {
        now = 1000000.0 + c.after;
        EXPECT_EQ(handler->IsFirstUiActivationToday(), c.first) << c.after;
    }
    // A second mark within the window keeps the first time.
    now = 1000000.0 + 100.0;
    handler->SetIsFirstUiActivationToday(false);
    now = 1000000.0 + 43201.0;
    EXPECT_TRUE(handler->IsFirstUiActivationToday());
    // A log-out within the window opens it again.
    now = 1000000.0 + 200.0;
    handler->SetIsFirstUiActivationToday(true);
    EXPECT_TRUE(handler->IsFirstUiActivationToday());
    EXPECT_FALSE(QVDataStore::SharedInstance()->Dictionary().Contains("loginHandlerUiActivatedTimer"));
}

TEST_F(QVSessionTests, MinuteClock)
{
    static double now = 1300000000.0;
    QVPrivateSession::SetNowFunctionForTests([] { return now; });
    int analytics = 0;
    QVPrivateSession* session = QVPrivateSession::SharedInstance();
    session->postAnalyticsHook = [&] { ++analytics; };
    EXPECT_EQ(session->GetLastSessionMinutes(), 0);
    EXPECT_EQ(session->GetMinsSinceLastSession(), -1);
    // Two minutes on the run loop's clock; sending held back for the first.
    session->ActivateAmbrelSetting(kAmbrelSettingHoldBackSending, "YES");
    now += 60.0;
    Advance(60.0);
    EXPECT_EQ(session->GetCurrentSessionMinutes(), 1);
    EXPECT_EQ(analytics, 0);
    EXPECT_EQ(QVDataStore::SharedInstance()->Dictionary().Get("currentsessionmins"), QVValue::Integer(0));
    session->ActivateAmbrelSetting(kAmbrelSettingHoldBackSending, "NO");
    now += 60.0;
    Advance(60.0);
    EXPECT_EQ(analytics, 1);
    EXPECT_EQ(QVDataStore::SharedInstance()->Dictionary().Get("currentsessionmins"), QVValue::Integer(2));

    // The next run starts 90 s after this run's last clock.
    QVPrivateSession::ReleaseSharedInstance();
    now += 90.0;
    session = QVPrivateSession::SharedInstance();
    EXPECT_EQ(session->GetLastSessionMinutes(), 2);
    EXPECT_EQ(session->GetMinsSinceLastSession(), 1);
}

TEST_F(QVSessionTests, URLUtilities)
{
    QVDictionary form;
    form.Set("a", "x y");
    form.Set("n", QVValue::Integer(2));
    form.Set("skip", QVValue::NewArray());
    form.Set("e", "1&2=3+4/é#5?");
    form.Set("k&=", "v");
    // A value holding "&", "=", "+" or "#" reaches the server as one field, as written.
    EXPECT_EQ(QVPrivateSession::UrlEncodedDictionary(form),
              "a=x%20y&n=2.000000&e=1%262%3D3%2B4/%C3%A9%235?&k%26%3D=v");

    const struct
    {
        const char* url;
        std::optional<std::map<std::string, std::string>> parameters;
    } cases[] = {
        {"https://h/p?a=1&b=2=3", std::map<std::string, std::string>{{"a", "1"}}},
        {"https://h/p?a=1&a=2&flag", std::map<std::string, std::string>{{"a", "2"}, {"flag", ""}}},
        {"https://h/p?x=%20", std::map<std::string, std::string>{{"x", "%20"}}},
        {"https://h/p", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QVPrivateSession::ParamDictionaryFromUrlString(c.url), c.parameters) << c.url;
}

TEST_F(QVSessionTests, FormFieldsAndContacts)
{
    QVPrivateSession* session = QVPrivateSession::SharedInstance();
    setenv("ZORVA_LOCATION", "51.5,-0.25", 1);
    QVDictionary form;
    session->AddCommonFieldsToFormModel(form);
    EXPECT_EQ(form.Get("ambrel-latitude"), QVValue("unavailable")); // no manager yet
    session->StartLocationManager();
    session->AddCommonFieldsToFormModel(form);
    EXPECT_EQ(form.Get("ambrel-latitude"), QVValue::Double(51.5));
    EXPECT_EQ(form.Get("ambrel-longitude"), QVValue::Double(-0.25));
    EXPECT_EQ(form.Get("_spring_security_remember_me"), QVValue("true"));
    setenv("ZORVA_LOCATION", "none", 1);
    session->AddCommonFieldsToFormModel(form);
    EXPECT_EQ(form.Get("ambrel-longitude"), QVValue("unavailable"));
    unsetenv("ZORVA_LOCATION");

    CreateDirectory(PathOf("Library"));
    std::ofstream(PathOf("Library/AddressBook.json"))
        << R"([{"id":7,"kind":"person","emails":["x","y"]},{"id":8,"kind":"group","emails":["g"]},)"
           R"({"id":9,"firstName":"Ann","emails":["a"]}])";
    EXPECT_EQ(session->GetArrayOfAddressBookEmailAddresses().Description(), R"(["x","y","a"])");
    EXPECT_EQ(session->GetArrayOfAddressBookEmailAddressesNamesAndContactIDs().Description(),
              R"({"x":{"image":"ambrel-contactimage://7"},"a":{"name":"Ann ","image":"ambrel-contactimage://9"}})");
    EXPECT_EQ(session->GetDictionaryOfAddressBookEmailAddressesAndNames().Description(),
              R"({"x":"x","y":"y","a":"Ann "})");
}
