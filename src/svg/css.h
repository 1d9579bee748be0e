#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kaleon::svg::css {

// One "name: value" of a declaration block, `!important` taken off the value.
struct Declaration {
    std::string_view name;
    std::string_view value;
    bool important = false;
};

// Appends the declarations of a block ("fill: red; stroke: none"), names and values trimmed.
// A malformed declaration (no name, no colon, no value) is skipped, as CSS skips it; false when
// there was one.
bool parseDeclarations(std::string_view block, std::vector<Declaration>& out);

// What a selector asks of the elements it is matched against, each named by a number.
class SelectorSubject {
public:
    virtual std::string_view localName(int element) const = 0;
    virtual std::string_view id(int element) const = 0;
    // The class attribute's text: class names apart by white space.
    virtual std::string_view classes(int element) const = 0;
    // The element's parent; negative at the root.
    virtual int parent(int element) const = 0;

protected:
    ~SelectorSubject() = default;
};

// A type (or "*", or none), an id and classes, all of which an element must have; `child` when
// the combinator on its left is ">" rather than a descendant's white space.
struct Compound {
    std::string_view type;
    std::string_view id;
    std::vector<std::string_view> classes;
    bool child = false;
};

struct Selector {
    std::vector<Compound> compounds; // left to right
    std::uint32_t specificity = 0; // ids, then classes, then types, each in ten bits
};

struct Limits {
    size_t mostRules = 100'000;
    // Compound selectors in one selector; longer ones are left out.
    size_t mostCompounds = 32;
    // Compound selectors tried against elements over the whole sheet's life, after which nothing
    // more matches: no sheet, however hostile, makes a read take long.
    size_t mostMatchSteps = 20'000'000;
};

// The rules of a document's style sheets: type, class, id, "*", descendant and child
// combinators, selector groups. Rules with other selectors (attributes, pseudo-classes,
// siblings) are left out, as are at-rules.
class StyleSheet {
public:
    explicit StyleSheet(const Limits& limits = {});

    void add(std::string_view text);

    // The declarations of the rules that match `element`, lowest precedence first: by
    // specificity, then by order in the sheets.
    void matchedDeclarations(const SelectorSubject& subject, int element, std::vector<const Declaration*>& out);

    bool empty() const { return m_rules.empty(); }
    size_t ruleCount() const { return m_rules.size(); }
    // What was left out or cut short, for one line each: rules past `mostRules`, selectors past
    // `mostCompounds`, and whether matching ran out of steps.
    size_t rulesLeftOut() const { return m_rulesLeftOut; }
    size_t longSelectorsLeftOut() const { return m_longSelectorsLeftOut; }
    bool outOfSteps() const { return m_stepsLeft == 0; }

private:
    struct Rule {
        Selector selector;
        std::uint32_t firstDeclaration = 0;
        std::uint32_t declarationCount = 0;
        bool hasChildCombinator = false;
    };

    void addRule(std::string_view prelude, std::string_view block);
    bool matches(const SelectorSubject& subject, const Rule& rule, size_t compound, int element);
    bool compoundMatches(const SelectorSubject& subject, const Compound& compound, int element);

    Limits m_limits;
    std::deque<std::string> m_texts; // the sheets, comments taken out; rules point into them
    std::vector<Declaration> m_declarations;
    std::vector<Rule> m_rules;
    // Rules by what their right-most compound needs most: an id, else a class, else a type.
    std::unordered_map<std::string_view, std::vector<std::uint32_t>> m_byId;
    std::unordered_map<std::string_view, std::vector<std::uint32_t>> m_byClass;
    std::unordered_map<std::string_view, std::vector<std::uint32_t>> m_byType;
    std::vector<std::uint32_t> m_universal;
    std::vector<std::uint32_t> m_candidates;
    size_t m_stepsLeft;
    size_t m_rulesLeftOut = 0;
    size_t m_longSelectorsLeftOut = 0;
};

} // namespace kaleon::svg::css
