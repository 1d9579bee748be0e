// kaleon-config: Kaleon's settings window: a live preview of the saver with its options sheet,
// and pages for the shapes and palettes.

#include "config/configure_window_controller.h"
#include "config/palettes_page.h"
#include "config/shapes_page.h"
#include "core/file.h"
#include "core/log.h"
#include "core/notification_center.h"
#include "gfx/bitmap.h"
#include "host/configure_sheet.h"
#include "host/gpu.h"
#include "host/gtk/preview_area.h"
#include "saver/kaleon_screensaver_view.h"
#include "supply/defaults_keys.h"

#include "command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtk/gtk.h>
#include <iostream>
#include <optional>

using namespace kaleon;

namespace {

constexpr const char* kDescription
    = R"(Kaleon's settings window: a live preview of the saver, and the Options sheet that
sets the palette, the speed and the direction; a Shapes page to add your own drawings
and leave shapes out; a Palettes page to make, import and edit palettes. Every change
is saved at once, to $XDG_CONFIG_HOME/kaleon/org.kaleon.saver.plist or (shapes and
palettes) $XDG_DATA_HOME/kaleon/, and a kaleon already running picks it up.)";

constexpr const char* kExamples = R"(
Examples:
  kaleon-config                                the settings window
  kaleon-config --screenshot window.png        a picture of the window, then exit
  kaleon-config --screenshot sheet.png --sheet the window with its Options sheet
  kaleon-config --page shapes                  open on the Shapes page
)";

constexpr int kWindowWidth = 720;
constexpr int kWindowHeight = 560;
constexpr int kPreviewWidth = 400;
constexpr int kPreviewHeight = 225;
constexpr int kScreenshotTries = 100;

struct Options {
    std::string page = "preview";
    std::string screenshot;
    bool timings = false;
    bool sheet = false;
    double delay = 1.5;
};

// Restarts the preview's pacing when the settings change in this process.
struct PreviewRefresh {
    host::gtk::PreviewArea* preview;
    void configurationDidChange(const Notification&) { preview->refresh(); }
};

struct Settings {
    GtkWindow* window = nullptr;
    GtkStack* pages = nullptr;
    host::gtk::PreviewArea* preview = nullptr;
    std::shared_ptr<config::ShapesPage> shapes;
    std::shared_ptr<PreviewRefresh> refresh;
    GMainLoop* loop = nullptr;
    int status = 0;
    int screenshotTries = 0;
};

// The page shown is drawn: the preview's first picture, every thumbnail of the shapes.
bool pageDrawn(const Settings& settings)
{
    const std::string page = gtk_stack_get_visible_child_name(settings.pages);
    if (page == "shapes")
        return settings.shapes->thumbnailsPending() == 0;
    if (page == "preview")
        return settings.preview->framesDrawn() > 0;
    return true;
}

// What --timings reports: from the start of main to the window's first frame and to the page
// drawn, and the longest the main loop was kept from running meanwhile (a window that long
// does not answer).
struct Timings {
    using Clock = std::chrono::steady_clock;
    static constexpr auto kTick = std::chrono::milliseconds(5);

    Settings* settings = nullptr;
    Clock::time_point start = Clock::now();
    std::optional<Clock::time_point> firstFrame;
    Clock::time_point lastTick;
    Clock::duration longestStall {};

    static double milliseconds(Clock::duration duration)
    {
        return std::chrono::duration<double, std::milli>(duration).count();
    }

    void watch(Settings& shown)
    {
        settings = &shown;
        g_signal_connect(shown.window, "map", G_CALLBACK(+[](GtkWidget* window, gpointer data) {
            g_signal_connect_swapped(gtk_widget_get_frame_clock(window), "after-paint",
                G_CALLBACK(+[](gpointer timings) {
                    auto& t = *static_cast<Timings*>(timings);
                    if (!t.firstFrame) {
                        t.firstFrame = Clock::now();
                        t.lastTick = *t.firstFrame;
                    }
                }),
                data);
        }),
            this);
        g_timeout_add(
            static_cast<guint>(kTick.count()),
            [](gpointer data) -> gboolean {
                auto& t = *static_cast<Timings*>(data);
                if (!t.firstFrame)
                    return G_SOURCE_CONTINUE;
                const auto now = Clock::now();
                t.longestStall = std::max(t.longestStall, now - t.lastTick - kTick);
                t.lastTick = now;
                if (!pageDrawn(*t.settings))
                    return G_SOURCE_CONTINUE;
                std::printf("first frame %.0f ms, page drawn %.0f ms, longest main-loop stall %.0f ms\n",
                    milliseconds(*t.firstFrame - t.start), milliseconds(now - t.start), milliseconds(t.longestStall));
                std::fflush(stdout);
                g_main_loop_quit(t.settings->loop);
                return G_SOURCE_REMOVE;
            },
            this);
    }
};

void showSheet(Settings& settings)
{
    if (!settings.preview->view())
        return;
    auto* sheet = static_cast<GtkWindow*>(settings.preview->view()->configureSheet());
    if (!sheet) {
        log("The options sheet cannot be shown");
        return;
    }
    gtk_window_set_transient_for(sheet, settings.window);
    gtk_window_present(sheet);
}

