#pragma once

#include "gfx/bitmap.h"
#include "gfx/color.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kaleon::config {

// What one thumbnail is made of: the shape, whether it is the user's, its size and colours.
struct ThumbnailRequest {
    std::filesystem::path file;
    bool usersOwn = false;
    int side = 96; // pixels
    gfx::Color background;
    gfx::Color color;
};

// Makes shape thumbnails on threads of its own, and keeps them on disk under
// $XDG_CACHE_HOME/kaleon/thumbnails (by file, its size and time, and the colours), so a page of
// hundreds of shapes opens at once and fills in as they come. Results are handed to `deliver`
// on the main loop, in the order they are done; a bitmap is empty for a shape that draws
// nothing. Dropping the maker stops its threads and delivers nothing more.
class ThumbnailMaker {
public:
    // The picture, or (empty) why the shape cannot be drawn.
    using Delivery = std::function<void(size_t ticket, std::shared_ptr<gfx::Bitmap> bitmap, const std::string& why)>;

    explicit ThumbnailMaker(Delivery deliver, int threads = 2);
    ~ThumbnailMaker();
    ThumbnailMaker(const ThumbnailMaker&) = delete;
    ThumbnailMaker& operator=(const ThumbnailMaker&) = delete;

    // Queues a thumbnail; its ticket comes back with it.
    size_t request(ThumbnailRequest request);
    // Forgets what is queued and not begun (a page rebuilt); what is under way is delivered.
    void cancelPending();

    // The cached picture file for a request.
    static std::filesystem::path cacheFile(const ThumbnailRequest& request);

private:
    struct Job {
        size_t ticket;
        ThumbnailRequest request;
    };
    void work();

    Delivery m_deliver;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true); // read on the main loop only
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    size_t m_nextTicket = 0;
    std::vector<std::thread> m_threads;
};

} // namespace kaleon::config
