// Figures of the engine's serial side: how fast modem output is collected into lines and frames,
// how fast page data goes through TVfComPort to a pseudo-terminal, and how soon the data trigger
// fires after input arrives. A fax line needs 1800 bytes/s at 14400 bps.
#include "faxengine/class1frames.h"
#include "faxengine/responsecollector.h"
#include "faxengine/vfcomport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// The whole input is built before the clock starts, so the figure covers only the
// character-by-character collection and the parsing of each frame found.
void CollectionThroughput()
{
    std::string input;
    // The size is checked once a round, so the input ends on a complete group of replies, at or
    // slightly above 64 MiB.
    while (input.size() < (64u << 20)) {
        input += "\r\nCONNECT\r\n";
        // The explicit length 4 is needed because the data starts with a zero byte: taken as a C
        // string it would be empty.
        input += BuildFrame(true, 0x80, std::string("\x00\x6E\xF9\x00", 4));
        input += "\r\nOK\r\n";
        input += std::string(200, '\0');
    }
    ModemData m;
    std::string remoteId;
    int progress = 0;
    long lines = 0;
    long frames = 0;
    QElapsedTimer clock;
    clock.start();
    for (const char c : input) {
        switch (CollectFrameOrLineChar(m, c)) {
        case CollectedItem::Line:
            ++lines;
            break;
        case CollectedItem::Frame:
            ++frames;
            ParseFrame(m, remoteId, progress);
            break;
        case CollectedItem::None:
            break;
        }
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    std::printf("line/frame collection: %.1f MB/s (%ld lines, %ld frames)\n",
                input.size() / 1e6 / seconds, lines, frames);
}

// Owns the master descriptor and closes it when destroyed, so a copy would close the same
// descriptor twice.
struct Pty
{
    int master = -1;
    QString slave;
    Pty()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(master);
        ::unlockpt(master);
        // ptsname returns a buffer that later calls may overwrite, hence the copy into a QString
        // at once.
        slave = QString::fromLocal8Bit(::ptsname(master));
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() { ::close(master); }
    // Relies on the master being non-blocking: with nothing left to read, read returns -1 and the
    // loop ends instead of hanging.
    long drain()
    {
        char buffer[65536];
        long total = 0;
        for (;;) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                return total;
            total += n;
        }
    }
};

void PageDataThroughput(const QString &lockFolder)
{
    Pty pty;
    TVfComPort port;
    port.setDeviceName(pty.slave);
    port.setLockFolder(lockFolder);
    port.setOutSize(8192);
    if (port.open() != 0) {
        std::printf("page data: cannot open %s\n", qPrintable(pty.slave));
        return;
    }
    // 4 MiB is exactly 1024 blocks of 4096 bytes, so sent stops right at total.
    const int total = 4 << 20;
    const QByteArray block(4096, '\x5a');
    int sent = 0;
    long received = 0;
    const int outputFree = port.addStatusTrigger(TVfComPort::StatusKind::OutputFree);
    port.registerTriggerHandler([&](int message, int) {
        if (message != TVfComPort::TriggerStatus)
            return;
        // A block is put only when all of its 4096 bytes fit in the output buffer.
        while (sent < total && port.outBuffFree() >= block.size()) {
            port.putString(block);
            sent += block.size();
        }
        if (sent < total)
            port.setStatusTrigger(outputFree, 4096, true);
    });
    QElapsedTimer clock;
    clock.start();
    port.setStatusTrigger(outputFree, 4096, true);
    // Waits for the bytes to come out at the master, not merely to be queued; after 30 seconds it
    // gives up and the rate is worked out from what did arrive.
    while (received < total && clock.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Reading here makes room in the pseudo-terminal; without it the port's writes would soon
        // stall.
        received += pty.drain();
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    std::printf("page data through TVfComPort to a pty: %.1f MB/s (%ld bytes)\n",
                received / 1e6 / seconds, received);
}

void DataTriggerLatency(const QString &lockFolder)
{
    Pty pty;
    TVfComPort port;
    port.setDeviceName(pty.slave);
    port.setLockFolder(lockFolder);
    if (port.open() != 0)
        return;
    bool fired = false;
    port.registerTriggerHandler([&](int message, int) {
        if (message == TVfComPort::TriggerAvail) {
            // Emptying the input keeps one round's byte from being counted in the next.
            while (port.charReady())
                port.getChar();
            fired = true;
        }
    });
    const int rounds = 200;
    qint64 totalNs = 0;
    qint64 worstNs = 0;
    for (int i = 0; i < rounds; ++i) {
        fired = false;
        QElapsedTimer clock;
        clock.start();
        [[maybe_unused]] auto n = ::write(pty.master, "x", 1);
        // A round without a trigger ends after a second and still counts in both figures.
        while (!fired && clock.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        totalNs += clock.nsecsElapsed();
        worstNs = std::max(worstNs, clock.nsecsElapsed());
    }
    // Nanoseconds to milliseconds: a total of 40,000,000 ns over 200 rounds prints as 0.200 ms.
    std::printf("data trigger after input: %.3f ms on average, %.3f ms worst (%d rounds)\n",
                totalNs / 1e6 / rounds, worstNs / 1e6, rounds);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Outlives both ports, which are local to the functions called below.
    QTemporaryDir locks;
    CollectionThroughput();
    PageDataThroughput(locks.path());
    DataTriggerLatency(locks.path());
    return 0;
}
