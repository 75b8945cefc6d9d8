/*
 * This is the POSIX side of the system layer. Paths use "/", the calendar comes from localtime_r,
 * and the file operations go straight through stat, open and rename. A save writes to a temporary
 * file named with the mark and this process's id, flushes it, renames it over the final target of
 * any links, then flushes the folder. A later start uses RemoveStaleTemporaries to delete such
 * files left by ended processes. Refusal turns each failing errno into Denied or Failed.
 * LinkTarget is shared by every write, move and cleanup, so all of them act on the file the links
 * finally name.
 */
#include "core/system.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vlm::sys {

namespace {

// Temporary files of a save are named "<file>.saving-<pid>-XXXXXX", so a later start can tell them and whose
// they were.
constexpr std::string_view kTemporaryMark = ".saving-";
// Bounds the hops LinkTarget follows, so a loop of links ends and returns the last path reached.
constexpr int kMaxLinkDepth = 40;

// For example, "/a/b" gives "/a", "/x" gives "/" and "name" gives ".".
std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path finally names when symbolic links are followed; a dangling link names its missing target, so
// the first save creates it there.
std::string LinkTarget(std::string path)
{
    for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
        struct stat info { };
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        // When readlink fails, the link's own path is kept.
        if (length <= 0)
            return path;
        // readlink adds no terminator, so the string is cut to the length it reports.
        target.resize(static_cast<std::size_t>(length));
        // A relative target counts from the link's folder: a link "/etc/v.cfg" pointing to
        // "../home/u/v.cfg" gives "/etc/../home/u/v.cfg".
        path = target.front() == '/' ? target : FolderOf(path) + "/" + target;
    }
    return path;
}

