#include "config/palette_library.h"
#include "config/palettes_page.h"
#include "config/shape_library.h"
#include "config/shapes_page.h"
#include "core/file.h"
#include "supply/color_palette.h"
#include "supply/hex_color.h"
#include "supply/svg_manager.h"
#include "support/saver_state.h"
#include "support/test_support.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace kaleon;
using config::PaletteLibrary;
using config::ShapeLibrary;

namespace {

constexpr const char* kSquare = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">)"
                                R"(<rect x="1" y="1" width="8" height="8"/></svg>)";

std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The user's folder, the thumbnail cache and the shipped resources of the source tree, each
// test on its own.
class UserFolder : public test::SaverStateTest {
protected:
    std::filesystem::path own() const { return data / "kaleon"; }
    std::filesystem::path drawing(const std::string& name, const std::string& text = kSquare)
    {
        test::writeFile(elsewhere / name, text);
        return elsewhere / name;
    }

    test::TemporaryDirectory data;
    test::TemporaryDirectory cache;
    test::TemporaryDirectory elsewhere;
    test::ScopedEnvironment dataHome { "XDG_DATA_HOME", data.path().string() };
    test::ScopedEnvironment cacheHome { "XDG_CACHE_HOME", cache.path().string() };
    test::ScopedEnvironment resources { "KALEON_RESOURCES", std::nullopt };
};

} // namespace

TEST_F(UserFolder, RefusesWhatTheSaverCannotShowAndSaysWhy)
{
    struct Case {
        std::string file;
        std::string text;
        std::string reason; // the start of it; empty: taken
    };
    const std::vector<Case> cases {
        { "square.svg", kSquare, "" }, { "notes.txt", kSquare, "is not an SVG file or a packed shape" },
        { "latin.svg", "<svg><title>caf\xe9</title></svg>", "is not UTF-8 text" },
        { "words.svg", R"(<svg xmlns="http://www.w3.org/2000/svg"><text>hi</text></svg>)",
            "holds nothing the saver can draw (" },
        { "broken.svg", "<svg><path d=", "holds nothing the saver can draw" },
        { "garbage.tgshape", std::string(64, '\x7f'), "" }, // checked below: any reason will do
    };
    for (const auto& c : cases) {
        const auto reason = ShapeLibrary::refusalReason(drawing(c.file, c.text));
        if (c.file.ends_with(".tgshape")) {
            EXPECT_TRUE(reason) << c.file;
            continue;
        }
        if (c.reason.empty())
            EXPECT_FALSE(reason) << c.file << ": " << reason.value_or("");
        else
            EXPECT_TRUE(reason && reason->starts_with(c.reason)) << c.file << ": " << reason.value_or("(taken)");
    }
    EXPECT_TRUE(ShapeLibrary::refusalReason(elsewhere / "gone.svg").value_or("").starts_with("cannot be read"));
}

TEST_F(UserFolder, AddingCopiesMakesTheFolderAndNeverWritesOverAName)
{
    const auto original = drawing("Square.svg");
    ASSERT_FALSE(std::filesystem::exists(own()));
    for (const char* expected : { "Square.svg", "Square 2.svg", "Square 3.svg" }) {
        const auto added = ShapeLibrary::add(original);
        ASSERT_TRUE(added) << added.error().message;
        EXPECT_EQ(added->filename(), expected);
    }
    EXPECT_EQ(test::readFile(original), kSquare) << "the file itself stays where and as it was";
    EXPECT_FALSE(ShapeLibrary::add(drawing("notes.txt")));
    EXPECT_EQ(namesIn(own()), (std::vector<std::string> { "Square 2.svg", "Square 3.svg", "Square.svg" }));
    // The saver picks them up; the list shows them before Kaleon's.
    supply::TGSVGManager::instance()->updateShapes();
    const auto& picks = supply::TGSVGManager::instance()->allSVGs();
    EXPECT_EQ(std::count_if(picks.begin(), picks.end(), [&](const auto& f) { return f.parent_path() == own(); }), 3);
    const auto listed = ShapeLibrary::list();
    ASSERT_FALSE(listed.empty());
    EXPECT_FALSE(listed.front().shipped);
    EXPECT_TRUE(listed.back().shipped);
}

TEST_F(UserFolder, AFolderThatCannotBeWrittenIsSaidAndNothingIsWritten)
{
    // A file where the folder would be made: no user, root included, can write under it.
    test::writeFile(data / "file", "x");
    const test::ScopedEnvironment blocked { "XDG_DATA_HOME", (data / "file").string() };
    const auto why = ShapeLibrary::whyUserFolderIsReadOnly();
    ASSERT_TRUE(why);
    EXPECT_EQ(*why, (data / "file").string() + " is not a folder");
    EXPECT_FALSE(ShapeLibrary::add(drawing("square.svg")));
    EXPECT_FALSE(PaletteLibrary::save("Mine", { gfx::Color::fromRGB8(0, 0, 0), gfx::Color::fromRGB8(255, 255, 255) }));
    EXPECT_EQ(test::readFile(data / "file"), "x");
}

