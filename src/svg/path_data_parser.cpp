#include "svg/path_data_parser.h"

#include "core/log.h"
#include "core/text.h"
#include "svg/scanner.h"

namespace kaleon::svg {

namespace {

constexpr CharacterSet kCommandSet("CcMmLlHhVvZzqQaAsS");
constexpr CharacterSet kSeparatorSet = CharacterSet(",").united(CharacterSet::whitespaceAndNewlines());

constexpr std::string_view kArcsLog = "*** Error: Elliptical arcs not supported";
constexpr std::string_view kMoveCountLog = "*** Error: Invalid parameter count in M style token";
constexpr std::string_view kLineCountLog = "*** Error: Invalid parameter count in L style token";
constexpr std::string_view kUnknownLineLog = "*** Error: Unrecognised L style command.";
constexpr std::string_view kCurveCountLog = "*** Error: Invalid number of parameters for C command";
constexpr std::string_view kShorthandCountLog = "*** Error: Invalid number of parameters for S command";

// The whole UTF-8 sequence of the character that starts at `position`, so a log line stays
// valid text.
std::string_view characterAt(std::string_view text, size_t position)
{
    size_t end = position + 1;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80 && end - position < 4)
        ++end;
    return text.substr(position, end - position);
}

void logParseError(std::string_view definition, size_t position)
{
    log("*** SVG parse error at index: " + std::to_string(position) + ": '"
        + std::string(characterAt(definition, position)) + "'");
}

// SVG 1.1's path grammar.
constexpr CharacterSet kFullCommandSet("MmZzLlHhVvCcSsQqTtAa");

// How many numbers one segment of a command takes.
size_t argumentCount(char command)
{
    switch (command | 0x20) {
    case 'h':
    case 'v':
        return 1;
    case 'm':
    case 'l':
    case 't':
        return 2;
    case 's':
    case 'q':
        return 4;
    case 'c':
        return 6;
    case 'a':
        return 7;
    default:
        return 0;
    }
}

// The line for a command that ends before its numbers do.
std::string countLine(char command)
{
    switch (command | 0x20) {
    case 'm':
        return std::string(kMoveCountLog);
    case 'l':
        return std::string(kLineCountLog);
    default:
        return std::string("*** Error: Invalid number of parameters for ") + static_cast<char>(command & ~0x20)
            + " command";
    }
}

bool startsNumber(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

} // namespace

pathDefinitionParser::pathDefinitionParser(std::string_view definition, ReadingProfile profile)
    : m_definition(trimmed(definition))
    , m_profile(profile)
{
}

gfx::Path pathDefinitionParser::parse()
{
    if (m_profile == ReadingProfile::Full)
        return parseFull();
    // Dense path data spends about six characters per number.
    m_builder.reserve(m_definition.size() / 12 + 1, m_definition.size() / 12 + 1);
    m_builder.moveTo({ 0, 0 });
    Scanner scanner(m_definition, kSeparatorSet);
    for (;;) {
        char letter = 0;
        if (!scanner.scanCharacter(kCommandSet, letter))
            break;
        m_parameters.clear();
        // A letter right before another has no numbers of its own: "MZ" is a bare move.
        if (!scanner.isAt(kCommandSet))
            scanner.scanFloats(m_parameters);
        m_previousCommand = m_command;
        m_command = letter;
        switch (m_command) {
        case 'M':
        case 'm':
            appendMoveTo();
            break;
        case 'L':
        case 'l':
        case 'H':
        case 'h':
        case 'V':
        case 'v':
            appendLineTo();
            break;
        case 'C':
        case 'c':
            appendCurve();
            break;
        case 'S':
        case 's':
            appendShorthandCurve();
            break;
        case 'Z':
        case 'z':
            m_builder.closeSubpath();
            break;
        case 'A':
        case 'a':
            log(kArcsLog);
            break;
        default: // Q and q
            log(std::string("*** Error: Cannot process command : '") + m_command + "'");
            break;
        }
    }
    if (!scanner.isAtEnd())
        logParseError(m_definition, scanner.position());
    return m_builder.take();
}

gfx::Path pathDefinitionParser::parseFull()
{
    m_builder.reserve(m_definition.size() / 12 + 1, m_definition.size() / 12 + 1);
    const char* const text = m_definition.data();
    const size_t size = m_definition.size();
    size_t at = 0;
    // Just past the last letter or number read: where an error is said to be.
    size_t consumed = 0;
    const auto skipWhitespace = [&] {
        while (at < size && isWhitespace(text[at]))
            ++at;
    };
    const auto skipSeparator = [&] {
        skipWhitespace();
        if (at < size && text[at] == ',') {
            ++at;
            skipWhitespace();
        }
    };
    // Ends the read at a command whose numbers run out: before another command or the end it is
    // a command short of numbers, before anything else text that is not path data.
    const auto fail = [&] {
        skipSeparator();
        if (at >= size || kFullCommandSet.contains(text[at]))
            log(countLine(m_command));
        else
            logParseError(m_definition, consumed);
    };
    double n[7];
    char previous = 0;
    skipWhitespace();
    if (at < size && (text[at] | 0x20) != 'm') {
        logParseError(m_definition, at);
        return m_builder.take();
    }
    while (at < size) {
        bool repeated = false;
        if (kFullCommandSet.contains(text[at])) {
            m_command = text[at];
            consumed = ++at;
        } else if (previous && (previous | 0x20) != 'z' && startsNumber(text[at])) {
            // More numbers repeat the command; after a move they are lines.
            repeated = true;
            if (m_command == 'M')
                m_command = 'L';
            else if (m_command == 'm')
                m_command = 'l';
        } else {
            logParseError(m_definition, consumed);
            break;
        }
        const size_t count = argumentCount(m_command);
        bool complete = true;
        for (size_t i = 0; i < count; ++i) {
            if (i > 0 || repeated)
                skipSeparator();
            else
                skipWhitespace();
            const bool isFlag = (m_command | 0x20) == 'a' && (i == 3 || i == 4);
            if (isFlag && at < size && (text[at] == '0' || text[at] == '1')) {
                n[i] = text[at++] - '0';
            } else if (const char* end = isFlag ? nullptr : readDecimal(text + at, text + size, n[i])) {
                at = static_cast<size_t>(end - text);
            } else {
                complete = false;
                break;
            }
            consumed = at;
        }
        if (!complete) {
            fail();
            break;
        }
        const bool relative = m_command >= 'a';
        const auto point = [&](size_t i) { return m_builder.resolved({ n[i], n[i + 1] }, relative); };
        const char previousCommand = previous;
        previous = m_command;
        switch (m_command | 0x20) {
        case 'm':
            m_builder.moveTo(point(0));
            break;
        case 'z':
            m_builder.closeSubpath();
            break;
        case 'l':
            m_builder.lineTo(point(0));
            break;
        case 'h': {
            const gfx::Point p = m_builder.currentPoint();
            m_builder.lineTo({ relative ? p.x + n[0] : n[0], p.y });
            break;
        }
        case 'v': {
            const gfx::Point p = m_builder.currentPoint();
            m_builder.lineTo({ p.x, relative ? p.y + n[0] : n[0] });
            break;
        }
        case 'c':
            m_builder.curveTo(n, relative);
            break;
        case 's':
            if (!previousCommand || std::string_view("CcSs").find(previousCommand) == std::string_view::npos)
                m_builder.forgetControlPoint();
            m_builder.smoothCurveTo(n, relative);
            break;
        case 'q':
            m_builder.quadCurveTo(point(0), point(2));
            break;
        case 't':
            if (!previousCommand || std::string_view("QqTt").find(previousCommand) == std::string_view::npos)
                m_builder.forgetQuadControlPoint();
            m_builder.smoothQuadCurveTo(point(0));
            break;
        case 'a':
            m_builder.arcTo(n[0], n[1], n[2], n[3] != 0, n[4] != 0, point(5));
            break;
        default:
            break;
        }
        skipWhitespace();
        // A comma may stand between repeated numbers, never after the last.
        if (at < size && text[at] == ',') {
            const size_t comma = at;
            skipSeparator();
            if (at >= size || !startsNumber(text[at]) || (m_command | 0x20) == 'z') {
                logParseError(m_definition, comma > consumed ? consumed : comma);
                break;
            }
        }
    }
    return m_builder.take();
}

[[gnu::always_inline]] inline void pathDefinitionParser::appendMoveTo()
{
    if (m_parameters.size() % 2 != 0) {
        log(kMoveCountLog);
        return;
    }
    const bool relative = m_command == 'm';
    for (size_t i = 0; i < m_parameters.size(); i += 2) {
        const gfx::Point next = m_builder.resolved({ m_parameters[i], m_parameters[i + 1] }, relative);
        if (i == 0)
            m_builder.moveTo(next);
        else
            m_builder.lineTo(next);
    }
}

[[gnu::always_inline]] inline void pathDefinitionParser::appendLineTo()
{
    const size_t count = m_parameters.size();
    const bool relative = m_command == 'h' || m_command == 'v' || m_command == 'l';
    switch (m_command) {
    case 'H':
    case 'h':
        for (const float n : m_parameters) {
            const gfx::Point p = m_builder.currentPoint();
            m_builder.lineTo({ relative ? p.x + n : n, p.y });
        }
        break;
    case 'V':
    case 'v':
        for (const float n : m_parameters) {
            const gfx::Point p = m_builder.currentPoint();
            m_builder.lineTo({ p.x, relative ? p.y + n : n });
        }
        break;
    case 'L':
    case 'l':
        for (size_t i = 0; i < count; i += 2) {
            if (i + 1 >= count) {
                log(kLineCountLog);
                return;
            }
            m_builder.lineTo(m_builder.resolved({ m_parameters[i], m_parameters[i + 1] }, relative));
        }
        break;
    default:
        log(kUnknownLineLog);
        break;
    }
}

[[gnu::always_inline]] inline void pathDefinitionParser::appendCurve()
{
    if (m_parameters.size() % 6 != 0) {
        log(kCurveCountLog);
        return;
    }
    const bool relative = m_command == 'c';
    for (size_t i = 0; i < m_parameters.size(); i += 6)
        m_builder.curveTo(&m_parameters[i], relative);
}

[[gnu::always_inline]] inline void pathDefinitionParser::appendShorthandCurve()
{
    if (m_parameters.size() % 4 != 0) {
        log(kShorthandCountLog);
        return;
    }
    const bool followsCurve
        = m_previousCommand == 'C' || m_previousCommand == 'c' || m_previousCommand == 'S' || m_previousCommand == 's';
    if (!followsCurve)
        m_builder.forgetControlPoint();
    const bool relative = m_command == 's';
    for (size_t i = 0; i < m_parameters.size(); i += 4)
        m_builder.smoothCurveTo(&m_parameters[i], relative);
}

} // namespace kaleon::svg
