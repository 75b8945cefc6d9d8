#pragma once

#include "core/settings_codec.h"
#include "core/settings_files.h"
#include "core/system.h"

#include <functional>
#include <string>

namespace vlm {

// The texts the user sees when the settings file can't be read at start or can't be written (U+3000 at each end of
// the first, a space at each end of the second).
inline constexpr const char* kLoadErrorText = "\u3000開啟vlm1.cfg 錯誤!\u3000";
inline constexpr const char* kSaveErrorText = " 更改設定存檔錯誤 ";

// Portable: the settings live beside the executable while that folder can be written, and in the user's own folder
// once it can't. System: a program installed for every user keeps them in each user's own folder only.
enum class SettingsLayout { Portable, System };

// Where the settings file may be. ProgramFile is empty in the system layout, UserFile when the user has no folder
// of their own.
struct SettingsPlaces {
    std::string ProgramFile;
    std::string UserFile;
};

SettingsPlaces SettingsPlacesFor(SettingsLayout layout, const std::string& programDir, const std::string& userFolder);

// Tries to read a file that is there but could not be read at start, once a tick for about this long.
inline constexpr int kLoadRetries = 60;

// The settings in memory together with the file they live in.
//
// Loading: the user's file when there is one, else the one beside the program (the starting point of a portable
// copy). Saving: to the file the settings came from (or are to go to); when that place refuses for good (no right
// to, a read-only medium), to the user's file, which from then on is the one. A file that is there but could not be
// read is never replaced before it has been read: a save in that time first moves it aside (vlm1.cfg.unread).
class SettingsStore {
public:
    explicit SettingsStore(std::string path = {});

    // Where the settings are read from and go to now.
    const std::string& Path() const { return m_path; }
    void SetPlaces(SettingsPlaces places);
    const SettingsPlaces& Places() const { return m_places; }
    void SetFiles(SettingsFiles& files) { m_files = &files; }
    // Where notes on where the file went are written (the diagnostics).
    void SetLog(std::function<void(const std::string&)> log) { m_log = std::move(log); }

    Settings& Values() { return m_values; }
    const Settings& Values() const { return m_values; }

    // Reads the file, choosing it among the places; the settings keep their values unless it was read.
    sys::ReadStatus Load();
    // Whether the file found at start has not been read yet (nor moved aside by a save).
    bool Unread() const { return m_unread; }
    // While the file is unread and tries are left: reads it again, and when that works replaces the settings in
    // memory with it (over the defaults) and returns true.
    bool RetryLoad();
    // Writes the settings; false when no place could take them.
    bool Save();

private:
    void Note(const std::string& text) const;
    // Moves the unread file at m_path aside; Written when it is out of the way.
    sys::WriteStatus KeepUnreadFile();

    SettingsPlaces m_places;
    std::string m_path;
    SettingsFiles* m_files;
    std::function<void(const std::string&)> m_log;
    Settings m_values;
    bool m_unread = false;
    int m_retriesLeft = 0;
};

} // namespace vlm
