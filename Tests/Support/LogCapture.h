#pragma once
// Records every message that reaches the log sink while it lives, and keeps
// the console text in memory instead of printing it.
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Utilities/LogAssert.h"

struct CapturedMessage
{
    std::string message;
    int errorNum;
    std::string file;
    int line;
    int mode;
    int instanceID;
};

class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<CapturedMessage>& Messages() const { return m_Messages; }
    // True when some captured message's text contains the fragment.
    bool Contains(const std::string& fragment) const;
    size_t Count() const { return m_Messages.size(); }
    void Clear() { m_Messages.clear(); }
    // Everything written to the console so far (open or not yet open).
    std::string ConsoleText();

private:
    static void Hook(const char* message, std::string&, std::string&, int errorNum, std::string& file,
                     int& line, int mode, int instanceID);
    std::vector<CapturedMessage> m_Messages;
    FILE* m_Stream;
    char* m_Buffer;
    size_t m_Size;
};
