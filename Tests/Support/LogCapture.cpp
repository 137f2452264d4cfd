/*
 * Collects log messages through a static hook that appends to the instance in gActive, and console
 * text through a memory stream. A second live capture would take over gActive, so use one at a
 * time.
 */
#include "Tests/Support/LogCapture.h"

#include <cstdlib>
#include <mutex>

namespace
{
LogCapture* gActive = nullptr;
std::mutex gMutex;
}

LogCapture::LogCapture() : m_Buffer(nullptr), m_Size(0)
{
    m_Stream = open_memstream(&m_Buffer, &m_Size);
    SetConsoleStreams(m_Stream, m_Stream);
    gActive = this;
    SetLogMessageHook(&LogCapture::Hook);
}

LogCapture::~LogCapture()
{
    SetLogMessageHook(nullptr);
    gActive = nullptr;
    SetConsoleStreams(nullptr, nullptr);
    // Closing updates m_Buffer a last time, so the free, which open_memstream leaves to its
    // caller, must follow.
    fclose(m_Stream);
    free(m_Buffer);
}

void LogCapture::Hook(const char* message, std::string&, std::string&, int errorNum, std::string& file,
                      int& line, int mode, int instanceID)
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gActive)
        gActive->m_Messages.push_back({message, errorNum, file, line, mode, instanceID});
}

bool LogCapture::Contains(const std::string& fragment) const
{
    std::lock_guard<std::mutex> lock(gMutex);
    for (const CapturedMessage& m : m_Messages)
        if (m.message.find(fragment) != std::string::npos)
            return true;
    return false;
}

std::string LogCapture::ConsoleText()
{
    // The stream brings m_Buffer and m_Size up to date only on a flush or close.
    fflush(m_Stream);
    return std::string(m_Buffer ? m_Buffer : "", m_Size);
}
