#pragma once

#include "apf.h"

#include <QString>

// The APF document or cover being sent: opened by name (FaxFileExt is added to a name without
// extension; a name the engine upper-cased is found whatever its case on disk), read page by
// page as line records or raw blocks.
class SendFaxFile
{
public:
    // 0, the file's open or read error, or -8001 when it is not an APF file.
    int open(const QString &name, const QString &faxFileExt);
    void close();
    bool isOpen() const { return m_open; }
    int pageCount() const { return m_reader.header().pageCount(); }
    // Positions at page n and reads its header; -100 when n is 0 or beyond the page count.
    int seekPage(int n, ApfPageHeader &header);
    // The next line record (its code bytes) or raw block of the page; size 0 at the page end.
    int nextChunk(const std::uint8_t *&data, std::size_t &size)
    {
        return m_reader.nextChunk(data, size);
    }
    // Image bytes consumed, record counts included.
    qint64 bytesRead() const { return static_cast<qint64>(m_reader.bytesRead()); }

    // The name with FaxFileExt added when it has no extension.
    static QString WithExtension(const QString &name, const QString &faxFileExt);
    // The existing file whose path matches `path` without regard to case; `path` when none does.
    static QString FindIgnoringCase(const QString &path);

private:
    ApfReader m_reader;
    bool m_open = false;
};
