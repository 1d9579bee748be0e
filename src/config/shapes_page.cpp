#include "config/shapes_page.h"

#include "supply/color_palette.h"
#include "supply/defaults_keys.h"
#include "supply/svg_manager.h"

#include <algorithm>

namespace kaleon::config {

namespace {

// The colours a thumbnail is drawn in: the palette's first as the background, the others in
// turn for the shapes.
std::pair<gfx::Color, gfx::Color> thumbnailColors(size_t index)
{
    const auto palette = supply::TGColorPalette::currentPalette();
    auto colors = palette ? palette->colors() : std::vector<gfx::Color>();
    if (colors.size() < 2)
        colors = supply::TGSVGManager::fallbackColors();
    return { colors.front(), colors[1 + index % (colors.size() - 1)] };
}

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
    page->m_thumbnails = std::make_unique<ThumbnailMaker>(
        [weak = std::weak_ptr<ShapesPage>(page)](size_t ticket, std::shared_ptr<gfx::Bitmap> bitmap, const std::string& why) {
            if (const auto self = weak.lock())
                self->thumbnailDone(ticket, std::move(bitmap), why);
        });
    page->build();
    // The widget keeps the page alive as long as it lives.
    g_object_set_data_full(G_OBJECT(page->m_widget), "kaleon-shapes-page", new std::shared_ptr<ShapesPage>(page),
        [](gpointer data) { delete static_cast<std::shared_ptr<ShapesPage>*>(data); });
    NotificationCenter::defaultCenter().addObserver(page,
        std::string(supply::TGKaleonConfigurationDidChangeNotificationName), &ShapesPage::configurationDidChange);
    page->reload();
    return page;
}

ShapesPage::~ShapesPage()
{
    if (m_chooser)
        g_object_unref(m_chooser);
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

    m_flow = gtk_flow_box_new();
    gtk_flow_box_set_selection_mode(GTK_FLOW_BOX(m_flow), GTK_SELECTION_NONE);
    gtk_flow_box_set_homogeneous(GTK_FLOW_BOX(m_flow), TRUE);
    gtk_flow_box_set_max_children_per_line(GTK_FLOW_BOX(m_flow), 30);
    gtk_flow_box_set_row_spacing(GTK_FLOW_BOX(m_flow), 12);
    gtk_flow_box_set_column_spacing(GTK_FLOW_BOX(m_flow), 12);
    gtk_widget_set_valign(m_flow, GTK_ALIGN_START);
    auto* scrolled = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), m_flow);
    gtk_widget_set_vexpand(scrolled, TRUE);
    gtk_box_append(GTK_BOX(m_widget), scrolled);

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
    m_reloading = true;
    m_thumbnails->cancelPending();
    m_tickets.clear();
    m_pictures.clear();
    m_switches.clear();
    m_names.clear();
    m_pending = 0;
    while (GtkWidget* child = gtk_widget_get_first_child(m_flow))
        gtk_flow_box_remove(GTK_FLOW_BOX(m_flow), child);

    m_shapes = ShapeLibrary::list();
    for (size_t index = 0; index < m_shapes.size(); ++index) {
        const ShapeEntry& shape = m_shapes[index];
        auto* tile = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
        auto* picture = gtk_picture_new();
        gtk_widget_set_size_request(picture, kThumbnailSide, kThumbnailSide);
        gtk_picture_set_can_shrink(GTK_PICTURE(picture), TRUE);
        gtk_box_append(GTK_BOX(tile), picture);
        auto* name = gtk_label_new(shape.name.c_str());
        gtk_label_set_ellipsize(GTK_LABEL(name), PANGO_ELLIPSIZE_END);
        gtk_label_set_max_width_chars(GTK_LABEL(name), 14);
        gtk_widget_set_tooltip_text(name, shape.file.filename().c_str());
        gtk_box_append(GTK_BOX(tile), name);
        auto* controls = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        gtk_widget_set_halign(controls, GTK_ALIGN_CENTER);
        auto* toggle = gtk_switch_new();
        gtk_switch_set_active(GTK_SWITCH(toggle), shape.included);
        const std::string label = "Show " + shape.name;
        gtk_accessible_update_property(GTK_ACCESSIBLE(toggle), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
        gtk_widget_set_tooltip_text(toggle, "Show this shape, or leave it out");
        g_object_set_data(G_OBJECT(toggle), "kaleon-index", GUINT_TO_POINTER(index));
        g_signal_connect(toggle, "notify::active", G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer data) {
            auto* page = static_cast<ShapesPage*>(data);
            if (page->m_reloading)
                return;
            const auto at = GPOINTER_TO_UINT(g_object_get_data(object, "kaleon-index"));
            const bool on = gtk_switch_get_active(GTK_SWITCH(object));
            auto& entry = page->m_shapes[at];
            page->m_ownChange = true;
            auto saved = ShapeLibrary::setIncluded(entry.file.filename().string(), on);
            page->m_ownChange = false;
            if (!saved) {
                page->showMessage("Cannot save the settings: " + saved.error().message, true);
                page->m_reloading = true;
                gtk_switch_set_active(GTK_SWITCH(object), !on);
                page->m_reloading = false;
                return;
            }
            entry.included = on;
            page->updateCount();
        }),
            this);
        gtk_box_append(GTK_BOX(controls), toggle);
        if (!shape.shipped) {
            auto* remove = gtk_button_new_from_icon_name("user-trash-symbolic");
            gtk_widget_add_css_class(remove, "flat");
            gtk_widget_set_tooltip_text(remove, "Move this shape to the trash");
            const std::string removeLabel = "Move " + shape.name + " to the trash";
            gtk_accessible_update_property(
                GTK_ACCESSIBLE(remove), GTK_ACCESSIBLE_PROPERTY_LABEL, removeLabel.c_str(), -1);
            g_object_set_data(G_OBJECT(remove), "kaleon-index", GUINT_TO_POINTER(index));
            g_signal_connect(remove, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer data) {
                auto* page = static_cast<ShapesPage*>(data);
                const auto at = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(button), "kaleon-index"));
                const auto file = page->m_shapes[at].file;
                page->m_ownChange = true;
                auto removed = ShapeLibrary::remove(file);
                page->m_ownChange = false;
                if (!removed)
                    page->showMessage(removed.error().message, true);
                else
                    page->showMessage("Moved " + file.filename().string() + " to the trash", false);
                page->reload();
            }),
                this);
            gtk_box_append(GTK_BOX(controls), remove);
        }
        gtk_box_append(GTK_BOX(tile), controls);
        gtk_flow_box_append(GTK_FLOW_BOX(m_flow), tile);
        m_pictures.push_back(GTK_PICTURE(picture));
        m_switches.push_back(GTK_SWITCH(toggle));
        m_names.push_back(GTK_LABEL(name));

        const auto [background, color] = thumbnailColors(index);
        const int scale = std::max(1, gtk_widget_get_scale_factor(m_widget));
        m_tickets.emplace(
            m_thumbnails->request({ shape.file, !shape.shipped, kThumbnailSide * scale, background, color }), index);
        ++m_pending;
    }
    updateCount();

    const auto readOnly = ShapeLibrary::whyUserFolderIsReadOnly();
    gtk_widget_set_sensitive(m_addButton, !readOnly);
    gtk_event_controller_set_propagation_phase(
        GTK_EVENT_CONTROLLER(m_dropTarget), readOnly ? GTK_PHASE_NONE : GTK_PHASE_BUBBLE);
    if (readOnly)
        showMessage("Shapes cannot be added: " + *readOnly, true);
    m_reloading = false;
}

