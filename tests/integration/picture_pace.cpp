// Watches how evenly Kaleon's pictures reach the X server while shapes slide: makes a window,
// runs `kaleon --window-id` in it, and as a second X client takes the window's damage
// (XDamage) for a number of seconds. Damage that comes within a few milliseconds of the last
// is one picture; a pause of more than 150 ms ends a slide. For every whole slide it checks the
// pictures a second and the longest gap between two over its middle 70 %: as a slide begins
// and ends the shape moves less than a pixel a picture, so a picture may change nothing, and
// nothing that does not change is sent. It also says, over all slides, within what gap 99 % of
// the pictures came.
//
//     picture_pace KALEON SECONDS MIN_RATE MAX_RATE MAX_GAP_MS [KALEON OPTIONS...]
// Exit status 0 when every slide keeps to the limits, 1 when one does not, 77 when the X server
// has no Damage extension.

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kOnePicture = 0.004;
constexpr double kBetweenSlides = 0.150;

double secondsNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: picture_pace KALEON SECONDS MIN_RATE MAX_RATE MAX_GAP_MS [OPTIONS...]\n");
        return 2;
    }
    const double seconds = std::atof(argv[2]);
    const double minRate = std::atof(argv[3]);
    const double maxRate = std::atof(argv[4]);
    const double maxGap = std::atof(argv[5]) / 1000;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::printf("SKIPPED: no X display\n");
        return 77;
    }
    int damageEvent = 0;
    int damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::printf("SKIPPED: the X server has no Damage extension\n");
        return 77;
    }
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1280, 720, 0, 0, 0);
    XMapWindow(display, window);
    const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
    XSync(display, False);

    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", window);
    std::vector<char*> command { argv[1], const_cast<char*>("--window-id"), id };
    for (int i = 6; i < argc; ++i)
        command.push_back(argv[i]);
    command.push_back(nullptr);
    const pid_t kaleon = ::fork();
    if (kaleon == 0) {
        ::execv(command[0], command.data());
        ::_exit(127);
    }

    std::vector<double> pictures;
    const double start = secondsNow();
    while (secondsNow() - start < seconds) {
        pollfd watched { ConnectionNumber(display), POLLIN, 0 };
        if (XPending(display) == 0)
            ::poll(&watched, 1, 100);
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != damageEvent + XDamageNotify)
                continue;
            XDamageSubtract(display, damage, None, None);
            const double now = secondsNow();
            if (pictures.empty() || now - pictures.back() > kOnePicture)
                pictures.push_back(now);
        }
    }
    ::kill(kaleon, SIGTERM);
    int status = 0;
    ::waitpid(kaleon, &status, 0);

    // Slides: runs of pictures without a pause. The first and last may be cut by the watch.
    std::vector<std::pair<size_t, size_t>> slides;
    size_t begin = 0;
    for (size_t i = 1; i <= pictures.size(); ++i) {
        if (i == pictures.size() || pictures[i] - pictures[i - 1] > kBetweenSlides) {
            slides.emplace_back(begin, i);
            begin = i;
        }
    }
    int checked = 0;
    bool good = true;
    std::vector<double> gaps; // of every slide checked
    for (size_t s = 1; s + 1 < slides.size(); ++s) {
        auto [first, end] = slides[s];
        if (end - first < 30)
            continue; // a picture or two of a settings change, not a slide
        const double begins = pictures[first];
        const double length = pictures[end - 1] - begins;
        while (pictures[first] < begins + length * 0.15)
            ++first;
        while (pictures[end - 1] > begins + length * 0.85)
            --end;
        const double span = pictures[end - 1] - pictures[first];
        const double rate = static_cast<double>(end - first - 1) / span;
        double gap = 0;
        for (size_t i = first + 1; i < end; ++i) {
            gap = std::max(gap, pictures[i] - pictures[i - 1]);
            gaps.push_back(pictures[i] - pictures[i - 1]);
        }
        const bool kept = rate >= minRate && rate <= maxRate && gap <= maxGap;
        std::printf("slide %d: %zu pictures in %.2f s, %.1f a second, longest gap %.1f ms%s\n", ++checked, end - first,
            span, rate, gap * 1000, kept ? "" : "  <- outside the limits");
        good = good && kept;
    }
    if (checked == 0) {
        std::printf("FAILED: no whole slide seen in %zu pictures\n", pictures.size());
        return 1;
    }
    std::sort(gaps.begin(), gaps.end());
    std::printf("%zu gaps: 99 %% of them within %.1f ms, the median %.1f ms\n", gaps.size(),
        gaps[gaps.size() * 99 / 100] * 1000, gaps[gaps.size() / 2] * 1000);
    return good ? 0 : 1;
}
