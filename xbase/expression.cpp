/*
 * Compiles the text of a key or filter expression into a tree of nodes and evaluates that tree
 * against record buffers. Expression::compile runs the Parser, which checks types while it builds,
 * so the nodes read their operands' values without checking them again. Each eval call pulls
 * values up from the leaves, and each node keeps its latest result in its own buffer. Expression
 * then hands out that value, reads it as a condition, or has buildKey turn it into fixed-length
 * bytes, with EncodeNumericKey and JulianDay giving numbers and dates a form that sorts bytewise.
 */
#include "expression.h"

#include "error.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace xbase {

char UpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

static char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// A number of an expression used as a position, count or width: a double outside the range of
// the integer type has no conversion, so it is clamped first (NaN counts as the lower limit).
static long ClampedInteger(double v, long low, long high)
{
    // Written as a negated test so that NaN, for which every comparison is false, also ends here.
    if (!(v > double(low)))
        return low;
    if (v >= double(high))
        return high;
    return long(v);
}

void EncodeNumericKey(double value, uint8_t *out)
{
    if (value == 0)
        value = 0; // -0 sorts as +0
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (value >= 0)
        bits ^= 0x8000000000000000ULL;
    else
        bits = ~bits;
    // The most significant byte goes first, whatever the byte order of the machine, because a
    // bytewise comparison decides on the first difference.
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
}

