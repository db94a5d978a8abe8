/*
 * Checks trimming of Unicode white space at both ends of a text, and the clamping of page numbers
 * and page sizes with the row offset that follows from them.
 */
#include <gtest/gtest.h>

#include "core/paging.hpp"
#include "core/text.hpp"

namespace pos {
namespace {

// White space inside the text stays. Broken UTF-8 at an edge counts as text: in `\xff ` the space
// goes and the byte stays.
TEST(TrimUnicode, RemovesWhiteSpaceOfEveryKindAtBothEnds) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"  \t\n", ""},
        {"\u3000面部\u3000", "面部"},
        {"\u00a0\u2003 a b \u205f\u2028", "a b"},
        {"\u3000\u3000", ""},
        {"面\u3000部", "面\u3000部"},
        {"\u0085x\u1680", "x"},
        {"\u200bx", "\u200bx"},      // a zero-width space has no White_Space property
        {"x\xe3\x80", "x\xe3\x80"},  // a cut-off sequence is kept, not read past
        {"\xff ", "\xff"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(trim_unicode(in), out) << in;
    EXPECT_EQ(trim("\u3000a\u3000"), "\u3000a\u3000");  // the ASCII trim stays as it was
}

TEST(Paging, ClampsToTheListsCap) {
    struct Case {
        std::optional<std::int64_t> page, per_page;
        std::int64_t cap, want_page, want_per_page;
    };
    // Each case reads page, page size, cap, then the two expected values. Missing values become 1
    // and 20, while a given 0 or a negative number is raised to 1, so a size of 0 is not the same
    // as none.
    for (const Case& c : {Case{std::nullopt, std::nullopt, 100, 1, 20}, Case{0, 0, 100, 1, 1},
                          Case{-3, 500, 100, 1, 100}, Case{2, 500, 200, 2, 200},
                          Case{3, 150, 200, 3, 150}, Case{1, -1, 200, 1, 1}}) {
        Paging p = make_paging(c.page, c.per_page, c.cap);
        EXPECT_EQ(p.page, c.want_page);
        EXPECT_EQ(p.per_page, c.want_per_page);
    }
    // The plain product of page - 1 and 100 would overflow, so the offset stops at the largest
    // value. In the normal case page 3 of 10 skips (3 - 1) * 10 = 20 rows.
    EXPECT_EQ(make_paging(std::numeric_limits<std::int64_t>::max(), 100).offset(),
              std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(make_paging(3, 10).offset(), 20);
}

}  // namespace
}  // namespace pos
