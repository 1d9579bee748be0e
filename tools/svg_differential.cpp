// kaleon_svg_differential: how close Kaleon's full reading of real SVG files comes to librsvg's.
//
// Each file is drawn at SIZE x SIZE by `rsvg-convert -w SIZE -h SIZE` (its canvas stretched to
// the square, as rsvg-convert does) and by Kaleon's reader (its viewport mapped the same way),
// both as one-colour silhouettes: the pixels at least half covered. The two silhouettes are
// compared by their intersection over their union (IoU). Each FOLDER named on the command line is
// a source; its .svg files, at any depth, are its sample.

#include "core/log.h"
#include "core/text.h"
#include "gfx/bitmap.h"
#include "gfx/cairo_drawing.h"
#include "gfx/paint.h"
#include "svg/element_reader.h"
#include "svg/full_reading.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace kaleon;

namespace {

constexpr double kMatch = 0.98;
constexpr double kClose = 0.90;

enum class Outcome { Compared, NoCanvas, JudgeFailed, Unreadable };

struct Comparison {
    std::filesystem::path file;
    Outcome outcome = Outcome::Compared;
    double iou = 0;
};

std::string readWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// rsvg-convert's picture of `file`, or nothing when it cannot draw it within `seconds`.
std::shared_ptr<gfx::Bitmap> judge(const std::filesystem::path& file, int size, int seconds)
{
    char name[] = "/tmp/kaleon-judge-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0)
        return nullptr;
    const std::string side = std::to_string(size);
    const std::string limit = std::to_string(seconds);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(fd, 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::execlp("timeout", "timeout", limit.c_str(), "rsvg-convert", "-w", side.c_str(), "-h", side.c_str(),
            file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fd);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::shared_ptr<gfx::Bitmap> picture;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        if (auto read = gfx::Bitmap::readPNG(name))
            picture = *read;
    }
    ::unlink(name);
    return picture;
}

std::vector<bool> silhouette(const gfx::Bitmap& bitmap)
{
    std::vector<bool> covered(static_cast<size_t>(bitmap.width()) * static_cast<size_t>(bitmap.height()));
    for (int y = 0; y < bitmap.height(); ++y) {
        const auto* row = bitmap.data() + static_cast<ptrdiff_t>(y) * bitmap.bytesPerRow();
        for (int x = 0; x < bitmap.width(); ++x) {
            // Premultiplied ARGB in native order: alpha is the top byte.
            std::uint32_t pixel = 0;
            std::memcpy(&pixel, row + 4 * x, 4);
            covered[static_cast<size_t>(y) * static_cast<size_t>(bitmap.width()) + static_cast<size_t>(x)]
                = (pixel >> 24) >= 128;
        }
    }
    return covered;
}

// The root element's viewBox, if it has one of four numbers.
std::optional<gfx::Rect> rootViewBox(std::string_view text)
{
    struct Root final : svg::ElementVisitor {
        bool seen = false;
        std::optional<gfx::Rect> viewBox;
        void elementStarted(
            std::string_view, std::span<const svg::ElementAttribute> attributes, std::string_view) override
        {
            if (std::exchange(seen, true))
                return;
            for (const auto& attribute : attributes) {
                if (attribute.name != "viewBox")
                    continue;
                std::string numbers(attribute.value);
                std::replace(numbers.begin(), numbers.end(), ',', ' ');
                std::istringstream in(numbers);
                double x = 0, y = 0, w = 0, h = 0;
                if (in >> x >> y >> w >> h && w > 0 && h > 0)
                    viewBox = gfx::Rect { x, y, w, h };
            }
        }
        void elementEnded(std::string_view) override { }
    } root;
    svg::walkElements(text, root);
    return root.viewBox;
}

// The drawing as Kaleon read a user's file before it read them in full: the shapes the shipped
// reading knows, all in one non-zero fill, and the root viewBox shown in the canvas as a viewer
// would (that reading passes it over).
void drawAsShipped(cairo_t* context, std::string_view text, gfx::Size viewport)
{
    std::shared_ptr<svg::PathAttributeMap> attributes;
    const auto paths = svg::CGPathsFromSVGString(text, &attributes);
    if (const auto viewBox = rootViewBox(text)) {
        const double scale = std::min(viewport.width / viewBox->width(), viewport.height / viewBox->height());
        cairo_translate(context, (viewport.width - viewBox->width() * scale) / 2 - viewBox->minX() * scale,
            (viewport.height - viewBox->height() * scale) / 2 - viewBox->minY() * scale);
        cairo_scale(context, scale, scale);
    }
    cairo_new_path(context);
    for (const auto& path : paths)
        gfx::appendPathToCairo(context, *path);
    cairo_set_fill_rule(context, CAIRO_FILL_RULE_WINDING);
    cairo_set_source_rgb(context, 0, 0, 0);
    cairo_fill(context);
}

Comparison compare(const std::filesystem::path& file, int size, int seconds, bool asShipped)
{
    Comparison result { file, Outcome::Compared, 0 };
    const std::string text = readWhole(file);
    if (text.empty() || !isValidUTF8(text)) {
        result.outcome = Outcome::Unreadable;
        return result;
    }
    const auto drawing = svg::readSVGDrawing(text, file.string());
    if (!drawing.viewport) {
        result.outcome = Outcome::NoCanvas;
        return result;
    }
    const auto reference = judge(file, size, seconds);
    if (!reference || reference->width() != size || reference->height() != size) {
        result.outcome = Outcome::JudgeFailed;
        return result;
    }
    const auto ours = gfx::Bitmap::create(size, size);
    {
        const auto context = ours->createContext();
        cairo_scale(context.get(), size / drawing.viewport->width, size / drawing.viewport->height);
        if (asShipped)
            drawAsShipped(context.get(), text, *drawing.viewport);
        else
            gfx::drawPainting(context.get(), drawing.paths, drawing.painting, gfx::Color::black());
    }
    cairo_surface_flush(ours->surface());
    const auto a = silhouette(*ours);
    const auto b = silhouette(*reference);
    size_t both = 0;
    size_t either = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        both += a[i] && b[i];
        either += a[i] || b[i];
    }
    result.iou = either == 0 ? 1.0 : static_cast<double>(both) / static_cast<double>(either);
    return result;
}

