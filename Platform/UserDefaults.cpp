/*
 * Keeps typed preferences in memory and mirrors them to one checksummed binary file. Constructing
 * a store loads the file, and one that fails to decode leaves the store empty; later changes stay
 * in memory until Synchronize encodes the map and replaces the file. m_Lock guards the values, the
 * dirty flag, the observers and the load problem, while gWriteLock, taken before it, serializes
 * file writes. Observers run after m_Lock is released. The standard store is either an installed
 * one or one built on first use.
 */
#include "Platform/UserDefaults.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Platform/AtomicFile.h"
#include "Platform/DeviceProfile.h"
#include "Platform/WholeFile.h"

const char* const kStandardUserDefaultsName = "dravenmoor";

namespace
{
// File layout, little-endian: "ZUDF", version, entry count, the entries, then
// the CRC-32 of everything before it. An entry: kind (0 number, 1 text), type
// encoding (0 for texts), key length and bytes, then an 8-byte number or a
// text length and bytes.
const char kMagic[4] = {'Z', 'U', 'D', 'F'};
// DecodeEntries refuses any other version, and Load then treats the file as corrupt, so raising
// this number abandons existing files unless the old layout is still read.
const uint32_t kFormatVersion = 1;
// The last two codes are reals, held as a double; the others are held as a 64-bit integer.
const char kNumberEncodings[] = "cCiIsSlLqQfd";

// Bit-by-bit reflected CRC-32. The term 0u - (crc & 1u) is all ones when the low bit is set and
// zero otherwise, which applies the polynomial without a branch. The ASCII text 123456789 gives
// 0xCBF43926.
uint32_t Crc32(const char* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= static_cast<uint8_t>(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Shifting makes the order independent of the host: 258 is written as 02 01 00 00.
void PutU32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
void PutU64(std::string& out, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Reads from a byte range; every read past the end fails and leaves the reader failed.
class Reader
{
public:
    // Holds a reference, so the string must outlive the reader; end must not exceed its size, as
    // reads are checked against end alone.
    Reader(const std::string& bytes, size_t end) : m_Bytes(bytes), m_End(end) {}
    bool U8(uint8_t& value)
    {
        if (!Has(1))
            return false;
        value = static_cast<uint8_t>(m_Bytes[m_At++]);
        return true;
    }
    bool U32(uint32_t& value)
    {
        uint64_t wide = 0;
        if (!Bytes(4, wide))
            return false;
        value = static_cast<uint32_t>(wide);
        return true;
    }
    bool U64(uint64_t& value) { return Bytes(8, value); }
    bool Text(std::string& text)
    {
        uint32_t length = 0;
        if (!U32(length) || !Has(length))
            return false;
        text.assign(m_Bytes, m_At, length);
        m_At += length;
        return true;
    }
    size_t Position() const { return m_At; }

private:
    // m_At never passes m_End, so the subtraction cannot wrap, whatever length the file claims.
    bool Has(size_t count) const { return count <= m_End - m_At; }
    bool Bytes(int count, uint64_t& value)
    {
        if (!Has(count))
            return false;
        value = 0;
        for (int i = 0; i < count; ++i)
            value |= static_cast<uint64_t>(static_cast<uint8_t>(m_Bytes[m_At + i])) << (8 * i);
        m_At += count;
        return true;
    }
    const std::string& m_Bytes;
    size_t m_End;
    size_t m_At = 0;
};

bool IsNumberEncoding(char encoding)
{
    // strchr also finds the terminating zero, so without the first test a zero encoding would
    // count as a number.
    return encoding != 0 && strchr(kNumberEncodings, encoding) != nullptr;
}

bool IsRealEncoding(char encoding)
{
    return encoding == 'f' || encoding == 'd';
}

UserDefaults::BeforeCommitHook* gBeforeCommitHook = nullptr;
std::mutex gWriteLock; // one file write at a time, whichever store
} // namespace

// ---------------------------------------------------------------------------

UserDefaultsValue UserDefaultsValue::Integer(int64_t value, char typeEncoding)
{
    // The encoding is not checked here; Set refuses unknown ones. It must be an integer code,
    // because for f and d the readers look at real instead.
    UserDefaultsValue result;
    result.kind = kNumber;
    result.typeEncoding = typeEncoding;
    result.integer = value;
    return result;
}

UserDefaultsValue UserDefaultsValue::Float(float value)
{
    UserDefaultsValue result;
    result.kind = kNumber;
    result.typeEncoding = 'f';
    result.real = value;
    return result;
}

UserDefaultsValue UserDefaultsValue::Double(double value)
{
    UserDefaultsValue result;
    result.kind = kNumber;
    result.typeEncoding = 'd';
    result.real = value;
    return result;
}

UserDefaultsValue UserDefaultsValue::Text(std::string value)
{
    UserDefaultsValue result;
    result.kind = kText;
    result.text = std::move(value);
    return result;
}

bool UserDefaultsValue::IsIntegerEncoding() const
{
    return kind == kNumber && IsNumberEncoding(typeEncoding) && !IsRealEncoding(typeEncoding);
}

int32_t UserDefaultsValue::IntValue() const
{
    if (kind != kNumber)
        return 0;
    if (IsRealEncoding(typeEncoding))
    {
        // A stored real need not fit: truncate toward zero, saturate outside
        // the range, and read nothing from a NaN.
        if (std::isnan(real))
            return 0;
        // The range is tested before the cast because converting a double that does not fit is
        // undefined. 3e9 gives 2147483647, and -1.9 gives -1.
        if (real >= 2147483647.0)
            return std::numeric_limits<int32_t>::max();
        if (real <= -2147483648.0)
            return std::numeric_limits<int32_t>::min();
        return static_cast<int32_t>(real);
    }
    // Integers wrap instead of saturating, keeping the low 32 bits: 4294967297 reads as 1 and
    // 4294967295 as -1.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(integer)));
}

float UserDefaultsValue::FloatValue() const
{
    if (kind != kNumber)
        return 0.0f;
    // Large integers are rounded to a float's 24-bit precision: 16777217 reads as 16777216.
    return IsRealEncoding(typeEncoding) ? static_cast<float>(real) : static_cast<float>(integer);
}

bool UserDefaultsValue::operator==(const UserDefaultsValue& other) const
{
    if (kind != other.kind)
        return false;
    if (kind == kText)
        return text == other.text;
    // The encoding is part of the value: 1 stored as i differs from 1 stored as q. A NaN equals
    // nothing, itself included.
    if (typeEncoding != other.typeEncoding)
        return false;
    return IsRealEncoding(typeEncoding) ? real == other.real : integer == other.integer;
}

// ---------------------------------------------------------------------------

std::string UserDefaults::Encode(const std::map<std::string, UserDefaultsValue>& values)
{
    // The map is walked in key order, so insertion order does not affect the bytes. An integer
    // under the key "a" takes 1 + 1 + 4 + 1 + 8 = 15 bytes, making a file of 31.
    std::string out(kMagic, sizeof(kMagic));
    PutU32(out, kFormatVersion);
    PutU32(out, static_cast<uint32_t>(values.size()));
    for (const auto& [key, value] : values)
    {
        out.push_back(value.kind == UserDefaultsValue::kNumber ? 0 : 1);
        out.push_back(value.kind == UserDefaultsValue::kNumber ? value.typeEncoding : 0);
        PutU32(out, static_cast<uint32_t>(key.size()));
        out += key;
        if (value.kind == UserDefaultsValue::kText)
        {
            PutU32(out, static_cast<uint32_t>(value.text.size()));
            out += value.text;
        }
        else if (IsRealEncoding(value.typeEncoding))
        {
            uint64_t bits;
            // Copying the bit pattern brings a real back exactly, including negative zero.
            memcpy(&bits, &value.real, sizeof(bits));
            PutU64(out, bits);
        }
        else
            PutU64(out, static_cast<uint64_t>(value.integer));
    }
    // The checksum is computed before PutU32 appends it, so it does not cover itself.
    PutU32(out, Crc32(out.data(), out.size()));
    return out;
}

bool UserDefaults::Decode(const std::string& bytes, std::map<std::string, UserDefaultsValue>& values)
{
    // A refused file leaves nothing behind, however far its entries were read.
    std::map<std::string, UserDefaultsValue> read;
    const bool decoded = DecodeEntries(bytes, read);
    values = decoded ? std::move(read) : std::map<std::string, UserDefaultsValue>();
    return decoded;
}

// May leave some entries in values when it returns false, which is why Decode passes a scratch
// map.
bool UserDefaults::DecodeEntries(const std::string& bytes, std::map<std::string, UserDefaultsValue>& values)
{
    // An empty map encodes to 16 bytes: magic, version, count and checksum, 4 each. The size test
    // also keeps the subtraction below from wrapping.
    if (bytes.size() < 16 || memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0)
        return false;
    const size_t body = bytes.size() - 4;
    uint32_t crc = 0;
    for (size_t i = 0; i < 4; ++i)
        crc |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[body + i])) << (8 * i);
    if (crc != Crc32(bytes.data(), body))
        return false;

    // Ending the reader at body keeps an entry from running into the checksum.
    Reader reader(bytes, body);
    uint32_t skipMagic = 0, version = 0, count = 0;
    if (!reader.U32(skipMagic) || !reader.U32(version) || version != kFormatVersion || !reader.U32(count))
        return false;
    // Nothing is reserved from count, so an exaggerated one just fails at the first read past the
    // end.
    for (uint32_t i = 0; i < count; ++i)
    {
        uint8_t kind = 0, encoding = 0;
        std::string key;
        if (!reader.U8(kind) || !reader.U8(encoding) || !reader.Text(key))
            return false;
        UserDefaultsValue value;
        if (kind == 1 && encoding == 0)
        {
            std::string text;
            if (!reader.Text(text))
                return false;
            value = UserDefaultsValue::Text(std::move(text));
        }
        else if (kind == 0 && IsNumberEncoding(static_cast<char>(encoding)))
        {
            uint64_t bits = 0;
            if (!reader.U64(bits))
                return false;
            value.kind = UserDefaultsValue::kNumber;
            value.typeEncoding = static_cast<char>(encoding);
            if (IsRealEncoding(value.typeEncoding))
                memcpy(&value.real, &bits, sizeof(bits));
            else
                value.integer = static_cast<int64_t>(bits);
        }
        else
            return false;
        if (!values.emplace(std::move(key), std::move(value)).second)
            return false; // a key twice is no file this code wrote
    }
    // Bytes left over after the last counted entry also refuse the file.
    return reader.Position() == body;
}

void UserDefaults::SetBeforeCommitHookForTests(BeforeCommitHook* hook)
{
    gBeforeCommitHook = hook;
}

UserDefaults::UserDefaults(std::string filePath) : m_FilePath(std::move(filePath))
{
    Load();
}

void UserDefaults::Load()
{
    if (m_FilePath.empty())
        return;
    std::string bytes, problem;
    WholeFileRead read;
    read.maxBytes = kPersonalFileMaxBytes;
    if (!ReadEntireFile(m_FilePath, bytes, problem, read))
    {
        // A missing file is the normal first start and is not reported.
        if (!read.missing)
            m_LoadProblem = "The preferences file " + m_FilePath + " could not be read (" + problem +
                            "); the preferences start empty.";
        return;
    }
    if (Decode(bytes, m_Values))
        return;
    m_Values.clear();
    // Once moved, the damaged bytes are out of the way of the next Synchronize, which writes to
    // the same path.
    std::string aside, notMoved;
    if (SetDamagedFileAside(m_FilePath, aside, notMoved))
        m_LoadProblem = "The preferences file " + m_FilePath + " is corrupt; its bytes were moved to " +
                        aside + " and the preferences start empty.";
    else
        m_LoadProblem = "The preferences file " + m_FilePath + " is corrupt and could not be moved aside (" +
                        notMoved + "); the preferences start empty.";
}

bool UserDefaults::Get(const std::string& key, UserDefaultsValue& value) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    auto found = m_Values.find(key);
    if (found == m_Values.end())
        return false;
    value = found->second;
    return true;
}

