#include "svg/css.h"

#include "core/text.h"

#include <algorithm>
#include <optional>
#include <string>

namespace kaleon::svg::css {

namespace {

bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
        || static_cast<unsigned char>(c) >= 0x80;
}

// The end of the text from `at` up to the first of `stops` that stands outside quotes and
// brackets, or the end of the text.
size_t findOutside(std::string_view text, size_t at, std::string_view stops)
{
    int depth = 0;
    char quote = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (quote) {
            if (c == '\\')
                ++at;
            else if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(' || c == '[') {
            ++depth;
        } else if ((c == ')' || c == ']') && depth > 0) {
            --depth;
        } else if (depth == 0 && stops.find(c) != std::string_view::npos) {
            return at;
        }
    }
    return text.size();
}

// The text with every comment made a space.
std::string withoutComments(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        if (text.compare(at, 2, "/*") == 0) {
            const size_t end = text.find("*/", at + 2);
            out += ' ';
            at = end == std::string_view::npos ? text.size() : end + 2;
        } else {
            out += text[at++];
        }
    }
    return out;
}

// The name at the front of `text` (letters, digits, '-', '_', and any non-ASCII byte).
std::string_view takeName(std::string_view& text)
{
    size_t length = 0;
    while (length < text.size() && isNameCharacter(text[length]))
        ++length;
    const auto name = text.substr(0, length);
    text.remove_prefix(length);
    return name;
}

// One selector of a group; empty when it uses anything the sheet does not know.
std::optional<Selector> parseSelector(std::string_view text)
{
    Selector selector;
    int ids = 0;
    int classes = 0;
    int types = 0;
    bool child = false;
    text = trimmed(text);
    while (!text.empty()) {
        Compound compound;
        compound.child = child;
        const size_t compoundStart = text.size();
        if (text.front() == '*') {
            text.remove_prefix(1);
        } else if (isNameCharacter(text.front())) {
            compound.type = takeName(text);
            ++types;
        }
        while (!text.empty() && (text.front() == '#' || text.front() == '.')) {
            const char kind = text.front();
            text.remove_prefix(1);
            const auto name = takeName(text);
            if (name.empty())
                return std::nullopt;
            if (kind == '#') {
                if (!compound.id.empty() && compound.id != name)
                    return std::nullopt; // no element has two ids
                compound.id = name;
                ++ids;
            } else {
                compound.classes.push_back(name);
                ++classes;
            }
        }
        if (text.size() == compoundStart)
            return std::nullopt; // not a compound at all: ':', '[', '+', '~', …
        selector.compounds.push_back(std::move(compound));
        const size_t before = text.size();
        while (!text.empty() && isWhitespace(text.front()))
            text.remove_prefix(1);
        child = false;
        if (!text.empty() && text.front() == '>') {
            child = true;
            text.remove_prefix(1);
            while (!text.empty() && isWhitespace(text.front()))
                text.remove_prefix(1);
            if (text.empty())
                return std::nullopt;
        } else if (!text.empty() && text.size() == before) {
            return std::nullopt; // something a compound cannot hold: ':', '[', '+', '~'
        }
    }
    if (selector.compounds.empty())
        return std::nullopt;
    const auto capped = [](int n) { return static_cast<std::uint32_t>(std::min(n, 1023)); };
    selector.specificity = capped(ids) << 20 | capped(classes) << 10 | capped(types);
    return selector;
}

bool hasClass(std::string_view list, std::string_view name)
{
    size_t at = 0;
    while (at < list.size()) {
        while (at < list.size() && isWhitespace(list[at]))
            ++at;
        size_t end = at;
        while (end < list.size() && !isWhitespace(list[end]))
            ++end;
        if (list.substr(at, end - at) == name)
            return true;
        at = end;
    }
    return false;
}

} // namespace

bool parseDeclarations(std::string_view block, std::vector<Declaration>& out)
{
    bool wellFormed = true;
    for (size_t at = 0; at < block.size();) {
        const size_t end = findOutside(block, at, ";");
        const std::string_view declaration = trimmed(block.substr(at, end - at));
        at = end + 1;
        if (declaration.empty())
            continue;
        const size_t colon = declaration.find(':');
        if (colon == std::string_view::npos) {
            wellFormed = false;
            continue;
        }
        Declaration parsed { trimmed(declaration.substr(0, colon)), trimmed(declaration.substr(colon + 1)), false };
        if (const size_t bang = parsed.value.rfind('!'); bang != std::string_view::npos) {
            if (equalsIgnoringCase(trimmed(parsed.value.substr(bang + 1)), "important")) {
                parsed.important = true;
                parsed.value = trimmed(parsed.value.substr(0, bang));
            }
        }
        std::string_view name = parsed.name;
        if (takeName(name).empty() || !name.empty() || parsed.value.empty()) {
            wellFormed = false;
            continue;
        }
        out.push_back(parsed);
    }
    return wellFormed;
}

StyleSheet::StyleSheet(const Limits& limits)
    : m_limits(limits)
    , m_stepsLeft(limits.mostMatchSteps)
{
}

