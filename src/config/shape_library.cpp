#include "config/shape_library.h"

#include "core/file.h"
#include "core/log.h"
#include "core/notification_center.h"
#include "core/resource_folder.h"
#include "core/text.h"
#include "supply/defaults_keys.h"
#include "supply/shape_file.h"
#include "supply/svg_manager.h"
#include "supply/utils.h"
#include "svg/full_reading.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <gio/gio.h>
#include <unistd.h>

namespace kaleon::config {

namespace {

constexpr std::string_view kPackedSuffix = ".tgshape";
constexpr std::string_view kPlainSuffix = ".svg";

Error shapeError(std::string message)
{
    return Error { "Shapes", 1, std::move(message) };
}

bool isShapeName(const std::string& name)
{
    return name.ends_with(kPackedSuffix) || name.ends_with(kPlainSuffix);
}

// Letters compared without their case, then as they are.
bool byName(const ShapeEntry& a, const ShapeEntry& b)
{
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    const auto la = lower(a.name);
    const auto lb = lower(b.name);
    return la != lb ? la < lb : a.file < b.file;
}

// Posts the settings notification in this process: the preview follows at once (other
// processes follow the file or the folder).
void announce()
{
    NotificationCenter::defaultCenter().post(supply::TGKaleonConfigurationDidChangeNotificationName);
}

} // namespace

std::string ShapeLibrary::displayName(const std::filesystem::path& file)
{
    std::string name = file.stem().string();
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == '-' || c == '_'; }, ' ');
    if (!name.empty())
        name.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(name.front())));
    return name;
}

std::vector<ShapeEntry> ShapeLibrary::list()
{
    const auto excluded = supply::TGSVGManager::excludedShapes();
    const auto isIncluded
        = [&](const std::string& name) { return std::find(excluded.begin(), excluded.end(), name) == excluded.end(); };
    std::vector<ShapeEntry> shipped;
    if (const auto folder = supply::TGUtils::bundlePath()) {
        for (const auto& name : directoryEntryNames(*folder)) {
            if (name.ends_with(kPackedSuffix) && name.find("logo") == std::string::npos)
                shipped.push_back({ *folder / name, displayName(name), true, isIncluded(name) });
        }
    }
    std::vector<ShapeEntry> own;
    if (const auto folder = userResourceFolder()) {
        for (const auto& name : directoryEntryNames(*folder)) {
            if (isShapeName(name))
                own.push_back({ *folder / name, displayName(name), false, isIncluded(name) });
        }
    }
    std::sort(shipped.begin(), shipped.end(), byName);
    std::sort(own.begin(), own.end(), byName);
    own.insert(own.end(), shipped.begin(), shipped.end());
    return own;
}

std::optional<std::string> ShapeLibrary::refusalReason(const std::filesystem::path& file)
{
    const std::string name = file.filename().string();
    if (!isShapeName(name))
        return "is not an SVG file or a packed shape (.svg, .tgshape)";
    std::string text;
    if (name.ends_with(kPackedSuffix)) {
        auto read = supply::readTGShape(file);
        if (!read)
            return read.error().message;
        text = std::move(*read);
    } else {
        auto read = readFile(file);
        if (!read) {
            std::string why = read.error().message;
            // "cannot read PATH: why" says the file's name, which the window says already.
            if (const size_t colon = why.find(": "); colon != std::string::npos)
                why = why.substr(colon + 2);
            return "cannot be read: " + why;
        }
        text = std::move(*read);
        if (!isValidUTF8(text))
            return "is not UTF-8 text";
    }
    ThreadLogCapture quiet;
    const auto drawing = svg::readSVGDrawing(text, name);
    if (drawing.paths.empty()) {
        if (!quiet.lines().empty())
            return "holds nothing the saver can draw (" + quiet.lines().front() + ")";
        if (const auto notDrawn = svg::describeNotDrawn(drawing.notDrawn); !notDrawn.empty())
            return "holds nothing the saver can draw (" + notDrawn.front() + ")";
        return "holds nothing the saver can draw";
    }
    return std::nullopt;
}

