#pragma once

#include <chrono>
#include <string>
#include <vector>

// A child process as its users see it, so that they can run without a real one.
class Process
{
public:
    enum State
    {
        NotRunning = 0,
        Starting = 1,
        Running = 2,
    };

    virtual ~Process() = default;

    virtual void start(const std::string& program, const std::vector<std::string>& arguments) = 0;
    virtual void terminate() = 0;
    virtual void kill() = 0;
    virtual bool waitForStarted(std::chrono::milliseconds timeout) = 0;
    virtual bool waitForFinished(std::chrono::milliseconds timeout) = 0;
    virtual std::string getProgramName() const = 0;
    virtual std::vector<std::string> getArguments() const = 0;
    virtual State state() const = 0;
    virtual bool isRunning() const = 0;
};
