/*
 * Answers a query text written to the preferences by writing a fixed reply under another key,
 * through an observer held from constructor to destructor.
 */
#include "Platform/RemoteImageService.h"

#include "Platform/DeviceProfile.h"

const char* const RemoteImageService::kQueryKey = "ImageQuery";
const char* const RemoteImageService::kReplyKey = "ImageReply";

RemoteImageService::RemoteImageService(UserDefaults& defaults, std::string reply)
    : m_Defaults(defaults), m_Reply(std::move(reply))
{
    // With an empty reply no observer is added, so m_Observer stays 0 and the destructor removes
    // nothing.
    if (!m_Reply.empty())
        m_Observer = m_Defaults.AddObserver(kQueryKey, [this](const std::string&) { QueryWritten(); });
}

RemoteImageService::~RemoteImageService()
{
    if (m_Observer != 0)
        m_Defaults.RemoveObserver(m_Observer);
}

void RemoteImageService::QueryWritten()
{
    UserDefaultsValue query;
    // A removed query asks nothing.
    if (m_Defaults.Get(kQueryKey, query) && query.kind == UserDefaultsValue::kText && !query.text.empty())
        m_Defaults.SetText(kReplyKey, m_Reply);
}

void RemoteImageService::StartForDevice()
{
    // Stays null while the profile gives no reply, so a later call asks the profile again.
    static RemoteImageService* service = nullptr;
    if (service != nullptr)
        return;
    const std::string reply = GetDeviceProfile().GetImageQueryReply();
    if (reply.empty())
        return;
    // Kept for the process's life, as the store it watches is.
    service = new RemoteImageService(GetStandardUserDefaults(), reply);
}
