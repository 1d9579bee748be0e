#include "host/x11/x11_host.h"

#include "anim/cairo_target.h"
#include "core/c_handle.h"
#include "core/ending.h"
#include "core/log.h"
#include "host/view_session.h"
#include "host/x11/x11_canvas.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xpresent.h>
#include <X11/keysym.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <type_traits>
#include <unistd.h>

namespace kaleon::host::x11 {

namespace {

constexpr double kFrameRatePeriod = 1.0;

std::atomic<bool> g_windowGone = false;

int onXError(Display*, XErrorEvent* error)
{
    if (error->error_code == BadWindow || error->error_code == BadDrawable)
        g_windowGone = true;
    return 0;
}

// The server went away: there is nothing left to draw on, and nothing to say about it.
int onXIOError(Display*)
{
    ::_exit(0);
}

using DisplayHandle = CHandle<Display, XCloseDisplay>;

double secondsNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Frames a second and the time of the last frame step, in a box at the top left.
class FrameRateOverlay {
public:
    static constexpr gfx::PixelRect kBox { 8, 8, 250, 26 };

    void frameDrawn() { ++m_frames; }
    // Takes the count once a period; returns whether the text changed.
    bool update(double now)
    {
        if (now - m_since < kFrameRatePeriod)
            return false;
        char text[64];
        std::snprintf(text, sizeof text, "%.1f fps   step %.1f ms", m_frames / (now - m_since), m_stepTime * 1000);
        m_text = text;
        m_frames = 0;
        m_since = now;
        m_changed = true;
        return true;
    }
    void stepTook(double seconds) { m_stepTime = seconds; }
    // Whether the box must be drawn afresh (its text changed since it was last drawn).
    bool changed() const { return m_changed; }

    void draw(cairo_t* context)
    {
        cairo_save(context);
        cairo_rectangle(context, kBox.x, kBox.y, kBox.width, kBox.height);
        cairo_set_source_rgba(context, 0, 0, 0, 0.6);
        cairo_fill(context);
        cairo_select_font_face(context, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(context, 14);
        cairo_set_source_rgb(context, 1, 1, 1);
        cairo_move_to(context, kBox.x + 8, kBox.y + 18);
        cairo_show_text(context, m_text.c_str());
        cairo_restore(context);
        m_changed = false;
    }

private:
    int m_frames = 0;
    double m_since = 0;
    double m_stepTime = 0;
    std::string m_text = "...";
    bool m_changed = true;
};

::Window makeOwnWindow(Display* display, const X11Options& options, Atom deleteWindow)
{
    const int screen = DefaultScreen(display);
    const ::Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0,
        static_cast<unsigned>(options.windowSize.width), static_cast<unsigned>(options.windowSize.height), 0,
        BlackPixel(display, screen), BlackPixel(display, screen));
    XStoreName(display, window, options.title.c_str());
    Atom protocols[] = { deleteWindow };
    XSetWMProtocols(display, window, protocols, 1);
    XSelectInput(display, window, StructureNotifyMask | ExposureMask | KeyPressMask);
    XMapWindow(display, window);
    return window;
}

} // namespace

std::optional<unsigned long> parseWindowId(std::string_view text)
{
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    unsigned long id = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), id, base);
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() || id == 0)
        return std::nullopt;
    return id;
}

namespace {

// One view shown in one X window until it is told to end: drawing what changed, waiting for
// the next thing to do, and handling the window's events, in turns.
class Session {
public:
    Session(Display* display, ::Window window, bool ownWindow, Atom deleteWindow, const X11Options& options,
        SettingsWatcher* watcher, int signalPipe)
        : m_display(display)
        , m_window(window)
        , m_ownWindow(ownWindow)
        , m_deleteWindow(deleteWindow)
        , m_watcher(watcher)
        , m_signalPipe(signalPipe)
        , m_loop(1.0 / options.movingFramesPerSecond)
    {
        if (options.showFrameRate)
            m_overlay.emplace();
    }
    ~Session()
    {
        if (m_presentEvents)
            XPresentFreeInput(m_display, m_window, m_presentEvents);
    }

    // Shows the view until it is told to end; returns the exit status.
    int run(const XWindowAttributes& attributes, const ViewFactory& makeView)
    {
        m_canvas = std::make_unique<Canvas>(m_display, m_window, attributes.visual, attributes.depth);
        if (!m_canvas->resize(attributes.width, attributes.height))
            return 1;
        m_start = secondsNow();
        const gfx::Rect frame { 0, 0, static_cast<double>(attributes.width), static_cast<double>(attributes.height) };
        m_session = ViewSession::make(makeView, frame, 1.0, Screen { frame, 1.0 }, elapsed());
        if (!m_session)
            return 1;
        m_session->setTarget(&m_canvas->target(), 1.0);
        m_loop.add(*m_session);
        watchTheDisplaysBeat();

        while (m_running && !g_windowGone) {
            draw();
            wait();
            handleEvents();
        }
        m_loop.remove(*m_session);
        if (m_overlay)
            logSummary();
        m_session.reset();
        return m_status;
    }