bool WriteAll(int fd, const unsigned char* data, std::size_t size)
{
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; a signal
    // (EINTR) just retries.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// What an errno of a failed write says: refused for good (no right to, a read-only medium), or something else.
WriteStatus Refusal(int error)
{
    return (error == EACCES || error == EPERM || error == EROFS) ? WriteStatus::Denied : WriteStatus::Failed;
}

// Makes the names in a folder (a rename, a new file) durable.
void SyncFolder(const std::string& folder)
{
    // This is best effort: a folder that can't be opened or synced is passed over silently.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

bool ProcessGone(long pid)
{
    // Signal 0 only asks whether the process exists. ESRCH means it doesn't, while EPERM means it
    // lives under another user. The range check keeps the cast to pid_t from wrapping and keeps 0
    // or negative values, which name process groups, out.
    return pid > 0 && pid <= INT_MAX && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

std::string NativePath(std::string_view relative)
{
    return std::string(relative);
}

std::size_t FolderEnd(std::string_view path)
{
    return path.find_last_of('/');
}

int LocalWeekday(std::int64_t utcSecond)
{
    const std::time_t t = static_cast<std::time_t>(utcSecond);
    std::tm local {};
    // When the time can't be converted, the answer is 0 (Sunday).
    if (::localtime_r(&t, &local) == nullptr)
        return 0;
    return local.tm_wday;
}

void RefreshTimeZone()
{
    ::tzset();
}

bool IsFile(const std::string& path)
{
    struct stat info { };
    // stat follows links; anything that isn't a folder counts, a FIFO or a device included.
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

FileContents ReadRegularFile(const std::string& path, std::size_t maxBytes)
{
    FileContents contents;
    // Opening a FIFO for reading waits for a writer, and a device may do anything on open: look first, and open
    // without waiting in case the file was swapped in between.
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0) {
        // ENOTDIR means a part of the path is a file, so nothing can be there.
        contents.Status = (errno == ENOENT || errno == ENOTDIR) ? ReadStatus::Missing : ReadStatus::Unreadable;
        return contents;
    }
    if (!S_ISREG(info.st_mode)) {
        contents.Status = ReadStatus::NotAFile;
        return contents;
    }
    // From here on, any failure means the file is there but can't be read.
    contents.Status = ReadStatus::Unreadable;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return contents;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        contents.Status = ReadStatus::NotAFile;
        ::close(fd);
        return contents;
    }
    // Reading stops at end of file or at maxBytes, so a longer file comes back cut at maxBytes
    // with no error.
    std::vector<unsigned char> bytes(maxBytes);
    std::size_t got = 0;
    bool ok = true;
    while (got < maxBytes) {
        const ssize_t n = ::read(fd, bytes.data() + got, maxBytes - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // After a read error, Status stays Unreadable and Bytes stays empty.
    if (ok) {
        bytes.resize(got);
        contents.Bytes = std::move(bytes);
        contents.Status = ReadStatus::Read;
    }
    return contents;
}

namespace {

// Written when the file or folder at `path` may be written (or created), else why not.
WriteStatus WritableStatus(const std::string& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return errno == ENOENT ? WriteStatus::Written : Refusal(errno);
    // With no write bit at all the answer is Denied, even for root, who could write it anyway.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return WriteStatus::Denied;
    return ::access(path.c_str(), W_OK) == 0 ? WriteStatus::Written : Refusal(errno);
}

} // namespace

bool LooksWritable(const std::string& path)
{
    return WritableStatus(path) == WriteStatus::Written;
}

WriteStatus ReplaceFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    // The file is checked first, then its folder. A folder that refuses new files gives
    // NoTemporary, as the header promises.
    const std::string target = LinkTarget(path);
    const std::string folder = FolderOf(target);
    if (const WriteStatus file = WritableStatus(target); file != WriteStatus::Written)
        return file;
    if (const WriteStatus place = WritableStatus(folder); place != WriteStatus::Written)
        return place == WriteStatus::Denied ? WriteStatus::NoTemporary : place;

    // mkstemp replaces the X's, so the name becomes something like "vlm1.cfg.saving-4242-a8Kq2z".
    std::string temp = target + std::string(kTemporaryMark) + std::to_string(::getpid()) + "-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return Refusal(errno) == WriteStatus::Denied ? WriteStatus::NoTemporary : WriteStatus::Failed;

    // The new file takes the old one's permissions (mkstemp creates it private).
    struct stat old { };
    // When there is no old file, 0644 is used.
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    bool ok = ::fchmod(fd, mode) == 0;
    ok = ok && WriteAll(fd, bytes.data(), bytes.size());
    ok = ok && ::fsync(fd) == 0;
    // close runs even after an earlier failure, and its own result counts, since it may report a
    // write that never finished.
    ok = (::close(fd) == 0) && ok;
    const bool renamed = ok && std::rename(temp.c_str(), target.c_str()) == 0;
    if (!renamed) {
        // errno describes the rename only when everything before it succeeded; an earlier failure
        // gives Failed.
        const WriteStatus status = ok ? Refusal(errno) : WriteStatus::Failed;
        ::unlink(temp.c_str());
        return status;
    }
    // The rename survives a power cut only once the folder itself is flushed.
    SyncFolder(folder);
    return WriteStatus::Written;
}

WriteStatus WriteInPlace(const std::string& path, const std::vector<unsigned char>& bytes)
{
    const std::string target = LinkTarget(path);
    if (const WriteStatus file = WritableStatus(target); file != WriteStatus::Written)
        return file;
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // There is no O_CREAT, so a missing file fails here, and that counts as Denied.
    if (fd < 0)
        return errno == ENOENT ? WriteStatus::Denied : Refusal(errno);
    struct stat info { };
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    // One write from the start: the file is never cut short before the new contents are in it.
    ok = ok && ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    // The file is cut only when the old one was longer. An old 120-byte file with 100 new bytes is
    // cut to 100; with an old 80-byte file, pwrite already made it 100.
    ok = ok
        && (static_cast<std::size_t>(info.st_size) <= bytes.size()
            || ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0);
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    return ok ? WriteStatus::Written : WriteStatus::Failed;
}

WriteStatus MoveAside(const std::string& path, const std::string& newPath)
{
    const std::string target = LinkTarget(path);
    // Only the name part of newPath is used; the file stays in its target's folder.
    const std::string aside = FolderOf(target) + "/" + NameOf(newPath);
    // link() never replaces what is there; the old name goes once the new one holds the file. A file system
    // without hard links (a FAT stick) gets a rename, once nothing is seen at the new name.
    if (::link(target.c_str(), aside.c_str()) != 0) {
        if (errno == EEXIST)
            return WriteStatus::Failed;
        // Only the errors of a file system without hard links fall through to the rename.
        if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
            return Refusal(errno);
        struct stat there { };
        // rename would replace whatever is at the new name, so anything found there stops the
        // move.
        if (::lstat(aside.c_str(), &there) == 0)
            return WriteStatus::Failed;
        if (std::rename(target.c_str(), aside.c_str()) != 0)
            return Refusal(errno);
        SyncFolder(FolderOf(target));
        return WriteStatus::Written;
    }
    if (::unlink(target.c_str()) != 0) {
        // The new name is removed again so the file keeps a single name, its old one.
        const WriteStatus status = Refusal(errno);
        ::unlink(aside.c_str());
        return status;
    }
    SyncFolder(FolderOf(target));
    return WriteStatus::Written;
}

bool Exists(const std::string& path)
{
    struct stat info { };
    // lstat also finds a dangling link.
    return ::lstat(path.c_str(), &info) == 0;
}

bool MakeFolders(const std::string& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    const std::string parent = FolderOf(path);
    // The recursion stops at "." or "/", which are never made.
    if (parent != path && parent != "." && parent != "/" && !MakeFolders(parent))
        return false;
    // If another process made the folder in between, EEXIST still counts as success when a folder
    // is there.
    return ::mkdir(path.c_str(), 0700) == 0
        || (errno == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
}

std::string ConfigHome()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return config;
    std::string home;
    // HOME is tried first, then the password entry; only absolute paths are taken.
    if (const char* value = std::getenv("HOME"); value != nullptr && value[0] == '/')
        home = value;
    else if (const passwd* user = ::getpwuid(::getuid());
             user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/')
        home = user->pw_dir;
    if (home.empty())
        return {};
    // For example, "/home/u/" gives "/home/u/.config", and a home of "/" gives "/.config".
    if (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return (home == "/" ? "" : home) + "/.config";
}

std::string UserFolder()
{
    const std::string config = ConfigHome();
    return config.empty() ? std::string() : config + "/VLM";
}

void RemoveStaleTemporaries(const std::string& path)
{
    const std::string target = LinkTarget(path);
    const std::string folder = FolderOf(target);
    const std::string prefix = NameOf(target) + std::string(kTemporaryMark);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix)
            continue;
        // "<pid>-XXXXXX" follows the mark.
        const std::string rest(name.substr(prefix.size()));
        char* end = nullptr;
        const long pid = std::strtol(rest.c_str(), &end, 10);
        // The id must be followed by '-'. Files of this process's id, or of a process that is
        // gone, are removed.
        if (end == rest.c_str() || *end != '-' || (pid != ::getpid() && !ProcessGone(pid)))
            continue;
        const std::string file = folder + "/" + std::string(name);
        struct stat info { };
        // lstat does not follow links, so only regular files go; links and folders with that name
        // stay.
        if (::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(file.c_str());
    }
    ::closedir(dir);
}

bool DeleteFileOrLink(const std::string& path)
{
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    // For a link, unlink removes the link itself, never its target.
    return (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) && ::unlink(path.c_str()) == 0;
}

bool ChangeDirectory(const std::string& path)
{
    // An empty path is the root, matching ProgramDirOf for an executable at the root.
    return ::chdir(path.empty() ? "/" : path.c_str()) == 0;
}

} // namespace vlm::sys
