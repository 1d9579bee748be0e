#pragma once

#include "config/shape_library.h"
#include "config/thumbnails.h"
#include "core/notification_center.h"

#include <filesystem>
#include <gtk/gtk.h>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kaleon::config {

// The settings window's Shapes page: every shape, Kaleon's and the user's, as the saver draws it
// (in the current palette's colours), with its name and a switch that leaves it out or takes it
// back; "Add Shapes…" and files dropped on the page copy the user's drawings into their folder,
// and their own shapes can be moved to the trash. What could not be added is said on the page,
// with why. Thumbnails come from threads of their own, so the page opens at once.
class ShapesPage : public std::enable_shared_from_this<ShapesPage> {
public:
    static constexpr int kThumbnailSide = 96;

    // The page's widget holds the page for as long as it lives.
    static std::shared_ptr<ShapesPage> make();
    ~ShapesPage();
    ShapesPage(const ShapesPage&) = delete;
    ShapesPage& operator=(const ShapesPage&) = delete;

    GtkWidget* widget() const { return m_widget; }

    // Lists the shapes again (and makes their thumbnails).
    void reload();
    // Adds files as "Add Shapes…" and a drop do, and says on the page what came of each.
    void addFiles(const std::vector<std::filesystem::path>& files);
    // Opens the file chooser; the chooser, while it is open.
    void openChooser();
    GtkNativeDialog* chooser() const { return m_chooser; }
    GtkDropTarget* dropTarget() const { return m_dropTarget; }

    // For tests and pictures: the shapes shown, what the page says, and thumbnails still to come.
    const std::vector<ShapeEntry>& shapes() const { return m_shapes; }
    std::string message() const;
    size_t thumbnailsPending() const { return m_pending; }
    // The switch of the shape at `index`, while its tile is on the page (scrolled into view).
    GtkSwitch* switchOf(size_t index) const;

    void configurationDidChange(const Notification&);

private:
    // The widgets of one tile on the page; the grid makes as many as it shows, and gives each a
    // shape to show (and another when it scrolls).
    struct Tile {
        GtkImage* picture;
        GtkLabel* name;
        GtkSwitch* toggle;
        GtkWidget* remove;
        size_t index; // of the shape it shows
    };

    ShapesPage() = default;
    void build();
    void showMessage(const std::string& text, bool problem);
    void updateCount();
    void thumbnailDone(size_t ticket, const std::shared_ptr<gfx::Bitmap>& bitmap, const std::string& why);
    // Gives a tile its shape; its thumbnail alone.
    void show(Tile& tile, size_t index);
    void showThumbnail(Tile& tile, size_t index);
    void switched(Tile& tile);
    void removeShape(size_t index);

    GtkWidget* m_widget = nullptr;
    GtkStringList* m_model = nullptr; // the shapes' files, in the order of m_shapes
    GtkWidget* m_addButton = nullptr;
    GtkWidget* m_messageLabel = nullptr;
    GtkWidget* m_countLabel = nullptr;
    GtkNativeDialog* m_chooser = nullptr;
    GtkDropTarget* m_dropTarget = nullptr;
    std::vector<ShapeEntry> m_shapes;
    std::vector<GdkTexture*> m_textures; // the thumbnails, by shape; null until made
    std::vector<std::string> m_unusable; // by shape: why it cannot be drawn, when it cannot
    std::unordered_map<size_t, Tile*> m_shown; // the tiles on the page, by shape
    std::unordered_map<size_t, size_t> m_tickets; // shape index by thumbnail ticket
    size_t m_pending = 0;
    bool m_showing = false; // switches set to show a shape, not by the user
    bool m_ownChange = false; // the page's own change, which it shows already
    std::unique_ptr<ThumbnailMaker> m_thumbnails;
};

} // namespace kaleon::config
