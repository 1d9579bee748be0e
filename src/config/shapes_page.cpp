#include "config/shapes_page.h"

#include "supply/color_palette.h"
#include "supply/defaults_keys.h"
#include "supply/svg_manager.h"

#include <algorithm>

namespace kaleon::config {

namespace {

// The colours thumbnails are drawn in: the palette's first as the background, the others in
// turn for the shapes.
std::vector<gfx::Color> thumbnailColors()
{
    const auto palette = supply::TGColorPalette::currentPalette();
    auto colors = palette ? palette->colors() : std::vector<gfx::Color>();
    if (colors.size() < 2)
        colors = supply::TGSVGManager::fallbackColors();
    return colors;
}

// About the width of a tile with the grid's spacing, for the columns that fit a width.
constexpr int kTileWidth = 160;
// The columns before the page has a width: those of the window's first.
constexpr guint kFirstColumns = 4;

GdkTexture* textureOf(const gfx::Bitmap& bitmap)
{
    GBytes* bytes = g_bytes_new(bitmap.data(), static_cast<gsize>(bitmap.bytesPerRow()) * bitmap.height());
    // Cairo's 32-bit pixels: premultiplied, in the machine's own order, which GDK names so.
    GdkTexture* texture = gdk_memory_texture_new(
        bitmap.width(), bitmap.height(), GDK_MEMORY_DEFAULT, bytes, static_cast<gsize>(bitmap.bytesPerRow()));
    g_bytes_unref(bytes);
    return texture;
}

std::filesystem::path pathOf(GFile* file)
{
    char* path = g_file_get_path(file);
    std::filesystem::path result = path ? path : "";
    g_free(path);
    return result;
}

} // namespace

std::shared_ptr<ShapesPage> ShapesPage::make()
{
    auto page = std::shared_ptr<ShapesPage>(new ShapesPage());
    page->m_thumbnails
        = std::make_unique<ThumbnailMaker>([weak = std::weak_ptr<ShapesPage>(page)](size_t ticket,
                                               const std::shared_ptr<gfx::Bitmap>& bitmap, const std::string& why) {
              if (const auto self = weak.lock())
                  self->thumbnailDone(ticket, bitmap, why);
          });
    page->build();
    // The widget keeps the page alive as long as it lives.
    g_object_set_data_full(G_OBJECT(page->m_widget), "kaleon-shapes-page", new std::shared_ptr<ShapesPage>(page),
        [](gpointer data) { delete static_cast<std::shared_ptr<ShapesPage>*>(data); });
    NotificationCenter::defaultCenter().addObserver(
        page, std::string(supply::TGKaleonConfigurationDidChangeNotificationName), &ShapesPage::configurationDidChange);
    page->reload();
    return page;
}

ShapesPage::~ShapesPage()
{
    if (m_chooser)
        g_object_unref(m_chooser);
    for (GdkTexture* texture : m_textures) {
        if (texture)
            g_object_unref(texture);
    }
}

void ShapesPage::build()
{
    m_widget = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_margin_start(m_widget, 16);
    gtk_widget_set_margin_end(m_widget, 16);
    gtk_widget_set_margin_top(m_widget, 16);
    gtk_widget_set_margin_bottom(m_widget, 16);

    auto* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    m_countLabel = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(m_countLabel), 0);
    gtk_widget_set_hexpand(m_countLabel, TRUE);
    gtk_widget_add_css_class(m_countLabel, "dim-label");
    gtk_box_append(GTK_BOX(bar), m_countLabel);
    m_addButton = gtk_button_new_with_mnemonic("_Add Shapes\u2026");
    gtk_widget_set_tooltip_text(m_addButton, "Copy SVG drawings or packed shapes into your shapes folder");
    g_signal_connect(m_addButton, "clicked",
        G_CALLBACK(+[](GtkButton*, gpointer data) { static_cast<ShapesPage*>(data)->openChooser(); }), this);
    gtk_box_append(GTK_BOX(bar), m_addButton);
    gtk_box_append(GTK_BOX(m_widget), bar);

