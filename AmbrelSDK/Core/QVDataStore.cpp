/*
 * Keeps one dictionary of usage records, replacement texts and a few settings in memory and
 * mirrors it to a file. The file is read when the store is made; changes are then written either
 * at once or through a worker's queue. Both ways end in one writer, which numbers the requests so
 * that a late queued write cannot replace newer contents. Queued writes work on a deep copy, so
 * the worker does not touch the live dictionary. That dictionary has no lock of its own; only the
 * instance pointer and the writer are guarded.
 */
#include "AmbrelSDK/Core/QVDataStore.h"

#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>

#include "AmbrelSDK/Core/QVKeyedArchive.h"
#include "AmbrelSDK/Core/QVLog.h"
#include "AmbrelSDK/Core/QVSerialWorker.h"
#include "Platform/RunLoop.h"

namespace
{
std::mutex gInstanceLock;
QVDataStore* gInstance = nullptr;

double SystemNow()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

QVDataStore::NowFunction* gNow = &SystemNow;

// These keys are also what the saved file holds, so renaming one loses sight of data stored under
// the old name.
const char* const kCurrentUsage = "currentusagedata";
const char* const kReadyUsage = "readyusagedata";
const char* const kReplacements = "uireplacement";
const char* const kImageActivation = "imageactivate";
const char* const kUdid = "udid";

// Every write of a store's file, from any thread, in the order asked for. Each
// write takes a number when it is asked for; the file keeps the newest asked:
// an older write that comes to the file after a newer one is dropped.
class StoreFileWriter
{
public:
    static StoreFileWriter& Shared()
    {
        // Made on first use, so it is torn down (its queue written) before
        // what was made earlier, such as the log.
        static StoreFileWriter writer;
        return writer;
    }

    bool WriteNow(const QVValue& root, const std::string& path) { return Write(root, path, Ticket()); }

    void Queue(QVValue root, std::string path)
    {
        // Drawn here and not in the worker, because the number must mark when the write was asked
        // for. If this one gets 5 and a WriteNow gets 6 and finishes first, the worker later finds
        // 5 below 6 and drops its write.
        const uint64_t ticket = Ticket();
        m_Worker.Post([this, root = std::move(root), path = std::move(path), ticket] { Write(root, path, ticket); });
    }

    void WaitUntilWritten() { m_Worker.WaitUntilIdle(); }

private:
    uint64_t Ticket()
    {
        std::lock_guard<std::mutex> lock(m_TicketLock);
        return ++m_LastTicket;
    }

    bool Write(const QVValue& root, const std::string& path, uint64_t ticket)
    {
        // Held through the file write itself, so two threads cannot write at the same time.
        std::lock_guard<std::mutex> lock(m_FileLock);
        // A path not seen before starts at 0, below the first ticket of 1, so its first write goes
        // through.
        uint64_t& written = m_Written[path];
        if (ticket < written)
            return true; // overtaken: the file already holds a newer state
        written = ticket;
        return QVArchiveRootObjectToFile(root, path);
    }

    std::mutex m_TicketLock;
    uint64_t m_LastTicket = 0;
    std::mutex m_FileLock;
    std::map<std::string, uint64_t> m_Written;
    // Last, so that it is stopped (its queue written) while the rest still stands.
    QVSerialWorker m_Worker;
};
} // namespace

QVDataStore* QVDataStore::SharedInstance()
{
    // The constructor reads the file under this lock, so a second thread waits and gets a loaded
    // store.
    std::lock_guard<std::mutex> lock(gInstanceLock);
    if (gInstance == nullptr)
        gInstance = new QVDataStore();
    return gInstance;
}

