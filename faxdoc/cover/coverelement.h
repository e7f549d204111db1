#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One drawing element of a cover template file (.FCT). A template file is nothing but these
// elements one after another, each a list of seventeen typed values; every element carries all
// of them and each kind uses only some.
struct CoverElement
{
    int Kind = 0; // 0, 1 text; 2 shape; 3 line; 4 importance line; 5 data field; 6 message block
    int Left = 0; // page pixels; drawn 98 pixels further right and down
    int Top = 0;
    int Width = 0;
    int Height = 0;
    std::string Text; // ISO 8859-1 bytes
    std::string FontName;
    int FontSize = 0; // points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    int Shape = 0; // 0, 1 rectangle; 2, 3 rounded rectangle; 4, 5 ellipse
    int Fill = 0; // 0 none; 1 white; 2 black; other: as the previous element left it
    int PenWidth = 0; // pixels
    int LineDirection = 0; // 0 across, 1 down, 2 rising diagonal, 3 falling diagonal
    int RoundPercent = 0; // rounded corners, percent of the longer side
    int FieldIndex = 0; // data fields: the low byte selects a cover value

    bool operator==(const CoverElement &) const = default;
};

// Reads the elements of a template file's bytes, one at a time. Reading stops for good at the end
// of the data or at the first damage (a wrong type byte, a value cut short); the element being
// read then is dropped.
class CoverTemplateReader
{
public:
    CoverTemplateReader(const std::uint8_t *data, std::size_t size) : m_data(data), m_size(size) { }

    std::optional<CoverElement> next();

private:
    bool readByte(std::uint8_t &value);
    bool readInteger(int &value);
    bool readString(std::string &value);
    bool readFlag(bool &value);
    bool readElement(CoverElement &element);

    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    bool m_stopped = false;
};

// Every complete element before the end of the data or its first damage.
std::vector<CoverElement> ReadCoverElements(const std::uint8_t *data, std::size_t size);

// The bytes of a template file holding these elements: integers in their shortest form, strings
// up to 255 characters with a length byte and longer ones with a 32-bit length.
std::vector<std::uint8_t> WriteCoverElements(const std::vector<CoverElement> &elements);
