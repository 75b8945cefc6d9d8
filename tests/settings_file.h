#pragma once

#include "core/settings_files.h"
#include "core/system.h"

#include <string>

namespace vlm::test {

// Reads the settings file at `path` over `settings`; false when it is not a regular file or can't be read.
inline bool LoadSettingsFile(const std::string& path, Settings& settings)
{
    const sys::FileContents file = sys::ReadRegularFile(path, kSettingsFileSize);
    if (file.Status != sys::ReadStatus::Read)
        return false;
    DecodeSettings(file.Bytes.data(), file.Bytes.size(), settings);
    return true;
}

// Writes the settings file at `path` as the program does; false, with the old file untouched, on any failure.
inline bool SaveSettingsFile(const std::string& path, const Settings& settings)
{
    return WriteSettingsFile(SystemSettingsFiles(), path, EncodeSettings(settings)) == sys::WriteStatus::Written;
}

} // namespace vlm::test
