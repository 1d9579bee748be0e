#include "host/x11/x11_canvas.h"

#include "core/log.h"

#include <atomic>
#include <cstdlib>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace kaleon::host::x11 {

namespace {

// Set by the error handler that stands in while shared memory is attached.
std::atomic<bool> g_attachFailed = false;

int onAttachError(Display*, XErrorEvent*)
{
    g_attachFailed = true;
    return 0;
}

} // namespace

Canvas::Canvas(Display* display, ::Window window, Visual* visual, int depth)
    : m_display(display)
    , m_window(window)
    , m_visual(visual)
    , m_depth(depth)
    , m_gc(XCreateGC(display, window, 0, nullptr), GCRelease { display })
{
}

Canvas::~Canvas()
{
    release();
}

bool Canvas::resize(int width, int height)
{
    release();
    m_image = sharedImage(width, height);
    if (!m_image)
        m_image = privateImage(width, height);
    if (!m_image)
        return false;
    if (m_image->bits_per_pixel != 32 || m_image->red_mask != 0xff0000 || m_image->green_mask != 0xff00
        || m_image->blue_mask != 0xff) {
        log("Kaleon draws on 24-bit colour displays only");
        release();
        return false;
    }
    m_target = anim::PixelBufferTarget::create(
        reinterpret_cast<std::uint8_t*>(m_image->data), width, height, m_image->bytes_per_line,
        [this](const gfx::PixelRegion& changed) { show(changed); }, [this] { waitUntilRead(); });
    return m_target != nullptr;
}

void Canvas::show(const gfx::PixelRegion& changed)
{
    if (changed.isEmpty())
        return;
    // One request for the box around what changed, the server copying only the pieces.
    const gfx::PixelRect& box = changed.bounds();
    m_clip.clear();
    for (const auto& rect : changed.rects())
        m_clip.push_back({ static_cast<short>(rect.x), static_cast<short>(rect.y),
            static_cast<unsigned short>(rect.width), static_cast<unsigned short>(rect.height) });
    const bool clipped = changed.rects().size() > 1;
    if (clipped)
        XSetClipRectangles(m_display, m_gc.get(), 0, 0, m_clip.data(), static_cast<int>(m_clip.size()), Unsorted);
    m_unreadRequest = NextRequest(m_display);
    if (m_shared)
        XShmPutImage(m_display, m_window, m_gc.get(), m_image.get(), box.x, box.y, box.x, box.y,
            static_cast<unsigned>(box.width), static_cast<unsigned>(box.height), False);
    else
        XPutImage(m_display, m_window, m_gc.get(), m_image.get(), box.x, box.y, box.x, box.y,
            static_cast<unsigned>(box.width), static_cast<unsigned>(box.height));
    if (clipped)
        XSetClipMask(m_display, m_gc.get(), None);
    XFlush(m_display);
    m_pixelsSent += static_cast<std::uint64_t>(changed.area());
}

void Canvas::waitUntilRead()
{
    // The server reads shared pixels when it gets to the request. Any event or reply it sent
    // since (the display's frame events, say) tells us it has: only when none has come is
    // there a round trip to wait for.
    if (m_shared && m_unreadRequest != 0 && LastKnownRequestProcessed(m_display) < m_unreadRequest)
        XSync(m_display, False);
    m_unreadRequest = 0;
}

Canvas::ImageHandle Canvas::sharedImage(int width, int height)
{
    if (!XShmQueryExtension(m_display))
        return nullptr;
    ImageHandle image(XShmCreateImage(m_display, m_visual, static_cast<unsigned>(m_depth), ZPixmap, nullptr, &m_segment,
        static_cast<unsigned>(width), static_cast<unsigned>(height)));
    if (!image)
        return nullptr;
    m_segment.shmid = ::shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
    if (m_segment.shmid < 0)
        return nullptr;
    m_segment.shmaddr = image->data = static_cast<char*>(::shmat(m_segment.shmid, nullptr, 0));
    m_segment.readOnly = False;
    const bool mapped = reinterpret_cast<std::intptr_t>(image->data) != -1;
    // A server that cannot reach our memory (another machine's) says so with an error.
    XSync(m_display, False);
    g_attachFailed = false;
    const auto previous = XSetErrorHandler(onAttachError);
    const bool attached = mapped && XShmAttach(m_display, &m_segment);
    XSync(m_display, False);
    XSetErrorHandler(previous);
    // Gone once both sides let go, whatever happens to us.
    ::shmctl(m_segment.shmid, IPC_RMID, nullptr);
    if (!attached || g_attachFailed) {
        if (mapped)
            ::shmdt(image->data);
        image->data = nullptr; // the shared pixels are not the image's to free
        return nullptr;
    }
    m_shared = true;
    return image;
}

Canvas::ImageHandle Canvas::privateImage(int width, int height)
{
    const int stride = width * 4;
    auto* pixels = static_cast<char*>(std::calloc(static_cast<size_t>(stride) * height, 1));
    if (!pixels)
        return nullptr;
    ImageHandle image(XCreateImage(m_display, m_visual, static_cast<unsigned>(m_depth), ZPixmap, 0, pixels,
        static_cast<unsigned>(width), static_cast<unsigned>(height), 32, stride));
    if (!image)
        std::free(pixels);
    return image; // NOLINT(clang-analyzer-unix.Malloc): the image owns the pixels now
}

void Canvas::release()
{
    m_target.reset();
    if (m_image && m_shared) {
        XShmDetach(m_display, &m_segment);
        XSync(m_display, False);
        ::shmdt(m_segment.shmaddr);
        m_image->data = nullptr;
    }
    m_image.reset();
    m_shared = false;
    m_unreadRequest = 0;
}

} // namespace kaleon::host::x11
