#pragma once
// The SDK's log: the platform log lines ("Ambrel Error: " failures, "--> "
// traces, "[Ambrel] " lines of the bridge). Lines go to standard output,
// flushed, unless a sink is installed (tests, benchmarks). Secrets never go here.
#include <string>

void QVLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// True when lines are wanted (a sink that drops everything makes it false, so
// callers may skip formatting costly arguments).
bool QVLogEnabled();

typedef void QVLogSink(const std::string& line);
// Null: standard output. kQVNullLogSink drops every line. Answers the sink before.
QVLogSink* SetQVLogSink(QVLogSink* sink);
void QVNullLogSink(const std::string& line);
