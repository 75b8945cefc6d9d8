#include "core/settings_files.h"

namespace vlm {

namespace {

class SystemFiles final : public SettingsFiles {
public:
    sys::FileContents Read(const std::string& path) override { return sys::ReadRegularFile(path, kSettingsFileSize); }
    sys::WriteStatus Replace(const std::string& path, const std::vector<unsigned char>& bytes) override
    {
        return sys::ReplaceFile(path, bytes);
    }
    sys::WriteStatus WriteInPlace(const std::string& path, const std::vector<unsigned char>& bytes) override
    {
        return sys::WriteInPlace(path, bytes);
    }
    sys::WriteStatus MoveAside(const std::string& path, const std::string& newPath) override
    {
        return sys::MoveAside(path, newPath);
    }
    bool Exists(const std::string& path) override { return sys::Exists(path); }
    bool MakeFolders(const std::string& path) override { return sys::MakeFolders(path); }
};

} // namespace

SettingsFiles& SystemSettingsFiles()
{
    static SystemFiles files;
    return files;
}

sys::WriteStatus WriteSettingsFile(
    SettingsFiles& files, const std::string& path, const SettingsBytes& bytes, bool* inPlace)
{
    const std::vector<unsigned char> data(bytes.begin(), bytes.end());
    const sys::WriteStatus replaced = files.Replace(path, data);
    // A folder that takes no new files may still let its files be written (a common Windows ACL; a 555 folder
    // holding a 644 file): the file is written where it is, in one write.
    if (replaced == sys::WriteStatus::NoTemporary) {
        if (inPlace)
            *inPlace = true;
        return files.WriteInPlace(path, data);
    }
    return replaced;
}

} // namespace vlm