TEST_F(UserFolder, APaletteIsReplacedWholeOrNotAtAll)
{
    const std::vector<gfx::Color> before { gfx::Color::fromRGB8(0x10, 0x20, 0x30),
        gfx::Color::fromRGB8(0xf0, 0xe0, 0xd0) };
    const auto saved = PaletteLibrary::save("Mine", before);
    ASSERT_TRUE(saved) << saved.error().message;
    const std::string text = test::readFile(*saved);
    EXPECT_EQ(supply::TGColorPalette::makeWithPlistAtPath(*saved)->colors(), before);
    EXPECT_EQ(supply::TGColorPalette::makeWithPlistAtPath(*saved)->name(), "Mine");

    // A full disk: the write fails, the old palette is whole, and no part-written file is left.
    std::vector<gfx::Color> after(40, gfx::Color::fromRGB8(0x44, 0x55, 0x66));
    rlimit limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
    const rlimit tight { 64, limit.rlim_max };
    const auto signal = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    const auto full = PaletteLibrary::save("Mine", after, *saved);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, signal);
    EXPECT_FALSE(full);
    EXPECT_EQ(test::readFile(*saved), text);
    EXPECT_EQ(namesIn(own()), std::vector<std::string> { saved->filename().string() });

    // A new palette of the same name gets a file of its own; none takes a shipped palette's name.
    const auto again = PaletteLibrary::save("Mine", before);
    ASSERT_TRUE(again);
    EXPECT_NE(*again, *saved);
    const auto kaleon = PaletteLibrary::save("KaleonColors", before);
    ASSERT_TRUE(kaleon);
    EXPECT_NE(kaleon->filename(), "KaleonColors.plist");
    EXPECT_FALSE(PaletteLibrary::save("One", { before[0] })) << "a palette needs two colours";
    EXPECT_FALSE(PaletteLibrary::save("  ", before)) << "and a name";
}

TEST_F(UserFolder, ImportsGimpPalettesAndListsOfHexColours)
{
    struct Case {
        std::string file;
        std::string text;
        std::string name; // empty: refused
        std::vector<std::string> colors;
    };
    const std::vector<Case> cases {
        { "sea.gpl",
            "GIMP Palette\nName: Sea Glass\nColumns: 3\n# a comment\n 29  53  87\tNavy\n230 57 70 Red\n"
            "300 0 0 out of range\n",
            "Sea Glass", { "#1d3557", "#e63946" } },
        { "list.txt", "// mine\n#1d3557, 0xE63946\nf1faee  not-a-colour abcdefg\n", "list",
            { "#1d3557", "#e63946", "#f1faee" } },
        { "one.txt", "#1d3557\n", "", {} },
        { "binary.gpl", std::string("GIMP Palette\n\xff\xfe\x00", 16), "", {} },
    };
    for (const auto& c : cases) {
        test::writeFile(elsewhere / c.file, c.text);
        const auto imported = PaletteLibrary::importColors(elsewhere / c.file);
        if (c.name.empty()) {
            EXPECT_FALSE(imported) << c.file;
            continue;
        }
        ASSERT_TRUE(imported) << c.file << ": " << imported.error().message;
        EXPECT_EQ(imported->name, c.name);
        std::vector<std::string> hex;
        for (const auto& color : imported->colors)
            hex.push_back(supply::hexadecimalValue(color));
        EXPECT_EQ(hex, c.colors) << c.file;
    }
    // Black on near-black is too close to read; either on white is not.
    const auto close = PaletteLibrary::tooClose(
        { gfx::Color::fromRGB8(0, 0, 0), gfx::Color::fromRGB8(4, 4, 6), gfx::Color::fromRGB8(255, 255, 255) });
    EXPECT_EQ(close, (std::vector<std::pair<size_t, size_t>> { { 0, 1 } }));
}

namespace {

// The pages in a window of their own, on the test's display.
class Pages : public UserFolder {
protected:
    void SetUp() override
    {
        if (!gtk_init_check())
            GTEST_SKIP() << "no display for GTK";
        UserFolder::SetUp();
    }
    // Runs the main loop until `done`, for at most ten seconds.
    template<typename Done>
    bool runUntil(Done done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end)
            g_main_context_iteration(nullptr, FALSE) || (usleep(1000), true);
        return done();
    }
    GtkWindow* windowWith(GtkWidget* page)
    {
        auto* window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_child(window, page);
        gtk_window_present(window);
        windows.push_back(window);
        return window;
    }
    void TearDown() override
    {
        for (auto* window : windows)
            gtk_window_destroy(window);
        while (g_main_context_iteration(nullptr, FALSE)) { }
        UserFolder::TearDown();
    }
    std::vector<GtkWindow*> windows;
};

} // namespace