// Turns YYYYMMDD text into a day number, so that consecutive days differ by one even across months
// and years. Text that is blank, of another length or not all digits gives 0, as does a month
// outside 1 to 12 or a day outside 1 to 31.
long JulianDay(std::string_view d)
{
    if (d.size() != 8)
        return 0;
    long v[3] = { 0, 0, 0 };
    const int widths[3] = { 4, 2, 2 };
    size_t pos = 0;
    for (int part = 0; part < 3; ++part) {
        for (int i = 0; i < widths[part]; ++i, ++pos) {
            if (d[pos] < '0' || d[pos] > '9')
                return 0;
            v[part] = v[part] * 10 + (d[pos] - '0');
        }
    }
    long y = v[0], m = v[1], day = v[2];
    if (m < 1 || m > 12 || day < 1 || day > 31)
        return 0;
    // January and February count as months 10 and 11 of the year before, which puts the leap day
    // at the end of the counted year. For 20000101, a is 1, yy is 6799 and mm is 10, and the
    // result is 2451545.
    long a = (14 - m) / 12;
    long yy = y + 4800 - a;
    long mm = m + 12 * a - 3;
    return day + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

namespace expr {

// A node of the compiled expression tree. Each node owns the buffer of its result, so evaluation
// allocates nothing once the buffers have grown to size.
class Node
{
public:
    // The type is fixed at construction and eval must leave it alone, since the parser's type
    // checks and the choice of key format rely on it.
    explicit Node(ValueType type) { result.type = type; }
    virtual ~Node() = default;
    // The returned reference points into this node and holds until the node is evaluated again or
    // destroyed. Operands are separate nodes with separate buffers, so a parent may hold two
    // operand results at once.
    virtual const Value &eval(const RecordContext &c) = 0;
    ValueType type() const { return result.type; }

protected:
    Value result;
};

using NodePtr = std::unique_ptr<Node>;

namespace {

std::string TrimRight(std::string_view s)
{
    size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ')
        --n;
    return std::string(s.substr(0, n));
}

class Constant : public Node
{
public:
    // The value is copied in once and eval never changes it, so the source text need not outlive
    // the tree.
    explicit Constant(const Value &v) : Node(v.type) { result = v; }
    const Value &eval(const RecordContext &) override { return result; }
};

class FieldRef : public Node
{
public:
    // Offset and length are copied, so the node does not depend on the field list after parsing.
    // The record passed to eval must reach at least to the end of this field.
    FieldRef(const Field &f, ValueType t) : Node(t), m_offset(f.offset), m_length(f.length) { }
    const Value &eval(const RecordContext &c) override
    {
        const char *p = c.record + m_offset;
        switch (result.type) {
        case ValueType::Character:
        case ValueType::Date:
            // Text keeps its padding, so a character field yields its full width for each record.
            result.text.assign(p, static_cast<size_t>(m_length));
            break;
        case ValueType::Logical:
            // Any other byte, a blank included, counts as false.
            result.logical = (*p == 'T' || *p == 't' || *p == 'Y' || *p == 'y');
            break;
        case ValueType::Numeric: {
            // The digits in the record run straight into the next field with no terminator, so
            // they are copied out before strtod sees them. A blank field reads as 0.
            char buf[32];
            size_t n = std::min<size_t>(static_cast<size_t>(m_length), sizeof buf - 1);
            std::memcpy(buf, p, n);
            buf[n] = 0;
            result.number = std::strtod(buf, nullptr);
            break;
        }
        }
        return result;
    }

private:
    int m_offset;
    int m_length;
};

class DeletedFn : public Node
{
public:
    DeletedFn() : Node(ValueType::Logical) { }
    const Value &eval(const RecordContext &c) override
    {
        // Byte 0 of the record is the delete flag, and '*' is the value of kDeletedFlag.
        result.logical = c.record[0] == '*';
        return result;
    }
};

class RecNoFn : public Node
{
public:
    RecNoFn() : Node(ValueType::Numeric) { }
    const Value &eval(const RecordContext &c) override
    {
        result.number = c.recNo;
        return result;
    }
};

class NotOp : public Node
{
public:
    explicit NotOp(NodePtr a) : Node(ValueType::Logical), m_a(std::move(a)) { }
    const Value &eval(const RecordContext &c) override
    {
        result.logical = !m_a->eval(c).logical;
        return result;
    }

private:
    NodePtr m_a;
};

class AndOr : public Node
{
public:
    AndOr(bool isAnd, NodePtr a, NodePtr b)
        : Node(ValueType::Logical), m_and(isAnd), m_a(std::move(a)), m_b(std::move(b))
    { }
    const Value &eval(const RecordContext &c) override
    {
        // The left result is copied out, and the right side is evaluated only when the left one
        // does not settle the answer.
        bool left = m_a->eval(c).logical;
        if (m_and)
            result.logical = left && m_b->eval(c).logical;
        else
            result.logical = left || m_b->eval(c).logical;
        return result;
    }

private:
    bool m_and;
    NodePtr m_a, m_b;
};

enum class Cmp { Eq, ExactEq, Ne, Lt, Gt, Le, Ge, Contains };

class Compare : public Node
{
public:
    Compare(Cmp op, NodePtr a, NodePtr b)
        : Node(ValueType::Logical), m_op(op), m_a(std::move(a)), m_b(std::move(b))
    { }
    const Value &eval(const RecordContext &c) override
    {
        const Value &a = m_a->eval(c);
        const Value &b = m_b->eval(c);
        int order = 0;
        // The left type alone can choose the branch because parseComparison has made sure that
        // both sides are of the same kind. Text and dates mix freely, as both live in the text
        // member.
        switch (a.type) {
        case ValueType::Numeric:
            order = a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
            break;
        case ValueType::Logical:
            order = int(a.logical) - int(b.logical);
            break;
        case ValueType::Character:
        case ValueType::Date:
            if (m_op == Cmp::Contains) {
                // The operator asks whether the left side occurs within the right one, so "B" $
                // "ABC" is true.
                result.logical = b.text.find(a.text) != std::string::npos;
                return result;
            }
            if (m_op == Cmp::ExactEq) {
                // Trailing blanks do not count here, so "AB" == "AB  " is true, but "ABC" == "AB"
                // is false.
                result.logical = TrimRight(a.text) == TrimRight(b.text);
                return result;
            }
            if (m_op == Cmp::Eq || m_op == Cmp::Ne) {
                // Without SET EXACT, "=" compares the left side up to the right side's length.
                bool equal = a.text.size() >= b.text.size()
                        ? a.text.compare(0, b.text.size(), b.text) == 0
                        : TrimRight(a.text) == TrimRight(b.text);
                result.logical = (m_op == Cmp::Eq) == equal;
                return result;
            }
            // Ordering looks at the full texts, padding included. "Smith" > "Sm" is therefore true
            // although "Smith" = "Sm" is true as well.
            order = a.text.compare(b.text);
            break;
        }
        switch (m_op) {
        case Cmp::Eq:
        case Cmp::ExactEq:
            result.logical = order == 0;
            break;
        case Cmp::Ne:
            result.logical = order != 0;
            break;
        case Cmp::Lt:
            result.logical = order < 0;
            break;
        case Cmp::Gt:
            result.logical = order > 0;
            break;
        case Cmp::Le:
            result.logical = order <= 0;
            break;
        case Cmp::Ge:
            result.logical = order >= 0;
            break;
        case Cmp::Contains:
            // The parser refuses "$" for numbers and logical values, and text has returned above.
            result.logical = false;
            break;
        }
        return result;
    }

private:
    Cmp m_op;
    NodePtr m_a, m_b;
};

// Joins two texts or calculates with two numbers, depending on the result type that the parser
// passed in. The operators '*' and '/' reach it with numbers only.
class Arith : public Node
{
public:
    Arith(char op, ValueType t, NodePtr a, NodePtr b)
        : Node(t), m_op(op), m_a(std::move(a)), m_b(std::move(b))
    { }
    const Value &eval(const RecordContext &c) override
    {
        const Value &a = m_a->eval(c);
        const Value &b = m_b->eval(c);
        if (result.type == ValueType::Character) {
            if (m_op == '+') {
                result.text.assign(a.text);
                result.text.append(b.text);
            } else { // '-': trailing blanks of the left side move to the end
                // "AB  " - "CD" gives "ABCD  ": the total length equals that of '+', so joining
                // fixed-width fields this way still gives a fixed width.
                std::string left = TrimRight(a.text);
                size_t blanks = a.text.size() - left.size();
                result.text.assign(left);
                result.text.append(b.text);
                result.text.append(blanks, ' ');
            }
            return result;
        }
        switch (m_op) {
        case '+':
            result.number = a.number + b.number;
            break;
        case '-':
            result.number = a.number - b.number;
            break;
        case '*':
            result.number = a.number * b.number;
            break;
        case '/':
            // Division by zero yields 0 rather than infinity, so a blank divisor field does not
            // spoil the result.
            result.number = b.number == 0 ? 0 : a.number / b.number;
            break;
        }
        return result;
    }

private:
    char m_op;
    NodePtr m_a, m_b;
};

class Negate : public Node
{
public:
    explicit Negate(NodePtr a) : Node(ValueType::Numeric), m_a(std::move(a)) { }
    const Value &eval(const RecordContext &c) override
    {
        result.number = -m_a->eval(c).number;
        return result;
    }

private:
    NodePtr m_a;
};

enum class Fn {
    Upper,
    Lower,
    Dtos,
    Trim,
    LTrim,
    AllTrim,
    SubStr,
    Left,
    Right,
    Str,
    Val,
    Empty,
    Iif,
    Len
};

// Evaluates the built-in functions that take arguments. parseFunction has already checked their
// number and types, so the first argument exists for each of them and the others are looked for
// only where they are optional or required.
class Function : public Node
{
public:
    Function(Fn fn, ValueType t, std::vector<NodePtr> args)
        : Node(t), m_fn(fn), m_args(std::move(args))
    { }
    const Value &eval(const RecordContext &c) override
    {
        const Value &a = m_args[0]->eval(c);
        switch (m_fn) {
        case Fn::Upper:
            // The result keeps the length of the argument, since only ASCII letters are replaced,
            // one byte for one byte.
            result.text.resize(a.text.size());
            for (size_t i = 0; i < a.text.size(); ++i)
                result.text[i] = UpperAscii(a.text[i]);
            break;
        case Fn::Lower:
            result.text.resize(a.text.size());
            for (size_t i = 0; i < a.text.size(); ++i)
                result.text[i] = LowerAscii(a.text[i]);
            break;
        case Fn::Dtos:
            // A date is already held as its YYYYMMDD text, so only the type of the result changes.
            result.text.assign(a.text);
            break;
        case Fn::Trim:
            result.text = TrimRight(a.text);
            break;
        case Fn::LTrim: {
            size_t start = a.text.find_first_not_of(' ');
            result.text = start == std::string::npos ? std::string() : a.text.substr(start);
            break;
        }
        case Fn::AllTrim: {
            size_t start = a.text.find_first_not_of(' ');
            // A text of blanks alone has no start position and must be caught before substr, which
            // would throw for npos.
            result.text =
                    start == std::string::npos ? std::string() : TrimRight(a.text.substr(start));
            break;
        }
        case Fn::SubStr:
        case Fn::Left:
        case Fn::Right: {
            // The three functions reduce to a start and a count that are then cut to the text.
            // SUBSTR("HELLO", 2, 3) has start 1 and count 3 and gives "ELL".
            long size = long(a.text.size());
            // Positions and counts beyond the text act like its edges.
            long n1 = m_args.size() > 1
                    ? ClampedInteger(m_args[1]->eval(c).number, -size - 1, size + 1)
                    : 0;
            // Without a third argument the count is the whole size, which the final cut reduces to
            // the rest of the text.
            long n2 = m_args.size() > 2
                    ? ClampedInteger(m_args[2]->eval(c).number, -size - 1, size + 1)
                    : size;
            long start = 0, count = 0;
            if (m_fn == Fn::SubStr) {
                start = n1 - 1;
                count = n2;
            } else if (m_fn == Fn::Left) {
                count = n1;
            } else {
                count = n1;
                start = size - count;
            }
            // A start before the text uses up part of the count. SUBSTR("HELLO", 0, 3) begins at
            // -1, so the count drops to 2 and the result is "HE". RIGHT("HELLO", 9) is clamped to
            // 6, begins at -1 and ends up with all 5 characters.
            if (start < 0) {
                count += start;
                start = 0;
            }
            if (start > size)
                start = size;
            // The start is within the text by now, so size - start is not negative. A negative
            // count becomes 0 and gives an empty text.
            count = std::max(0L, std::min(count, size - start));
            result.text.assign(a.text, static_cast<size_t>(start), static_cast<size_t>(count));
            break;
        }
        case Fn::Str: {
            // The default is a width of 10 without decimals. The limits on both numbers also bound
            // what snprintf is asked to pad.
            int width =
                    m_args.size() > 1 ? int(ClampedInteger(m_args[1]->eval(c).number, 1, 40)) : 10;
            int decimals =
                    m_args.size() > 2 ? int(ClampedInteger(m_args[2]->eval(c).number, 0, 18)) : 0;
            char buf[64];
            std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, a.number);
            result.text = buf;
            // A number that does not fit becomes asterisks: STR(123456, 4) gives "****". Output
            // that snprintf had to cut is still 63 characters long, more than the largest width of
            // 40, so it ends here too.
            if (int(result.text.size()) > width)
                result.text.assign(static_cast<size_t>(width), '*');
            break;
        }
        case Fn::Val:
            // strtod skips leading blanks and stops at the first character that does not fit, so
            // text without a leading number gives 0.
            result.number = std::strtod(a.text.c_str(), nullptr);
            break;
        case Fn::Len:
            // Padding counts, so LEN of a character field is the field's width.
            result.number = double(a.text.size());
            break;
        case Fn::Empty:
            switch (a.type) {
            case ValueType::Numeric:
                result.logical = a.number == 0;
                break;
            case ValueType::Logical:
                result.logical = !a.logical;
                break;
            default:
                // Text and dates are empty when they hold nothing but blanks or have no characters
                // at all.
                result.logical = a.text.find_first_not_of(' ') == std::string::npos;
                break;
            }
            break;
        case Fn::Iif: {
            // Only the chosen branch is evaluated. All three value members are copied, which
            // spares a switch on the type; the type itself was set by the parser from the
            // branches.
            const Value &chosen = a.logical ? m_args[1]->eval(c) : m_args[2]->eval(c);
            result.text = chosen.text;
            result.number = chosen.number;
            result.logical = chosen.logical;
            break;
        }
        }
        return result;
    }

private:
    Fn m_fn;
    std::vector<NodePtr> m_args;
};

// Recursive-descent parser over the expression text.
class Parser
{
public:
    // The parser keeps a view of the text and a reference to the fields, so both must outlive it.
    // The finished tree refers to neither.
    Parser(std::string_view text, const std::vector<Field> &fields) : m_text(text), m_fields(fields)
    { }

    NodePtr parseAll()
    {
        // parseOr stops at the first thing it cannot use, so anything but blanks after it is an
        // error. Without this check "A B" would compile as "A".
        NodePtr node = parseOr();
        skipBlanks();
        if (m_pos < m_text.size())
            fail("unexpected \"" + std::string(m_text.substr(m_pos, 10)) + "\"");
        return node;
    }

private:
    [[noreturn]] void fail(const std::string &why)
    {
        throw Error("Bad expression \"" + std::string(m_text) + "\": " + why + ".",
                    Error::Kind::BadExpression);
    }

    // Parsing, evaluating and freeing an expression each recurse once per level of its tree, so
    // a hostile key or filter could exhaust the stack; real expressions stay far below the bound.
    static constexpr size_t kMaxNesting = 400;
    // Counts levels for as long as it is in scope and gives them all back in its destructor. A
    // pair of parentheses around a first operand costs six levels, from parseOr down to
    // parseUnary, so 65 nested pairs still fit (66 x 6 = 396).
    class Nesting
    {
    public:
        explicit Nesting(Parser &parser) : m_parser(parser) { deeper(); }
        ~Nesting() { m_parser.m_depth -= m_levels; }
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;
        // Operator loops call this for each round: A+B+C is parsed without recursion, yet it
        // builds a tree that grows one level per operator.
        void deeper()
        {
            ++m_levels;
            if (++m_parser.m_depth > kMaxNesting)
                m_parser.fail("it is nested too deeply");
        }

    private:
        Parser &m_parser;
        size_t m_levels = 0;
    };

    void skipBlanks()
    {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t'))
            ++m_pos;
    }

    // Matches a dotted word such as ".NOT." in any case.
    bool acceptDotWord(const char *word)
    {
        // Blanks stay consumed even when the word does not match; otherwise the cursor moves only
        // on a match. The word must be given in upper case, as only the expression text is folded.
        skipBlanks();
        size_t n = std::strlen(word);
        if (m_pos + n > m_text.size())
            return false;
        for (size_t i = 0; i < n; ++i)
            if (UpperAscii(m_text[m_pos + i]) != word[i])
                return false;
        m_pos += n;
        return true;
    }

    bool accept(const char *symbol)
    {
        skipBlanks();
        size_t n = std::strlen(symbol);
        // Near the end of the text substr returns fewer characters, which cannot equal the symbol,
        // so no length check is needed.
        if (m_text.substr(m_pos, n) != symbol)
            return false;
        m_pos += n;
        return true;
    }

    static bool IsIdentStart(char c)
    {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    }
    static bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

    // Reads the identifier at the cursor without consuming it.
    std::string peekIdent()
    {
        // Only leading blanks are consumed. The identifier comes back in upper case, and a digit
        // at the start gives an empty result.
        skipBlanks();
        size_t end = m_pos;
        while (end < m_text.size() && IsIdentChar(m_text[end]))
            ++end;
        if (end == m_pos || !IsIdentStart(m_text[m_pos]))
            return {};
        std::string id(m_text.substr(m_pos, end - m_pos));
        for (char &ch : id)
            ch = UpperAscii(ch);
        return id;
    }

    bool acceptKeyword(const char *word)
    {
        if (peekIdent() != word)
            return false;
        m_pos += std::strlen(word);
        return true;
    }

    void requireLogical(const NodePtr &n, const char *op)
    {
        if (n->type() != ValueType::Logical)
            fail(std::string(op) + " needs a logical value");
    }

    // Lowest level of precedence. Each level calls the next tighter one for its operands: or, and,
    // not, comparison, additive, multiplicative, unary, primary. That is why A .OR. B .AND. C
    // groups as A .OR. (B .AND. C).
    NodePtr parseOr()
    {
        Nesting nesting(*this);
        NodePtr left = parseAnd();
        while (acceptDotWord(".OR.")) {
            nesting.deeper();
            NodePtr right = parseAnd();
            requireLogical(left, ".OR.");
            requireLogical(right, ".OR.");
            // The tree so far becomes the left operand, so a chain groups from the left and is
            // evaluated in reading order.
            left = std::make_unique<AndOr>(false, std::move(left), std::move(right));
        }
        return left;
    }

    NodePtr parseAnd()
    {
        Nesting nesting(*this);
        NodePtr left = parseNot();
        while (acceptDotWord(".AND.")) {
            nesting.deeper();
            NodePtr right = parseNot();
            requireLogical(left, ".AND.");
            requireLogical(right, ".AND.");
            left = std::make_unique<AndOr>(true, std::move(left), std::move(right));
        }
        return left;
    }

    NodePtr parseNot()
    {
        Nesting nesting(*this);
        skipBlanks();
        bool isNot = acceptDotWord(".NOT.");
        // An exclamation mark followed by '=' is left alone, as it belongs to the comparison "!=".
        if (!isNot && m_pos < m_text.size() && m_text[m_pos] == '!'
            && (m_pos + 1 >= m_text.size() || m_text[m_pos + 1] != '=')) {
            ++m_pos;
            isNot = true;
        }
        if (!isNot) {
            std::string id = peekIdent();
            if (id == "NOT") {
                size_t after = m_pos + 3;
                // "NOT" is the operator only when no '(' or field name follows it directly.
                while (after < m_text.size() && m_text[after] == ' ')
                    ++after;
                // A blank or a '(' right after the word makes it the operator, provided that more
                // text follows. At the very end of the text it is read as a name.
                if (after < m_text.size() && (after > m_pos + 3 || m_text[after] == '(')) {
                    m_pos += 3;
                    isNot = true;
                }
            }
        }
        if (isNot) {
            // The recursion allows repeated negation. The operand takes in a whole comparison, so
            // NOT A = B means NOT (A = B).
            NodePtr operand = parseNot();
            requireLogical(operand, ".NOT.");
            return std::make_unique<NotOp>(std::move(operand));
        }
        return parseComparison();
    }

    NodePtr parseComparison()
    {
        NodePtr left = parseAdditive();
        // The first symbol that matches wins, so longer ones must stand before their own prefixes:
        // with "<" ahead of "<=", the "=" would be left over and break the right operand.
        struct
        {
            const char *symbol;
            Cmp op;
        } ops[] = { { "==", Cmp::ExactEq }, { "<>", Cmp::Ne }, { "!=", Cmp::Ne },
                    { "#", Cmp::Ne },       { "<=", Cmp::Le }, { ">=", Cmp::Ge },
                    { "=", Cmp::Eq },       { "<", Cmp::Lt },  { ">", Cmp::Gt },
                    { "$", Cmp::Contains } };
        for (const auto &o : ops) {
            if (accept(o.symbol)) {
                NodePtr right = parseAdditive();
                bool textual =
                        left->type() == ValueType::Character || left->type() == ValueType::Date;
                bool sameKind = left->type() == right->type()
                        || (textual
                            && (right->type() == ValueType::Character
                                || right->type() == ValueType::Date));
                if (!sameKind)
                    fail(std::string("\"") + o.symbol + "\" compares values of different types");
                if (o.op == Cmp::Contains && !textual)
                    fail("\"$\" needs text on both sides");
                // The function returns after one comparison, so comparisons do not chain without
                // parentheses.
                return std::make_unique<Compare>(o.op, std::move(left), std::move(right));
            }
        }
        return left;
    }

    NodePtr parseAdditive()
    {
        Nesting nesting(*this);
        NodePtr left = parseMultiplicative();
        for (;;) {
            // The level is taken before an operator is looked for, so each pass counts, including
            // the last one that finds none.
            nesting.deeper();
            char op = 0;
            if (accept("+"))
                op = '+';
            else if (accept("-"))
                op = '-';
            else
                return left;
            NodePtr right = parseMultiplicative();
            bool text =
                    left->type() == ValueType::Character && right->type() == ValueType::Character;
            bool number = left->type() == ValueType::Numeric && right->type() == ValueType::Numeric;
            if (!text && !number)
                fail(std::string("\"") + op + "\" needs two texts or two numbers");
            // std::move is only a cast here and left is emptied later, inside make_unique, so
            // reading left->type() in the same argument list is fine.
            left = std::make_unique<Arith>(op, left->type(), std::move(left), std::move(right));
        }
    }

    NodePtr parseMultiplicative()
    {
        Nesting nesting(*this);
        NodePtr left = parseUnary();
        for (;;) {
            nesting.deeper();
            char op = 0;
            if (accept("*"))
                op = '*';
            else if (accept("/"))
                op = '/';
            else
                return left;
            NodePtr right = parseUnary();
            if (left->type() != ValueType::Numeric || right->type() != ValueType::Numeric)
                fail(std::string("\"") + op + "\" needs two numbers");
            // The result is a number again, so the next round of the loop can use it as its left
            // operand.
            left = std::make_unique<Arith>(op, ValueType::Numeric, std::move(left),
                                           std::move(right));
        }
    }

    NodePtr parseUnary()
    {
        Nesting nesting(*this);
        // A minus sign between two operands is taken by parseAdditive, so one seen here is a sign.
        // It binds tighter than '*', and the recursion accepts several in a row.
        if (accept("-")) {
            NodePtr operand = parseUnary();
            if (operand->type() != ValueType::Numeric)
                fail("\"-\" needs a number");
            return std::make_unique<Negate>(std::move(operand));
        }
        return parsePrimary();
    }

    NodePtr parsePrimary()
    {
        skipBlanks();
        if (m_pos >= m_text.size())
            fail("it ends too early");
        char c = m_text[m_pos];
        if (c == '(') {
            ++m_pos;
            // Parentheses start again at the lowest precedence and leave no node of their own.
            NodePtr inner = parseOr();
            if (!accept(")"))
                fail("a ')' is missing");
            return inner;
        }
        if (c == '"' || c == '\'') {
            // The text runs to the next quote of the same kind. There is no escape, but the other
            // kind of quote may appear inside.
            size_t end = m_text.find(c, m_pos + 1);
            if (end == std::string_view::npos)
                fail("a quote is not closed");
            Value v;
            v.type = ValueType::Character;
            v.text = std::string(m_text.substr(m_pos + 1, end - m_pos - 1));
            m_pos = end + 1;
            return std::make_unique<Constant>(v);
        }
        // These words must be tried before numbers, because a leading '.' also starts a number
        // such as .5.
        for (const char *word : { ".T.", ".Y.", ".F.", ".N." }) {
            if (acceptDotWord(word)) {
                Value v;
                v.type = ValueType::Logical;
                v.logical = word[1] == 'T' || word[1] == 'Y';
                return std::make_unique<Constant>(v);
            }
        }
        if ((c >= '0' && c <= '9') || c == '.') {
            const char *start = m_text.data() + m_pos;
            size_t end = m_pos;
            while (end < m_text.size()
                   && ((m_text[end] >= '0' && m_text[end] <= '9') || m_text[end] == '.'))
                ++end;
            // The copy gives strtod a terminated text, which a view into the expression does not
            // guarantee.
            std::string digits(start, end - m_pos);
            if (digits == ".")
                fail("unexpected \".\"");
            Value v;
            v.type = ValueType::Numeric;
            v.number = std::strtod(digits.c_str(), nullptr);
            m_pos = end;
            return std::make_unique<Constant>(v);
        }
        std::string id = peekIdent();
        if (id.empty())
            fail("unexpected \"" + std::string(m_text.substr(m_pos, 10)) + "\"");
        m_pos += id.size();
        // What follows the name decides its meaning, so a field that shares its name with a
        // function is still reachable without parentheses.
        if (accept("("))
            return parseFunction(id);
        for (const Field &f : m_fields) {
            // The comparison is exact and id is in upper case, so the field names must be too, as
            // both functions that build a DbfLayout leave them.
            if (f.name == id)
                return std::make_unique<FieldRef>(f, TypeOfField(f.type));
        }
        fail("there is no field \"" + id + "\"");
    }

    static ValueType TypeOfField(char type)
    {
        switch (type) {
        case 'D':
            return ValueType::Date;
        case 'L':
            return ValueType::Logical;
        case 'N':
        case 'F':
            return ValueType::Numeric;
        default:
            return ValueType::Character;
        }
    }

    // Called with the name in upper case and the '(' already consumed. It reads the arguments
    // first, then checks their number and types for the function named and builds its node.
    NodePtr parseFunction(const std::string &name)
    {
        std::vector<NodePtr> args;
        if (!accept(")")) {
            do {
                // Each argument is a full expression, so calls can be nested and conditions can be
                // passed to IIF.
                args.push_back(parseOr());
            } while (accept(","));
            if (!accept(")"))
                fail("a ')' is missing after the arguments of " + name + "()");
        }
        // This check has to run before argType, which indexes args without looking at its size.
        auto need = [&](size_t least, size_t most) {
            if (args.size() < least || args.size() > most)
                fail(name + "() takes "
                     + (least == most ? std::to_string(least)
                                      : std::to_string(least) + " to " + std::to_string(most))
                     + " argument" + (most == 1 ? "" : "s"));
        };
        auto argType = [&](size_t i, ValueType t, const char *what) {
            if (args[i]->type() != t)
                fail(name + "() needs " + what);
        };
        auto text = [&](Fn fn) {
            need(1, 1);
            argType(0, ValueType::Character, "text");
            return std::make_unique<Function>(fn, ValueType::Character, std::move(args));
        };
        if (name == "DELETED") {
            need(0, 0);
            return std::make_unique<DeletedFn>();
        }
        if (name == "RECNO") {
            need(0, 0);
            return std::make_unique<RecNoFn>();
        }
        if (name == "UPPER")
            return text(Fn::Upper);
        if (name == "LOWER")
            return text(Fn::Lower);
        if (name == "TRIM" || name == "RTRIM")
            return text(Fn::Trim);
        if (name == "LTRIM")
            return text(Fn::LTrim);
        if (name == "ALLTRIM")
            return text(Fn::AllTrim);
        if (name == "DTOS") {
            need(1, 1);
            argType(0, ValueType::Date, "a date");
            return std::make_unique<Function>(Fn::Dtos, ValueType::Character, std::move(args));
        }
        if (name == "SUBSTR" || name == "LEFT" || name == "RIGHT") {
            if (name == "SUBSTR")
                need(2, 3);
            else
                need(2, 2);
            argType(0, ValueType::Character, "text first");
            for (size_t i = 1; i < args.size(); ++i)
                argType(i, ValueType::Numeric, "numbers after the text");
            Fn fn = name == "SUBSTR" ? Fn::SubStr : (name == "LEFT" ? Fn::Left : Fn::Right);
            return std::make_unique<Function>(fn, ValueType::Character, std::move(args));
        }
        if (name == "STR") {
            need(1, 3);
            for (size_t i = 0; i < args.size(); ++i)
                argType(i, ValueType::Numeric, "numbers");
            return std::make_unique<Function>(Fn::Str, ValueType::Character, std::move(args));
        }
        if (name == "VAL") {
            need(1, 1);
            argType(0, ValueType::Character, "text");
            return std::make_unique<Function>(Fn::Val, ValueType::Numeric, std::move(args));
        }
        if (name == "LEN") {
            need(1, 1);
            argType(0, ValueType::Character, "text");
            return std::make_unique<Function>(Fn::Len, ValueType::Numeric, std::move(args));
        }
        if (name == "EMPTY") {
            need(1, 1);
            return std::make_unique<Function>(Fn::Empty, ValueType::Logical, std::move(args));
        }
        if (name == "IIF") {
            need(3, 3);
            argType(0, ValueType::Logical, "a logical condition first");
            // The node's type is fixed before any record is seen, so both branches must agree on
            // it.
            if (args[1]->type() != args[2]->type())
                fail("IIF() needs two values of the same type");
            ValueType t = args[1]->type();
            return std::make_unique<Function>(Fn::Iif, t, std::move(args));
        }
        fail("there is no function " + name + "()");
    }

    std::string_view m_text;
    const std::vector<Field> &m_fields;
    size_t m_pos = 0;
    size_t m_depth = 0;
};

} // namespace
} // namespace expr

