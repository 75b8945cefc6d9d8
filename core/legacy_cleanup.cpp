/*
 * Finds and deletes what the earlier installation left behind. DefaultLegacyFolders names that
 * layout's folders for this platform, LegacyFiles joins each folder with every name in
 * LegacyFileNames, and DeleteLegacyFiles tries each of those paths and keeps only the ones it
 * removed.
 */
#include "core/legacy_cleanup.h"

#include "core/system.h"

namespace vlm {

std::vector<std::string> DefaultLegacyFolders()
{
#ifdef _WIN32
    return { "D:\\Program Files\\VLM", "C:\\Program Files\\VLM" };
#else
    return { "/opt/VLM", "/usr/local/VLM" };
#endif
}

std::vector<std::string> LegacyFiles(const std::vector<std::string>& folders)
{
    std::vector<std::string> paths;
    for (const std::string& folder : folders)
        for (const std::string_view name : LegacyFileNames)
            paths.push_back(folder + sys::kPathSeparator + std::string(name));
    return paths;
}

std::vector<std::string> DeleteLegacyFiles(const std::vector<std::string>& folders)
{
    std::vector<std::string> removed;
    // A path is reported only when sys::DeleteFileOrLink returns true; a failed or empty place
    // just drops out.
    for (const std::string& path : LegacyFiles(folders))
        if (sys::DeleteFileOrLink(path))
            removed.push_back(path);
    return removed;
}

} // namespace vlm