bool UserDefaults::Set(const std::string& key, const UserDefaultsValue& value)
{
    // The temporary selects the rvalue overload, so this does not call itself.
    return Set(key, UserDefaultsValue(value));
}

bool UserDefaults::Set(const std::string& key, UserDefaultsValue&& value)
{
    // A refused value changes nothing and notifies no one.
    if (value.kind == UserDefaultsValue::kNumber && !IsNumberEncoding(value.typeEncoding))
        return false;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Values[key] = std::move(value);
        m_Dirty = true;
    }
    // Notify takes m_Lock itself, so it must be called after the block above has released it.
    Notify(key);
    return true;
}

void UserDefaults::Remove(const std::string& key)
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_Values.erase(key) != 0)
            m_Dirty = true;
    }
    // Observers are told even when the key was absent; only a real removal marks the store dirty.
    Notify(key);
}

size_t UserDefaults::GetCount() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Values.size();
}

bool UserDefaults::Synchronize()
{
    if (m_FilePath.empty())
        return false;
    // Held from encoding through writing, so that of two concurrent calls the older snapshot
    // cannot land last.
    std::lock_guard<std::mutex> writing(gWriteLock);
    std::string bytes;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (!m_Dirty)
            return true;
        bytes = Encode(m_Values);
        // Cleared before the write, not after: a Set that arrives during the write marks the store
        // dirty again and is saved by the next call.
        m_Dirty = false;
    }
    if (WriteFileAtomically(m_FilePath, bytes, gBeforeCommitHook))
        return true;
    std::lock_guard<std::mutex> lock(m_Lock);
    // The snapshot did not reach the file, so the next call must try again.
    m_Dirty = true;
    return false;
}