void QVDataStore::ReleaseSharedInstance()
{
    // Only the pointer is taken under the lock; the slow write happens outside it. A
    // SharedInstance call after that makes a fresh store.
    QVDataStore* store = nullptr;
    {
        std::lock_guard<std::mutex> lock(gInstanceLock);
        store = gInstance;
        gInstance = nullptr;
    }
    if (store == nullptr)
        return;
    store->WriteToFile();
    // Hops from LogUsageData hold a plain this, so they must be cancelled before the delete or
    // they would run on a freed store.
    CancelPerforms(store);
    delete store;
    // A queued write of this store was overtaken by the one above; it is out of the queue too.
    WaitForBackgroundWrites();
}

void QVDataStore::SetNowFunctionForTests(NowFunction* now)
{
    gNow = now != nullptr ? now : &SystemNow;
}

QVDataStore::QVDataStore()
{
    ReadFromFile();
    // Methods such as LogUsageData use the dictionary without a test, so it must not stay null
    // after a missing or unusable file. SetDictionary keeps the same rule.
    if (m_Dictionary == nullptr)
        m_Dictionary = std::make_shared<QVDictionary>();
}

void QVDataStore::SetDictionary(std::shared_ptr<QVDictionary> dictionary)
{
    m_Dictionary = dictionary != nullptr ? std::move(dictionary) : std::make_shared<QVDictionary>();
}

std::string QVDataStore::SaveFilePath() const
{
    return QVDocumentsPath("DataStore");
}

void QVDataStore::ReadFromFile()
{
    const std::string path = SaveFilePath();
    if (path.empty())
        return;
    QVValue root;
    std::string problem;
    const QVUnarchiveResult result = QVUnarchiveRootObjectFromFile(path, root, &problem);
    if (result == kQVUnarchiveDamaged)
    {
        QVLog("Ambrel Error: the data store file was damaged (%s); moved aside to DataStore.corrupt, starting empty",
              problem.c_str());
        return;
    }
    if (result == kQVUnarchiveUnreadable)
    {
        QVLog("Ambrel Error: the data store file could not be read (%s); starting empty", problem.c_str());
        return;
    }
    // A readable file whose root is not a dictionary is passed over, and the store starts empty.
    if (result == kQVUnarchiveRead && root.IsDictionary())
        m_Dictionary = root.DictionaryValue();
}

bool QVDataStore::WriteToFile()
{
    if (m_Dictionary == nullptr)
        return false;
    return StoreFileWriter::Shared().WriteNow(QVValue::Dictionary(m_Dictionary), SaveFilePath());
}

void QVDataStore::WriteToFileInBackground()
{
    if (m_Dictionary != nullptr)
        StoreFileWriter::Shared().Queue(SnapshotForBackgroundWrite(), SaveFilePath());
}

void QVDataStore::WaitForBackgroundWrites()
{
    StoreFileWriter::Shared().WaitUntilWritten();
}

QVValue QVDataStore::SnapshotForBackgroundWrite() const
{
    return QVValue::Dictionary(m_Dictionary).DeepCopy();
}

bool QVDataStore::WriteSnapshot(const QVValue& snapshot)
{
    // ReadFromFile accepts only a dictionary as root, so nothing else is written.
    if (!snapshot.IsDictionary())
        return false;
    return StoreFileWriter::Shared().WriteNow(snapshot, SaveFilePath());
}

// Makes the seven empty slots of a usage record. Opening the profile, for example, fills slot 0
// with the time, 1 with "UI_START" and 6 with "PROFILE"; slots 2 to 5 stay null.
QVValue QVDataStore::NullUsageArray()
{
    QVValue record = QVValue::NewArray();
    for (int i = 0; i < 7; ++i)
        record.ArrayValue()->Append(QVValue());
    return record;
}