void ShapesPage::updateCount()
{
    const auto leftOut = std::count_if(m_shapes.begin(), m_shapes.end(), [](const ShapeEntry& s) { return !s.included; });
    std::string count = std::to_string(m_shapes.size()) + (m_shapes.size() == 1 ? " shape" : " shapes");
    if (leftOut > 0)
        count += ", " + std::to_string(leftOut) + " left out";
    gtk_label_set_text(GTK_LABEL(m_countLabel), count.c_str());
}

void ShapesPage::thumbnailDone(size_t ticket, std::shared_ptr<gfx::Bitmap> bitmap, const std::string& why)
{
    const auto it = m_tickets.find(ticket);
    if (it == m_tickets.end())
        return;
    const size_t index = it->second;
    m_tickets.erase(it);
    m_pending = m_pending > 0 ? m_pending - 1 : 0;
    if (bitmap) {
        GdkTexture* texture = textureOf(*bitmap);
        gtk_picture_set_paintable(m_pictures[index], GDK_PAINTABLE(texture));
        g_object_unref(texture);
        return;
    }
    // A file of the user's the saver cannot draw: shown, with why.
    const std::string tip = m_shapes[index].file.filename().string() + " " + why;
    gtk_widget_set_tooltip_text(GTK_WIDGET(m_names[index]), tip.c_str());
    gtk_widget_add_css_class(GTK_WIDGET(m_names[index]), "error");
    gtk_label_set_text(m_names[index], (m_shapes[index].name + " (cannot be drawn)").c_str());
}

void ShapesPage::openChooser()
{
    if (m_chooser) {
        gtk_native_dialog_show(m_chooser);
        return;
    }
    auto* window = GTK_WINDOW(gtk_widget_get_root(m_widget));
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        "Add Shapes", window, GTK_FILE_CHOOSER_ACTION_OPEN, "_Add", "_Cancel");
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
    if (!m_reloading && !m_ownChange)
        reload();
}

} // namespace kaleon::config
