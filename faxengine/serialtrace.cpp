/*
 * Keeps two bounded histories of a port's activity, one of single bytes and one of text entries,
 * and renders each oldest first under a shared header. Once full, both overwrite their oldest
 * entry. The byte ring is allocated up front and stores time and direction with each byte, so
 * bytes are joined into runs only when the trace is formatted. The text log grows to its capacity
 * and then wraps.
 */
#include "faxengine/serialtrace.h"

#include <QDateTime>

static QByteArray Header(const char *title, const QString &portName, int count, int capacity)
{
    QByteArray out;
    out += title;
    out += "\nPort: " + portName.toUtf8();
    out += "\nWritten: "
            + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8();
    out += "\nEntries: " + QByteArray::number(count) + " of " + QByteArray::number(capacity)
            + ", oldest first\n";
    return out;
}

static QByteArray TimeColumn(qint64 ms)
{
    return QByteArray::number(ms).rightJustified(10, ' ');
}

void SerialTrace::setCapacity(int entries)
{
    // A negative size counts as 0, which turns tracing off: add() returns at once and format()
    // writes no byte runs.
    m_capacity = std::max(0, entries);
    m_ring.assign(static_cast<size_t>(m_capacity), Entry{});
    m_next = 0;
    m_count = 0;
}

void SerialTrace::clear()
{
    m_next = 0;
    m_count = 0;
}

void SerialTrace::add(qint64 ms, Direction direction, const char *data, qint64 size)
{
    if (m_capacity == 0)
        return;
    for (qint64 i = 0; i < size; ++i) {
        m_ring[m_next] = Entry{ ms, static_cast<char>(direction), data[i] };
        m_next = (m_next + 1) % m_ring.size();
        if (m_count < m_ring.size())
            ++m_count;
    }
}

QByteArray SerialTrace::escape(const QByteArray &bytes)
{
    QByteArray out;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else if (u < 32 || u >= 127)
            out += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0').toUpper();
        else
            out += c;
    }
    return out;
}

QByteArray SerialTrace::format(const QString &portName) const
{
    QByteArray out = Header("Varnelion serial trace", portName, size(), m_capacity);
    out += "Columns: milliseconds since the port was opened, T sent to the modem / R received, "
           "bytes\n\n";
    // Adding the ring size first keeps the unsigned subtraction from wrapping. In a ring of 8
    // holding 3 bytes with m_next at 3, the start is 0; when full, it is m_next itself. The max
    // avoids a modulo by zero when tracing is off.
    const size_t start = (m_next + m_ring.size() - m_count) % std::max<size_t>(1, m_ring.size());
    QByteArray run;
    qint64 runMs = 0;
    char runDirection = 0;
    auto flush = [&] {
        if (!run.isEmpty())
            out += TimeColumn(runMs) + ' ' + runDirection + ' ' + escape(run) + '\n';
        run.clear();
    };
    for (size_t i = 0; i < m_count; ++i) {
        const Entry &e = m_ring[(start + i) % m_ring.size()];
        // The initial direction 0 matches neither T nor R, so the first byte starts a run. Each
        // run carries the time of its first byte.
        if (e.direction != runDirection || run.size() >= 64) {
            flush();
            runDirection = e.direction;
            runMs = e.ms;
        }
        run += e.byte;
    }
    flush();
    return out;
}

void DispatchLog::setCapacity(int entries)
{
    // At least one slot is kept, because add() overwrites a slot once the log is full.
    m_capacity = std::max(1, entries);
    clear();
}

void DispatchLog::add(qint64 ms, const QString &text)
{
    if (static_cast<int>(m_entries.size()) < m_capacity) {
        m_entries.emplace_back(ms, text);
        return;
    }
    // When full, m_first is the oldest slot. With capacity 3, the fourth entry replaces slot 0 and
    // reading then starts at slot 1.
    m_entries[m_first] = { ms, text };
    m_first = (m_first + 1) % m_entries.size();
}

QByteArray DispatchLog::format(const QString &portName) const
{
    QByteArray out = Header("Varnelion serial dispatch log", portName, size(), m_capacity);
    out += '\n';
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const auto &entry = m_entries[(m_first + i) % m_entries.size()];
        out += TimeColumn(entry.first) + ' ' + entry.second.toUtf8() + '\n';
    }
    return out;
}