GtkWidget* makePreviewPage(Settings& settings)
{
    auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_margin_start(box, 16);
    gtk_widget_set_margin_end(box, 16);
    gtk_widget_set_margin_top(box, 16);
    gtk_widget_set_margin_bottom(box, 16);

    auto* area = gtk_drawing_area_new();
    gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(area), kPreviewWidth);
    gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(area), kPreviewHeight);
    // The preview keeps its size in a larger window: every pixel of it is drawn sixty times a
    // second while a shape slides.
    gtk_widget_set_halign(area, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(area, GTK_ALIGN_CENTER);
    gtk_widget_set_vexpand(area, TRUE);
    gtk_accessible_update_property(GTK_ACCESSIBLE(area), GTK_ACCESSIBLE_PROPERTY_LABEL, "Preview of the saver", -1);
    settings.preview = host::gtk::PreviewArea::attach(GTK_DRAWING_AREA(area), [](gfx::Rect frame, bool isPreview) {
        return std::static_pointer_cast<host::ScreenSaverView>(saver::KaleonScreensaverView::make(frame, isPreview));
    });
    gtk_box_append(GTK_BOX(box), area);

    auto* options = gtk_button_new_with_mnemonic("_Options\u2026");
    gtk_widget_set_halign(options, GTK_ALIGN_END);
    g_signal_connect(options, "clicked",
        G_CALLBACK(+[](GtkButton*, gpointer data) { showSheet(*static_cast<Settings*>(data)); }), &settings);
    gtk_box_append(GTK_BOX(box), options);
    return box;
}

GtkWindow* makeWindow(Settings& settings, const std::string& page)
{
    auto* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_title(window, "Kaleon Settings");
    gtk_window_set_icon_name(window, "kaleon-config");
    gtk_window_set_default_size(window, kWindowWidth, kWindowHeight);
    settings.pages = GTK_STACK(gtk_stack_new());
    gtk_stack_set_transition_type(settings.pages, GTK_STACK_TRANSITION_TYPE_CROSSFADE);
    gtk_stack_add_titled(settings.pages, makePreviewPage(settings), "preview", "Preview");
    settings.shapes = config::ShapesPage::make();
    gtk_stack_add_titled(settings.pages, settings.shapes->widget(), "shapes", "Shapes");
    gtk_stack_add_titled(settings.pages, config::PalettesPage::make()->widget(), "palettes", "Palettes");
    gtk_stack_set_visible_child_name(settings.pages, page.c_str());
    auto* header = gtk_header_bar_new();
    auto* switcher = gtk_stack_switcher_new();
    gtk_stack_switcher_set_stack(GTK_STACK_SWITCHER(switcher), settings.pages);
    gtk_header_bar_set_title_widget(GTK_HEADER_BAR(header), switcher);
    gtk_window_set_titlebar(window, header);
    gtk_window_set_child(window, GTK_WIDGET(settings.pages));
    // Alt+1, Alt+2, Alt+3 show the pages, as they show the tabs of other GNOME windows.
    auto* keys = gtk_shortcut_controller_new();
    gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(keys), GTK_SHORTCUT_SCOPE_GLOBAL);
    static constexpr const char* kPageNames[] = { "preview", "shapes", "palettes" };
    for (size_t i = 0; i < std::size(kPageNames); ++i) {
        const std::string trigger = "<Alt>" + std::to_string(i + 1);
        auto* action = gtk_callback_action_new(
            [](GtkWidget* shown, GVariant*, gpointer name) -> gboolean {
                gtk_stack_set_visible_child_name(
                    GTK_STACK(gtk_window_get_child(GTK_WINDOW(shown))), static_cast<const char*>(name));
                return TRUE;
            },
            const_cast<char*>(kPageNames[i]), nullptr);
        gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(keys),
            gtk_shortcut_new(gtk_shortcut_trigger_parse_string(trigger.c_str()), action));
    }
    gtk_widget_add_controller(GTK_WIDGET(window), keys);
    g_signal_connect(window, "destroy",
        G_CALLBACK(+[](GtkWidget*, gpointer data) { g_main_loop_quit(static_cast<Settings*>(data)->loop); }),
        &settings);
    return window;
}

// A picture of `window` as GTK draws it, through the window's own renderer, in the window's
// pixels: at GDK_SCALE=2 twice as wide and high as it is in points.
std::shared_ptr<gfx::Bitmap> pictureOf(GtkWindow* window)
{
    GdkPaintable* paintable = gtk_widget_paintable_new(GTK_WIDGET(window));
    const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window)));
    const int width = gtk_widget_get_width(GTK_WIDGET(window)) * scale;
    const int height = gtk_widget_get_height(GTK_WIDGET(window)) * scale;
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gtk_snapshot_scale(snapshot, static_cast<float>(scale), static_cast<float>(scale));
    gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), gtk_widget_get_width(GTK_WIDGET(window)),
        gtk_widget_get_height(GTK_WIDGET(window)));
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    if (!node)
        return nullptr;
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
    const graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &area);
    gsk_render_node_unref(node);
    auto bitmap = gfx::Bitmap::create(gdk_texture_get_width(texture), gdk_texture_get_height(texture));
    if (bitmap) {
        cairo_surface_flush(bitmap->surface());
        gdk_texture_download(
            texture, cairo_image_surface_get_data(bitmap->surface()), static_cast<gsize>(bitmap->bytesPerRow()));
        bitmap->markModified();
    }
    g_object_unref(texture);
    return bitmap;
}

