/*
 * Collects a crash report in one string. withSignal and withBacktrace append to it, and toStdErr
 * and toFileOutput write all the text gathered so far, so the order of calls sets what each output
 * contains.
 */
#include "ErrorLogger.h"

#include <cstdlib>
#include <execinfo.h>
#include <fstream>
#include <iostream>

namespace logging {

namespace {

constexpr int maxBacktraceFrames = 20;

} // namespace

std::string stringifyBacktrace()
{
    void* frames[maxBacktraceFrames];
    // The captured frames include this function itself.
    const int count = backtrace(frames, maxBacktraceFrames);
    char** symbols = backtrace_symbols(frames, count);
    // A null result from backtrace_symbols gives an empty trace.
    if (symbols == nullptr)
        return {};
    std::string result;
    for (int i = 0; i < count; ++i)
        result.append(symbols[i]).append("\n");
    // The symbol strings live in the same allocation as the array, so one free releases them all.
    std::free(symbols);
    return result;
}

ErrorLogger& ErrorLogger::withSignal(int signal)
{
    text.append("\nExiting because unix signal ").append(std::to_string(signal)).append(" was caught. Backtrace:\n\n");
    return withBacktrace();
}

ErrorLogger& ErrorLogger::withBacktrace()
{
    text.append(stringifyBacktrace());
    return *this;
}

ErrorLogger& ErrorLogger::toStdErr()
{
    std::cerr << text;
    return *this;
}

ErrorLogger& ErrorLogger::toFileOutput(const std::string& path)
{
    // Truncation replaces any earlier report; a file that cannot be opened is skipped silently.
    std::ofstream file(path, std::ios::out | std::ios::trunc);
    if (file)
        file << text;
    return *this;
}

const std::string& ErrorLogger::getText() const
{
    return text;
}

} // namespace logging
