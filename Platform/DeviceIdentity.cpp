/*
 * Settles on one identifier per process and remembers it in a global. The environment override
 * comes first, then the remembered value, then the stored file, and last a newly made one, which
 * is written back for later runs. Problems with the file are reported on stderr and still end in a
 * usable identifier.
 */
#include "Platform/DeviceIdentity.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sys/stat.h>

#include "Platform/AtomicFile.h"
#include "Platform/DeviceProfile.h"
#include "Platform/WholeFile.h"

namespace
{
// Empty means that none has been settled on yet.
std::string gIdentifier;

bool IsIdentifier(const std::string& text)
{
    if (text.size() != 40)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

std::string MakeIdentifier()
{
    std::random_device device;
    std::string text;
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < 40; ++i)
        text += kDigits[device() & 15];
    return text;
}
} // namespace

std::string GetDeviceUniqueIdentifier()
{
    // Looked up on every call and not remembered, so the stored identifier returns once the
    // variable is unset.
    const char* override = getenv("ZORVA_DEVICE_ID");
    if (override != nullptr && *override != '\0')
        return override;
    if (!gIdentifier.empty())
        return gIdentifier;
    const std::string home = GetDeviceProfile().GetHomeFolder();
    if (home.empty())
        return gIdentifier = MakeIdentifier();
    const std::string library = home + "/Library";
    const std::string path = library + "/DeviceIdentifier";
    std::string text, problem;
    WholeFileRead read;
    read.maxBytes = kPersonalFileMaxBytes;
    if (ReadEntireFile(path, text, problem, read))
    {
        // Without a newline, find gives npos and the whole text is taken.
        const std::string line = text.substr(0, text.find('\n'));
        if (IsIdentifier(line))
            return gIdentifier = line;
        // The service knows the device by it: one that is not an identifier
        // is kept beside the new one, not replaced without a word.
        std::string aside;
        if (!SetDamagedFileAside(path, aside, problem))
        {
            fprintf(stderr,
                    "The device identifier %s is damaged and could not be moved aside (%s); a new one lasts for "
                    "this run only.\n",
                    path.c_str(), problem.c_str());
            // Returns before the write below, which would replace the damaged file that could not
            // be moved.
            return gIdentifier = MakeIdentifier();
        }
        fprintf(stderr, "The device identifier %s is damaged; it was moved to %s and a new one is made.\n",
                path.c_str(), aside.c_str());
    }
    else if (!read.missing)
        fprintf(stderr, "The device identifier %s could not be read (%s); a new one is made.\n", path.c_str(),
                problem.c_str());
    gIdentifier = MakeIdentifier();
    // mkdir makes one level at a time, so home comes before Library. The results are ignored
    // because the folders usually exist already; one that cannot be made shows up as a failed
    // write.
    mkdir(home.c_str(), 0700);
    mkdir(library.c_str(), 0700);
    // A failed write leaves whatever was there (never an empty identifier);
    // this run keeps the new one all the same.
    const std::string line = gIdentifier + "\n";
    if (!WriteFileAtomically(path, line.data(), line.size(), AtomicWriteOptions(), &problem))
        fprintf(stderr, "The device identifier could not be written to %s (%s); it lasts for this run only.\n",
                path.c_str(), problem.c_str());
    return gIdentifier;
}

void ResetDeviceUniqueIdentifierForTests()
{
    gIdentifier.clear();
}