    m_messageLabel = gtk_label_new("");
    gtk_label_set_wrap(GTK_LABEL(m_messageLabel), TRUE);
    gtk_label_set_xalign(GTK_LABEL(m_messageLabel), 0);
    gtk_widget_set_visible(m_messageLabel, FALSE);
    gtk_box_append(GTK_BOX(m_widget), m_messageLabel);

    // A grid that makes tiles only for the shapes in view: hundreds of shapes open at once.
    m_model = gtk_string_list_new(nullptr);
    GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
    g_signal_connect(factory, "setup", G_CALLBACK((+[](GtkListItemFactory*, GtkListItem* item, gpointer data) {
        auto* page = static_cast<ShapesPage*>(data);
        auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
        gtk_widget_set_margin_top(box, 6);
        gtk_widget_set_margin_bottom(box, 6);
        // An image of a fixed size in points, whatever the pixels of the screen.
        auto* picture = gtk_image_new();
        gtk_image_set_pixel_size(GTK_IMAGE(picture), kThumbnailSide);
        gtk_box_append(GTK_BOX(box), picture);
        auto* name = gtk_label_new("");
        gtk_label_set_ellipsize(GTK_LABEL(name), PANGO_ELLIPSIZE_END);
        gtk_label_set_max_width_chars(GTK_LABEL(name), 14);
        gtk_box_append(GTK_BOX(box), name);
        auto* controls = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        gtk_widget_set_halign(controls, GTK_ALIGN_CENTER);
        auto* toggle = gtk_switch_new();
        gtk_widget_set_valign(toggle, GTK_ALIGN_CENTER);
        gtk_widget_set_tooltip_text(toggle, "Show this shape, or leave it out");
        // The grid takes Space and Enter for its items: the switch takes them first.
        auto* keys = gtk_shortcut_controller_new();
        gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(keys),
            gtk_shortcut_new(
                gtk_shortcut_trigger_parse_string("space|Return|KP_Enter"), gtk_signal_action_new("activate")));
        gtk_widget_add_controller(toggle, keys);
        gtk_box_append(GTK_BOX(controls), toggle);
        auto* remove = gtk_button_new_from_icon_name("user-trash-symbolic");
        gtk_widget_add_css_class(remove, "flat");
        gtk_widget_set_tooltip_text(remove, "Move this shape to the trash");
        gtk_box_append(GTK_BOX(controls), remove);
        gtk_box_append(GTK_BOX(box), controls);
        gtk_list_item_set_child(item, box);
        gtk_list_item_set_activatable(item, FALSE);

        auto* tile = new Tile { GTK_IMAGE(picture), GTK_LABEL(name), GTK_SWITCH(toggle), remove, 0 };
        g_object_set_data_full(G_OBJECT(item), "kaleon-tile", tile, [](gpointer t) { delete static_cast<Tile*>(t); });
        g_object_set_data(G_OBJECT(toggle), "kaleon-tile", tile);
        g_object_set_data(G_OBJECT(remove), "kaleon-tile", tile);
        g_signal_connect(toggle, "notify::active", G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer self) {
            static_cast<ShapesPage*>(self)->switched(*static_cast<Tile*>(g_object_get_data(object, "kaleon-tile")));
        }),
            page);
        g_signal_connect(remove, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer self) {
            const auto* t = static_cast<Tile*>(g_object_get_data(G_OBJECT(button), "kaleon-tile"));
            static_cast<ShapesPage*>(self)->removeShape(t->index);
        }),
            page);
    })),
        this);
    g_signal_connect(factory, "bind", G_CALLBACK(+[](GtkListItemFactory*, GtkListItem* item, gpointer data) {
        auto* page = static_cast<ShapesPage*>(data);
        auto* tile = static_cast<Tile*>(g_object_get_data(G_OBJECT(item), "kaleon-tile"));
        page->show(*tile, gtk_list_item_get_position(item));
    }),
        this);
    g_signal_connect(factory, "unbind", G_CALLBACK(+[](GtkListItemFactory*, GtkListItem* item, gpointer data) {
        auto* page = static_cast<ShapesPage*>(data);
        const auto* tile = static_cast<Tile*>(g_object_get_data(G_OBJECT(item), "kaleon-tile"));
        if (const auto it = page->m_shown.find(tile->index); it != page->m_shown.end() && it->second == tile)
            page->m_shown.erase(it);
    }),
        this);
    auto* grid = gtk_grid_view_new(GTK_SELECTION_MODEL(gtk_no_selection_new(G_LIST_MODEL(m_model))), factory);
    // The grid keeps tiles made for some thirty rows of its most columns: as many columns as
    // fit, no more, or hundreds of tiles are made that nobody sees.
    gtk_grid_view_set_max_columns(GTK_GRID_VIEW(grid), kFirstColumns);
    auto* ruler = gtk_drawing_area_new();
    gtk_widget_set_hexpand(ruler, TRUE);
    g_signal_connect(ruler, "resize", G_CALLBACK(+[](GtkDrawingArea*, int width, int, gpointer view) {
        const auto columns = static_cast<guint>(std::max(1, width / kTileWidth));
        if (columns != gtk_grid_view_get_max_columns(GTK_GRID_VIEW(view)))
            gtk_grid_view_set_max_columns(GTK_GRID_VIEW(view), columns);
    }),
        grid);
    auto* scrolled = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), grid);
    gtk_widget_set_vexpand(scrolled, TRUE);
    // The ruler lies over the grid, as wide as it and of no height, and measures it.
    auto* overlay = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(overlay), scrolled);
    gtk_widget_set_valign(ruler, GTK_ALIGN_START);
    gtk_widget_set_can_target(ruler, FALSE);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), ruler);
    gtk_box_append(GTK_BOX(m_widget), overlay);

    // Files dropped anywhere on the page are added as the chooser adds them.
    m_dropTarget = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
    g_signal_connect(m_dropTarget, "drop",
        G_CALLBACK(+[](GtkDropTarget*, const GValue* value, double, double, gpointer data) -> gboolean {
            auto* list = static_cast<GdkFileList*>(g_value_get_boxed(value));
            std::vector<std::filesystem::path> files;
            for (GSList* item = list ? gdk_file_list_get_files(list) : nullptr; item; item = item->next) {
                files.push_back(pathOf(G_FILE(item->data)));
            }
            static_cast<ShapesPage*>(data)->addFiles(files);
            return TRUE;
        }),
        this);
    gtk_widget_add_controller(m_widget, GTK_EVENT_CONTROLLER(m_dropTarget));
}