    // The signal that ended the session, if one did.
    int endingSignal() const { return m_endingSignal; }

private:
    double elapsed() const { return secondsNow() - m_start; }

    // Where the server has the Present extension, it tells us each time the display shows a new
    // frame (on a virtual server, about 60 times a second): the pictures of a slide follow that
    // beat rather than a timer of ours.
    void watchTheDisplaysBeat()
    {
        int opcode = 0;
        int eventBase = 0;
        int errorBase = 0;
        if (!XPresentQueryExtension(m_display, &opcode, &eventBase, &errorBase))
            return;
        m_presentOpcode = opcode;
        m_presentEvents = XPresentSelectInput(m_display, m_window, PresentCompleteNotifyMask);
    }

    // Asks to hear of the display's next frame, unless that was asked already.
    void awaitTheDisplaysNextFrame()
    {
        if (!m_presentEvents || m_frameAwaited)
            return;
        XPresentNotifyMSC(m_display, m_window, ++m_presentSerial, m_lastFrameCount + 1, 0, 0);
        XFlush(m_display);
        m_frameAwaited = true;
    }

    // Runs what is due and draws what changed.
    void draw()
    {
        const double now = elapsed();
        m_tally.turn(now, m_loop.isMoving());
        m_loop.advance(now);
        if (m_overlay && m_loop.framesRun() > 0)
            m_overlay->stepTook(elapsed() - now);
        const bool overlayChanged = m_overlay && m_overlay->update(elapsed());
        if (m_loop.isMoving())
            awaitTheDisplaysNextFrame();
        if (!m_session->needsDraw() && !overlayChanged)
            return;
        if (!m_loop.pictureDue(elapsed()))
            return;
        const bool treeChanged = m_session->needsDraw();
        if (overlayChanged)
            m_session->invalidate(FrameRateOverlay::kBox);
        const gfx::PixelRect changed = m_session->draw(elapsed());
        m_loop.pictureDrawn(now);
        if (!changed.isEmpty())
            m_tally.pictureDrawn();
        if (m_overlay) {
            if (treeChanged)
                m_overlay->frameDrawn();
            if (!changed.intersected(FrameRateOverlay::kBox).isEmpty() || m_overlay->changed()) {
                m_canvas->waitUntilRead();
                m_overlay->draw(m_canvas->target().context());
                m_canvas->target().present(FrameRateOverlay::kBox);
            }
        }
    }

    // While something moves, comes back for the next picture; otherwise sleeps until the next
    // frame call, a settings change, an event or a signal.
    void wait()
    {
        double wait = m_loop.secondsToWait(elapsed());
        // The display's frames wake us for the pictures of a slide; the timer only stands in
        // should they stop coming.
        if (m_loop.isMoving() && m_frameAwaited)
            wait = std::min(m_loop.secondsToNextFrameCall(elapsed()), 2 * m_loop.movingFramePeriod());
        if (m_overlay)
            wait = std::min(wait, kFrameRatePeriod);
        std::array<pollfd, 3> watched {
            pollfd { ConnectionNumber(m_display), POLLIN, 0 },
            pollfd { m_signalPipe, POLLIN, 0 },
            pollfd { m_watcher ? m_watcher->fileDescriptor() : -1, POLLIN, 0 },
        };
        if (XPending(m_display) == 0)
            ::poll(watched.data(), watched.size(), std::max(0, static_cast<int>(std::ceil(wait * 1000))));
        if (watched[1].revents & POLLIN) {
            m_endingSignal = receivedEndingSignal(m_signalPipe);
            m_running = false;
        }
        if (m_watcher && (watched[2].revents & POLLIN))
            m_watcher->poll();
    }

    void handleEvents()
    {
        while (m_running && XPending(m_display) > 0) {
            XEvent event {};
            XNextEvent(m_display, &event);
            switch (event.type) {
            case ConfigureNotify:
                if (event.xconfigure.window == m_window)
                    resize(event.xconfigure.width, event.xconfigure.height);
                break;
            case Expose:
                m_session->invalidate();
                break;
            case DestroyNotify:
                if (event.xdestroywindow.window == m_window)
                    m_running = false;
                break;
            case ClientMessage:
                if (m_ownWindow && static_cast<Atom>(event.xclient.data.l[0]) == m_deleteWindow)
                    m_running = false;
                break;
            case KeyPress: {
                const KeySym key = XLookupKeysym(&event.xkey, 0);
                if (m_ownWindow && (key == XK_Escape || key == XK_q))
                    m_running = false;
                break;
            }
            case GenericEvent:
                if (event.xcookie.extension == m_presentOpcode && XGetEventData(m_display, &event.xcookie)) {
                    if (event.xcookie.evtype == PresentCompleteNotify) {
                        const auto* complete = static_cast<XPresentCompleteNotifyEvent*>(event.xcookie.data);
                        m_lastFrameCount = complete->msc;
                        m_frameAwaited = false;
                    }
                    XFreeEventData(m_display, &event.xcookie);
                }
                break;
            default:
                break;
            }
        }
    }

