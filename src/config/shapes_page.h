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
    // The switch of the shape at `index`.
    GtkSwitch* switchOf(size_t index) const { return index < m_switches.size() ? m_switches[index] : nullptr; }

    void configurationDidChange(const Notification&);

private:
    ShapesPage() = default;
    void build();
    void showMessage(const std::string& text, bool problem);
    void updateCount();
    void thumbnailDone(size_t ticket, std::shared_ptr<gfx::Bitmap> bitmap, const std::string& why);

    GtkWidget* m_widget = nullptr;
    GtkWidget* m_flow = nullptr;
    GtkWidget* m_addButton = nullptr;
    GtkWidget* m_messageLabel = nullptr;
    GtkWidget* m_countLabel = nullptr;
    GtkNativeDialog* m_chooser = nullptr;
    GtkDropTarget* m_dropTarget = nullptr;
    std::vector<ShapeEntry> m_shapes;
    std::vector<GtkPicture*> m_pictures;
    std::vector<GtkSwitch*> m_switches;
    std::vector<GtkLabel*> m_names;
    std::unordered_map<size_t, size_t> m_tickets; // shape index by thumbnail ticket
    size_t m_pending = 0;
    bool m_reloading = false; // switches set from the settings, not by the user
    bool m_ownChange = false; // the page's own change, which it shows already
    std::unique_ptr<ThumbnailMaker> m_thumbnails;
};

} // namespace kaleon::config
