/*
 * Keeps the settings in memory and decides which of two files holds them: one in the program
 * folder and one in the user's folder. Load prefers the user's file and reads the program's only
 * when the user's is missing. A file that exists but cannot be read is marked unread. RetryLoad
 * then tries it again a limited number of times, and Save first moves it aside so it is never
 * written over. Save writes where the settings are now, and moves them to the user's file only
 * when that place refuses with Denied.
 */
#include "core/settings_store.h"

#include <utility>
#include <vector>

namespace vlm {

namespace {

// A path with no folder part is taken to lie in the current folder.
std::string FolderOfFile(const std::string& path)
{
    const auto end = sys::FolderEnd(path);
    return end == std::string::npos ? std::string(".") : path.substr(0, end);
}

// How many names the moved-aside unread files may take before a save gives up.
constexpr int kAsideNames = 10;

} // namespace

// Either place may stay empty: the program file exists only for the portable layout, and the user
// file only when a user folder is given.
SettingsPlaces SettingsPlacesFor(SettingsLayout layout, const std::string& programDir, const std::string& userFolder)
{
    SettingsPlaces places;
    if (layout == SettingsLayout::Portable)
        places.ProgramFile = programDir + sys::kPathSeparator + kSettingsFileName;
    if (!userFolder.empty())
        places.UserFile = userFolder + sys::kPathSeparator + kSettingsFileName;
    return places;
}

// A single path becomes the program file, with no user file, using the system's file operations.
SettingsStore::SettingsStore(std::string path)
    : m_files(&SystemSettingsFiles())
{
    SetPlaces({ std::move(path), {} });
}

void SettingsStore::SetPlaces(SettingsPlaces places)
{
    m_places = std::move(places);
    // Until Load runs, the program file is preferred.
    m_path = m_places.ProgramFile.empty() ? m_places.UserFile : m_places.ProgramFile;
    m_unread = false;
    m_retriesLeft = 0;
}

void SettingsStore::Note(const std::string& text) const
{
    if (m_log)
        m_log(text);
}

sys::ReadStatus SettingsStore::Load()
{
    m_unread = false;
    m_retriesLeft = 0;
    // Once the user's file exists it is the one: a portable copy that once had to move its settings there keeps
    // them there, even where its own folder can be written again.
    sys::FileContents file;
    if (!m_places.UserFile.empty()) {
        file = m_files->Read(m_places.UserFile);
        m_path = m_places.UserFile;
    }
    // A user file that was read, or that is unreadable, stays the chosen one. The program file is
    // not tried in either case, so an unreadable user file is never masked by an older program
    // copy.
    if (!m_places.ProgramFile.empty() && (m_places.UserFile.empty() || file.Status == sys::ReadStatus::Missing)) {
        file = m_files->Read(m_places.ProgramFile);
        m_path = m_places.ProgramFile;
    }
    if (file.Status == sys::ReadStatus::Read)
        DecodeSettings(file.Bytes.data(), file.Bytes.size(), m_values);
    if (file.Status == sys::ReadStatus::Unreadable) {
        m_unread = true;
        m_retriesLeft = kLoadRetries;
        Note("cannot read " + m_path + " now: trying again, and not writing over it until it has been read");
    }
    return file.Status;
}

bool SettingsStore::RetryLoad()
{
    if (!m_unread || m_retriesLeft <= 0)
        return false;
    --m_retriesLeft;
    // This reads m_path, the file Load settled on.
    const sys::FileContents file = m_files->Read(m_path);
    if (file.Status == sys::ReadStatus::Read) {
        m_unread = false;
        m_retriesLeft = 0;
        // The values are reset before decoding, so fields a short file lacks take their defaults
        // rather than whatever is in memory.
        m_values = Settings {};
        DecodeSettings(file.Bytes.data(), file.Bytes.size(), m_values);
        Note("read " + m_path + " at last");
        return true;
    }
    if (file.Status != sys::ReadStatus::Unreadable) {
        // Gone or replaced by something else meanwhile: nothing is left to protect.
        m_unread = false;
        m_retriesLeft = 0;
        Note("stopped trying to read " + m_path + ": it is no longer an unreadable file");
        return false;
    }
    if (m_retriesLeft == 0)
        Note("gave up reading " + m_path + " for now; a save will keep it aside first");
    return false;
}

sys::WriteStatus SettingsStore::KeepUnreadFile()
{
    // The names are tried in order: path.unread, then path.unread-2 up to path.unread-10. Only the
    // first free name is attempted, and its result, success or failure, is returned.
    for (int n = 1; n <= kAsideNames; ++n) {
        const std::string aside = m_path + ".unread" + (n == 1 ? std::string() : "-" + std::to_string(n));
        if (m_files->Exists(aside))
            continue;
        const sys::WriteStatus moved = m_files->MoveAside(m_path, aside);
        if (moved == sys::WriteStatus::Written) {
            m_unread = false;
            m_retriesLeft = 0;
            Note("kept the unread " + m_path + " as " + aside);
        } else {
            Note("cannot keep the unread " + m_path + " aside as " + aside);
        }
        return moved;
    }
    Note("cannot keep the unread " + m_path + " aside: every name for it is taken");
    return sys::WriteStatus::Failed;
}

bool SettingsStore::Save()
{
    const SettingsBytes bytes = EncodeSettings(m_values);
    // Where the settings are now; then, when that place refuses for good, the user's own file.
    std::vector<std::string> places { m_path };
    if (!m_places.UserFile.empty() && m_places.UserFile != m_path)
        places.push_back(m_places.UserFile);

    for (const std::string& place : places) {
        sys::WriteStatus status = sys::WriteStatus::Written;
        // An unread file at the current path must be moved aside before anything is written there.
        // If that move fails, nothing is written.
        if (place == m_path && m_unread)
            status = KeepUnreadFile();
        // The user's folder may not exist yet, so it is made before the file is written. A failure
        // counts as Denied, which lets the loop end.
        if (status == sys::WriteStatus::Written && place == m_places.UserFile
            && !m_files->MakeFolders(FolderOfFile(place))) {
            Note("cannot make the folder " + FolderOfFile(place));
            status = sys::WriteStatus::Denied;
        }
        bool inPlace = false;
        if (status == sys::WriteStatus::Written)
            status = WriteSettingsFile(*m_files, place, bytes, &inPlace);
        if (inPlace && status == sys::WriteStatus::Written)
            Note("wrote " + place + " in place: its folder takes no new files");
        if (status == sys::WriteStatus::Written) {
            // A write that succeeded at the user's file after the current place was denied makes
            // that file the path for later loads and saves.
            if (place != m_path) {
                Note("cannot write " + m_path + ": the settings live in " + place + " from now on");
                m_path = place;
                m_unread = false;
                m_retriesLeft = 0;
            }
            return true;
        }
        // Something that may pass (the file in use, a full disk) is no reason to move the settings elsewhere.
        if (status != sys::WriteStatus::Denied)
            return false;
    }
    // Every place refused with Denied.
    return false;
}

} // namespace vlm
