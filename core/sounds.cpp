/*
 * Finds the paths of the prelude music and the reminder bells. The constructor builds each music
 * path beside the program once. Every lookup then goes through Chosen, which prefers a copy at the
 * same relative path in the user's folder when a file is there, and otherwise falls back to the
 * program's copy.
 */
#include "core/sounds.h"

#include "core/rotation.h"
#include "core/system.h"

namespace vlm {

// clang-format off
const std::array<std::string_view, kMusicCount> MusicList {
    "Music/古琴.wav", "Music/夜雨.wav", "Music/山寺.wav", "Music/明月.wav", "Music/星河.wav", "Music/春江.wav",
    "Music/晚鐘.wav", "Music/晨鐘.wav", "Music/暮鼓.wav", "Music/曉霧.wav", "Music/松濤.wav", "Music/梅花.wav",
    "Music/歸鳥.wav", "Music/流水.wav", "Music/清泉.wav", "Music/清風.wav", "Music/漁舟.wav", "Music/白雲.wav",
    "Music/禪心.wav", "Music/秋月.wav", "Music/竹影.wav", "Music/落霞.wav", "Music/蓮池.wav", "Music/遠山.wav",
    "Music/長亭.wav", "Music/雲海.wav", "Music/靜夜.wav", "Music/高山.wav",
};

const std::array<std::string_view, 8> BellList {
    "bell1.wav", "bell1.wav", "bell1.wav", "bell1.wav",
    "bell3.wav", "bell3.wav", "bell3.wav", "bell3.wav",
};
// clang-format on

std::string ProgramDirOf(std::string_view executablePath)
{
    // For example, "/opt/vlm/vlm" ends its folder at index 8, which gives "/opt/vlm". A bare name
    // has no folder, so the current folder "." is used.
    const auto end = sys::FolderEnd(executablePath);
    if (end == std::string_view::npos)
        return ".";
    // An executable at a root gives "" here ("C:" on Windows): every path is then built as root + separator + name.
    return std::string(executablePath.substr(0, end));
}

SoundCatalogue::SoundCatalogue(std::string programDir, std::string userFolder)
    : m_programDir(std::move(programDir))
    , m_userFolder(std::move(userFolder))
{
    BuildMusicPaths();
}

void SoundCatalogue::BuildMusicPaths()
{
    // MusicList is written with "/", and NativePath turns it into the system's own separators.
    for (int i = 0; i < kMusicCount; ++i)
        m_musicPaths[i] = m_programDir + sys::kPathSeparator + sys::NativePath(MusicList[i]);
}

std::string SoundCatalogue::Chosen(std::string_view relative, const std::string& programPath) const
{
    // With no user folder there is nothing to prefer. The user's copy is checked on every call, so
    // a file added while the program runs is found at the next lookup.
    if (m_userFolder.empty())
        return programPath;
    std::string own = m_userFolder + sys::kPathSeparator + sys::NativePath(relative);
    return sys::IsFile(own) ? own : programPath;
}

std::string SoundCatalogue::PreludePath(int rotationCounter) const
{
    // One index addresses both MusicList and m_musicPaths, so the relative name and its program
    // path always match.
    const int index = rotation::PreludeIndex(rotationCounter);
    return Chosen(MusicList[index], m_musicPaths[index]);
}

std::string SoundCatalogue::BellPath(int bellChoice, int j) const
{
    // BellList has 8 entries, so bellChoice * kBellsPerReminder + j must stay below 8.
    const std::string_view name = BellList[bellChoice * kBellsPerReminder + j];
    return Chosen(name, m_programDir + sys::kPathSeparator + std::string(name));
}

} // namespace vlm
