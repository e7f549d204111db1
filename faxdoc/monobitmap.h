#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

// A 1-bit raster: 1 = black, the leftmost pixel of a byte in its top bit, rows padded to whole
// bytes. This is the picture type of the fax document core; Qt's QImage::Format_Mono is only
// used at the edge to the user interface.
class MonoBitmap
{
public:
    MonoBitmap() = default;
    MonoBitmap(int width, int height) { resize(width, height); }

    void resize(int width, int height)
    {
        if (width < 0 || height < 0)
            throw std::invalid_argument("MonoBitmap: negative size");
        m_width = width;
        m_height = height;
        m_stride = (static_cast<std::size_t>(width) + 7) / 8;
        m_bits.assign(m_stride * static_cast<std::size_t>(height), 0);
    }

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool isNull() const { return m_width == 0 || m_height == 0; }
    std::size_t bytesPerLine() const { return m_stride; }

    std::uint8_t *scanLine(int y) { return m_bits.data() + m_stride * static_cast<std::size_t>(y); }
    const std::uint8_t *scanLine(int y) const
    {
        return m_bits.data() + m_stride * static_cast<std::size_t>(y);
    }

    bool pixel(int x, int y) const { return (scanLine(y)[x >> 3] >> (7 - (x & 7))) & 1; }
    void setPixel(int x, int y, bool black)
    {
        std::uint8_t &b = scanLine(y)[x >> 3];
        const std::uint8_t mask = static_cast<std::uint8_t>(0x80u >> (x & 7));
        b = black ? static_cast<std::uint8_t>(b | mask) : static_cast<std::uint8_t>(b & ~mask);
    }

    std::vector<std::uint8_t> &bits() { return m_bits; }
    const std::vector<std::uint8_t> &bits() const { return m_bits; }

    bool operator==(const MonoBitmap &other) const = default;

private:
    int m_width = 0;
    int m_height = 0;
    std::size_t m_stride = 0;
    std::vector<std::uint8_t> m_bits;
};
