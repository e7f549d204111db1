// Test documents: APF files written page by page, and the undoing of DLE doubling.
#pragma once

#include "apf.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>
#include <vector>

// A page of an APF test document: its coded bytes, fine or not, as line records or raw.
struct TestPage
{
    QByteArray data;
    bool fine = false;
    bool lineRecords = false;
};

// Writes an APF document; line-record pages are cut into records of `recordSize` bytes.
inline bool WriteApf(const QString &path, const std::vector<TestPage> &pages,
                     std::size_t recordSize = 40)
{
    ApfWriter writer;
    if (writer.create(QFile::encodeName(path).toStdString()) != 0)
        return false;
    for (const TestPage &page : pages) {
        const auto flags = static_cast<std::uint16_t>((page.fine ? apfFine : 0)
                                                      | (page.lineRecords ? apfLineRecords : 0));
        if (writer.beginPage(flags) != 0)
            return false;
        const auto *bytes = reinterpret_cast<const std::uint8_t *>(page.data.constData());
        const auto size = static_cast<std::size_t>(page.data.size());
        if (page.lineRecords) {
            for (std::size_t at = 0; at < size; at += recordSize)
                writer.writeLine(bytes + at, std::min(recordSize, size - at));
        } else {
            writer.writeRaw(bytes, size);
        }
        if (writer.endPage() != 0)
            return false;
    }
    return writer.finish("TEST", DosDateTimeNow()) == 0;
}

// Removes DLE doubling.
inline QByteArray Undouble(const QByteArray &bytes)
{
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        out += bytes[i];
        if (bytes[i] == 0x10 && i + 1 < bytes.size() && bytes[i + 1] == 0x10)
            ++i;
    }
    return out;
}
