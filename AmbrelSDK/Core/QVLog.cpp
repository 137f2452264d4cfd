/*
 * Formats log lines and hands each to the installed sink, or to standard output when none is set;
 * it also defines the error domain names.
 */
#include "AmbrelSDK/Core/QVLog.h"

#include <cstdarg>
#include <cstdio>

#include "AmbrelSDK/Core/QVError.h"

const char* const kQVSessionErrorDomain = "AmbrelSession";
const char* const kQVThemeErrorDomain = "AmbrelTheme";
const char* const kQVErrorDomain = "Ambrel";

namespace
{
QVLogSink* gSink = nullptr;
}

QVLogSink* SetQVLogSink(QVLogSink* sink)
{
    QVLogSink* previous = gSink;
    gSink = sink;
    return previous;
}

void QVNullLogSink(const std::string&) {}

bool QVLogEnabled()
{
    // No sink counts as enabled, because lines then go to standard output.
    return gSink != &QVNullLogSink;
}

void QVLog(const char* format, ...)
{
    if (gSink == &QVNullLogSink)
        return;
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    const int length = vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    std::string line;
    // vsnprintf returns the full length even when it cut the text: 1023 characters fit, 1024 do
    // not. The arguments are started again because the first pass used them up.
    if (length >= int(sizeof(buffer)))
    {
        line.resize(size_t(length) + 1);
        va_start(arguments, format);
        vsnprintf(line.data(), line.size(), format, arguments);
        va_end(arguments);
        line.resize(size_t(length));
    }
    else if (length > 0)
        line.assign(buffer, size_t(length));
    if (gSink != nullptr)
    {
        gSink(line);
        return;
    }
    fprintf(stdout, "%s\n", line.c_str());
    fflush(stdout);
}