// These are defaulted here, below the definition of expr::Node, because destroying a tree needs
// the complete type.
Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(Expression &&) noexcept = default;
Expression &Expression::operator=(Expression &&) noexcept = default;

Expression Expression::compile(std::string_view text, const std::vector<Field> &fields)
{
    Expression e;
    e.m_text = std::string(text);
    // A blank text is no error: the expression stays without a tree, and isTrue accepts every
    // record.
    if (text.find_first_not_of(" \t") == std::string_view::npos)
        return e;
    expr::Parser parser(text, fields);
    e.m_root = parser.parseAll();

    // The key length is the length of the result on a blank record.
    int recordLength = 1;
    // The blank record must reach to the end of the furthest field, since FieldRef reads at its
    // offset without a bounds check.
    for (const Field &f : fields)
        recordLength = std::max(recordLength, f.offset + f.length);
    std::string blank(static_cast<size_t>(recordLength), ' ');
    RecordContext context{ blank.data(), 0 };
    // Evaluating once fixes the key length. For LEFT(NAME, 3) + STR(QTY, 5), the blank record
    // gives 3 blanks and a 0 padded to width 5, so the length is 8.
    const Value &v = e.m_root->eval(context);
    switch (v.type) {
    case ValueType::Character:
        e.m_keyLength = static_cast<int>(v.text.size());
        break;
    case ValueType::Logical:
        e.m_keyLength = 1;
        break;
    default:
        // Numbers and dates both become the 8 bytes of EncodeNumericKey.
        e.m_keyLength = 8;
        break;
    }
    return e;
}

