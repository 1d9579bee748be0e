#pragma once

#include "config/palette_library.h"
#include "core/notification_center.h"

#include <filesystem>
#include <gtk/gtk.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kaleon::config {

// The settings window's Palettes page: every palette with its swatches. Kaleon's are read-only
// ("Duplicate" makes an editable copy); the user's own can be edited and deleted, and new ones
// made from scratch ("New Palette…") or from a GIMP palette or a list of hex colours
// ("Import…"). The editor picks colours with GTK's colour chooser, keeps at least two, and
// warns (it does not refuse) when two are too close to read as background and shape.
class PalettesPage : public std::enable_shared_from_this<PalettesPage> {
public:
    static std::shared_ptr<PalettesPage> make();
    ~PalettesPage();
    PalettesPage(const PalettesPage&) = delete;
    PalettesPage& operator=(const PalettesPage&) = delete;

    GtkWidget* widget() const { return m_widget; }
    void reload();

    // The editor for a new palette (`file` empty) or one of the user's, with these colours.
    void edit(const std::string& name, std::vector<gfx::Color> colors, std::optional<std::filesystem::path> file);
    // Imports a file as "Import…" does: the editor opens with its colours, or the page says why not.
    void importFile(const std::filesystem::path& file);
    void openImportChooser();

    // For tests and pictures.
    const std::vector<PaletteEntry>& palettes() const { return m_palettes; }
    GtkWindow* editor() const { return m_editor; }
    std::string message() const;
    std::string editorWarning() const;
    const std::vector<gfx::Color>& editorColors() const { return m_editorColors; }
    // Saves what the editor holds; false (and the editor says why) when it cannot.
    bool saveEditor();
    // Selects the palette at `index` of the list.
    void select(size_t index);
    void duplicateSelected();
    void deleteSelected();

    void configurationDidChange(const Notification&);

private:
    PalettesPage() = default;
    void build();
    std::optional<size_t> selected() const;
    void updateButtons();
    void showMessage(const std::string& text, bool problem);
    void fillEditorColors();
    void updateEditorWarning();
    void closeEditor();

    GtkWidget* m_widget = nullptr;
    GtkListBox* m_list = nullptr;
    GtkWidget* m_messageLabel = nullptr;
    GtkWidget* m_duplicateButton = nullptr;
    GtkWidget* m_editButton = nullptr;
    GtkWidget* m_deleteButton = nullptr;
    GtkWidget* m_newButton = nullptr;
    GtkWidget* m_importButton = nullptr;
    GtkNativeDialog* m_importChooser = nullptr;
    std::vector<PaletteEntry> m_palettes;
    bool m_ownChange = false;

    // The editor, while it is open.
    GtkWindow* m_editor = nullptr;
    GtkEntry* m_editorName = nullptr;
    GtkListBox* m_editorList = nullptr;
    GtkLabel* m_editorWarning = nullptr;
    GtkLabel* m_editorError = nullptr;
    std::vector<gfx::Color> m_editorColors;
    std::optional<std::filesystem::path> m_editorFile;
};

} // namespace kaleon::config
