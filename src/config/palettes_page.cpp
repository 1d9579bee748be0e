#include "config/palettes_page.h"

#include "config/shape_library.h"
#include "supply/defaults_keys.h"

#include <algorithm>
#include <cmath>

namespace kaleon::config {

namespace {

constexpr int kSwatchHeight = 24;

// GTK 4.8 has no gtk_list_box_remove_all.
void removeAllRows(GtkListBox* list)
{
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(list)))
        gtk_list_box_remove(list, child);
}

gfx::Color colorOf(const GdkRGBA& rgba)
{
    const auto byte = [](float component) {
        return static_cast<std::uint8_t>(std::clamp(std::lround(component * 255.0f), 0L, 255L));
    };
    return gfx::Color::fromRGB8(byte(rgba.red), byte(rgba.green), byte(rgba.blue));
}

GdkRGBA rgbaOf(const gfx::Color& color)
{
    return { static_cast<float>(color.red), static_cast<float>(color.green), static_cast<float>(color.blue), 1.0f };
}

// A strip of the colours, side by side.
GtkWidget* swatchStrip(const std::vector<gfx::Color>& colors, int width)
{
    auto* area = gtk_drawing_area_new();
    gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(area), width);
    gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(area), kSwatchHeight);
    gtk_drawing_area_set_draw_func(
        GTK_DRAWING_AREA(area),
        [](GtkDrawingArea*, cairo_t* context, int w, int h, gpointer data) {
            const auto& shown = *static_cast<std::vector<gfx::Color>*>(data);
            if (shown.empty())
                return;
            const double each = static_cast<double>(w) / static_cast<double>(shown.size());
            for (size_t i = 0; i < shown.size(); ++i) {
                cairo_rectangle(context, std::floor(each * static_cast<double>(i)), 0,
                    std::ceil(each * static_cast<double>(i + 1)) - std::floor(each * static_cast<double>(i)), h);
                cairo_set_source_rgb(context, shown[i].red, shown[i].green, shown[i].blue);
                cairo_fill(context);
            }
        },
        new std::vector<gfx::Color>(colors), [](gpointer data) { delete static_cast<std::vector<gfx::Color>*>(data); });
    return area;
}

} // namespace

std::shared_ptr<PalettesPage> PalettesPage::make()
{
    auto page = std::shared_ptr<PalettesPage>(new PalettesPage());
    page->build();
    g_object_set_data_full(G_OBJECT(page->m_widget), "kaleon-palettes-page", new std::shared_ptr<PalettesPage>(page),
        [](gpointer data) { delete static_cast<std::shared_ptr<PalettesPage>*>(data); });
    NotificationCenter::defaultCenter().addObserver(page,
        std::string(supply::TGKaleonConfigurationDidChangeNotificationName), &PalettesPage::configurationDidChange);
    page->reload();
    return page;
}

PalettesPage::~PalettesPage()
{
    closeEditor();
    if (m_importChooser)
        g_object_unref(m_importChooser);
}