ValueType Expression::type() const
{
    return m_root ? m_root->type() : ValueType::Logical;
}

// Needs an expression compiled from non-blank text. Although the method is const, it rewrites the
// buffers in the tree, so the reference is good only until the next evaluation and two threads
// must not evaluate the same expression at once.
const Value &Expression::evaluate(const RecordContext &context) const
{
    return m_root->eval(context);
}

bool Expression::isTrue(const RecordContext &context) const
{
    if (!m_root)
        return true;
    // Only the logical member is read, so the answer has meaning for an expression of type
    // Logical.
    return m_root->eval(context).logical;
}

uint8_t Expression::keyPad() const
{
    return type() == ValueType::Character ? 0x20 : 0x00;
}

// Writes exactly as many bytes as compile settled on, so out must have room for them. Like
// evaluate, it needs a tree.
void Expression::buildKey(const RecordContext &context, uint8_t *out) const
{
    const Value &v = m_root->eval(context);
    size_t length = static_cast<size_t>(m_keyLength);
    switch (v.type) {
    case ValueType::Character: {
        // A longer text is cut to the key length and a shorter one filled with blanks, the same
        // byte that keyPad reports for text.
        size_t n = std::min(length, v.text.size());
        std::memcpy(out, v.text.data(), n);
        std::memset(out + n, ' ', length - n);
        break;
    }
    case ValueType::Logical:
        out[0] = v.logical ? 'T' : 'F';
        break;
    case ValueType::Numeric:
        EncodeNumericKey(v.number, out);
        break;
    case ValueType::Date:
        // A blank or unreadable date becomes day 0, which sorts before every date that JulianDay
        // accepts.
        EncodeNumericKey(double(JulianDay(v.text)), out);
        break;
    }
}

} // namespace xbase
