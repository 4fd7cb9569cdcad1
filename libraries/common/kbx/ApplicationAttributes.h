#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kbx {

// A script for the Octave interpreter. No script runs in this system: the
// attributes' pointer to one stays null.
class OctaveScript;

extern const char* const __defaultUrRootDirectory;

// Process-wide attributes of the application: its working and temp
// directories and the robot controller's root directory.
class ApplicationAttributes
{
public:
    // The environment variable that holds the robot controller's root password.
    static constexpr const char* urRootPasswordVariable = "KBX_UR_ROOT_PASSWORD";

    ApplicationAttributes();
    virtual ~ApplicationAttributes() = default;

    static void initInstance();
    static ApplicationAttributes* getInstance();
    static void freeInstance();

    std::string getCurrentWorkingDirectory() const;
    std::string fullPath(const char* path) const;
    bool setTempDirectory(const char* path);
    bool configureUrRootDirectory(const std::string& path, const std::string& host);
    std::shared_ptr<OctaveScript> getOctaveScript() const;
    int getExportFileIndex();

    // The program and arguments that test whether a directory exists on a
    // remote host; the password travels in the child's environment only.
    static std::vector<std::string> remoteDirectoryTestCommand(const std::string& directory, const std::string& host);
    static bool isValidHost(const std::string& host);

    std::string tempDirectory;
    std::string urRootDirectory;

private:
    bool directoryExistsOn(const std::string& directory, const std::string& host) const;

    std::shared_ptr<OctaveScript> octaveScript;
    int exportFileIndex;
    std::string urRootPassword;

    static ApplicationAttributes* _instance;
};

} // namespace kbx
