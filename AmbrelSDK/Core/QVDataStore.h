#pragma once
// The SDK's persistent key-value store: one dictionary kept as the keyed
// archive "DataStore" in the profile's Documents folder. Parts of the SDK read
// and change the dictionary directly and then call WriteToFile.
//
// Writes are atomic. A damaged file is moved aside ("DataStore.corrupt") with
// one log line and the store starts empty. A write from another thread (the
// outbox's timed archive write) takes a snapshot made on the main thread
// (SnapshotForBackgroundWrite) and writes it with WriteSnapshot; writes of the
// file never overlap. Everything else: main thread only.
//
// The usage records' write goes to the store's writer thread: the main thread
// only copies the dictionary. Writes land in the order they were asked for (a
// write that a newer one has overtaken is dropped, never written over it), and
// a queued write is never lost: releasing the store and the process's exit
// wait for it.
#include <memory>
#include <string>
#include <vector>

#include "AmbrelSDK/Core/QVValue.h"

class QVDataStore
{
public:
    static QVDataStore* SharedInstance();
    // Writes the store, then forgets it (the next SharedInstance reads the file again).
    static void ReleaseSharedInstance();

    QVDictionary& Dictionary() { return *m_Dictionary; }
    const std::shared_ptr<QVDictionary>& GetDictionary() const { return m_Dictionary; }
    void SetDictionary(std::shared_ptr<QVDictionary> dictionary);

    std::string SaveFilePath() const;
    void ReadFromFile();
    bool WriteToFile();
    // Copies the dictionary now and writes the copy on the writer thread.
    void WriteToFileInBackground();
    // Returns once every write asked for before the call is on disk.
    static void WaitForBackgroundWrites();

    // A deep copy of the dictionary, for a write on another thread.
    QVValue SnapshotForBackgroundWrite() const;
    // Any thread: writes the snapshot as the store's file.
    bool WriteSnapshot(const QVValue& snapshot);

    // Usage records: 7 slots, null but for the time (0), the type (1) and the subject (6).
    static QVValue NullUsageArray();
    void LogUsageData(const QVValue& record, bool immediately);
    void LogUsageDataForUiActivatedWithType(const std::string& type);
    void LogUsageDataForTabActivated(const std::string& tabId);
    void MoveUsageDataToReadyToGo();
    QVValue ReadyToGoUsageData() const;

    void SetTextForToken(const std::string& text, const std::string& token);
    QVValue TextForToken(const std::string& token) const;
    void RemoveTextForToken(const std::string& token);
    void ResetAllTokens();

    // Null removes the list.
    void SetImageActivationList(const QVValue& list);
    bool IsImageActivationSetForToken(const std::string& token) const;

    // The device id override under "udid"; null when unset. Null removes it.
    QVValue SpoofUdid() const;
    void SetSpoofUdid(const QVValue& udid);

    // Seconds since 1970 for slot 0 of usage records (tests replace it).
    typedef double NowFunction();
    static void SetNowFunctionForTests(NowFunction* now);

private:
    QVDataStore();
    std::shared_ptr<QVDictionary> m_Dictionary;
};
