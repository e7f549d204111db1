#pragma once

#include "apf.h"

#include <QFile>
#include <QString>

// The APF file a receive session writes as the pages arrive: the file header first, then for
// every page a page header and the coded data exactly as received. Finishing a page counts it in
// the file header and puts its length into its page header, so that the file is whole after
// every page. Every operation returns 0 or an error code (-160 for a short write).
class ReceiveFaxFile
{
public:
    // Creates (or overwrites) the file with a header naming the sender and the time of creation.
    int create(const QString &name, const QString &senderId);
    // twoD: the page comes MR on the line (it is stored MH; the page header says how it came).
    int beginPage(bool fine, bool wide, bool twoD = false);
    int write(const char *data, qint64 size);
    // Counts the open page and rewrites both headers; nothing when no page is open. A page the
    // call broke off inside is marked so.
    int finishPage(const QString &senderId, bool cutOff = false);
    // Cuts the open page off the file (a page the sender repeats).
    int dropPage();
    // Cuts the page finished last off the file and uncounts it: a page we asked for again, which
    // stays in the file until its repeat begins, so that a call ending first loses nothing.
    int dropFinishedPage(const QString &senderId);
    void close();

    bool isOpen() const { return m_file.isOpen(); }
    bool pageOpen() const { return m_pageOpen; }
    int pageCount() const { return m_header.pageCount(); }
    qint64 pageBytes() const { return m_pageBytes; }

private:
    int writeAll(const void *data, qint64 size);
    int writeHeaderAt(qint64 position, const void *data, qint64 size);
    void setHeaderFields(const QString &senderId);

    QFile m_file;
    ApfFileHeader m_header;
    ApfPageHeader m_page;
    qint64 m_pagePosition = 0;
    qint64 m_pageBytes = 0;
    bool m_pageOpen = false;
};
