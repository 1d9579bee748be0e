#pragma once

#include "host/screen_saver_defaults.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace kaleon::host {

// Watches a settings store's file (inotify). When another process has changed it, `poll`
// reloads the store and posts `notificationName` on the default notification centre, on the
// calling thread. Our own writes leave the stored values as they are, so they post nothing.
// It may watch a folder of the user's besides (shapes and palettes), whose every change posts
// the notification too; a folder that does not exist yet is watched for from its parent.
class SettingsWatcher {
public:
    SettingsWatcher(std::shared_ptr<ScreenSaverDefaults> defaults, std::string notificationName,
        std::optional<std::filesystem::path> folder = std::nullopt);
    ~SettingsWatcher();
    SettingsWatcher(const SettingsWatcher&) = delete;
    SettingsWatcher& operator=(const SettingsWatcher&) = delete;

    // The descriptor to wait on for readability; -1 when watching is not possible here.
    int fileDescriptor() const { return m_fd; }

    // Handles what happened since the last call, without blocking. Returns whether it posted.
    // The same as `takeChanges` followed, when they touched the file, by `applyChanges`.
    bool poll();

    // Reads what happened to the folder without blocking; whether the file was touched. May run
    // on another thread than the rest, one caller at a time.
    bool takeChanges();
    // Reloads the store and posts the notification when another process changed the values.
    // Returns whether it posted.
    bool applyChanges();

private:
    void watchFolder();

    std::shared_ptr<ScreenSaverDefaults> m_defaults;
    std::string m_notificationName;
    std::optional<std::filesystem::path> m_folder;
    int m_fd = -1;
    int m_settingsWatch = -1;
    int m_folderWatch = -1;
    int m_parentWatch = -1;
    bool m_folderTouched = false;
};

} // namespace kaleon::host