std::string UserDefaults::TakeLoadProblem()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    std::string problem;
    // The swap empties the member, so the message is handed out once.
    problem.swap(m_LoadProblem);
    return problem;
}

int UserDefaults::AddObserver(const std::string& key, Observer observer)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    const int id = m_NextObserverID++;
    m_Observers.emplace(id, std::make_pair(key, std::move(observer)));
    return id;
}

void UserDefaults::RemoveObserver(int id)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // An unknown id is ignored. A Notify that has already copied its list may still call this
    // observer afterwards.
    m_Observers.erase(id);
}

void UserDefaults::Notify(const std::string& key)
{
    // Observers are copied and called without the lock, so they may use the store, even adding or
    // removing observers. One that sets its own key is notified again, nested.
    std::vector<Observer> toCall;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        for (const auto& [id, entry] : m_Observers)
            if (entry.first == key)
                toCall.push_back(entry.second);
    }
    for (const Observer& observer : toCall)
        observer(key);
}

// ---------------------------------------------------------------------------

namespace
{
std::mutex gStandardLock;
UserDefaults* gInstalled = nullptr;

} // namespace

std::string GetStandardUserDefaultsPath()
{
    const std::string home = GetDeviceProfile().GetHomeFolder();
    // An empty path gives a store that lives in memory only: Load returns at once and Synchronize
    // answers false.
    if (home.empty())
        return std::string();
    return home + "/Library/Preferences/" + kStandardUserDefaultsName + ".defaults";
}

UserDefaults& GetStandardUserDefaults()
{
    std::lock_guard<std::mutex> lock(gStandardLock);
    if (gInstalled != nullptr)
        return *gInstalled;
    // Built and loaded on the first call that finds nothing installed; a store installed before
    // then keeps the file from being read.
    static UserDefaults* application = new UserDefaults(GetStandardUserDefaultsPath()); // lives to exit
    return *application;
}

// Takes no ownership: the store must outlive its installation. Null brings back the application's
// own store, and the returned pointer lets the caller restore what was installed before.
UserDefaults* InstallStandardUserDefaults(UserDefaults* defaults)
{
    std::lock_guard<std::mutex> lock(gStandardLock);
    UserDefaults* previous = gInstalled;
    gInstalled = defaults;
    return previous;
}
