#include "config/palette_library.h"

#include "config/shape_library.h"
#include "core/file.h"
#include "core/notification_center.h"
#include "core/plist.h"
#include "core/resource_folder.h"
#include "core/text.h"
#include "supply/defaults_keys.h"
#include "supply/hex_color.h"
#include "supply/utils.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace kaleon::config {

namespace {

constexpr std::string_view kPaletteSuffix = ".plist";

Error paletteError(std::string message)
{
    return Error { "Palettes", 1, std::move(message) };
}

// A file name made of the palette's name: letters and digits kept, anything else a dash.
std::string fileStem(const std::string& name)
{
    std::string stem;
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            stem += c;
        else if (!stem.empty() && stem.back() != '-')
            stem += '-';
    }
    while (!stem.empty() && stem.back() == '-')
        stem.pop_back();
    return stem.empty() ? std::string("Palette") : stem;
}

bool isHexDigit(char c)
{
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// Every "RRGGBB" (with "#" or "0x" before it, or neither) of a line, standing alone.
void hexColorsOf(std::string_view line, std::vector<gfx::Color>& colors)
{
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && !isHexDigit(line[at]))
            ++at;
        size_t end = at;
        while (end < line.size() && (isHexDigit(line[end]) || (end == at + 1 && (line[end] | 0x20) == 'x')))
            ++end;
        std::string_view word = line.substr(at, end - at);
        if (word.starts_with("0x") || word.starts_with("0X"))
            word.remove_prefix(2);
        const bool alone = (at == 0 || !std::isalnum(static_cast<unsigned char>(line[at - 1])))
            && (end == line.size() || !std::isalnum(static_cast<unsigned char>(line[end])));
        if (alone && word.size() == 6 && std::all_of(word.begin(), word.end(), isHexDigit))
            colors.push_back(supply::colorWithHexColorString(word));
        // Past the rest of a longer word.
        while (end < line.size() && std::isalnum(static_cast<unsigned char>(line[end])))
            ++end;
        at = end;
    }
}

} // namespace

std::vector<PaletteEntry> PaletteLibrary::list()
{
    std::vector<PaletteEntry> entries;
    const auto add = [&](const std::filesystem::path& folder, bool shipped) {
        for (const auto& name : directoryEntryNames(folder)) {
            if (!name.ends_with(kPaletteSuffix))
                continue;
            auto palette = supply::TGColorPalette::makeWithPlistAtPath(folder / name);
            // A palette of the user's that gives no colours is left out, as the saver leaves it.
            if (!shipped && palette->colors().empty())
                continue;
            // One of the user's of the same file name stands in for Kaleon's.
            std::erase_if(entries, [&](const PaletteEntry& entry) { return entry.palette->filename() == name; });
            entries.push_back({ std::move(palette), folder / name, shipped });
        }
    };
    if (const auto folder = supply::TGUtils::bundlePath())
        add(*folder, true);
    if (const auto folder = userResourceFolder())
        add(*folder, false);
    std::vector<std::shared_ptr<supply::TGColorPalette>> palettes;
    palettes.reserve(entries.size());
    for (const auto& entry : entries)
        palettes.push_back(entry.palette);
    supply::TGColorPalette::sortForDisplay(palettes);
    std::vector<PaletteEntry> sorted;
    sorted.reserve(entries.size());
    for (const auto& palette : palettes) {
        const auto it = std::find_if(
            entries.begin(), entries.end(), [&](const PaletteEntry& entry) { return entry.palette == palette; });
        sorted.push_back(*it);
    }
    return sorted;
}

