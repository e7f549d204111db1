// xBase expressions: the features the tables use, their spellings, and clear errors.
#include "xbase/error.h"
#include "xbase/expression.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace xbase;

namespace {

// A record of the outgoing layout's interesting fields: SUBJECT C(10), DATESENT D, TIMESENT
// C(5), ARCHIVED L, PAGES N(3,0).
struct Record
{
    std::vector<Field> fields;
    std::string bytes;

    // Lays out one raw record as a table stores it: the deleted flag in byte 0, then the fields
    // without gaps. Offsets therefore start at 1 and run 1, 11, 19, 24 and 25, and the whole
    // record takes 28 bytes. The widths in the list and those given to Pad must agree, or the
    // fields would point at the wrong bytes.
    Record(const char *subject, const char *date, const char *time, char archived,
           const char *pages, bool deleted = false)
    {
        int offset = 1;
        for (auto [name, type, length] : { std::tuple{ "SUBJECT", 'C', 10 },
                                           { "DATESENT", 'D', 8 },
                                           { "TIMESENT", 'C', 5 },
                                           { "ARCHIVED", 'L', 1 },
                                           { "PAGES", 'N', 3 } }) {
            Field f;
            f.name = name;
            f.type = type;
            f.length = length;
            f.offset = offset;
            offset += length;
            fields.push_back(f);
        }
        bytes = std::string(deleted ? "*" : " ") + Pad(subject, 10) + Pad(date, 8) + Pad(time, 5)
                + archived + Pad(pages, 3, true);
    }
    // The text must not be longer than n, since n - v.size() is unsigned and would wrap. Numbers
    // are padded on the left, other text on the right.
    static std::string Pad(const char *s, size_t n, bool right = false)
    {
        std::string v(s);
        return right ? std::string(n - v.size(), ' ') + v : v + std::string(n - v.size(), ' ');
    }
    // Hands out a pointer into bytes, so the Record must outlive the context. The record number is
    // fixed at 7, which the RECNO() case relies on.
    RecordContext context() const { return { bytes.data(), 7 }; }
};

} // namespace

