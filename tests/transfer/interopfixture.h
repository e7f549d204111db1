// Shared pieces of the real-time calls through the virtual modems: test pages, readers of the
// files that arrive, the programs run as child processes, and the fixture.
#pragma once

#include "apf.h"
#include "faxengine/faxcodes.h"
#include "faxengine/faxenginethread.h"
#include "faxengine/components/faxcomponents.h"
#include "ptyfixture.h"
#include "t4encoder.h"
#include "unpacker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace interop {

using Rows = std::vector<QByteArray>; // 216 bytes a row at 1728 pixels, 1 = black

constexpr int RowBytes = 1728 / 8;

// The pattern depends only on the row number, so a test can rebuild the same page and compare it
// bit for bit. Row 1, for example, is black from pixel 37 through 127. The furthest a run can
// reach is 1399 + 90 + 49 = 1538 pixels, which stays inside the row.
inline Rows TestRows(int count)
{
    Rows rows;
    for (int r = 0; r < count; ++r) {
        QByteArray row(RowBytes, '\0');
        for (int x = (r * 37) % 1400; x < (r * 37) % 1400 + 90 + r % 50; ++x)
            row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        // Assigned, not OR-ed: a bar replaces whatever part of the run lies in its byte. It falls
        // on bytes 0, 27, up to 189, so no row is ever blank.
        for (int bar = 0; bar < RowBytes; bar += 27)
            row[bar] = char(0x81);
        rows.push_back(row);
    }
    return rows;
}

// Writes one page with each row compressed into its own line record. On false a partial file may
// be left at `path`.
inline bool WriteRowsApf(const QString &path, const Rows &rows, bool fine)
{
    ApfWriter writer;
    if (writer.create(QFile::encodeName(path).toStdString()) != 0
        || writer.beginPage(fine ? apfFine | apfLineRecords : apfLineRecords) != 0)
        return false;
    std::vector<std::uint8_t> coded(kMaxCodedLine);
    for (const QByteArray &row : rows) {
        const std::size_t n =
                CompressRasterLine(reinterpret_cast<const std::uint8_t *>(row.constData()), 1728, 0,
                                   false, coded.data());
        if (writer.writeLine(coded.data(), n) != 0)
            return false;
    }
    // The page has to be closed before the file is finished; the && keeps that order and skips
    // finish() when closing fails.
    return writer.writeEndOfPage() == 0 && writer.finish("INTEROP", DosDateTimeNow()) == 0;
}

// Pages of rows as one APF file, standard resolution.
inline bool WritePagesApf(const QString &path, const std::vector<Rows> &pages)
{
    ApfWriter writer;
    if (writer.create(QFile::encodeName(path).toStdString()) != 0)
        return false;
    std::vector<std::uint8_t> coded(kMaxCodedLine);
    for (const Rows &rows : pages) {
        if (writer.beginPage(apfLineRecords) != 0)
            return false;
        for (const QByteArray &row : rows) {
            const std::size_t n =
                    CompressRasterLine(reinterpret_cast<const std::uint8_t *>(row.constData()),
                                       1728, 0, false, coded.data());
            if (writer.writeLine(coded.data(), n) != 0)
                return false;
        }
        if (writer.writeEndOfPage() != 0)
            return false;
    }
    return writer.finish("INTEROP", DosDateTimeNow()) == 0;
}

// A raw PBM stores 8 pixels a byte with 1 as black, just as Rows does, so rows go out unchanged.
// Each must be exactly RowBytes long, because the header promises 1728 pixels.
inline bool WritePbm(const QString &path, const Rows &rows)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral("P4\n1728 %1\n").arg(rows.size()).toLatin1());
    for (const QByteArray &row : rows)
        file.write(row);
    return true;
}

