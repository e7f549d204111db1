/*
 * Reads and writes cover elements as tagged values: each value starts with a type byte, and the
 * values of one element stand between ListBegin and ListEnd. CoverTemplateReader has a single
 * position that its read methods move forward. readElement takes the fields in the same order in
 * which WriteCoverElements puts them, so both must change together. A failed read does not move
 * the position back; next() stops the reader for good instead.
 */
#include "coverelement.h"

namespace {

// These numbers are the bytes stored in the file, so renumbering one makes existing templates
// unreadable.
enum : std::uint8_t {
    ListEnd = 0x00,
    ListBegin = 0x01,
    Int8 = 0x02,
    Int16 = 0x03,
    Int32 = 0x04,
    ShortString = 0x06,
    False = 0x08,
    True = 0x09,
    LongString = 0x0C,
};

// Lowest byte first: 300 in two bytes becomes 2C 01.
void putLittleEndian(std::vector<std::uint8_t> &out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The range tests are those of signed types, since the reader sign-extends: 127 is stored as 02
// 7F, but 128 needs 03 80 00, because the single byte 80 would be read back as -128.
void putInteger(std::vector<std::uint8_t> &out, int value)
{
    if (value >= -128 && value <= 127) {
        out.push_back(Int8);
        putLittleEndian(out, static_cast<std::uint32_t>(value), 1);
    } else if (value >= -32768 && value <= 32767) {
        out.push_back(Int16);
        putLittleEndian(out, static_cast<std::uint32_t>(value), 2);
    } else {
        out.push_back(Int32);
        putLittleEndian(out, static_cast<std::uint32_t>(value), 4);
    }
}

void putString(std::vector<std::uint8_t> &out, const std::string &value)
{
    // The length byte holds at most 255, so a string of 256 characters is the first to take the
    // long form.
    if (value.size() <= 255) {
        out.push_back(ShortString);
        out.push_back(static_cast<std::uint8_t>(value.size()));
    } else {
        out.push_back(LongString);
        putLittleEndian(out, static_cast<std::uint32_t>(value.size()), 4);
    }
    out.insert(out.end(), value.begin(), value.end());
}

// A flag has no value byte after it; the type byte is itself the value.
void putFlag(std::vector<std::uint8_t> &out, bool value)
{
    out.push_back(value ? True : False);
}

} // namespace

bool CoverTemplateReader::readByte(std::uint8_t &value)
{
    if (m_pos >= m_size)
        return false;
    value = m_data[m_pos++];
    return true;
}

// The type byte decides how many bytes follow. On failure the value is left as it was, though the
// type byte may already be consumed.
bool CoverTemplateReader::readInteger(int &value)
{
    std::uint8_t type = 0;
    if (!readByte(type))
        return false;
    int bytes = 0;
    switch (type) {
    case Int8:
        bytes = 1;
        break;
    case Int16:
        bytes = 2;
        break;
    case Int32:
        bytes = 4;
        break;
    default:
        return false;
    }
    // Compares with what is left instead of adding to m_pos. The subtraction cannot wrap, because
    // m_pos never passes m_size.
    if (m_size - m_pos < static_cast<std::size_t>(bytes))
        return false;
    // Collected unsigned, then narrowed: an Int8 byte FE gives 254 here and -2 after the cast.
    std::uint32_t raw = 0;
    for (int i = 0; i < bytes; ++i)
        raw |= std::uint32_t(m_data[m_pos + i]) << (8 * i);
    m_pos += bytes;
    // Sign-extend from the stored width.
    if (bytes == 1)
        value = static_cast<std::int8_t>(raw);
    else if (bytes == 2)
        value = static_cast<std::int16_t>(raw);
    else
        value = static_cast<std::int32_t>(raw);
    return true;
}

bool CoverTemplateReader::readString(std::string &value)
{
    std::uint8_t type = 0;
    if (!readByte(type))
        return false;
    std::size_t length = 0;
    if (type == ShortString) {
        std::uint8_t b = 0;
        if (!readByte(b))
            return false;
        length = b;
    } else if (type == LongString) {
        // The four length bytes are checked before they are read; the string they announce is
        // checked separately below.
        if (m_size - m_pos < 4)
            return false;
        for (int i = 0; i < 4; ++i)
            length |= std::size_t(m_data[m_pos + i]) << (8 * i);
        m_pos += 4;
    } else {
        return false;
    }
    // A length beyond the data is damage, not a request to read that much.
    if (length > m_size - m_pos)
        return false;
    value.assign(reinterpret_cast<const char *>(m_data + m_pos), length);
    m_pos += length;
    return true;
}

bool CoverTemplateReader::readFlag(bool &value)
{
    std::uint8_t type = 0;
    if (!readByte(type))
        return false;
    value = type == True;
    return true;
}

// The && chain reads strictly from left to right and ends at the first failure, which leaves the
// element partly filled. next() then drops it.
bool CoverTemplateReader::readElement(CoverElement &e)
{
    std::uint8_t mark = 0;
    if (!readByte(mark) || mark != ListBegin)
        return false;
    if (!(readInteger(e.Kind) && readInteger(e.Left) && readInteger(e.Top) && readInteger(e.Width)
          && readInteger(e.Height) && readString(e.Text) && readString(e.FontName)
          && readInteger(e.FontSize) && readFlag(e.Bold) && readFlag(e.Italic)
          && readFlag(e.Underline) && readInteger(e.Shape) && readInteger(e.Fill)
          && readInteger(e.PenWidth) && readInteger(e.LineDirection) && readInteger(e.RoundPercent)
          && readInteger(e.FieldIndex)))
        return false;
    // The end mark must follow the seventeenth value directly; an element with an extra value is
    // rejected as a whole.
    return readByte(mark) && mark == ListEnd;
}

// Without m_stopped, a call after a failure would go on from the middle of the broken element and
// could take a value byte of 01 for the start of a new one.
std::optional<CoverElement> CoverTemplateReader::next()
{
    if (m_stopped)
        return std::nullopt;
    CoverElement element;
    if (!readElement(element)) {
        m_stopped = true;
        return std::nullopt;
    }
    return element;
}

std::vector<CoverElement> ReadCoverElements(const std::uint8_t *data, std::size_t size)
{
    std::vector<CoverElement> elements;
    CoverTemplateReader reader(data, size);
    while (std::optional<CoverElement> element = reader.next())
        elements.push_back(std::move(*element));
    return elements;
}

// There is no header, count or end marker around the elements, so an empty list gives no bytes at
// all.
std::vector<std::uint8_t> WriteCoverElements(const std::vector<CoverElement> &elements)
{
    std::vector<std::uint8_t> out;
    for (const CoverElement &e : elements) {
        out.push_back(ListBegin);
        putInteger(out, e.Kind);
        putInteger(out, e.Left);
        putInteger(out, e.Top);
        putInteger(out, e.Width);
        putInteger(out, e.Height);
        putString(out, e.Text);
        putString(out, e.FontName);
        putInteger(out, e.FontSize);
        putFlag(out, e.Bold);
        putFlag(out, e.Italic);
        putFlag(out, e.Underline);
        putInteger(out, e.Shape);
        putInteger(out, e.Fill);
        putInteger(out, e.PenWidth);
        putInteger(out, e.LineDirection);
        putInteger(out, e.RoundPercent);
        putInteger(out, e.FieldIndex);
        out.push_back(ListEnd);
    }
    return out;
}