void PalettesPage::build()
{
    m_widget = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_margin_start(m_widget, 16);
    gtk_widget_set_margin_end(m_widget, 16);
    gtk_widget_set_margin_top(m_widget, 16);
    gtk_widget_set_margin_bottom(m_widget, 16);

    auto* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    const auto button = [&](const char* label, const char* tip, void (*action)(GtkButton*, gpointer)) {
        auto* widget = gtk_button_new_with_mnemonic(label);
        gtk_widget_set_tooltip_text(widget, tip);
        g_signal_connect(widget, "clicked", G_CALLBACK(action), this);
        gtk_box_append(GTK_BOX(bar), widget);
        return widget;
    };
    m_newButton = button(
        "_New Palette\u2026", "Make a palette of your own", +[](GtkButton*, gpointer data) {
            auto* page = static_cast<PalettesPage*>(data);
            page->edit("My Palette", { gfx::Color::fromRGB8(0x26, 0x46, 0x53), gfx::Color::fromRGB8(0xe9, 0xc4, 0x6a) },
                std::nullopt);
        });
    m_importButton = button(
        "_Import\u2026", "Make a palette from a GIMP palette or a list of hex colours",
        +[](GtkButton*, gpointer data) { static_cast<PalettesPage*>(data)->openImportChooser(); });
    m_duplicateButton = button(
        "_Duplicate", "Make an editable copy of the palette",
        +[](GtkButton*, gpointer data) { static_cast<PalettesPage*>(data)->duplicateSelected(); });
    m_editButton = button(
        "_Edit\u2026", "Change the palette's name and colours", +[](GtkButton*, gpointer data) {
            auto* page = static_cast<PalettesPage*>(data);
            if (const auto index = page->selected()) {
                const auto& entry = page->m_palettes[*index];
                page->edit(entry.palette->name(), entry.palette->colors(), entry.file);
            }
        });
    m_deleteButton = button(
        "De_lete", "Move the palette to the trash",
        +[](GtkButton*, gpointer data) { static_cast<PalettesPage*>(data)->deleteSelected(); });
    gtk_box_append(GTK_BOX(m_widget), bar);

    m_messageLabel = gtk_label_new("");
    gtk_label_set_wrap(GTK_LABEL(m_messageLabel), TRUE);
    gtk_label_set_xalign(GTK_LABEL(m_messageLabel), 0);
    gtk_widget_set_visible(m_messageLabel, FALSE);
    gtk_box_append(GTK_BOX(m_widget), m_messageLabel);

    m_list = GTK_LIST_BOX(gtk_list_box_new());
    gtk_list_box_set_selection_mode(m_list, GTK_SELECTION_SINGLE);
    gtk_widget_add_css_class(GTK_WIDGET(m_list), "boxed-list");
    g_signal_connect(m_list, "row-selected", G_CALLBACK(+[](GtkListBox*, GtkListBoxRow*, gpointer data) {
        static_cast<PalettesPage*>(data)->updateButtons();
    }),
        this);
    // The buttons go first when the page is taken down; the rows going after must not reach them.
    g_signal_connect(bar, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        auto* page = static_cast<PalettesPage*>(data);
        g_signal_handlers_disconnect_by_data(page->m_list, page);
    }),
        this);
    auto* scrolled = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), GTK_WIDGET(m_list));
    gtk_widget_set_vexpand(scrolled, TRUE);
    gtk_box_append(GTK_BOX(m_widget), scrolled);
}

void PalettesPage::reload()
{
    const auto keep = selected();
    const std::string keepFile = keep && *keep < m_palettes.size() ? m_palettes[*keep].file.string() : "";
    removeAllRows(m_list);
    m_palettes = PaletteLibrary::list();
    for (const auto& entry : m_palettes) {
        auto* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
        gtk_widget_set_margin_start(row, 8);
        gtk_widget_set_margin_end(row, 8);
        gtk_widget_set_margin_top(row, 6);
        gtk_widget_set_margin_bottom(row, 6);
        auto* name = gtk_label_new(entry.palette->name().c_str());
        gtk_label_set_xalign(GTK_LABEL(name), 0);
        gtk_label_set_width_chars(GTK_LABEL(name), 18);
        gtk_label_set_ellipsize(GTK_LABEL(name), PANGO_ELLIPSIZE_END);
        gtk_box_append(GTK_BOX(row), name);
        auto* strip = swatchStrip(entry.palette->colors(), 240);
        gtk_widget_set_hexpand(strip, TRUE);
        gtk_box_append(GTK_BOX(row), strip);
        auto* kind = gtk_label_new(entry.shipped ? "Kaleon's" : "yours");
        gtk_widget_add_css_class(kind, "dim-label");
        gtk_box_append(GTK_BOX(row), kind);
        const std::string accessible = entry.palette->name() + ", " + std::to_string(entry.palette->colors().size())
            + " colours" + (entry.shipped ? ", Kaleon's" : ", yours");
        gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL, accessible.c_str(), -1);
        gtk_list_box_append(m_list, row);
    }
    for (size_t i = 0; i < m_palettes.size(); ++i) {
        if (m_palettes[i].file.string() == keepFile)
            select(i);
    }
    const auto readOnly = ShapeLibrary::whyUserFolderIsReadOnly();
    gtk_widget_set_sensitive(m_newButton, !readOnly);
    gtk_widget_set_sensitive(m_importButton, !readOnly);
    if (readOnly)
        showMessage("Palettes cannot be made: " + *readOnly, true);
    updateButtons();
}

