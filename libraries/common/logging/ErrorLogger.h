#pragma once

#include <string>

namespace logging {

// Builds the crash report text and writes it out; every call returns the
// logger so that the steps can be chained inside a signal handler.
class ErrorLogger
{
public:
    ErrorLogger& withSignal(int signal);
    ErrorLogger& withBacktrace();
    ErrorLogger& toStdErr();
    ErrorLogger& toFileOutput(const std::string& path);

    const std::string& getText() const;

private:
    std::string text;
};

// At most 20 frames of the calling thread, one symbol line each.
std::string stringifyBacktrace();

} // namespace logging
