#pragma once
// An error of the SDK's error domains: "AmbrelSession" (1 application id
// unset, 2 theme not set up), "AmbrelTheme", "Ambrel".
#include <string>

struct QVError
{
    std::string domain;
    int code = 0;
    std::string localizedDescription;

    bool IsSet() const { return !domain.empty(); }
};

extern const char* const kQVSessionErrorDomain; // "AmbrelSession"
extern const char* const kQVThemeErrorDomain;   // "AmbrelTheme"
extern const char* const kQVErrorDomain;        // "Ambrel"