std::optional<size_t> PalettesPage::selected() const
{
    GtkListBoxRow* row = gtk_list_box_get_selected_row(m_list);
    if (!row)
        return std::nullopt;
    const int index = gtk_list_box_row_get_index(row);
    return index >= 0 ? std::optional<size_t>(static_cast<size_t>(index)) : std::nullopt;
}

void PalettesPage::select(size_t index)
{
    if (GtkListBoxRow* row = gtk_list_box_get_row_at_index(m_list, static_cast<int>(index)))
        gtk_list_box_select_row(m_list, row);
}

void PalettesPage::updateButtons()
{
    const auto index = selected();
    const bool any = index && *index < m_palettes.size();
    const bool own = any && !m_palettes[*index].shipped;
    const bool writable = !ShapeLibrary::whyUserFolderIsReadOnly();
    gtk_widget_set_sensitive(m_duplicateButton, any && writable);
    gtk_widget_set_sensitive(m_editButton, own);
    gtk_widget_set_sensitive(m_deleteButton, own);
}

std::string PalettesPage::message() const
{
    return gtk_widget_get_visible(m_messageLabel) ? gtk_label_get_text(GTK_LABEL(m_messageLabel)) : "";
}

void PalettesPage::showMessage(const std::string& text, bool problem)
{
    gtk_label_set_text(GTK_LABEL(m_messageLabel), text.c_str());
    gtk_widget_set_visible(m_messageLabel, !text.empty());
    if (problem)
        gtk_widget_add_css_class(m_messageLabel, "error");
    else
        gtk_widget_remove_css_class(m_messageLabel, "error");
}

void PalettesPage::duplicateSelected()
{
    const auto index = selected();
    if (!index || *index >= m_palettes.size())
        return;
    const auto& palette = *m_palettes[*index].palette;
    edit(palette.name() + " (copy)", palette.colors(), std::nullopt);
}

void PalettesPage::deleteSelected()
{
    const auto index = selected();
    if (!index || *index >= m_palettes.size() || m_palettes[*index].shipped)
        return;
    const auto file = m_palettes[*index].file;
    m_ownChange = true;
    const auto removed = PaletteLibrary::remove(file);
    m_ownChange = false;
    showMessage(removed ? "Moved " + file.filename().string() + " to the trash" : removed.error().message, !removed);
    reload();
}

void PalettesPage::openImportChooser()
{
    if (!m_importChooser) {
        auto* window = GTK_WINDOW(gtk_widget_get_root(m_widget));
        GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
            "Import a Palette", window, GTK_FILE_CHOOSER_ACTION_OPEN, "_Import", "_Cancel");
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, "GIMP palettes and lists of colours");
        for (const char* pattern : { "*.gpl", "*.txt", "*.hex", "*.css" })
            gtk_file_filter_add_pattern(filter, pattern);
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
        g_object_unref(filter);
        m_importChooser = GTK_NATIVE_DIALOG(chooser);
        g_signal_connect(m_importChooser, "response",
            G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer data) {
                gtk_native_dialog_hide(dialog);
                if (response != GTK_RESPONSE_ACCEPT)
                    return;
                GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
                if (!file)
                    return;
                char* path = g_file_get_path(file);
                if (path)
                    static_cast<PalettesPage*>(data)->importFile(path);
                g_free(path);
                g_object_unref(file);
            }),
            this);
    }
    gtk_native_dialog_show(m_importChooser);
}

void PalettesPage::importFile(const std::filesystem::path& file)
{
    auto imported = PaletteLibrary::importColors(file);
    if (!imported) {
        showMessage(imported.error().message, true);
        return;
    }
    showMessage("", false);
    edit(imported->name, std::move(imported->colors), std::nullopt);
}

