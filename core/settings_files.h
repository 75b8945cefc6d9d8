#pragma once

#include "core/settings_codec.h"
#include "core/system.h"

#include <string>
#include <vector>

namespace vlm {

// The file operations the settings need; the system's own (SystemSettingsFiles) or, in tests, a fake.
class SettingsFiles {
public:
    virtual ~SettingsFiles() = default;
    virtual sys::FileContents Read(const std::string& path) = 0;
    virtual sys::WriteStatus Replace(const std::string& path, const std::vector<unsigned char>& bytes) = 0;
    virtual sys::WriteStatus WriteInPlace(const std::string& path, const std::vector<unsigned char>& bytes) = 0;
    virtual sys::WriteStatus MoveAside(const std::string& path, const std::string& newPath) = 0;
    virtual bool Exists(const std::string& path) = 0;
    virtual bool MakeFolders(const std::string& path) = 0;
};

SettingsFiles& SystemSettingsFiles();

// Writes the file at `path` the best way its folder allows: replaced atomically (a link's target, when it is a
// symbolic link); written in place when no temporary file may be made beside it but the file itself may be written
// (then `inPlace`, when given, is set).
sys::WriteStatus WriteSettingsFile(
    SettingsFiles& files, const std::string& path, const SettingsBytes& bytes, bool* inPlace = nullptr);

} // namespace vlm
