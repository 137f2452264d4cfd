#pragma once
// The application's user defaults: a persistent store of typed values under
// text keys, standing in for the phone platform's own.
//
// Values are numbers or texts. A number keeps the platform's one-character
// type encoding ("c" char, "i" int, "q" long long, "f" float, "d" double,
// and the unsigned and short forms "CIsSlLQ"); readers decide by that
// character what they accept, so an int is never read back as a float.
// Keys and texts are arbitrary bytes; they never take part in a file name.
//
// Persistence: the whole store lives in one file per application
// (Library/Preferences/<name>.defaults under the device profile's home
// folder), read when the store is made and written by Synchronize only, as a
// temporary sibling file that is synced and then renamed over the old one, so
// a crash at any point leaves either the old or the new store. A file that
// cannot be read as a store is renamed to "<file>.corrupt" and the store
// starts empty; one that cannot be read at all (not a regular file, larger
// than kPersonalFileMaxBytes, not permitted) is not moved and the store
// starts empty (a later Synchronize replaces it only when it is a regular
// file). TakeLoadProblem answers the description once.
//
// Observers of a key are called synchronously, on the writing thread and
// after the value is stored, for every write or removal of that key. They are
// called outside the store's lock and may read or write the store.
// Every operation may be called from any thread.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

struct UserDefaultsValue
{
    enum Kind
    {
        kNumber,
        kText,
    };

    Kind kind = kText;
    char typeEncoding = 0; // numbers only
    int64_t integer = 0;   // numbers of an integer encoding
    double real = 0.0;     // numbers of encoding "f" or "d"
    std::string text;      // texts only

    static UserDefaultsValue Integer(int64_t value, char typeEncoding = 'q');
    static UserDefaultsValue Bool(bool value) { return Integer(value ? 1 : 0, 'c'); }
    static UserDefaultsValue Float(float value);
    static UserDefaultsValue Double(double value);
    static UserDefaultsValue Text(std::string value);

    bool IsIntegerEncoding() const;
    // The number converted the way the platform's number object does.
    int32_t IntValue() const;
    float FloatValue() const;

    bool operator==(const UserDefaultsValue& other) const;
};

class UserDefaults
{
public:
    typedef std::function<void(const std::string& key)> Observer;

    // filePath empty: a store in memory only, which Synchronize cannot write.
    explicit UserDefaults(std::string filePath);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    const std::string& GetFilePath() const { return m_FilePath; }

    // False when nothing is stored under the key.
    bool Get(const std::string& key, UserDefaultsValue& value) const;
    // False, and nothing stored, for a number whose type encoding is not one of the platform's.
    bool Set(const std::string& key, const UserDefaultsValue& value);
    bool Set(const std::string& key, UserDefaultsValue&& value);
    void SetInteger(const std::string& key, int64_t value) { Set(key, UserDefaultsValue::Integer(value)); }
    void SetText(const std::string& key, const std::string& value)
    {
        Set(key, UserDefaultsValue::Text(value));
    }
    void Remove(const std::string& key);
    size_t GetCount() const;

    // Writes the store to its file when it changed since the last write.
    // False when it could not be written (or has no file).
    bool Synchronize();

    // The description of what went wrong reading the file, once; empty when
    // nothing did.
    std::string TakeLoadProblem();

    // Answers a number for RemoveObserver.
    int AddObserver(const std::string& key, Observer observer);
    void RemoveObserver(int id);

    // The file's bytes for a store, and back. Decode is false, and values
    // empty, for anything that is not exactly such a file.
    static std::string Encode(const std::map<std::string, UserDefaultsValue>& values);
    static bool Decode(const std::string& bytes, std::map<std::string, UserDefaultsValue>& values);

    // Called by Synchronize after the temporary file is complete and before
    // it replaces the store's file. Tests use it to end a writer there.
    typedef void BeforeCommitHook(const std::string& temporaryPath);
    static void SetBeforeCommitHookForTests(BeforeCommitHook* hook);

private:
    void Load();
    static bool DecodeEntries(const std::string& bytes, std::map<std::string, UserDefaultsValue>& values);
    void Notify(const std::string& key);

    std::string m_FilePath;
    mutable std::mutex m_Lock;
    std::map<std::string, UserDefaultsValue> m_Values;
    bool m_Dirty = false;
    std::string m_LoadProblem;
    std::map<int, std::pair<std::string, Observer>> m_Observers;
    int m_NextObserverID = 1;
};

// The file name under the home folder that the standard store uses.
extern const char* const kStandardUserDefaultsName;
// Where the standard store of the current device profile lives; empty
// without a home folder.
std::string GetStandardUserDefaultsPath();

// The application's store, made on first use at the device profile's home
// folder (in memory only when the profile has none).
UserDefaults& GetStandardUserDefaults();
// Tests put their own store in place (null restores the application's);
// answers the one installed before. The store is not owned.
UserDefaults* InstallStandardUserDefaults(UserDefaults* defaults);

class ScopedStandardUserDefaults
{
public:
    explicit ScopedStandardUserDefaults(UserDefaults& defaults)
        : m_Previous(InstallStandardUserDefaults(&defaults))
    {
    }
    ~ScopedStandardUserDefaults() { InstallStandardUserDefaults(m_Previous); }
    ScopedStandardUserDefaults(const ScopedStandardUserDefaults&) = delete;
    ScopedStandardUserDefaults& operator=(const ScopedStandardUserDefaults&) = delete;

private:
    UserDefaults* m_Previous;
};