void PalettesPage::edit(
    const std::string& name, std::vector<gfx::Color> colors, std::optional<std::filesystem::path> file)
{
    closeEditor();
    m_editorColors = std::move(colors);
    m_editorFile = std::move(file);
    m_editor = GTK_WINDOW(gtk_window_new());
    g_object_ref_sink(m_editor);
    gtk_window_set_title(m_editor, m_editorFile ? "Edit Palette" : "New Palette");
    gtk_window_set_modal(m_editor, TRUE);
    if (auto* root = GTK_WINDOW(gtk_widget_get_root(m_widget)))
        gtk_window_set_transient_for(m_editor, root);
    gtk_window_set_default_size(m_editor, 420, 480);

    auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_margin_start(box, 16);
    gtk_widget_set_margin_end(box, 16);
    gtk_widget_set_margin_top(box, 16);
    gtk_widget_set_margin_bottom(box, 16);
    auto* nameLabel = gtk_label_new_with_mnemonic("_Name");
    gtk_label_set_xalign(GTK_LABEL(nameLabel), 0);
    gtk_box_append(GTK_BOX(box), nameLabel);
    m_editorName = GTK_ENTRY(gtk_entry_new());
    gtk_editable_set_text(GTK_EDITABLE(m_editorName), name.c_str());
    gtk_label_set_mnemonic_widget(GTK_LABEL(nameLabel), GTK_WIDGET(m_editorName));
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(m_editorName));

    m_editorList = GTK_LIST_BOX(gtk_list_box_new());
    gtk_list_box_set_selection_mode(m_editorList, GTK_SELECTION_NONE);
    auto* scrolled = gtk_scrolled_window_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), GTK_WIDGET(m_editorList));
    gtk_widget_set_vexpand(scrolled, TRUE);
    gtk_box_append(GTK_BOX(box), scrolled);
    auto* add = gtk_button_new_with_mnemonic("_Add Colour");
    gtk_widget_set_halign(add, GTK_ALIGN_START);
    g_signal_connect(add, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
        auto* page = static_cast<PalettesPage*>(data);
        page->m_editorColors.push_back(
            page->m_editorColors.empty() ? gfx::Color::fromRGB8(0x80, 0x80, 0x80) : page->m_editorColors.back());
        page->fillEditorColors();
    }),
        this);
    gtk_box_append(GTK_BOX(box), add);

    m_editorWarning = GTK_LABEL(gtk_label_new(""));
    gtk_label_set_wrap(m_editorWarning, TRUE);
    gtk_label_set_xalign(m_editorWarning, 0);
    gtk_widget_add_css_class(GTK_WIDGET(m_editorWarning), "warning");
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(m_editorWarning));
    m_editorError = GTK_LABEL(gtk_label_new(""));
    gtk_label_set_wrap(m_editorError, TRUE);
    gtk_label_set_xalign(m_editorError, 0);
    gtk_widget_add_css_class(GTK_WIDGET(m_editorError), "error");
    gtk_widget_set_visible(GTK_WIDGET(m_editorError), FALSE);
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(m_editorError));

    auto* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    auto* cancel = gtk_button_new_with_mnemonic("_Cancel");
    g_signal_connect(cancel, "clicked",
        G_CALLBACK(+[](GtkButton*, gpointer data) { static_cast<PalettesPage*>(data)->closeEditor(); }), this);
    auto* save = gtk_button_new_with_mnemonic("_Save");
    gtk_widget_add_css_class(save, "suggested-action");
    g_signal_connect(save, "clicked",
        G_CALLBACK(+[](GtkButton*, gpointer data) { static_cast<PalettesPage*>(data)->saveEditor(); }), this);
    gtk_box_append(GTK_BOX(buttons), cancel);
    gtk_box_append(GTK_BOX(buttons), save);
    gtk_box_append(GTK_BOX(box), buttons);
    gtk_window_set_child(m_editor, box);
    g_signal_connect(m_editor, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer data) -> gboolean {
        static_cast<PalettesPage*>(data)->closeEditor();
        return TRUE;
    }),
        this);
    fillEditorColors();
    gtk_window_present(m_editor);
}