std::string ShapesPage::message() const
{
    return gtk_widget_get_visible(m_messageLabel) ? gtk_label_get_text(GTK_LABEL(m_messageLabel)) : "";
}

void ShapesPage::showMessage(const std::string& text, bool problem)
{
    gtk_label_set_text(GTK_LABEL(m_messageLabel), text.c_str());
    gtk_widget_set_visible(m_messageLabel, !text.empty());
    if (problem)
        gtk_widget_add_css_class(m_messageLabel, "error");
    else
        gtk_widget_remove_css_class(m_messageLabel, "error");
}

void ShapesPage::reload()
{
    m_thumbnails->cancelPending();
    m_tickets.clear();
    m_pending = 0;
    for (GdkTexture* texture : m_textures) {
        if (texture)
            g_object_unref(texture);
    }
    m_shapes = ShapeLibrary::list();
    m_textures.assign(m_shapes.size(), nullptr);
    m_unusable.assign(m_shapes.size(), {});
    std::vector<const char*> files;
    files.reserve(m_shapes.size() + 1);
    for (const auto& shape : m_shapes)
        files.push_back(shape.file.c_str());
    files.push_back(nullptr);
    // Every tile shown is given its shape again.
    m_shown.clear();
    gtk_string_list_splice(m_model, 0, g_list_model_get_n_items(G_LIST_MODEL(m_model)), files.data());

    const int scale = std::max(1, gtk_widget_get_scale_factor(m_widget));
    const auto colors = thumbnailColors();
    for (size_t index = 0; index < m_shapes.size(); ++index) {
        const ShapeEntry& shape = m_shapes[index];
        m_tickets.emplace(m_thumbnails->request({ shape.file, !shape.shipped, kThumbnailSide * scale, colors.front(),
                              colors[1 + index % (colors.size() - 1)] }),
            index);
        ++m_pending;
    }
    updateCount();

    const auto readOnly = ShapeLibrary::whyUserFolderIsReadOnly();
    gtk_widget_set_sensitive(m_addButton, !readOnly);
    gtk_event_controller_set_propagation_phase(
        GTK_EVENT_CONTROLLER(m_dropTarget), readOnly ? GTK_PHASE_NONE : GTK_PHASE_BUBBLE);
    if (readOnly)
        showMessage("Shapes cannot be added: " + *readOnly, true);
}