// Writes the window (with its sheet beside it) and quits; false while GTK has nothing drawn to give yet.
bool takeScreenshot(Settings& settings, const Options& options)
{
    auto picture = pictureOf(settings.window);
    GtkWindow* sheet = options.sheet && settings.preview->view()
        ? static_cast<GtkWindow*>(settings.preview->view()->configureSheet())
        : nullptr;
    const auto sheetPicture = sheet ? pictureOf(sheet) : nullptr;
    if ((!picture || (sheet && !sheetPicture)) && ++settings.screenshotTries < kScreenshotTries)
        return false;
    if (picture && options.sheet) {
        constexpr int kGap = 16;
        auto both = sheetPicture ? gfx::Bitmap::create(picture->width() + kGap + sheetPicture->width(),
                        std::max(picture->height(), sheetPicture->height()))
                                 : nullptr;
        if (both) {
            const auto context = both->createContext();
            picture->paint(context.get(), 1.0);
            cairo_translate(context.get(), picture->width() + kGap, 0);
            sheetPicture->paint(context.get(), 1.0);
        }
        picture = both;
    }
    if (!picture) {
        log("kaleon-config: cannot draw the window");
        settings.status = 1;
    } else if (auto written = picture->writePNG(options.screenshot); !written) {
        log("kaleon-config: " + written.error().message);
        settings.status = 1;
    }
    g_main_loop_quit(settings.loop);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    Timings timings;
    failWritesPastTheFileSizeLimit();
    CLI::App app { kDescription, "kaleon-config" };
    setUpCommandLine(app);
    app.footer(kExamples);
    Options options;
    app.add_option("--screenshot", options.screenshot, "Write a PNG picture of the window to FILE, then exit")
        ->option_text("FILE");
    app.add_option("--page", options.page, "Open on this page: preview (the default), shapes or palettes")
        ->check(CLI::IsMember({ "preview", "shapes", "palettes" }))
        ->option_text("PAGE");
    app.add_flag("--sheet", options.sheet, "With --screenshot: show the Options sheet too");
    app.add_flag("--timings", options.timings,
        "Print how long the window took to show its first frame and to draw the page (every thumbnail of the "
        "Shapes page), and the longest the window was kept from answering meanwhile; then exit");
    app.add_option("--delay", options.delay,
           "With --screenshot: seconds to wait before the picture, at least until the preview's first (default 1.5)")
        ->check(numberFrom(0.0, 60.0))
        ->option_text("S");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? 0 : 2;
    }

    // Without a GPU, GTK's own GL would be emulated on the CPU: draw with Cairo.
    if (!host::hasRenderNode())
        ::setenv("GSK_RENDERER", "cairo", 0);
    if (!gtk_init_check()) {
        std::cerr << "kaleon-config: cannot open a window (no display?)\n";
        return 1;
    }
    host::setConfigureSheetMaker([] { return config::KaleonConfigureWindowController::make(); });

    Settings settings;
    settings.loop = g_main_loop_new(nullptr, FALSE);
    settings.window = makeWindow(settings, options.page);
    settings.refresh = std::make_shared<PreviewRefresh>(PreviewRefresh { settings.preview });
    NotificationCenter::defaultCenter().addObserver(settings.refresh,
        std::string(supply::TGKaleonConfigurationDidChangeNotificationName), &PreviewRefresh::configurationDidChange);
    if (options.timings)
        timings.watch(settings);
    gtk_window_present(settings.window);

    if (!options.screenshot.empty()) {
        static Options screenshotOptions;
        screenshotOptions = options;
        if (options.sheet)
            g_idle_add_once([](gpointer data) { showSheet(*static_cast<Settings*>(data)); }, &settings);
        // After the delay, and not before the page shown is drawn: the preview's first picture,
        // the shapes' thumbnails.
        g_timeout_add(
            std::max(10u, static_cast<guint>(options.delay * 1000)),
            [](gpointer data) -> gboolean {
                auto& shown = *static_cast<Settings*>(data);
                if (!pageDrawn(shown) || !takeScreenshot(shown, screenshotOptions))
                    return G_SOURCE_CONTINUE;
                return G_SOURCE_REMOVE;
            },
            &settings);
    }
    g_main_loop_run(settings.loop);
    if (!options.screenshot.empty() || options.timings)
        gtk_window_destroy(settings.window);
    g_main_loop_unref(settings.loop);
    return settings.status;
}