Result<std::filesystem::path> PaletteLibrary::save(
    const std::string& name, const std::vector<gfx::Color>& colors, const std::optional<std::filesystem::path>& file)
{
    const std::string shownName(trimmed(name));
    if (shownName.empty())
        return paletteError("a palette needs a name");
    if (colors.size() < kFewestColors)
        return paletteError("a palette needs at least " + std::to_string(kFewestColors) + " colours");
    if (const auto reason = ShapeLibrary::whyUserFolderIsReadOnly())
        return paletteError("Palettes cannot be saved: " + *reason);
    const auto folder = *userResourceFolderPath();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return paletteError("cannot make " + folder.string() + ": " + error.message());
    PlistValue::Array hex;
    for (const auto& color : colors)
        hex.emplace_back(supply::hexadecimalValue(color).substr(1));
    PlistValue::Dictionary dictionary;
    dictionary.emplace("name", PlistValue(shownName));
    dictionary.emplace("colors", PlistValue(std::move(hex)));
    const std::string text = xmlPlist(PlistValue(std::move(dictionary)));
    std::filesystem::path target;
    if (file) {
        target = *file;
        if (auto written = replaceFile(target, text); !written)
            return paletteError(written.error().message);
    } else {
        // A file name no palette has, Kaleon's included, and none another window takes meanwhile.
        const std::string stem = fileStem(shownName);
        const auto shipped = supply::TGUtils::bundlePath();
        auto created = AtomicFile::create(folder / (stem + std::string(kPaletteSuffix)));
        if (!created)
            return paletteError(created.error().message);
        if (auto written = (*created)->write(text); !written)
            return paletteError(written.error().message);
        for (int n = 1; target.empty(); ++n) {
            std::string candidate = stem;
            if (n > 1)
                candidate.append("-").append(std::to_string(n));
            candidate += kPaletteSuffix;
            if (shipped && std::filesystem::exists(*shipped / candidate, error))
                continue;
            const auto placed = (*created)->commitAsNew(folder / candidate);
            if (!placed)
                return paletteError(placed.error().message);
            if (*placed)
                target = folder / candidate;
        }
    }
    NotificationCenter::defaultCenter().post(supply::TGKaleonConfigurationDidChangeNotificationName);
    return target;
}

Result<void> PaletteLibrary::remove(const std::filesystem::path& file)
{
    return ShapeLibrary::remove(file);
}

Result<ImportedColors> PaletteLibrary::importColors(const std::filesystem::path& file)
{
    auto read = readFile(file, 1024 * 1024);
    if (!read)
        return paletteError(read.error().message);
    if (!isValidUTF8(*read))
        return paletteError(file.filename().string() + " is not text");
    ImportedColors imported { file.stem().string(), {} };
    std::istringstream lines(*read);
    std::string line;
    bool gimp = false;
    for (int number = 0; std::getline(lines, line); ++number) {
        if (number == 0 && line.starts_with("GIMP Palette")) {
            gimp = true;
            continue;
        }
        if (!gimp) {
            if (!line.starts_with("//") && !line.starts_with(";"))
                hexColorsOf(line, imported.colors);
            continue;
        }
        // GIMP: "Name: …", "Columns: …", comments, and lines of "R G B [name]" from 0 to 255.
        const std::string_view text = trimmed(line);
        if (text.starts_with("Name:")) {
            imported.name = std::string(trimmed(text.substr(5)));
            continue;
        }
        if (text.empty() || text.starts_with("#") || text.starts_with("Columns:"))
            continue;
        std::istringstream numbers { std::string(text) };
        int red = -1;
        int green = -1;
        int blue = -1;
        if (numbers >> red >> green >> blue && red >= 0 && red <= 255 && green >= 0 && green <= 255 && blue >= 0
            && blue <= 255)
            imported.colors.push_back(gfx::Color::fromRGB8(
                static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green), static_cast<std::uint8_t>(blue)));
    }
    if (imported.colors.size() < kFewestColors)
        return paletteError(file.filename().string() + " holds fewer than " + std::to_string(kFewestColors)
            + " colours (a GIMP palette, or hex colours such as #1d3557, one or more to a line)");
    return imported;
}

std::vector<std::pair<size_t, size_t>> PaletteLibrary::tooClose(const std::vector<gfx::Color>& colors)
{
    std::vector<std::pair<size_t, size_t>> pairs;
    for (size_t i = 0; i < colors.size(); ++i) {
        for (size_t j = i + 1; j < colors.size(); ++j) {
            if (supply::colorDifference(colors[i], colors[j]) < supply::kLeastReadableDifference)
                pairs.emplace_back(i, j);
        }
    }
    return pairs;
}

} // namespace kaleon::config
