/*
 * Lets a bench program send a fax through the real send window to a modem program running as a
 * separate process. WriteSampleFax supplies the document, VirtualModem starts the answering side
 * and enters its port in the ini file, ShowSendFormForCall prepares the window for that port, and
 * RunSendAttempt clicks the button and waits in an event loop. The modem has to be started before
 * the attempt and to live until it is over, because its destructor ends the process.
 */
#include "bench/app/virtualcall.h"

#include "app/sendfaxform.h"
#include "common/folders.h"
#include "common/radiogroup.h"
#include "faxdoc/apf.h"
#include "faxdoc/t4encoder.h"
#include "faxengine/components/faxcomponents.h"
#include "platform/inifile.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <vector>

bool WriteSampleFax(const QString &path, int pages)
{
    ApfWriter writer;
    if (writer.create(QFile::encodeName(path).toStdString()) != 0)
        return false;
    std::vector<std::uint8_t> coded(kMaxCodedLine);
    // 216 bytes of 8 pixels make the 1728 pixels passed to CompressRasterLine below.
    std::vector<std::uint8_t> row(216);
    for (int p = 0; p < pages; ++p) {
        if (writer.beginPage(apfFine | apfLineRecords) != 0)
            return false;
        for (int r = 0; r < 2200; ++r) {
            std::fill(row.begin(), row.end(), 0);
            // Bands of 20 marked rows alternate with 20 blank ones. A marked row has four pixels
            // set in one byte, which moves on by 7 per row and wraps at 216: on the first page row
            // 1 uses byte 7 and row 40 byte 280 % 216 = 64. Adding p shifts the pattern by a byte
            // per page, so pages differ.
            if (r % 40 < 20)
                row[(r * 7 + p) % 216] = 0xF0;
            const std::size_t n = CompressRasterLine(row.data(), 1728, 0, false, coded.data());
            if (writer.writeLine(coded.data(), n) != 0)
                return false;
        }
        if (writer.writeEndOfPage() != 0)
            return false;
    }
    return writer.finish("SAMPLE", DosDateTimeNow()) == 0;
}

bool VirtualModem::start(const QString &program, const QString &folder)
{
    const QString link = folder + QStringLiteral("/modem");
    const QString inbox = folder + QStringLiteral("/inbox");
    QDir().mkpath(inbox);
    m_process.start(program,
                    { QStringLiteral("answer"), QStringLiteral("--dir"), inbox,
                      QStringLiteral("--answer-after"), QStringLiteral("1"),
                      QStringLiteral("--quiet"), QStringLiteral("--link"), link });
    // The process starts asynchronously, so its link is polled for up to 100 times 50 ms, about
    // five seconds.
    for (int i = 0; i < 100 && !QFileInfo::exists(link); ++i)
        QThread::msleep(50);
    IniFile ini(IniFilePath());
    ini.writeString(QStringLiteral("Ports"), QStringLiteral("Com1"), link);
    // The existence test is repeated because the loop also ends when the time is up.
    return ini.save() && QFileInfo::exists(link);
}

VirtualModem::~VirtualModem()
{
    // Asks the process to end, kills it after five seconds, and waits again so that QProcess is
    // not destroyed while it still runs.
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(5000);
}

void ShowSendFormForCall(TSendFaxForm &form, const QString &fax)
{
    // Comes first; the port, class, file and number set below then replace what the settings gave.
    form.presetFromSettings();
    form.ComPort->setItemIndex(0);
    form.sfFaxClass->setItemIndex(1);
    form.FaxFileName = fax;
    form.DialNumber = QStringLiteral("555-0100");
    form.show();
}

bool RunSendAttempt(TSendFaxForm &form, const std::function<void()> &onStatus, int limitMs)
{
    QEventLoop loop;
    bool ended = false;
    // With the loop as context object these connections end when it is destroyed, so no later
    // signal reaches the captured references.
    QObject::connect(form.sendFax(), &TVfCustomAbstractFax::OnFaxStatus, &loop,
                     [&onStatus] { onStatus(); });
    QObject::connect(&form, &TSendFaxForm::attemptEnded, &loop, [&] {
        ended = true;
        loop.quit();
    });
    // A message box blocks the attempt in its own event loop, but timers still fire there. Every
    // 50 ms an open box is accepted.
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, &loop, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->accept();
    });
    boxes.start(50);
    // On timeout the loop quits with ended still false, which is the return value.
    QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
    // Clicked after everything is connected, so that an early report is not missed.
    form.SendFaxButtonClick();
    loop.exec();
    return ended;
}
