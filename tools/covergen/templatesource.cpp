/*
 * Turns the JSON text of a cover template into a description and a list of elements.
 * ParseCoverTemplateSource checks the outer structure and gives each entry of "elements" to an
 * ElementParser of its own, which refuses unknown keys and then converts the known ones by type.
 * An absent key leaves its member untouched, so defaults have to be in place before the
 * conversion. Parsing stops at the first fault, whose message goes from the parser's error member
 * to the caller's string.
 */
#include "templatesource.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <initializer_list>
#include <utility>

namespace {

using Names = std::initializer_list<std::pair<const char *, int>>;

// No name stands for 1 here, but a source can still give it as a number, because number() does not
// check numbers against the table.
const Names kindNames = { { "text", 0 },       { "shape", 2 }, { "line", 3 },
                          { "importance", 4 }, { "field", 5 }, { "message", 6 } };
const Names shapeNames = { { "rectangle", 0 }, { "rounded", 2 }, { "ellipse", 4 } };
const Names fillNames = { { "none", 0 }, { "white", 1 }, { "black", 2 }, { "keep", 3 } };
const Names directionNames = { { "across", 0 }, { "down", 1 }, { "rising", 2 }, { "falling", 3 } };
// Names are compared with their case: "Recipient" is found, "recipient" is refused.
const Names fieldNames = { { "Date", 0 },          { "Time", 1 },         { "Regarding", 2 },
                           { "Recipient", 3 },     { "RecipientFax", 4 }, { "SenderName", 5 },
                           { "SenderCompany", 6 }, { "SenderFax", 7 },    { "SenderVoice", 8 } };

class ElementParser
{
public:
    ElementParser(const QJsonObject &object, int index) : m_object(object), m_index(index) { }

    // The && chain stops at the first key that fails, so error describes that key and e may be
    // left partly filled.
    bool parse(CoverElement &e)
    {
        // Each key read below must be listed here. "comment" is accepted and otherwise ignored.
        // Without this check a misspelt "widht" would silently leave the width at its default.
        static const QStringList known = { "kind",      "left",  "top",    "width", "height",
                                           "text",      "font",  "size",   "bold",  "italic",
                                           "underline", "shape", "fill",   "pen",   "direction",
                                           "round",     "field", "comment" };
        for (const QString &key : m_object.keys())
            if (!known.contains(key))
                return failKey(key, QStringLiteral("unknown key"));
        // These must come before the conversions; set afterwards, they would overwrite what the
        // source gave.
        e.FontName = "Arial";
        e.FontSize = 12;
        e.PenWidth = 1;
        // An empty table means that only a number will do, since no string can match.
        return number("kind", kindNames, e.Kind) && number("left", {}, e.Left)
                && number("top", {}, e.Top) && number("width", {}, e.Width)
                && number("height", {}, e.Height) && latin1("text", e.Text)
                && latin1("font", e.FontName) && number("size", {}, e.FontSize)
                && flag("bold", e.Bold) && flag("italic", e.Italic)
                && flag("underline", e.Underline) && number("shape", shapeNames, e.Shape)
                && number("fill", fillNames, e.Fill) && number("pen", {}, e.PenWidth)
                && number("direction", directionNames, e.LineDirection)
                && number("round", {}, e.RoundPercent) && number("field", fieldNames, e.FieldIndex);
    }

    QString error;

private:
    bool failKey(const QString &key, const QString &what)
    {
        // The two-argument arg() fills both places in one pass, so a "%3" inside a key is not
        // replaced.
        error = QStringLiteral("element %1, \"%2\": %3").arg(m_index).arg(key, what);
        return false;
    }

    bool number(const char *key, Names names, int &value)
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (v.isUndefined())
            return true;
        // toInt() returns 0 for anything that is not a whole number in int range. So 2.5 is
        // compared with 0 and refused, while 40.0 passes.
        if (v.isDouble() && v.toDouble() == double(v.toInt()))
            return value = v.toInt(), true;
        // A quoted number such as "12" is looked up as a name too, and fails.
        if (v.isString())
            for (const auto &[name, number] : names)
                if (v.toString() == QLatin1String(name))
                    return value = number, true;
        return failKey(QLatin1String(key), QStringLiteral("not a whole number or known name"));
    }

    bool latin1(const char *key, std::string &value)
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (v.isUndefined())
            return true;
        const QString text = v.toString();
        // The round trip finds characters that Latin-1 lacks: "é" comes back unchanged, "€" does
        // not. The type is tested as well because toString() turns a non-string into an empty
        // string, which would survive the trip.
        if (!v.isString() || QString::fromLatin1(text.toLatin1()) != text)
            return failKey(QLatin1String(key), QStringLiteral("not an ISO 8859-1 string"));
        value = text.toLatin1().toStdString();
        return true;
    }

    bool flag(const char *key, bool &value)
    {
        const QJsonValue v = m_object.value(QLatin1String(key));
        if (v.isUndefined())
            return true;
        // 0, 1 and "true" are refused; only JSON's own true and false count.
        if (!v.isBool())
            return failKey(QLatin1String(key), QStringLiteral("not true or false"));
        value = v.toBool();
        return true;
    }

    QJsonObject m_object;
    int m_index;
};

} // namespace

// error must not be null, as it is written without a check. After a failure, result may already
// hold the description and the elements before the faulty one.
bool ParseCoverTemplateSource(const QByteArray &json, CoverTemplateSource &result, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // This covers both broken JSON and valid JSON of another type, such as a list; parseError
    // tells the two apart.
    if (!document.isObject()) {
        *error = parseError.error != QJsonParseError::NoError
                ? QStringLiteral("at offset %1: %2")
                          .arg(parseError.offset)
                          .arg(parseError.errorString())
                : QStringLiteral("not a JSON object");
        return false;
    }
    const QJsonObject root = document.object();
    // A missing description, or one that is not a string, becomes empty without an error.
    result.description = root.value(QLatin1String("description")).toString();
    const QJsonValue elements = root.value(QLatin1String("elements"));
    if (!elements.isArray()) {
        *error = QStringLiteral("\"elements\" must be a list");
        return false;
    }
    result.elements.clear();
    int index = 0;
    for (const QJsonValue &value : elements.toArray()) {
        // Counted up first, so messages number the elements from 1.
        ++index;
        ElementParser parser(value.toObject(), index);
        CoverElement element;
        // The isObject() test is needed because toObject() makes an empty object of anything else,
        // and that would parse as an element made of defaults.
        if (!value.isObject() || !parser.parse(element)) {
            *error = value.isObject() ? parser.error
                                      : QStringLiteral("element %1 is not an object").arg(index);
            return false;
        }
        result.elements.push_back(std::move(element));
    }
    return true;
}
