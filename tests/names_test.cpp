#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "launcher/keyed_names.hpp"
#include "launcher/lists.hpp"
#include "launcher/names.hpp"
#include "list_helpers.hpp"

namespace doravel {
namespace {

using test::document_order;

TEST(BaseName, StripsOnlyTheLastExtension) {
    const struct {
        std::string name;
        std::string base;
    } cases[] = {
        {"hymn.txt", "hymn"},
        {"a.b.tex", "a.b"},
        {".txt", ""},
        {"a.", "a"},
        {"README", ""},
        {"my notes.txt", "my notes"},
        {"\xff\xfe caf\xc3\xa9.txt", "\xff\xfe caf\xc3\xa9"},         // not UTF-8: the bytes stay
        {std::string(40000, 'x') + ".txt", std::string(40000, 'x')},  // past a 16-bit counter
        {std::string(40000, 'x'), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(base_name(c.name), c.base) << "for " << c.name.substr(0, 40);
}

TEST(Pattern, MatchesTheWholeNameWithoutRegardToAsciiCase) {
    const struct {
        const char* name;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"POEM.DN", "*.DN", true},
        {"poem.dn", "*.DN", true},
        {"Poem.Dn", "*.dn", true},
        {"a.txtx", "*.txt", false},
        {"a.txt.bak", "*.txt", false},
        {"txt", "*.txt", false},
        {".txt", "*.txt", true},
        {"a.b.tex", "*.tex", true},
        {"anything at all", "*", true},
        {"", "*", true},
        {"", "?", false},
        {"ab", "?", false},
        {"a", "?", true},
        {"\xc3\xa9", "?", true},  // one character of two bytes
        {"\xc3\xa9", "??", false},
        {"\xff\xfe", "??", true},                 // bytes that are no UTF-8 count one each
        {"\xc3\x89.txt", "\xc3\xa9.txt", false},  // only ASCII letters fold
        {"chapter10.tex", "chapter??.tex", true},
        {"CHAPTER10.Tex", "chapter??.tex", true},  // the general matcher folds case too
        {"aXbXc", "*X*X*", true},
        {"aXbc", "*X*X*", false},
        {"mississippi", "m*iss*ppi", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matches_pattern(c.name, c.pattern), c.matches) << c.name << " against " << c.pattern;
}

TEST(DocumentOrder, SortsAsFileManagersDo) {
    std::vector<std::string> names{"chapter10.txt",
                                   "Chapter2.txt",
                                   "chapter2.txt",
                                   "b.txt",
                                   "A.txt",
                                   "Zebra.txt",
                                   "a.txt",
                                   "chapter1.txt",
                                   "zeta.txt",
                                   "99.txt",
                                   "100.txt",
                                   "\xc3\xa9t\xc3\xa9.txt",           // été
                                   "\xc3\x89mile.txt",                // Émile
                                   "\xc4\x80ra\xe1\xb9\x87ya.txt",    // Āraṇya
                                   "\xe1\xb9\x9b\xe1\xb9\xa3i.txt"};  // ṛṣi
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return document_order(a, b); });
    // Numbers by value, letter case aside, accented letters beside their
    // base letters; ties fall to the bytes, capitals first.
    const std::vector<std::string> expected{"99.txt",
                                            "100.txt",
                                            "A.txt",
                                            "a.txt",
                                            "\xc4\x80ra\xe1\xb9\x87ya.txt",
                                            "b.txt",
                                            "chapter1.txt",
                                            "Chapter2.txt",
                                            "chapter2.txt",
                                            "chapter10.txt",
                                            "\xc3\x89mile.txt",
                                            "\xc3\xa9t\xc3\xa9.txt",
                                            "\xe1\xb9\x9b\xe1\xb9\xa3i.txt",
                                            "Zebra.txt",
                                            "zeta.txt"};
    EXPECT_EQ(names, expected);
    // A leading zero: by value with 2, wherever the locale puts it among equals.
    EXPECT_TRUE(document_order("chapter1.txt", "chapter02.txt"));
    EXPECT_TRUE(document_order("chapter02.txt", "chapter10.txt"));
}

// Enough names to be keyed in several batches and sorted on several cores:
// the order is the one document_order gives, name by name, whatever the
// names share.
TEST(DocumentOrder, AFolderOfManyNamesIsSortedAsOneNameAfterAnother) {
    const std::vector<std::string> stems{"Chapter", "chapter", "\xc3\x89t\xc3\xa9",        "a",   "A",
                                         "",        "zebra",   "\xe0\xae\xa4\xe0\xae\xae", "x9y", "\xff"};
    const auto mixed = [&](int i) {
        return stems[static_cast<std::size_t>(i * 7919) % stems.size()] + std::to_string((i * 104729) % 5000) +
               (i % 3 == 0 ? "X" : "x") + std::to_string(i) + ".txt";
    };
    // Long first words in common, so that nearly every key ties with its
    // neighbours' far into it.
    const auto shared = [](int i) {
        return std::string(i % 2 ? "Collected Works of the Society, volume "
                                 : "collected works of the society, Volume ") +
               std::to_string(i % 7) + " part " + std::to_string((i * 7919) % 20011) + ".txt";
    };
    const auto numbered = [](int i) {
        std::string digits = std::to_string((i * 104729) % 100000);
        return (i % 5 ? "IMG_" : "img_") + std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits +
               (i % 11 ? ".txt" : ".TXT");
    };
    const auto ascii = [](int i) {
        std::string name;
        std::uint32_t v = static_cast<std::uint32_t>(i) * 2654435761u % 1000003;
        for (int k = 0; k < 6 + i % 9; ++k, v = v * 31 + 7) name.push_back("aBc-_ .zYx019"[v % 13]);
        return name + std::to_string(i);
    };
    // Names whose keys are the same, letter case aside, far apart in the
    // folder: they are put in the order of their bytes.
    const auto twins = [](int i) {
        const std::string number = std::to_string(i < 14000 ? i % 7000 : i - 14000);
        return i < 7000 ? "Twin " + number + ".txt" : i < 14000 ? "TWIN " + number + ".TXT" : "twin " + number + ".Txt";
    };
    // As many names as make runs of every size, merged while the names
    // come and after, or a few batches only.
    const std::vector<std::tuple<const char*, std::function<std::string(int)>, int>> sets{
        {"mixed", mixed, 20000},
        {"shared first words", shared, 70000},
        {"numbered", numbered, 15000},
        {"ASCII", ascii, 9000},
        {"same keys", twins, 21000},
        // Six batches and a bit: the last merge has three runs, of 4, 2 and
        // 1 batches, cut into parts.
        {"same keys, three runs", twins, 6 * 4096 + 77}};
    for (const auto& [set, make, count] : sets) {
        NameList names;
        std::vector<std::pair<std::string, std::string>> expected;  // key, name
        for (int i = 0; i < count; ++i) {
            std::string name = make(i);
            names.push_back(name);
            std::string key;
            append_sort_key(name, key);
            expected.emplace_back(std::move(key), std::move(name));
        }
        std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
            return document_order_by_key(a.first, a.second, b.first, b.second);
        });
        const std::vector<std::uint32_t> order = document_order_of(names);
        ASSERT_EQ(order.size(), expected.size()) << set;
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < order.size(); ++i) wrong += names[order[i]] != expected[i].second;
        EXPECT_EQ(wrong, 0u) << set;
        // The keys' order is document_order's.
        for (std::size_t i = 0; i + 1 < order.size(); i += 997)
            EXPECT_TRUE(document_order(names[order[i]], names[order[i + 1]])) << set << ": " << names[order[i]];
    }
}

TEST(DocumentOrder, IsStrictAndTotal) {
    const std::vector<std::string> names{"a",        "A",   "a1",   "a01",         "a001", "a2",   "a10",
                                         "a.",       "a-",  "a/",   "a:",          "",     "0",    "00",
                                         "1",        "x9y", "x09y", "x9Y",         "\xff", "\x7f", "\xff\xfe",
                                         "\xc3\xa9", "e",   "E",    "\xef\xbf\xbd"};  // é, and U+FFFD itself
    for (const auto& a : names) {
        EXPECT_FALSE(document_order(a, a)) << a;
        for (const auto& b : names) {
            if (a != b) {
                EXPECT_NE(document_order(a, b), document_order(b, a)) << a << " / " << b;
            }
            for (const auto& c : names) {
                if (document_order(a, b) && document_order(b, c)) {
                    EXPECT_TRUE(document_order(a, c)) << a << " / " << b << " / " << c;
                }
            }
        }
    }
}

}  // namespace
}  // namespace doravel