TEST(Expression, LogicalSpellingsAndFunctions)
{
    Record live("Invoice", "20240302", "09:05", 'T', "3");
    Record gone("Invoice", "", "", 'F', " ", true);
    struct Case
    {
        const char *text;
        bool onLive, onGone;
    };
    // SUBJECT holds "Invoice" and three blanks, yet both = and == find it equal to the unpadded
    // word, so trailing blanks do not count. A blank date turns into eight blanks under DTOS and
    // is EMPTY. Keywords, functions and field names are accepted in either case, and .not., NOT
    // and ! mean the same.
    const Case cases[] = {
        { ".not. archived", false, true },
        { ".NOT. ARCHIVED", false, true },
        { "NOT archived", false, true },
        { "!Archived", false, true },
        { "deleted()", false, true },
        { ".not. DELETED()", true, false },
        { "!deleted() .and. archived", true, false },
        { "archived .or. deleted()", true, true },
        { "UPPER(subject) = \"INVOICE\"", true, true },
        { "subject == 'Invoice'", true, true },
        { "'voice' $ subject", true, true },
        { "DTOS(datesent) = \"20240302\"", true, false },
        { "DTOS(datesent) == \"        \"", false, true },
        { "pages > 2 .and. pages <= 3", true, false },
        { "pages + 1 = 4", true, false },
        { "EMPTY(datesent)", false, true },
        { "RECNO() = 7", true, true },
        { "IIF(archived, 'a', 'b') = 'a'", true, false },
        { "(archived)", true, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Compiled once and applied to both records, which works because the two share one field
        // layout.
        Expression e = Expression::compile(c.text, live.fields);
        ASSERT_EQ(e.type(), ValueType::Logical);
        EXPECT_EQ(e.isTrue(live.context()), c.onLive);
        EXPECT_EQ(e.isTrue(gone.context()), c.onGone);
    }
    EXPECT_TRUE(Expression::compile("", live.fields).isTrue(live.context())); // no filter
}

TEST(Expression, KeysOfTheTags)
{
    Record sent("invoice #1", "20240302", "09:05", 'T', "12");
    Record never("x", "", "", 'F', "0");
    struct Case
    {
        const char *text;
        int length;
        std::string onSent, onNever;
    };
    // Keys have a fixed length, so blank or short values are padded: a record without date or time
    // still gives 8 + 5 = 13 blanks. A logical field gives the single letter T or F.
    const Case cases[] = {
        { "DTOS(DATESENT)+TIMESENT", 13, "2024030209:05", std::string(13, ' ') },
        { "UPPER(SUBJECT)", 10, "INVOICE #1", "X         " },
        { "ARCHIVED", 1, "T", "F" },
        { "subject", 10, "invoice #1", "x         " },
        { "LEFT(subject, 3)+TIMESENT", 8, "inv09:05", "x       " },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Expression e = Expression::compile(c.text, sent.fields);
        ASSERT_EQ(e.keyLength(), c.length);
        // Filled with question marks so that a byte buildKey leaves unwritten shows up. The second
        // call reuses the buffer, which would likewise reveal leftovers of the first key.
        std::string key(size_t(c.length), '?');
        e.buildKey(sent.context(), reinterpret_cast<uint8_t *>(key.data()));
        EXPECT_EQ(key, c.onSent);
        e.buildKey(never.context(), reinterpret_cast<uint8_t *>(key.data()));
        EXPECT_EQ(key, c.onNever);
    }
    // Numeric keys sort as numbers when compared as bytes.
    Expression pages = Expression::compile("PAGES", sent.fields);
    Expression negative = Expression::compile("0 - PAGES", sent.fields);
    uint8_t a[8], b[8], c[8];
    pages.buildKey(never.context(), a);
    pages.buildKey(sent.context(), b);
    negative.buildKey(sent.context(), c);
    // The values are 0 in a, 12 in b and -12 in c, so the byte order has to be c, a, b. The
    // negative number is the hard case, since memcmp compares unsigned bytes.
    EXPECT_LT(std::memcmp(a, b, 8), 0);
    EXPECT_LT(std::memcmp(c, a, 8), 0);
}

TEST(Expression, BadExpressionsNameThemselves)
{
    Record r("a", "", "", 'F', "0");
    struct Case
    {
        const char *text;
        const char *why;
    };
    const Case cases[] = {
        { ".not. archivd", "no field \"ARCHIVD\"" },
        { "UPPER(archived)", "UPPER() needs text" },
        { "DTOS(subject)", "DTOS() needs a date" },
        { "NOSUCH(subject)", "no function NOSUCH()" },
        { "subject +", "ends too early" },
        { "(archived", "')' is missing" },
        { "\"open", "quote is not closed" },
        { "subject = 3", "different types" },
        { ".not. subject", "needs a logical value" },
        { "archived archived", "unexpected" },
        { "UPPER(subject, subject)", "takes 1 argument" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        try {
            // Errors must come from compile itself, before a record is seen, so a bad key or
            // filter is refused early.
            Expression::compile(c.text, r.fields);
            ADD_FAILURE() << "accepted";
        } catch (const Error &e) {
            EXPECT_EQ(e.kind(), Error::Kind::BadExpression);
            std::string text = e.what();
            // The message has to quote the whole expression as it was written, besides giving the
            // reason.
            EXPECT_NE(text.find(std::string("\"") + c.text + "\""), std::string::npos) << text;
            EXPECT_NE(text.find(c.why), std::string::npos) << text;
        }
    }
}

// Positions, counts and widths come from numbers that a hostile key or filter can make as large,
// as small or as undefined as a double allows; they act like the edges of the text.
TEST(Expression, OutlandishNumbersInTextFunctions)
{
    Record r("Invoice", "20240302", "09:05", 'T', "3");
    struct Case
    {
        const char *text;
        std::string result;
    };
    // Too large a count takes the whole text, while a negative or undefined one takes nothing. STR
    // limits its width to 40, hence 39 blanks before the 3, and falls back to the bare number when
    // the width is negative or undefined. A number that does not fit becomes asterisks, four for a
    // width of 4 and ten when no width is given.
    const Case cases[] = {
        { "LEFT(subject, 10000000000000000000)", "Invoice   " },
        { "LEFT(subject, VAL('inf'))", "Invoice   " },
        { "LEFT(subject, 0 - 10000000000000000000)", "" },
        { "RIGHT(subject, VAL('1e300'))", "Invoice   " },
        { "RIGHT(subject, VAL('-1e300'))", "" },
        { "SUBSTR(subject, 2, VAL('1e300'))", "nvoice   " },
        { "SUBSTR(subject, VAL('1e300'), 2)", "" },
        { "SUBSTR(subject, VAL('-1e300'), VAL('1e300'))", "" },
        { "SUBSTR(subject, VAL('nan'), 3)", "" },
        { "LEFT(subject, VAL('nan'))", "" },
        { "STR(pages, VAL('1e300'))", std::string(39, ' ') + "3" },
        { "STR(pages, VAL('-1e300'))", "3" },
        { "STR(pages, 4, VAL('1e300'))", "****" },
        { "STR(pages, VAL('nan'), VAL('nan'))", "3" },
        { "STR(VAL('1e300'))", "**********" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Expression e = Expression::compile(c.text, r.fields);
        ASSERT_EQ(e.type(), ValueType::Character);
        EXPECT_EQ(e.evaluate(r.context()).text, c.result);
    }
}

// Nesting deep enough to exhaust the stack while parsing, evaluating or freeing is refused.
TEST(Expression, DeepNestingIsRefused)
{
    Record r("Invoice", "20240302", "09:05", 'T', "3");
    const size_t n = 200000;
    // Each text nests in another way: parentheses, repeated prefix operators of two kinds, a long
    // chain of additions and nested calls. The chain looks flat but counts as deep too: its 200000
    // / 8 = 25000 additions each take the result so far as an operand.
    const std::string cases[] = {
        std::string(n, '(') + "archived" + std::string(n, ')'),
        std::string(n, '!') + "archived",
        "0" + std::string(n, '-') + "pages",
        "subject" +
                [&] {
                    std::string chain;
                    for (size_t i = 0; i < n / 8; ++i)
                        chain += "+subject";
                    return chain;
                }(),
        [&] {
            std::string calls;
            for (size_t i = 0; i < n / 8; ++i)
                calls += "LOWER(";
            return calls + "subject" + std::string(n / 8, ')');
        }(),
    };
    for (const std::string &text : cases) {
        // Only the start of the text goes into the trace, as the whole is at least 175000
        // characters long.
        SCOPED_TRACE(text.substr(0, 40));
        try {
            Expression::compile(text, r.fields);
            ADD_FAILURE() << "accepted";
        } catch (const Error &e) {
            EXPECT_EQ(e.kind(), Error::Kind::BadExpression);
            EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos);
        }
    }
    // Nesting as deep as real keys and filters go is fine.
    Expression e = Expression::compile("((((.not. (archived .and. (pages > 2))))))", r.fields);
    // ARCHIVED is T and PAGES is 3, so the inner condition is true and .not. makes the whole
    // false.
    EXPECT_FALSE(e.isTrue(r.context()));
}
