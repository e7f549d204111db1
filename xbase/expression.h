#pragma once

#include "dbfheader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xbase {

enum class ValueType { Character, Numeric, Date, Logical };

// The result of an expression. Dates are kept as their 8 DTOS characters ("YYYYMMDD", or eight
// blanks for an empty date).
struct Value
{
    ValueType type = ValueType::Logical;
    std::string text;
    double number = 0;
    bool logical = false;
};

// What an expression reads: one record buffer (byte 0 is the delete flag) and its number.
struct RecordContext
{
    const char *record = nullptr;
    uint32_t recNo = 0;
};

namespace expr {
class Node;
}

// An xBase expression, parsed once against a table's fields and then evaluated on records.
// Field names and functions are accepted in any case; operators: .NOT. NOT ! .AND. .OR.
// = == <> # != < > <= >= $ + - * /; functions UPPER LOWER DTOS DELETED TRIM RTRIM LTRIM
// ALLTRIM SUBSTR LEFT RIGHT STR VAL RECNO EMPTY IIF LEN.
class Expression
{
public:
    Expression();
    ~Expression();
    Expression(Expression &&) noexcept;
    Expression &operator=(Expression &&) noexcept;

    // Throws Error (BadExpression) naming the expression and what is wrong with it.
    static Expression compile(std::string_view text, const std::vector<Field> &fields);

    bool isEmpty() const { return !m_root; }
    const std::string &text() const { return m_text; }
    ValueType type() const;
    const Value &evaluate(const RecordContext &context) const;
    // For logical expressions; an empty expression is true.
    bool isTrue(const RecordContext &context) const;

    // Index keys: the length of the key this expression gives (evaluated on a blank record), the
    // pad byte that trailing compression drops, and the key bytes for one record.
    int keyLength() const { return m_keyLength; }
    uint8_t keyPad() const;
    void buildKey(const RecordContext &context, uint8_t *out) const;

private:
    std::string m_text;
    std::unique_ptr<expr::Node> m_root;
    int m_keyLength = 0;
};

// Helpers shared by the expression code and the table: xBase case folding (ASCII only, so keys
// agree with other engines whatever the code page) and the sortable 8-byte form of a number.
char UpperAscii(char c);
void EncodeNumericKey(double value, uint8_t *out);
// Julian day number of a "YYYYMMDD" date; 0 for an empty or invalid one.
long JulianDay(std::string_view dtos);

} // namespace xbase