std::vector<std::filesystem::path> svgFiles(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file(error) && it->path().extension() == ".svg")
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string percent(size_t part, size_t whole)
{
    char text[16];
    std::snprintf(
        text, sizeof text, "%.1f %%", whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app { "Compares Kaleon's full reading of SVG files with librsvg's, as one-colour silhouettes",
        "kaleon_svg_differential" };
    std::vector<std::string> folders;
    int size = 256;
    int seconds = 20;
    int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    bool list = false;
    double require = 0;
    bool asShipped = false;
    app.add_option("FOLDER", folders, "One folder per source; its .svg files at any depth")->required();
    app.add_option("--size", size, "Side of the square pictures, in pixels")->check(CLI::Range(8, 4096));
    app.add_option("--timeout", seconds, "Seconds rsvg-convert may take over one file")->check(CLI::Range(1, 600));
    app.add_option("--jobs", jobs, "Files compared at once")->check(CLI::Range(1, 64));
    app.add_flag("--list", list, "Also print each file's figure, worst first");
    app.add_flag("--as-shipped", asShipped,
        "Draw each file as Kaleon read user files before it read them in full, for a figure to compare");
    app.add_option("--require", require, "Exit 1 when fewer than this share of all compared files match")
        ->check(CLI::Range(0.0, 1.0));
    CLI11_PARSE(app, argc, argv);
    setLogSink([](std::string_view) {});

    struct Source {
        std::string name;
        std::vector<std::filesystem::path> files;
        std::vector<Comparison> results;
    };
    std::vector<Source> sources;
    sources.reserve(folders.size());
    for (const auto& folder : folders)
        sources.push_back({ std::filesystem::path(folder).filename().string(), svgFiles(folder), {} });

    std::vector<std::pair<size_t, size_t>> work;
    size_t total = 0;
    for (const auto& source : sources)
        total += source.files.size();
    work.reserve(total);
    for (size_t s = 0; s < sources.size(); ++s) {
        sources[s].results.resize(sources[s].files.size());
        for (size_t f = 0; f < sources[s].files.size(); ++f)
            work.emplace_back(s, f);
    }
    std::atomic<size_t> next { 0 };
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(jobs));
    for (int j = 0; j < jobs; ++j) {
        threads.emplace_back([&] {
            for (size_t i = next++; i < work.size(); i = next++) {
                auto& source = sources[work[i].first];
                source.results[work[i].second] = compare(source.files[work[i].second], size, seconds, asShipped);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();

    size_t allCompared = 0;
    size_t allMatched = 0;
    std::printf("%-28s %6s %9s %9s %9s %s\n", "source", "files", "compared", "match", "close", "not compared");
    for (const auto& source : sources) {
        size_t compared = 0;
        size_t matched = 0;
        size_t close = 0;
        std::map<Outcome, size_t> skipped;
        for (const auto& result : source.results) {
            if (result.outcome != Outcome::Compared) {
                ++skipped[result.outcome];
                continue;
            }
            ++compared;
            matched += result.iou >= kMatch;
            close += result.iou >= kClose;
        }
        allCompared += compared;
        allMatched += matched;
        std::string notCompared;
        const std::pair<Outcome, const char*> kReasons[] = { { Outcome::NoCanvas, "no canvas size" },
            { Outcome::JudgeFailed, "rsvg-convert failed" }, { Outcome::Unreadable, "not UTF-8 text" } };
        for (const auto& [outcome, reason] : kReasons) {
            if (skipped[outcome])
                notCompared += std::to_string(skipped[outcome]) + " " + reason + "; ";
        }
        std::printf("%-28s %6zu %9zu %9s %9s %s\n", source.name.c_str(), source.files.size(), compared,
            percent(matched, compared).c_str(), percent(close, compared).c_str(), notCompared.c_str());
    }
    std::printf("%-28s %6s %9zu %9s\n", "all", "", allCompared, percent(allMatched, allCompared).c_str());
    if (list) {
        std::vector<const Comparison*> all;
        for (const auto& source : sources) {
            for (const auto& result : source.results) {
                if (result.outcome == Outcome::Compared)
                    all.push_back(&result);
            }
        }
        std::sort(all.begin(), all.end(), [](const Comparison* a, const Comparison* b) { return a->iou < b->iou; });
        for (const auto* result : all)
            std::printf("%.4f %s\n", result->iou, result->file.c_str());
    }
    const double share = allCompared ? static_cast<double>(allMatched) / static_cast<double>(allCompared) : 1.0;
    return share + 1e-12 >= require ? 0 : 1;
}