TEST_F(Pages, DroppedFilesAreAddedOrRefusedWithTheirReasonAndDrawn)
{
    auto page = config::ShapesPage::make();
    windowWith(page->widget());
    const size_t shipped = page->shapes().size();
    ASSERT_GT(shipped, 1u);

    GSList* files = nullptr;
    for (const auto& file :
        { drawing("square.svg"), drawing("notes.txt"), drawing("words.svg", "<svg><text>hi</text></svg>") })
        files = g_slist_append(files, g_file_new_for_path(file.c_str()));
    GdkFileList* list = gdk_file_list_new_from_list(files);
    g_slist_free_full(files, g_object_unref);
    GValue value = G_VALUE_INIT;
    g_value_init(&value, GDK_TYPE_FILE_LIST);
    g_value_take_boxed(&value, list);
    gboolean taken = FALSE;
    g_signal_emit_by_name(page->dropTarget(), "drop", &value, 10.0, 10.0, &taken);
    g_value_unset(&value);

    EXPECT_TRUE(taken);
    const std::string said = page->message();
    EXPECT_NE(said.find("Added square.svg"), std::string::npos) << said;
    EXPECT_NE(said.find("notes.txt is not an SVG file"), std::string::npos) << said;
    EXPECT_NE(said.find("words.svg holds nothing the saver can draw"), std::string::npos) << said;
    ASSERT_EQ(page->shapes().size(), shipped + 1);
    EXPECT_EQ(page->shapes().front().file, own() / "square.svg");
    EXPECT_TRUE(runUntil([&] { return page->thumbnailsPending() == 0; })) << "thumbnails did not come";
    EXPECT_FALSE(std::filesystem::is_empty(cache / "kaleon" / "thumbnails"));
}

TEST_F(Pages, ASwitchLeavesAShapeOutAndAnotherWindowSeesIt)
{
    auto page = config::ShapesPage::make();
    windowWith(page->widget());
    ASSERT_TRUE(runUntil([&] { return page->switchOf(4) != nullptr; })) << "the tiles were not shown";
    const auto left = page->shapes().at(2).file;
    gtk_switch_set_active(page->switchOf(2), FALSE);

    EXPECT_EQ(supply::TGSVGManager::excludedShapes(), std::vector<std::string> { left.filename().string() });
    const auto supplier = supply::TGSVGManager::make();
    const auto& picks = supplier->allSVGs();
    EXPECT_EQ(std::find(picks.begin(), picks.end(), left), picks.end());
    EXPECT_EQ(picks.size(), page->shapes().size() - 1);

    auto other = config::ShapesPage::make();
    windowWith(other->widget());
    ASSERT_TRUE(runUntil([&] { return other->switchOf(4) != nullptr; }));
    EXPECT_FALSE(gtk_switch_get_active(other->switchOf(2)));
    EXPECT_FALSE(other->shapes().at(2).included);
    gtk_switch_set_active(other->switchOf(4), FALSE);
    EXPECT_EQ(supply::TGSVGManager::excludedShapes().size(), 2u) << "the other window keeps the first one's change";
    gtk_switch_set_active(page->switchOf(2), TRUE);
    EXPECT_EQ(supply::TGSVGManager::excludedShapes(),
        std::vector<std::string> { page->shapes().at(4).file.filename().string() });
}

TEST_F(Pages, AGimpPaletteBecomesAPaletteOfTheUsersOwn)
{
    auto page = config::PalettesPage::make();
    windowWith(page->widget());
    test::writeFile(elsewhere / "dusk.gpl", "GIMP Palette\nName: Dusk\n20 20 30\n22 22 33\n240 200 120\n");
    page->importFile(elsewhere / "dusk.gpl");
    ASSERT_TRUE(page->editor()) << page->message();
    EXPECT_EQ(page->editorColors().size(), 3u);
    EXPECT_NE(page->editorWarning().find("Colours 1 and 2 are close"), std::string::npos) << page->editorWarning();
    ASSERT_TRUE(page->saveEditor()) << "a warning, not a refusal";

    const auto& listed = page->palettes();
    const auto dusk
        = std::find_if(listed.begin(), listed.end(), [](const auto& p) { return p.palette->name() == "Dusk"; });
    ASSERT_NE(dusk, listed.end());
    EXPECT_FALSE(dusk->shipped);
    EXPECT_EQ(dusk->file.parent_path(), own());
    const auto all = supply::TGColorPalette::allColorPalettes();
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const auto& p) { return p->name() == "Dusk"; }))
        << "the saver lists it";

    test::writeFile(elsewhere / "one.gpl", "GIMP Palette\n1 2 3\n");
    page->importFile(elsewhere / "one.gpl");
    EXPECT_FALSE(page->editor());
    EXPECT_NE(page->message().find("fewer than 2 colours"), std::string::npos) << page->message();
}
