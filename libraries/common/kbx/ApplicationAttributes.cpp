#include "ApplicationAttributes.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

#include "qt/QDataConversionUtil.h"

namespace kbx {

const char* const __defaultUrRootDirectory = "/root/";

ApplicationAttributes* ApplicationAttributes::_instance = nullptr;

namespace {

// Export indices run 1, 2, … 98, then wrap to 0.
constexpr int exportFileIndexModulus = 99;

// Takes the path by value and appends at most one slash: "tmp" gives "tmp/", "tmp/" is unchanged,
// and an empty path gives "/".
std::string withTrailingSlash(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

// Single-quotes a text for a POSIX shell, so that it stays one word.
std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    // Each embedded quote closes the quoting, adds an escaped quote and reopens it, so it's
    // becomes 'it'\''s'.
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

bool isLocalDirectory(const std::string& directory)
{
    struct stat info{};
    // stat follows symbolic links, so a link to a directory counts as a directory; a missing path
    // fails the stat.
    return ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    // An unset variable gives an empty string rather than null.
    return value ? value : "";
}

} // namespace

// The password is read once here, so later changes to the environment are not seen; tempDirectory
// is empty if getcwd fails.
ApplicationAttributes::ApplicationAttributes()
    : tempDirectory(getCurrentWorkingDirectory()),
      urRootDirectory(__defaultUrRootDirectory),
      exportFileIndex(0),
      urRootPassword(environmentValue(urRootPasswordVariable))
{
}

void ApplicationAttributes::initInstance()
{
    // Deleting first keeps repeated calls from leaking, but pointers taken from getInstance before
    // this call then dangle.
    delete _instance;
    _instance = new ApplicationAttributes();
}

ApplicationAttributes* ApplicationAttributes::getInstance()
{
    return _instance;
}

void ApplicationAttributes::freeInstance()
{
    delete _instance;
    _instance = nullptr;
}

std::string ApplicationAttributes::getCurrentWorkingDirectory() const
{
    // getcwd fails when the path does not fit in 4096 bytes, and the result is then empty.
    char buffer[4096];
    if (::getcwd(buffer, sizeof(buffer)) == nullptr)
        return {};
    return std::string(buffer) + "/";
}

std::string ApplicationAttributes::fullPath(const char* path) const
{
    const std::string given(path ? path : "");
    if (given.empty())
        return {};
    // A relative path is resolved against the working directory: "out" with "/home/u/" as working
    // directory gives "/home/u/out/".
    const std::string absolute = given.front() == '/' ? given : getCurrentWorkingDirectory() + given;
    return withTrailingSlash(absolute);
}

bool ApplicationAttributes::setTempDirectory(const char* path)
{
    const std::string full = fullPath(path);
    const bool created = ::mkdir(path, 0777) == 0;
    // errno is saved at once, before any stream output can overwrite it.
    const int error = errno;
    bool usable = created;
    if (!created && error != EEXIST)
        std::cerr << path << "could not be created and does not exist." << std::endl;
    else if (!created && ::access(path, W_OK) != 0)
        std::cerr << path << "does not have write access." << std::endl;
    else
        usable = true;

    // On failure the previous temp directory stays in force.
    if (!usable) {
        std::cerr << "Failed to set temp directory to " << full << std::endl;
        std::cerr << "Using previous temp directory: " << tempDirectory << std::endl;
        return false;
    }
    tempDirectory = full;
    std::cout << "Setting temp directory to " << tempDirectory << std::endl;
    return true;
}

bool ApplicationAttributes::configureUrRootDirectory(const std::string& path, const std::string& host)
{
    const std::string directory = withTrailingSlash(path);
    if (!directoryExistsOn(directory, host)) {
        std::cout << "Failed to set UR root directory to " << directory << std::endl;
        std::cout << "Using previous UR root directory: " << urRootDirectory << std::endl;
        return false;
    }
    urRootDirectory = directory;
    return true;
}

bool ApplicationAttributes::directoryExistsOn(const std::string& directory, const std::string& host) const
{
    // Only this literal address is tested locally; "localhost" or "::1" still go through ssh.
    if (host == "127.0.0.1")
        return isLocalDirectory(directory);
    // The pattern requires an alphanumeric first character, so a host can never be taken for an
    // ssh option.
    if (!isValidHost(host))
        return false;

    const std::vector<std::string> command = remoteDirectoryTestCommand(directory, host);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // sshpass -e reads the password from SSHPASS, so it never appears in the argument list.
    environment.insert(QStringLiteral("SSHPASS"), QString::fromStdString(urRootPassword));
    process.setProcessEnvironment(environment);
    process.start(QString::fromStdString(command.front()),
                  QDataConversionUtil::stringsVectorToQStringList({command.begin() + 1, command.end()}));
    process.closeWriteChannel();
    // There is no local time-out; ConnectTimeout bounds only the connection. A process that fails
    // to start also ends here with false.
    if (!process.waitForFinished(-1))
        return false;
    // The remote test exits 0 only for an existing directory; an ssh or authentication failure
    // gives a nonzero code.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

std::vector<std::string> ApplicationAttributes::remoteDirectoryTestCommand(const std::string& directory,
                                                                           const std::string& host)
{
    // ssh hands its command to the remote shell, so the directory is quoted
    // there; "--" keeps the host from being read as an option.
    return {"sshpass", "-e", "ssh", "-o", "ConnectTimeout=10", "-l", "root", "--", host,
            "[ -d " + shellQuoted(directory) + " ]"};
}

bool ApplicationAttributes::isValidHost(const std::string& host)
{
    // The first character must be alphanumeric, and the rest may be letters, digits, dots, colons
    // or hyphens, so "fe80::1" matches and an empty host does not.
    static const QRegularExpression hostPattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9.:-]*$"));
    return hostPattern.match(QString::fromStdString(host)).hasMatch();
}

std::shared_ptr<OctaveScript> ApplicationAttributes::getOctaveScript() const
{
    return octaveScript;
}

int ApplicationAttributes::getExportFileIndex()
{
    exportFileIndex = (exportFileIndex + 1) % exportFileIndexModulus;
    return exportFileIndex;
}

} // namespace kbx