void ShapesPage::show(Tile& tile, size_t index)
{
    if (index >= m_shapes.size())
        return;
    tile.index = index;
    m_shown[index] = &tile;
    const ShapeEntry& shape = m_shapes[index];
    showThumbnail(tile, index);
    // Setting a switch ends its toggling: only when it shows another state.
    if (gtk_switch_get_active(tile.toggle) != shape.included) {
        m_showing = true;
        gtk_switch_set_active(tile.toggle, shape.included);
        m_showing = false;
    }
    const std::string label = "Show " + shape.name;
    gtk_accessible_update_property(GTK_ACCESSIBLE(tile.toggle), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    gtk_widget_set_visible(tile.remove, !shape.shipped);
    const std::string removeLabel = "Move " + shape.name + " to the trash";
    gtk_accessible_update_property(GTK_ACCESSIBLE(tile.remove), GTK_ACCESSIBLE_PROPERTY_LABEL, removeLabel.c_str(), -1);
}

void ShapesPage::showThumbnail(Tile& tile, size_t index)
{
    const ShapeEntry& shape = m_shapes[index];
    gtk_image_set_from_paintable(tile.picture, m_textures[index] ? GDK_PAINTABLE(m_textures[index]) : nullptr);
    if (m_unusable[index].empty()) {
        gtk_label_set_text(tile.name, shape.name.c_str());
        gtk_widget_set_tooltip_text(GTK_WIDGET(tile.name), shape.file.filename().c_str());
        gtk_widget_remove_css_class(GTK_WIDGET(tile.name), "error");
    } else {
        // A file of the user's the saver cannot draw: shown, with why.
        gtk_label_set_text(tile.name, (shape.name + " (cannot be drawn)").c_str());
        const std::string tip = shape.file.filename().string() + " " + m_unusable[index];
        gtk_widget_set_tooltip_text(GTK_WIDGET(tile.name), tip.c_str());
        gtk_widget_add_css_class(GTK_WIDGET(tile.name), "error");
    }
}

void ShapesPage::switched(Tile& tile)
{
    if (m_showing || tile.index >= m_shapes.size())
        return;
    const bool on = gtk_switch_get_active(tile.toggle);
    auto& entry = m_shapes[tile.index];
    m_ownChange = true;
    auto saved = ShapeLibrary::setIncluded(entry.file.filename().string(), on);
    m_ownChange = false;
    if (!saved) {
        showMessage("Cannot save the settings: " + saved.error().message, true);
        m_showing = true;
        gtk_switch_set_active(tile.toggle, !on);
        m_showing = false;
        return;
    }
    entry.included = on;
    updateCount();
}

void ShapesPage::removeShape(size_t index)
{
    if (index >= m_shapes.size() || m_shapes[index].shipped)
        return;
    const auto file = m_shapes[index].file;
    m_ownChange = true;
    auto removed = ShapeLibrary::remove(file);
    m_ownChange = false;
    reload();
    if (!removed)
        showMessage(removed.error().message, true);
    else
        showMessage("Moved " + file.filename().string() + " to the trash", false);
}

GtkSwitch* ShapesPage::switchOf(size_t index) const
{
    const auto it = m_shown.find(index);
    return it != m_shown.end() ? it->second->toggle : nullptr;
}

void ShapesPage::updateCount()
{
    const auto leftOut
        = std::count_if(m_shapes.begin(), m_shapes.end(), [](const ShapeEntry& s) { return !s.included; });
    std::string count = std::to_string(m_shapes.size()) + (m_shapes.size() == 1 ? " shape" : " shapes");
    if (leftOut > 0)
        count += ", " + std::to_string(leftOut) + " left out";
    gtk_label_set_text(GTK_LABEL(m_countLabel), count.c_str());
}

void ShapesPage::thumbnailDone(size_t ticket, const std::shared_ptr<gfx::Bitmap>& bitmap, const std::string& why)
{
    const auto it = m_tickets.find(ticket);
    if (it == m_tickets.end())
        return;
    const size_t index = it->second;
    m_tickets.erase(it);
    m_pending = m_pending > 0 ? m_pending - 1 : 0;
    if (bitmap)
        m_textures[index] = textureOf(*bitmap);
    else
        m_unusable[index] = why.empty() ? "draws nothing" : why;
    if (const auto shown = m_shown.find(index); shown != m_shown.end())
        showThumbnail(*shown->second, index);
}

void ShapesPage::openChooser()
{
    if (m_chooser) {
        gtk_native_dialog_show(m_chooser);
        return;
    }
    auto* window = GTK_WINDOW(gtk_widget_get_root(m_widget));
    GtkFileChooserNative* chooser
        = gtk_file_chooser_native_new("Add Shapes", window, GTK_FILE_CHOOSER_ACTION_OPEN, "_Add", "_Cancel");
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), TRUE);
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, "SVG drawings and shapes");
    gtk_file_filter_add_pattern(filter, "*.svg");
    gtk_file_filter_add_pattern(filter, "*.tgshape");
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
    g_object_unref(filter);
    m_chooser = GTK_NATIVE_DIALOG(chooser);
    g_signal_connect(m_chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
        auto* page = static_cast<ShapesPage*>(data);
        std::vector<std::filesystem::path> files;
        if (response == GTK_RESPONSE_ACCEPT) {
            GListModel* chosen = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
            for (guint i = 0; i < g_list_model_get_n_items(chosen); ++i) {
                auto* file = static_cast<GFile*>(g_list_model_get_item(chosen, i));
                files.push_back(pathOf(file));
                g_object_unref(file);
            }
            g_object_unref(chosen);
        }
        gtk_native_dialog_hide(dialog);
        if (!files.empty())
            page->addFiles(files);
    }),
        this);
    gtk_native_dialog_show(m_chooser);
}

void ShapesPage::addFiles(const std::vector<std::filesystem::path>& files)
{
    std::string said;
    bool problem = false;
    for (const auto& file : files) {
        if (!said.empty())
            said += '\n';
        m_ownChange = true;
        const auto added = ShapeLibrary::add(file);
        m_ownChange = false;
        if (!added) {
            problem = true;
            said += added.error().message;
        } else if (added->filename() != file.filename()) {
            said += "Added " + file.filename().string() + " as " + added->filename().string() + " ("
                + file.filename().string() + " is taken)";
        } else {
            said += "Added " + file.filename().string();
        }
    }
    reload();
    showMessage(said, problem);
}

void ShapesPage::configurationDidChange(const Notification&)
{
    // Another shape or palette may have come: the page shows the folder and settings as they are.
    if (!m_ownChange)
        reload();
}

} // namespace kaleon::config
