#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// The trace of a serial line: a ring of the last N bytes in either direction with the time they
// passed, written out as readable text. File format (one header, then one line per run of bytes
// in the same direction, at most 64 bytes a line):
//
//   Varnelion serial trace
//   Port: /dev/ttyS0
//   Written: 2026-12-15 02:53:35
//   Entries: 18 of 32000, oldest first
//   Columns: milliseconds since the port was opened, T sent to the modem / R received, bytes
//
//        105 T AT+FCLASS=?\r
//        131 R \r\n0,1,2\r\nOK\r\n
//
// Bytes print as themselves when printable ASCII; \r, \n, \\ and \xHH otherwise.
class SerialTrace
{
public:
    enum Direction : char { Sent = 'T', Received = 'R' };

    void setCapacity(int entries);
    int capacity() const { return m_capacity; }
    void clear();
    void add(qint64 ms, Direction direction, const char *data, qint64 size);
    int size() const { return static_cast<int>(m_count); }
    QByteArray format(const QString &portName) const;

    // Escaped form of bytes as written in the trace.
    static QByteArray escape(const QByteArray &bytes);

private:
    struct Entry
    {
        qint64 ms;
        char direction;
        char byte;
    };
    std::vector<Entry> m_ring;
    int m_capacity = 0;
    size_t m_next = 0;
    size_t m_count = 0;
};

// The dispatch log: a ring of text entries telling which triggers fired and how the port was
// driven, written out as
//
//   Varnelion serial dispatch log
//   Port: /dev/ttyS0
//   Written: 2026-12-15 02:53:35
//   Entries: 3 of 10000, oldest first
//
//        105 open 19200 baud, 8N1, flow none
//        131 data trigger 0: 9 bytes waiting
//        240 timer trigger 1 fired
class DispatchLog
{
public:
    void setCapacity(int entries);
    int capacity() const { return m_capacity; }
    void clear()
    {
        m_entries.clear();
        m_first = 0;
    }
    void add(qint64 ms, const QString &text);
    int size() const { return static_cast<int>(m_entries.size()); }
    QByteArray format(const QString &portName) const;

private:
    std::vector<std::pair<qint64, QString>> m_entries;
    size_t m_first = 0;
    int m_capacity = 10000;
};
