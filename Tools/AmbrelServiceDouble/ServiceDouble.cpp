#include "Tools/AmbrelServiceDouble/ServiceDouble.h"

#include "Platform/AtomicFile.h"
#include "Runtime/Utilities/FileUtilities.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <openssl/rand.h>
#include <sstream>
#include <sys/stat.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace
{
// Endpoint (the path's last part) -> the parameter whose value is signed ("" for none).
const std::pair<const char*, const char*> kSignedEndpoints[] = {
    {"challenge_result", "result"},
    {"leaderboard_score_obtained", "value"},
    {"achievement_obtained", "value"},
    {"post_app_install", "value"},
    {"leaderboard_data", "gameConfigID"},
    {"user_info", ""},
    {"achievement_data", ""},
};

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A form body (application/x-www-form-urlencoded) also writes a space as "+";
// in a query "+" stands for itself.
std::string Unescape(const std::string& text, bool form = false)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0)
        {
            out += char(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        }
        else if (form && text[i] == '+')
            out += ' ';
        else
            out += text[i];
    }
    return out;
}

bool FindParameter(const std::string& pairs, const std::string& name, std::string& value, bool form)
{
    size_t at = 0;
    while (at <= pairs.size())
    {
        size_t end = pairs.find('&', at);
        if (end == std::string::npos)
            end = pairs.size();
        const std::string pair = pairs.substr(at, end - at);
        const size_t equals = pair.find('=');
        if (Unescape(pair.substr(0, equals), form) == name)
        {
            value = equals == std::string::npos ? std::string() : Unescape(pair.substr(equals + 1), form);
            return true;
        }
        at = end + 1;
    }
    return false;
}

// Written beside the target and renamed over it, so a reader never sees half a file.
bool WriteWhole(const std::string& path, const std::string& text, std::string* problem)
{
    AtomicWriteOptions options;
    options.mode = 0644;
    options.sync = false; // read at once by the process that started the double
    return WriteFileAtomically(path, text.data(), text.size(), options, problem);
}
} // namespace

bool DoubleParameter(const DoubleRequest& request, const std::string& name, std::string& value)
{
    const size_t question = request.target.find('?');
    if (question != std::string::npos && FindParameter(request.target.substr(question + 1), name, value, false))
        return true;
    return request.Header("Content-Type").find("application/x-www-form-urlencoded") != std::string::npos &&
           FindParameter(request.body, name, value, true);
}

std::string DoubleSignature(const DoubleSigning& signing, const std::string& values)
{
    // The whole text lower-cased by Unicode's rules, whatever the language.
    std::string text;
    icu::UnicodeString::fromUTF8(values + signing.appId + signing.secretKey + signing.constant1 + signing.constant2)
        .toLower(icu::Locale::getRoot())
        .toUTF8String(text);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i)
    {
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 15];
    }
    return hex;
}

void ServiceDouble::SetSigning(const DoubleSigning& signing)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_SigningTexts = signing;
    m_Signing = true;
}

void ServiceDouble::SetRequestLog(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_LogMutex);
    m_LogPath = path;
}

void ServiceDouble::ServeFixtures(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Fixtures = folder;
}

bool ServiceDouble::SignedParameterForPath(const std::string& path, std::string& parameter)
{
    const std::string endpoint = path.substr(path.rfind('/') + 1);
    for (const auto& [name, signedParameter] : kSignedEndpoints)
        if (endpoint == name)
        {
            parameter = signedParameter;
            return true;
        }
    return false;
}

std::string ServiceDouble::CheckSignatures(const DoubleRequest& request) const
{
    DoubleSigning signing;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Signing)
            return "unchecked";
        signing = m_SigningTexts;
    }
    // The identity secret signs the device id it comes with.
    const std::string udid = request.Header("x-ambrel-udid");
    const std::string secret = request.Header("x-ambrel-secret");
    const bool identity = !udid.empty() || !secret.empty();
    if (identity && secret != DoubleSignature(signing, udid))
        return "bad";
    std::string parameter;
    if (!SignedParameterForPath(request.target.substr(0, request.target.find('?')), parameter))
        return identity ? "ok" : "none";
    std::string sig;
    if (!DoubleParameter(request, "sig", sig))
        return "missing";
    std::string values;
    if (!parameter.empty() && !DoubleParameter(request, parameter, values))
        return "bad";
    return sig == DoubleSignature(signing, values) ? "ok" : "bad";
}

void ServiceDouble::FixtureAnswer(const std::string& path, DoubleAnswer& answer) const
{
    std::string folder;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        folder = m_Fixtures;
    }
    if (folder.empty() || path.size() < 2 || path[0] != '/')
        return;
    // Only names below the folder: no "..", no empty or hidden parts.
    std::stringstream parts(path.substr(1));
    for (std::string part; std::getline(parts, part, '/');)
        if (part.empty() || part[0] == '.')
            return;
    const std::string file = folder + path;
    struct stat info;
    std::string body, problem;
    if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !ReadWholeFile(body, file, problem))
        return;
    answer.body = body;
    answer.headers.emplace_back("Content-Type", "application/json");
}

void ServiceDouble::LogRequest(const DoubleRequest& request, int status, const std::string& sig, bool cookieBack)
{
    std::lock_guard<std::mutex> lock(m_LogMutex);
    if (m_LogPath.empty())
        return;
    const size_t question = request.target.find('?');
    const nlohmann::json line = {
        {"method", request.method},
        {"path", request.target.substr(0, question)},
        {"query", question == std::string::npos ? std::string() : request.target.substr(question + 1)},
        {"status", status},
        {"sig", sig},
        {"cookie", cookieBack},
        {"uiview", request.Header("x-ambrel-uiview")},
        {"bodyBytes", request.body.size()},
        {"body", request.body},
    };
    std::ofstream file(m_LogPath, std::ios::app);
    file << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

bool ServiceDouble::WritePortFile(const std::string& path, std::string* problem) const
{
    if (!IsListening())
    {
        if (problem != nullptr)
            *problem = "not listening";
        return false;
    }
    return WriteWhole(path, std::to_string(m_Port) + "\n", problem);
}

bool ServiceDouble::WriteCAFile(const std::string& path, std::string* problem) const
{
    std::string text, reason = "no CA (a plain double)";
    if (m_CAFile.empty() || !ReadWholeFile(text, m_CAFile, reason))
    {
        if (problem != nullptr)
            *problem = reason;
        return false;
    }
    return WriteWhole(path, text, problem);
}

std::string ServiceDouble::MakeSessionValue()
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof(bytes)) != 1)
        return "0";
    static const char kDigits[] = "0123456789abcdef";
    std::string value;
    for (unsigned char byte : bytes)
    {
        value += kDigits[byte >> 4];
        value += kDigits[byte & 15];
    }
    return value;
}