// All pages of a TIFF file, through netpbm.
inline std::vector<Rows> ReadTiffPages(const QString &path)
{
    // A missing file or a tool that does not start leaves no output, and so an empty list of
    // pages.
    QProcess process;
    process.start(QStringLiteral("tifftopnm"), { QStringLiteral("-byrow"), path });
    process.waitForFinished(30000);
    const QByteArray all = process.readAllStandardOutput();
    std::vector<Rows> pages;
    qsizetype at = 0;
    // The images of a multi-page file follow one another in the output, so each pass reads one
    // header and its rows, leaving `at` on the next header.
    while (at < all.size()) {
        // "P4\n<width> <height>\n" then the rows.
        QList<QByteArray> fields;
        while (fields.size() < 3 && at < all.size()) {
            while (at < all.size() && QChar(all[at]).isSpace())
                ++at;
            qsizetype end = at;
            while (end < all.size() && !QChar(all[end]).isSpace())
                ++end;
            fields.append(all.mid(at, end - at));
            at = end;
        }
        // Exactly one whitespace byte separates the height from the pixels. Skipping more could
        // swallow pixel bytes that happen to look like whitespace.
        ++at;
        if (fields.size() < 3 || fields[0] != "P4" || fields[1].toInt() != 1728)
            break;
        Rows rows;
        // If the output is cut short, the page keeps the whole rows that are there.
        for (int r = 0; r < fields[2].toInt() && at + RowBytes <= all.size(); ++r, at += RowBytes)
            rows.push_back(all.mid(at, RowBytes));
        pages.push_back(rows);
    }
    return pages;
}

// Collects the rows through the unpacker's callback, which appends to the local `rows` while
// UnpackPage runs.
inline Rows ReadApfPage(const QString &path, unsigned page)
{
    std::unique_ptr<UnpackerState> state;
    Rows rows;
    InitUnpacker(
            state, [&](UnpackerState &, int kind, const std::uint8_t *data, std::size_t length) {
                if (kind != 0)
                    return;
                // Rows are clipped or padded with white to RowBytes, so they compare directly with
                // those of TestRows whatever length the unpacker hands over.
                QByteArray row(reinterpret_cast<const char *>(data),
                               static_cast<qsizetype>(std::min<std::size_t>(length, RowBytes)));
                row.append(QByteArray(RowBytes - row.size(), '\0'));
                rows.push_back(row);
            });
    ClearUnpackFlags(*state, ufYield | ufDoubleHeight);
    SetWhitespace(*state, 0, 0);
    UnpackPage(*state, QFile::encodeName(path).toStdString(), page);
    DoneUnpacker(state);
    return rows;
}

// A child process and all it has printed. Output is gathered only inside waitForOutput and finish,
// so `output` lags behind a running process until one of them is called.
struct Tool
{
    QProcess process;
    QString output;

    void start(const QString &program, const QStringList &args)
    {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, args);
    }
    // Waits until the running tool has printed `text`; the output read so far is kept.
    bool waitForOutput(const QString &text, int ms)
    {
        // Searching the accumulated output, not just the latest read, finds text that arrives in
        // two pieces or was printed before the call.
        QElapsedTimer clock;
        clock.start();
        while (!output.contains(text) && clock.elapsed() < ms) {
            process.waitForReadyRead(100);
            output += QString::fromLocal8Bit(process.readAll());
        }
        return output.contains(text);
    }
    // Waits for the end; the output is kept for messages.
    bool finish(int ms)
    {
        // False means the process did not end within `ms`, or was not running to begin with. One
        // that is still running is killed, so it cannot outlive the test.
        const bool done = process.waitForFinished(ms);
        output += QString::fromLocal8Bit(process.readAll());
        if (!done) {
            process.kill();
            process.waitForFinished(5000);
        }
        return done;
    }
    ~Tool()
    {
        // A test that returns early on a failed assertion may leave the process running: it gets
        // five seconds to end by itself before it is killed.
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished(5000);
        }
    }
};

struct Interop : ::testing::Test
{
    // Declared first because `port` is built from it, and destroyed last, so both processes have
    // ended before the directory is removed.
    QTemporaryDir dir;
    QString port = dir.filePath(QStringLiteral("port"));
    Tool modem;
    Tool vnfax;

    bool startModem(const QString &program, const QStringList &args)
    {
        modem.start(program, args + QStringList{ QStringLiteral("--link"), port });
        // The modem creates the link some time after it starts; vnfax can only open the port once
        // it exists. Waits up to 100 × 50 ms, about 5 seconds.
        for (int i = 0; i < 100 && !QFileInfo::exists(port); ++i)
            QThread::msleep(50);
        return QFileInfo::exists(port);
    }
    void startVnfax(const QStringList &args) { vnfax.start(QStringLiteral(VNFAX_PATH), args); }
    int runVnfax(const QStringList &args, int ms = 120000)
    {
        startVnfax(args);
        // -1 stands for a run that did not finish, so callers expecting 0 fail on a timeout too.
        if (!vnfax.finish(ms))
            return -1;
        return vnfax.process.exitCode();
    }
    std::string log()
    {
        return (vnfax.output + QStringLiteral("\n--- modem ---\n") + modem.output).toStdString();
    }
};

} // namespace interop