    void resize(int width, int height)
    {
        const auto& frame = m_session->view().frame();
        if (width == static_cast<int>(frame.width()) && height == static_cast<int>(frame.height()))
            return;
        m_session->setTarget(nullptr, 1.0);
        if (!m_canvas->resize(width, height)) {
            m_running = false;
            m_status = 1;
            return;
        }
        m_session->setTarget(&m_canvas->target(), 1.0);
        m_session->resize({ static_cast<double>(width), static_cast<double>(height) }, 1.0);
    }

    // What --fps says at the end: how much was drawn and sent while shapes moved.
    void logSummary()
    {
        m_tally.sent(static_cast<std::int64_t>(m_canvas->pixelsSent()));
        log(m_tally.summary(elapsed(), "the X server"));
    }

    Display* m_display;
    ::Window m_window;
    bool m_ownWindow;
    Atom m_deleteWindow;
    SettingsWatcher* m_watcher;
    int m_signalPipe;
    std::optional<FrameRateOverlay> m_overlay;

    std::unique_ptr<Canvas> m_canvas;
    std::unique_ptr<ViewSession> m_session;
    FrameLoop m_loop;
    int m_presentOpcode = -1;
    XID m_presentEvents = 0;
    std::uint32_t m_presentSerial = 0;
    std::uint64_t m_lastFrameCount = 0; // the display's, as Present counts its frames
    bool m_frameAwaited = false;
    double m_start = 0;
    PictureTally m_tally;
    bool m_running = true;
    int m_status = 0;
    int m_endingSignal = 0;
};

std::string windowIdText(::Window window)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", window);
    return text;
}

struct Ended {
    int status = 0;
    int signal = 0; // the one that ended the session, if one did
};

Ended show(const X11Options& options, const ViewFactory& makeView, SettingsWatcher* watcher)
{
    const DisplayHandle display(XOpenDisplay(nullptr));
    if (!display) {
        const char* name = std::getenv("DISPLAY");
        log(std::string("Cannot open the X display ") + (name ? name : "(DISPLAY is not set)"));
        return { 1 };
    }
    XSetErrorHandler(onXError);
    XSetIOErrorHandler(onXIOError);
    // However long a frame takes, the process ends soon after it is told to, or after the
    // server has gone.
    const int signalPipe = watchEndingSignals();
    endWhenHungUp(ConnectionNumber(display.get()));

    const Atom deleteWindow = XInternAtom(display.get(), "WM_DELETE_WINDOW", False);
    const bool ownWindow = !options.windowId && options.ownWindow;
    ::Window window = RootWindow(display.get(), DefaultScreen(display.get()));
    if (options.windowId)
        window = *options.windowId;
    else if (ownWindow)
        window = makeOwnWindow(display.get(), options, deleteWindow);

    XWindowAttributes attributes {};
    if (!XGetWindowAttributes(display.get(), window, &attributes) || g_windowGone) {
        log("There is no X window " + windowIdText(window));
        return { 1 };
    }
    // Only these on someone else's window: its input belongs to its owner.
    if (!ownWindow)
        XSelectInput(display.get(), window, StructureNotifyMask | ExposureMask);
    // XScreenSaver asks for backing store on the window it hands over, and the server then keeps
    // the window in a pixmap of its own: each picture is drawn there and copied again to the
    // screen, which costs the server about three times as much. We keep the whole picture and
    // draw again what is exposed, so the window is better without.
    if (!ownWindow && window != RootWindow(display.get(), DefaultScreen(display.get()))
        && attributes.backing_store != NotUseful) {
        XSetWindowAttributes unbacked {};
        unbacked.backing_store = NotUseful;
        XChangeWindowAttributes(display.get(), window, CWBackingStore, &unbacked);
    }

    Session session(display.get(), window, ownWindow, deleteWindow, options, watcher, signalPipe);
    Ended ended { session.run(attributes, makeView), session.endingSignal() };
    if (ownWindow && !g_windowGone)
        XDestroyWindow(display.get(), window);
    // A signal may have come just after the window went away.
    if (unsigned char received = 0; ended.signal == 0 && ::read(signalPipe, &received, 1) == 1)
        ended.signal = received;
    return ended;
}

} // namespace

int runX11(const X11Options& options, const ViewFactory& makeView, SettingsWatcher* watcher)
{
    const Ended ended = show(options, makeView, watcher);
    // Everything is put away: end by the signal, as whoever sent it expects.
    if (ended.signal != 0) {
        ::signal(ended.signal, SIG_DFL);
        ::raise(ended.signal);
    }
    return ended.status;
}

} // namespace kaleon::host::x11