void PalettesPage::fillEditorColors()
{
    removeAllRows(m_editorList);
    for (size_t i = 0; i < m_editorColors.size(); ++i) {
        auto* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        const GdkRGBA rgba = rgbaOf(m_editorColors[i]);
        auto* chooser = gtk_color_button_new_with_rgba(&rgba);
        gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(chooser), FALSE);
        const std::string label = "Colour " + std::to_string(i + 1);
        gtk_accessible_update_property(GTK_ACCESSIBLE(chooser), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
        g_object_set_data(G_OBJECT(chooser), "kaleon-index", GUINT_TO_POINTER(i));
        g_signal_connect(chooser, "color-set", G_CALLBACK(+[](GtkColorButton* button, gpointer data) {
            auto* page = static_cast<PalettesPage*>(data);
            GdkRGBA chosen {};
            gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(button), &chosen);
            const auto at = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(button), "kaleon-index"));
            if (at < page->m_editorColors.size())
                page->m_editorColors[at] = colorOf(chosen);
            page->updateEditorWarning();
        }),
            this);
        gtk_widget_set_hexpand(chooser, TRUE);
        gtk_box_append(GTK_BOX(row), chooser);
        // Up, down, remove: each acts on its row's colour.
        const auto action = [&](const char* icon, const char* tip, void (*act)(GtkButton*, gpointer), bool sensitive) {
            auto* button = gtk_button_new_from_icon_name(icon);
            gtk_widget_set_tooltip_text(button, tip);
            gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, tip, -1);
            gtk_widget_set_sensitive(button, sensitive);
            g_object_set_data(G_OBJECT(button), "kaleon-index", GUINT_TO_POINTER(i));
            g_signal_connect(button, "clicked", G_CALLBACK(act), this);
            gtk_box_append(GTK_BOX(row), button);
        };
        action(
            "go-up-symbolic", "Move up",
            +[](GtkButton* button, gpointer data) {
                auto* page = static_cast<PalettesPage*>(data);
                const auto at = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(button), "kaleon-index"));
                std::swap(page->m_editorColors[at], page->m_editorColors[at - 1]);
                page->fillEditorColors();
            },
            i > 0);
        action(
            "go-down-symbolic", "Move down",
            +[](GtkButton* button, gpointer data) {
                auto* page = static_cast<PalettesPage*>(data);
                const auto at = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(button), "kaleon-index"));
                std::swap(page->m_editorColors[at], page->m_editorColors[at + 1]);
                page->fillEditorColors();
            },
            i + 1 < m_editorColors.size());
        action(
            "list-remove-symbolic", "Remove this colour",
            +[](GtkButton* button, gpointer data) {
                auto* page = static_cast<PalettesPage*>(data);
                const auto at = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(button), "kaleon-index"));
                page->m_editorColors.erase(page->m_editorColors.begin() + at);
                page->fillEditorColors();
            },
            m_editorColors.size() > PaletteLibrary::kFewestColors);
        gtk_list_box_append(m_editorList, row);
    }
    updateEditorWarning();
}

void PalettesPage::updateEditorWarning()
{
    const auto close = PaletteLibrary::tooClose(m_editorColors);
    std::string text;
    for (const auto& [a, b] : close) {
        text += text.empty() ? "" : "\n";
        text += "Colours " + std::to_string(a + 1) + " and " + std::to_string(b + 1)
            + " are close: a shape of one on the other will be hard to see.";
    }
    gtk_label_set_text(m_editorWarning, text.c_str());
    gtk_widget_set_visible(GTK_WIDGET(m_editorWarning), !text.empty());
}

std::string PalettesPage::editorWarning() const
{
    return m_editorWarning && gtk_widget_get_visible(GTK_WIDGET(m_editorWarning)) ? gtk_label_get_text(m_editorWarning)
                                                                                  : "";
}

bool PalettesPage::saveEditor()
{
    if (!m_editor)
        return false;
    const std::string name = gtk_editable_get_text(GTK_EDITABLE(m_editorName));
    m_ownChange = true;
    const auto saved = PaletteLibrary::save(name, m_editorColors, m_editorFile);
    m_ownChange = false;
    if (!saved) {
        gtk_label_set_text(m_editorError, saved.error().message.c_str());
        gtk_widget_set_visible(GTK_WIDGET(m_editorError), TRUE);
        return false;
    }
    closeEditor();
    reload();
    for (size_t i = 0; i < m_palettes.size(); ++i) {
        if (m_palettes[i].file == *saved)
            select(i);
    }
    showMessage("Saved " + name + " as " + saved->filename().string(), false);
    return true;
}

void PalettesPage::closeEditor()
{
    if (!m_editor)
        return;
    GtkWindow* editor = std::exchange(m_editor, nullptr);
    gtk_window_destroy(editor);
    g_object_unref(editor);
    m_editorName = nullptr;
    m_editorList = nullptr;
    m_editorWarning = nullptr;
    m_editorError = nullptr;
}

void PalettesPage::configurationDidChange(const Notification&)
{
    if (!m_ownChange)
        reload();
}

} // namespace kaleon::config
