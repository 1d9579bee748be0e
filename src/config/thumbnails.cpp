#include "config/thumbnails.h"

#include "config/shape_library.h"
#include "core/file.h"
#include "core/log.h"
#include "supply/hex_color.h"
#include "supply/svg_manager.h"

#include <cstdlib>
#include <functional>
#include <gtk/gtk.h>

namespace kaleon::config {

namespace {

std::filesystem::path cacheFolder()
{
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache)
        return std::filesystem::path(cache) / "kaleon" / "thumbnails";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".cache" / "kaleon" / "thumbnails";
    return {};
}

// One finished thumbnail on its way to the main loop.
struct Delivered {
    std::weak_ptr<bool> alive;
    ThumbnailMaker::Delivery* deliver;
    size_t ticket;
    std::shared_ptr<gfx::Bitmap> bitmap;
    std::string why;
};

} // namespace

ThumbnailMaker::ThumbnailMaker(Delivery deliver, int threads)
    : m_deliver(std::move(deliver))
{
    for (int i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { work(); });
}

ThumbnailMaker::~ThumbnailMaker()
{
    *m_alive = false;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

size_t ThumbnailMaker::request(ThumbnailRequest request)
{
    std::lock_guard lock(m_mutex);
    const size_t ticket = m_nextTicket++;
    m_jobs.push_back({ ticket, std::move(request) });
    m_wake.notify_one();
    return ticket;
}

void ThumbnailMaker::cancelPending()
{
    std::lock_guard lock(m_mutex);
    m_jobs.clear();
}

std::filesystem::path ThumbnailMaker::cacheFile(const ThumbnailRequest& request)
{
    const auto folder = cacheFolder();
    if (folder.empty())
        return {};
    std::error_code error;
    const auto size = std::filesystem::file_size(request.file, error);
    const auto time = std::filesystem::last_write_time(request.file, error).time_since_epoch().count();
    const std::string key = request.file.string() + "|" + std::to_string(size) + "|" + std::to_string(time) + "|"
        + supply::hexadecimalValue(request.background) + supply::hexadecimalValue(request.color) + "|"
        + std::to_string(request.side) + (request.usersOwn ? "|own" : "");
    return folder / (std::to_string(std::hash<std::string> {}(key)) + ".png");
}

void ThumbnailMaker::work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_stopping)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        std::shared_ptr<gfx::Bitmap> bitmap;
        const auto cached = cacheFile(job.request);
        std::error_code error;
        if (!cached.empty() && std::filesystem::exists(cached, error)) {
            if (auto read = gfx::Bitmap::readPNG(cached))
                bitmap = *read;
        }
        if (!bitmap) {
            // What reading says about a bad file is the page's to show, not the log's.
            ThreadLogCapture quiet;
            bitmap = supply::shapeThumbnail(
                job.request.file, job.request.usersOwn, job.request.side, job.request.background, job.request.color);
            if (bitmap && !cached.empty()) {
                std::filesystem::create_directories(cached.parent_path(), error);
                (void)bitmap->writePNG(cached);
            }
        }
        std::string why;
        if (!bitmap)
            why = ShapeLibrary::refusalReason(job.request.file).value_or("draws nothing");
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE,
            [](gpointer data) -> gboolean {
                const auto* delivered = static_cast<Delivered*>(data);
                if (const auto alive = delivered->alive.lock(); alive && *alive)
                    (*delivered->deliver)(delivered->ticket, delivered->bitmap, delivered->why);
                return G_SOURCE_REMOVE;
            },
            new Delivered { m_alive, &m_deliver, job.ticket, std::move(bitmap), std::move(why) },
            [](gpointer data) { delete static_cast<Delivered*>(data); });
    }
}

} // namespace kaleon::config
