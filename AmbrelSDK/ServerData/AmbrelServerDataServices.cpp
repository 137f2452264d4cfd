/*
 * Fills the two tables of callbacks through which the SDK session and the server-data code reach
 * each other. The hooks look the session up each time they are called, so installing them does not
 * need one; those that depend on it fall back to false, zero, empty text or no action. In the
 * other direction, the session gets a factory for its post outbox and a theme service that
 * forwards to the theming singleton.
 */
#include "AmbrelSDK/ServerData/AmbrelServerDataServices.h"

#include "AmbrelSDK/Core/QVDataStore.h"
#include "AmbrelSDK/Core/QVLoginHandler.h"
#include "AmbrelSDK/Core/QVPrivateSession.h"
#include "AmbrelSDK/Core/QVSessionServices.h"
#include "AmbrelSDK/ServerData/PostManager.h"
#include "AmbrelSDK/ServerData/ServerDataSessionHooks.h"
#include "AmbrelSDK/ServerData/Theming.h"

namespace
{
const char* const kHaveSeenGlobalNewsKey = "PostManager_haveSeenGlobalNews";

// Adapts the post manager to the session's outbox interface. It holds the manager by value, so a
// pointer to the manager is good only as long as the outbox lives.
class PostManagerOutbox : public QVOutbox
{
public:
    void StartPosting() override { m_Manager.startPosting(); }
    void RetryAllPosts() override { m_Manager.retryAllPosts(); }
    QVAsyncPostManager& Manager() { return m_Manager; }

private:
    QVAsyncPostManager m_Manager;
};

class ThemeService : public QVThemeService
{
public:
    std::optional<std::string> SetCurrentTheme(const std::optional<std::string>& name) override
    {
        // Without a name, setCurrentTheme is not called and the current theme is returned.
        if (!name)
            return QVTheming::sharedInstance()._currentTheme();
        return QVTheming::sharedInstance().setCurrentTheme(*name);
    }
    bool ValidateTheme(QVError& error) override { return QVTheming::sharedInstance().validateTheme(error); }
    std::string ThemeCapsString() override { return QVTheming::sharedInstance().themeCapsString().value_or(""); }
};

QVPrivateSession* Session()
{
    return QVPrivateSession::SharedInstance();
}
} // namespace

QVAsyncPostManager* GetSessionAsyncPostManager()
{
    QVPrivateSession* session = QVPrivateSession::SharedInstance();
    // The cast gives null for an outbox of another type as well as for a missing one, so callers
    // must handle null even while a session exists.
    auto* outbox = session != nullptr ? dynamic_cast<PostManagerOutbox*>(session->GetPostManager()) : nullptr;
    return outbox != nullptr ? &outbox->Manager() : nullptr;
}

void InstallAmbrelServerDataServices()
{
    ServerDataSessionHooks hooks;
    hooks.addHeadersToURLRequest = [](URLRequest& request)
    {
        if (QVPrivateSession* session = Session())
            session->AddHeadersToURLRequest(request);
    };
    hooks.is2dotXOSVersion = [] { return Session() != nullptr && Session()->Is2dotXOSVersion(); };
    hooks.valueForWorkaroundSetting = [](int setting)
    {
        if (QVPrivateSession* session = Session())
        {
            const QVValue value = session->ValueForWorkaroundSetting(setting);
            // A setting that is not a string reads as empty text, the same as having no session.
            if (value.IsString())
                return value.StringValue();
        }
        return std::string();
    };
    hooks.getReachability = [] { return Session() != nullptr ? Session()->GetReachabilityStatus() : 0; };
    hooks.isUserLoggedIn = [] { return QVLoginHandler::SharedInstance()->IsUserLoggedIn(); };
    hooks.isUserTOSAccepted = [] { return QVLoginHandler::SharedInstance()->IsUserTOSAccepted(); };
    hooks.sdkBaseURL = [] { return Session() != nullptr ? Session()->GetBaseURL() : std::string(); };
    hooks.themeCapsString = [] { return QVTheming::sharedInstance().themeCapsString().value_or(""); };
    hooks.readHaveSeenGlobalNews = [](bool& seen)
    {
        const QVValue* value = QVDataStore::SharedInstance()->Dictionary().Find(kHaveSeenGlobalNewsKey);
        // False means the flag was never stored; seen then keeps the caller's value.
        if (value == nullptr)
            return false;
        seen = value->BoolValue();
        return true;
    };
    // Works in two steps: the dictionary change and the snapshot happen in this call, and the
    // returned function does only the write, so it never reads the live dictionary from another
    // thread.
    hooks.prepareHaveSeenGlobalNewsWrite = [](bool seen)
    {
        QVDataStore* store = QVDataStore::SharedInstance();
        store->Dictionary().Set(kHaveSeenGlobalNewsKey, QVValue::Boolean(seen));
        const QVValue snapshot = store->SnapshotForBackgroundWrite();
        // The outbox joins its writer before it goes, and the session lets go of
        // the outbox before the store.
        return std::function<void()>([store, snapshot] { store->WriteSnapshot(snapshot); });
    };
    hooks.isRunningOniPad = [] { return Session() != nullptr && Session()->IsRunningOniPad(); };
    SetServerDataSessionHooks(hooks);

    QVSessionServices services;
    services.makePostManager = [] { return std::make_shared<PostManagerOutbox>(); };
    services.theming = std::make_shared<ThemeService>();
    InstallQVSessionServices(services);
}
