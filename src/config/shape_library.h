#pragma once

#include "core/result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kaleon::config {

// One shape the saver may show: Kaleon's own (read-only) or one of the user's.
struct ShapeEntry {
    std::filesystem::path file;
    std::string name; // for people: "Compass rose" of compass-rose.tgshape
    bool shipped = false;
    bool included = true; // not left out in the settings

    friend bool operator==(const ShapeEntry&, const ShapeEntry&) = default;
};

// The shapes of the settings window's Shapes page: Kaleon's and the user's, adding the user's
// own files, removing them, and leaving shapes out. Every change reaches the settings or the
// user folder at once, atomically, and a running saver follows it.
class ShapeLibrary {
public:
    // The user's shapes by name (what they added comes first), then Kaleon's by name.
    static std::vector<ShapeEntry> list();

    // Why `file` cannot be a shape of the saver's ("is not an SVG file or a packed shape",
    // "holds nothing the saver can draw", …); nothing when it can.
    static std::optional<std::string> refusalReason(const std::filesystem::path& file);

    // Copies `file` into the user folder (made when missing), under its own name or, when that
    // is taken, the first free "NAME 2.svg", "NAME 3.svg", …: never over another file. The file
    // itself is left where it is. Fails with the refusal reason, or why it could not be written.
    static Result<std::filesystem::path> add(const std::filesystem::path& file);

    // Moves one of the user's shapes to the desktop's trash, or deletes it where there is none.
    static Result<void> remove(const std::filesystem::path& file);

    // Leaves a shape (by file name) out of the picture, or takes it back, in the settings.
    static Result<void> setIncluded(const std::string& fileName, bool included);

    // Whether shapes can be added to the user folder (it, or where it would be made, can be
    // written); the reason when not.
    static std::optional<std::string> whyUserFolderIsReadOnly();

    // "Compass rose" for compass-rose.tgshape.
    static std::string displayName(const std::filesystem::path& file);
};

} // namespace kaleon::config
