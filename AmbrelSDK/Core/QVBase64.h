#pragma once
// Standard Base64 with padding and without line breaks (OpenSSL's encoder).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

std::string QVBase64(const uint8_t* bytes, size_t count);
inline std::string QVBase64(const std::vector<uint8_t>& bytes)
{
    return QVBase64(bytes.data(), bytes.size());
}
