#include "host/settings_watcher.h"

#include "core/log.h"
#include "core/notification_center.h"

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>

namespace kaleon::host {

namespace {

constexpr std::uint32_t kFolderEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CREATE;

} // namespace

SettingsWatcher::SettingsWatcher(std::shared_ptr<ScreenSaverDefaults> defaults, std::string notificationName,
    std::optional<std::filesystem::path> userFolder)
    : m_defaults(std::move(defaults))
    , m_notificationName(std::move(notificationName))
    , m_folder(std::move(userFolder))
{
    const auto folder = m_defaults->file().parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        log(std::string("Cannot watch the settings for changes: ") + std::strerror(errno));
        return;
    }
    // Watch the folder, not the file: editors and our own store replace the file by renaming.
    m_settingsWatch = ::inotify_add_watch(m_fd, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_CREATE);
    if (m_settingsWatch < 0) {
        log("Cannot watch " + folder.string() + " for changes: " + std::strerror(errno));
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    watchFolder();
}

void SettingsWatcher::watchFolder()
{
    if (!m_folder || m_folderWatch >= 0)
        return;
    m_folderWatch = ::inotify_add_watch(m_fd, m_folder->c_str(), kFolderEvents);
    if (m_folderWatch < 0 && m_parentWatch < 0)
        m_parentWatch = ::inotify_add_watch(m_fd, m_folder->parent_path().c_str(), IN_CREATE | IN_MOVED_TO);
}

SettingsWatcher::~SettingsWatcher()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SettingsWatcher::poll()
{
    return takeChanges() && applyChanges();
}

bool SettingsWatcher::takeChanges()
{
    if (m_fd < 0)
        return false;
    const std::string fileName = m_defaults->file().filename().string();
    bool touched = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            if (event->wd == m_settingsWatch && event->len > 0 && fileName == event->name && !(event->mask & IN_CREATE))
                touched = true;
            if (event->wd == m_folderWatch && m_folderWatch >= 0) {
                touched = true;
                m_folderTouched = true;
            }
            // The folder came into being: watched from now on, and whatever it holds is new.
            if (event->wd == m_parentWatch && event->len > 0 && m_folder
                && m_folder->filename().string() == event->name) {
                watchFolder();
                touched = true;
                m_folderTouched = true;
            }
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return touched;
}

bool SettingsWatcher::applyChanges()
{
    const bool folderTouched = std::exchange(m_folderTouched, false);
    if (!m_defaults->reload() && !folderTouched)
        return false;
    NotificationCenter::defaultCenter().post(m_notificationName);
    return true;
}

} // namespace kaleon::host