void StyleSheet::add(std::string_view original)
{
    // Kept for the sheet's life: the rules point into it.
    m_texts.push_back(withoutComments(original));
    const std::string_view text = m_texts.back();
    for (size_t at = 0; at < text.size();) {
        while (at < text.size() && isWhitespace(text[at]))
            ++at;
        if (at >= text.size())
            break;
        // The markers old browsers needed around a sheet.
        if (text.compare(at, 4, "<!--") == 0 || text.compare(at, 3, "-->") == 0) {
            at += text[at] == '<' ? 4 : 3;
            continue;
        }
        const size_t open = findOutside(text, at, text[at] == '@' ? "{;" : "{");
        if (open >= text.size())
            break;
        // A block's end: its braces balanced.
        size_t close = open;
        if (text[open] == '{') {
            int depth = 0;
            for (; close < text.size(); ++close) {
                close = findOutside(text, close, "{}");
                if (close >= text.size())
                    break;
                if (text[close] == '{')
                    ++depth;
                else if (--depth == 0)
                    break;
            }
        }
        if (text[at] != '@' && text[open] == '{')
            addRule(text.substr(at, open - at), text.substr(open + 1, std::min(close, text.size()) - open - 1));
        at = close + 1;
    }
}

void StyleSheet::addRule(std::string_view prelude, std::string_view block)
{
    const auto first = static_cast<std::uint32_t>(m_declarations.size());
    parseDeclarations(block, m_declarations);
    const auto count = static_cast<std::uint32_t>(m_declarations.size()) - first;
    if (count == 0)
        return;
    for (size_t at = 0; at <= prelude.size();) {
        const size_t end = findOutside(prelude, at, ",");
        const std::string_view text = prelude.substr(at, end - at);
        at = end + 1;
        if (m_rules.size() >= m_limits.mostRules) {
            ++m_rulesLeftOut;
            continue;
        }
        auto selector = parseSelector(text);
        if (!selector)
            continue;
        if (selector->compounds.size() > m_limits.mostCompounds) {
            ++m_longSelectorsLeftOut;
            continue;
        }
        const auto index = static_cast<std::uint32_t>(m_rules.size());
        const Compound& key = selector->compounds.back();
        if (!key.id.empty())
            m_byId[key.id].push_back(index);
        else if (!key.classes.empty())
            m_byClass[key.classes.front()].push_back(index);
        else if (!key.type.empty())
            m_byType[key.type].push_back(index);
        else
            m_universal.push_back(index);
        const bool hasChild = std::any_of(
            selector->compounds.begin(), selector->compounds.end(), [](const Compound& c) { return c.child; });
        m_rules.push_back({ std::move(*selector), first, count, hasChild });
    }
}

bool StyleSheet::compoundMatches(const SelectorSubject& subject, const Compound& compound, int element)
{
    if (m_stepsLeft == 0)
        return false;
    --m_stepsLeft;
    if (!compound.type.empty() && subject.localName(element) != compound.type)
        return false;
    if (!compound.id.empty() && subject.id(element) != compound.id)
        return false;
    if (!compound.classes.empty()) {
        const auto list = subject.classes(element);
        for (const auto& name : compound.classes) {
            if (!hasClass(list, name))
                return false;
        }
    }
    return true;
}

bool StyleSheet::matches(const SelectorSubject& subject, const Rule& rule, size_t compound, int element)
{
    const Compound& own = rule.selector.compounds[compound];
    if (!compoundMatches(subject, own, element))
        return false;
    if (compound == 0)
        return true;
    if (own.child) {
        const int parent = subject.parent(element);
        return parent >= 0 && matches(subject, rule, compound - 1, parent);
    }
    for (int ancestor = subject.parent(element); ancestor >= 0 && m_stepsLeft > 0;
         ancestor = subject.parent(ancestor)) {
        // With descendant combinators alone the nearest ancestor that matches is as good as any
        // farther one; a child combinator further left may need a farther one.
        const Compound& next = rule.selector.compounds[compound - 1];
        if (!rule.hasChildCombinator) {
            if (compoundMatches(subject, next, ancestor))
                return compound == 1 || matches(subject, rule, compound - 1, ancestor);
            continue;
        }
        if (matches(subject, rule, compound - 1, ancestor))
            return true;
    }
    return false;
}

void StyleSheet::matchedDeclarations(const SelectorSubject& subject, int element, std::vector<const Declaration*>& out)
{
    if (m_rules.empty() || m_stepsLeft == 0)
        return;
    m_candidates.clear();
    const auto collect
        = [&](const std::unordered_map<std::string_view, std::vector<std::uint32_t>>& index, std::string_view key) {
              if (key.empty())
                  return;
              if (const auto it = index.find(key); it != index.end())
                  m_candidates.insert(m_candidates.end(), it->second.begin(), it->second.end());
          };
    collect(m_byId, subject.id(element));
    collect(m_byType, subject.localName(element));
    if (!m_byClass.empty()) {
        const auto list = subject.classes(element);
        for (size_t at = 0; at < list.size();) {
            while (at < list.size() && isWhitespace(list[at]))
                ++at;
            size_t end = at;
            while (end < list.size() && !isWhitespace(list[end]))
                ++end;
            collect(m_byClass, list.substr(at, end - at));
            at = end;
        }
    }
    m_candidates.insert(m_candidates.end(), m_universal.begin(), m_universal.end());
    std::sort(m_candidates.begin(), m_candidates.end(), [&](std::uint32_t a, std::uint32_t b) {
        const auto sa = m_rules[a].selector.specificity;
        const auto sb = m_rules[b].selector.specificity;
        return sa != sb ? sa < sb : a < b;
    });
    m_candidates.erase(std::unique(m_candidates.begin(), m_candidates.end()), m_candidates.end());
    for (const auto index : m_candidates) {
        const Rule& rule = m_rules[index];
        if (!matches(subject, rule, rule.selector.compounds.size() - 1, element))
            continue;
        for (std::uint32_t i = 0; i < rule.declarationCount; ++i)
            out.push_back(&m_declarations[rule.firstDeclaration + i]);
    }
}

} // namespace kaleon::svg::css