std::optional<std::string> ShapeLibrary::whyUserFolderIsReadOnly()
{
    const auto folder = userResourceFolderPath();
    if (!folder) {
        if (const char* resources = std::getenv(kResourcesVariable.data()); resources && *resources)
            return "$KALEON_RESOURCES names the only folder to read, " + std::string(resources);
        return "there is no folder for your own files ($XDG_DATA_HOME and $HOME are not set)";
    }
    // The folder, or the nearest folder above it that exists, must take new files.
    std::filesystem::path existing = *folder;
    std::error_code error;
    while (!existing.empty() && !std::filesystem::exists(existing, error) && existing != existing.parent_path())
        existing = existing.parent_path();
    if (!std::filesystem::is_directory(existing, error))
        return existing.string() + " is not a folder";
    if (::access(existing.c_str(), W_OK | X_OK) != 0)
        return existing.string() + " cannot be written";
    return std::nullopt;
}

Result<std::filesystem::path> ShapeLibrary::add(const std::filesystem::path& file)
{
    if (const auto reason = refusalReason(file))
        return shapeError(file.filename().string() + " " + *reason);
    if (const auto reason = whyUserFolderIsReadOnly())
        return shapeError("Shapes cannot be added: " + *reason);
    const auto folder = *userResourceFolderPath();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return shapeError("cannot make " + folder.string() + ": " + error.message());
    const auto read = readFile(file);
    if (!read)
        return shapeError(read.error().message);
    auto copy = AtomicFile::create(folder / file.filename());
    if (!copy)
        return shapeError(copy.error().message);
    if (auto written = (*copy)->write(*read); !written)
        return shapeError(written.error().message);
    // The first name not taken, now: another window may be adding the same file.
    const std::string stem = file.stem().string();
    const std::string suffix = file.extension().string();
    for (int n = 1;; ++n) {
        std::string name = stem;
        if (n > 1)
            name.append(" ").append(std::to_string(n));
        name += suffix;
        const auto placed = (*copy)->commitAsNew(folder / name);
        if (!placed)
            return shapeError(placed.error().message);
        if (*placed) {
            announce();
            return folder / name;
        }
    }
}

Result<void> ShapeLibrary::remove(const std::filesystem::path& file)
{
    using FileHandle = CHandle<GFile, g_object_unref>;
    const FileHandle gfile(g_file_new_for_path(file.c_str()));
    GError* error = nullptr;
    if (!g_file_trash(gfile.get(), nullptr, &error)) {
        const bool noTrash = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED);
        std::string message = error ? error->message : "cannot be moved to the trash";
        g_clear_error(&error);
        if (!noTrash)
            return shapeError(message);
        std::error_code removeError;
        if (!std::filesystem::remove(file, removeError))
            return shapeError("cannot remove " + file.string() + ": " + removeError.message());
    }
    announce();
    return {};
}

Result<void> ShapeLibrary::setIncluded(const std::string& fileName, bool included)
{
    auto excluded = supply::TGSVGManager::excludedShapes();
    std::erase(excluded, fileName);
    if (!included)
        excluded.push_back(fileName);
    std::sort(excluded.begin(), excluded.end());
    PlistValue::Array names;
    for (auto& name : excluded)
        names.emplace_back(std::move(name));
    const auto defaults = supply::moduleDefaults();
    const auto before = defaults->valueForKey(supply::TGKaleonExcludedShapesDefaultsKey);
    if (names.empty())
        defaults->removeObjectForKey(supply::TGKaleonExcludedShapesDefaultsKey);
    else
        defaults->setValue(supply::TGKaleonExcludedShapesDefaultsKey, PlistValue(std::move(names)));
    if (auto saved = defaults->synchronize(); !saved) {
        if (before)
            defaults->setValue(supply::TGKaleonExcludedShapesDefaultsKey, *before);
        else
            defaults->removeObjectForKey(supply::TGKaleonExcludedShapesDefaultsKey);
        return saved.error();
    }
    announce();
    return {};
}

} // namespace kaleon::config