void QVDataStore::LogUsageData(const QVValue& record, bool immediately)
{
    if (!record.IsArray() || record.ArrayValue()->Empty())
        return;
    QVValue* current = m_Dictionary->Find(kCurrentUsage);
    if (current == nullptr || !current->IsArray())
    {
        m_Dictionary->Set(kCurrentUsage, QVValue::NewArray());
        // Looked up again, since the earlier pointer was null or led to something that was not an
        // array.
        current = m_Dictionary->Find(kCurrentUsage);
    }
    // Whole seconds only: 1000.9 is stored as 1000. This writes into the caller's own record,
    // whatever its slot 0 held.
    record.ArrayValue()->At(0) = QVValue::Integer(int32_t(gNow()));
    current->ArrayValue()->Append(record);
    // The put-off write takes its copy when the hop runs, so it also holds records added in the
    // meantime.
    if (immediately)
        WriteToFile();
    else
        PerformOnMainThreadWithoutWaiting(this, [this]() { WriteToFileInBackground(); });
}

void QVDataStore::LogUsageDataForUiActivatedWithType(const std::string& type)
{
    QVValue record = NullUsageArray();
    record.ArrayValue()->At(1) = "UI_START";
    record.ArrayValue()->At(6) = type;
    LogUsageData(record, false);
}

void QVDataStore::LogUsageDataForTabActivated(const std::string& tabId)
{
    QVValue record = NullUsageArray();
    record.ArrayValue()->At(1) = "TAB_ACT";
    record.ArrayValue()->At(6) = tabId;
    LogUsageData(record, false);
}

// Replaces the ready batch with the current one and starts a new current list on the next record.
// With no current records, the old ready batch is dropped in memory and no write follows.
void QVDataStore::MoveUsageDataToReadyToGo()
{
    m_Dictionary->Remove(kReadyUsage);
    const QVValue current = m_Dictionary->Get(kCurrentUsage);
    if (current.IsNull())
        return;
    m_Dictionary->Set(kReadyUsage, current);
    m_Dictionary->Remove(kCurrentUsage);
    WriteToFile();
}

QVValue QVDataStore::ReadyToGoUsageData() const
{
    return m_Dictionary->Get(kReadyUsage);
}

void QVDataStore::SetTextForToken(const std::string& text, const std::string& token)
{
    QVValue* replacements = m_Dictionary->Find(kReplacements);
    if (replacements == nullptr || !replacements->IsDictionary())
    {
        m_Dictionary->Set(kReplacements, QVValue::NewDictionary());
        replacements = m_Dictionary->Find(kReplacements);
    }
    replacements->DictionaryValue()->Set(token, text);
    WriteToFile();
}

QVValue QVDataStore::TextForToken(const std::string& token) const
{
    const QVValue replacements = m_Dictionary->Get(kReplacements);
    return replacements.IsDictionary() ? replacements.DictionaryValue()->Get(token) : QVValue();
}

// Changes memory only, as ResetAllTokens does; the file follows with the next write.
void QVDataStore::RemoveTextForToken(const std::string& token)
{
    const QVValue replacements = m_Dictionary->Get(kReplacements);
    if (replacements.IsDictionary())
        replacements.DictionaryValue()->Remove(token);
}

void QVDataStore::ResetAllTokens()
{
    const QVValue replacements = m_Dictionary->Get(kReplacements);
    if (replacements.IsDictionary())
        replacements.DictionaryValue()->RemoveAll();
}

// Null removes the key instead of storing a null under it; SetSpoofUdid works the same way.
void QVDataStore::SetImageActivationList(const QVValue& list)
{
    if (list.IsNull())
        m_Dictionary->Remove(kImageActivation);
    else
        m_Dictionary->Set(kImageActivation, list);
    WriteToFile();
}

// A missing list, or one that is not an array, counts as not containing the token.
bool QVDataStore::IsImageActivationSetForToken(const std::string& token) const
{
    const QVValue list = m_Dictionary->Get(kImageActivation);
    return list.IsArray() && list.ArrayValue()->Contains(QVValue(token));
}

QVValue QVDataStore::SpoofUdid() const
{
    return m_Dictionary->Get(kUdid);
}

void QVDataStore::SetSpoofUdid(const QVValue& udid)
{
    if (udid.IsNull())
        m_Dictionary->Remove(kUdid);
    else
        m_Dictionary->Set(kUdid, udid);
    WriteToFile();
}
