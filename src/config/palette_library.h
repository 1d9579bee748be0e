#pragma once

#include "core/result.h"
#include "gfx/color.h"
#include "supply/color_palette.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kaleon::config {

// One palette of the Palettes page: Kaleon's own (read-only) or one of the user's.
struct PaletteEntry {
    std::shared_ptr<supply::TGColorPalette> palette;
    std::filesystem::path file;
    bool shipped = false;
};

// Colours read from a file of another program's: a GIMP palette, or a list of hex colours.
struct ImportedColors {
    std::string name; // the GIMP palette's own, or the file's name
    std::vector<gfx::Color> colors;
};

// The palettes of the settings window's Palettes page: listing them, and making, changing and
// deleting the user's own, written to the user folder as the property lists the saver reads,
// each replaced whole or not at all.
class PaletteLibrary {
public:
    static constexpr size_t kFewestColors = 2;

    // As the palette pop-up lists them: the default first, then by display name.
    static std::vector<PaletteEntry> list();

    // Writes a palette of the user's: over `file` when given (one of the user's), else as a new
    // file named after `name` that no other palette has. Fails, writing nothing, with fewer than
    // kFewestColors colours or an empty name.
    static Result<std::filesystem::path> save(const std::string& name, const std::vector<gfx::Color>& colors,
        const std::optional<std::filesystem::path>& file = std::nullopt);
    // Moves one of the user's palettes to the trash (or deletes it where there is none).
    static Result<void> remove(const std::filesystem::path& file);
    // The colours of a GIMP palette (.gpl) or of a text of hex colours ("#1d3557", "1d3557",
    // one or more to a line); fails when the file gives fewer than kFewestColors.
    static Result<ImportedColors> importColors(const std::filesystem::path& file);

    // The pairs of colours (by index) too close to read as background and shape.
    static std::vector<std::pair<size_t, size_t>> tooClose(const std::vector<gfx::Color>& colors);
};

} // namespace kaleon::config
