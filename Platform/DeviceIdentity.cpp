#include "Platform/DeviceIdentity.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sys/stat.h>

#include "Platform/DeviceProfile.h"

namespace
{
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
    std::ifstream in(path);
    std::string text;
    if (in && std::getline(in, text) && IsIdentifier(text))
        return gIdentifier = text;
    gIdentifier = MakeIdentifier();
    mkdir(home.c_str(), 0700);
    mkdir(library.c_str(), 0700);
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << gIdentifier << "\n";
    }
    std::rename(temporary.c_str(), path.c_str());
    return gIdentifier;
}

void ResetDeviceUniqueIdentifierForTests()
{
    gIdentifier.clear();
}
