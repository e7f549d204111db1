/*
 * Feeds a bitmap held in memory to the conversion loop, one row per call, as a single page. The
 * caller sets the bitmap pointer before open(), which works out the placement that readLine() then
 * uses for each row.
 */
#include "bitmapreader.h"

#include "faxerrors.h"

#include <algorithm>
#include <cstring>

int BitmapLineReader::open(ConverterState &state, const std::string &)
{
    if (!bitmap || bitmap->isNull())
        return FaxError::BadArgument;
    ComputeImageGeometry(state, static_cast<std::uint32_t>(bitmap->width()));
    state.bytesToRead = std::uint64_t(bitmap->bytesPerLine()) * unsigned(bitmap->height());
    state.bytesRead = 0;
    m_row = 0;
    return 0;
}

int BitmapLineReader::readLine(ConverterState &state, int &length, bool &endOfPage, bool &morePages)
{
    morePages = false;
    length = static_cast<int>(state.width / 8);
    if (m_row >= bitmap->height()) {
        endOfPage = true;
        return 0;
    }
    endOfPage = false;
    // Offset and byte count are both held within the raster, so a row too wide for it is cut at
    // the right.
    const std::size_t offset = std::min<std::size_t>(state.centreOffset, state.raster.size());
    const std::size_t bytes = std::min(bitmap->bytesPerLine(), state.raster.size() - offset);
    std::memcpy(state.raster.data() + offset, bitmap->scanLine(m_row), bytes);
    // Bits beyond the bitmap's width are not part of the picture.
    const int spare = static_cast<int>(bitmap->bytesPerLine() * 8) - bitmap->width();
    // A 20-pixel row in 3 bytes has 4 spare bits, giving the mask 0xF0. A row that was cut does
    // not end in its padding, so it is left alone.
    if (spare > 0 && bytes == bitmap->bytesPerLine())
        state.raster[offset + bytes - 1] &= static_cast<std::uint8_t>(0xFF << spare);
    state.bytesRead += bitmap->bytesPerLine();
    ++m_row;
    return 0;
}

void BitmapLineReader::close(ConverterState &) { }
