/*
 * Decides how many times each coded scan line is sent. startPage picks the conversion and restarts
 * the alternation, so it must come before a page's first line; copiesOf is then called once per
 * record, in order.
 */
#include "faxengine/protocol/resolutionmatch.h"

#include "t4encoder.h"

namespace {

bool IsEndOfPage(const QByteArray &record)
{
    std::uint8_t endOfPage[kEndOfPageLength];
    const std::size_t size = MakeEndOfPage(endOfPage);
    return record.size() == static_cast<qsizetype>(size)
            && std::equal(endOfPage, endOfPage + size,
                          reinterpret_cast<const std::uint8_t *>(record.constData()));
}

} // namespace

void ResolutionMatch::startPage(bool pageFine, bool lineFine)
{
    m_change = pageFine == lineFine ? Change::None
            : lineFine              ? Change::DoubleLines
                                    : Change::HalveLines;
    m_dropNext = false;
}

int ResolutionMatch::copiesOf(const QByteArray &record)
{
    if (m_change == Change::None || IsEndOfPage(record))
        return 1;
    if (m_change == Change::DoubleLines)
        return 2;
    const bool drop = m_dropNext;
    // Successive lines get 1, 0, 1, 0, starting with a kept one.
    m_dropNext = !m_dropNext;
    return drop ? 0 : 1;
}
