/*
 * Checks the help window and the wave player. The help tests follow context numbers to pages and
 * anchors in the program's resources, then use an open help window from within a later modal
 * dialog. The player test builds a small WAV file by hand and makes sure that playing it, a
 * missing file or an empty path returns promptly.
 */
#include "platform/helpwindow.h"
#include "platform/waveplayer.h"
#include "tests/app/modalhelper.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <gtest/gtest.h>

TEST(HelpWindow, EveryContextNumberOpensAPageWithItsAnchor)
{
    const int contexts[] = {
        1009, 1015, 1016, 1019, 1020, 1021, 1022, 1027, 1029, 1030, 1031, 1032
    };
    for (int context : contexts) {
        const QString target = HelpPageForContext(context);
        ASSERT_FALSE(target.isEmpty()) << context;
        // The target has the form page#anchor; the part before the # is the resource file.
        const QString page = target.section(QLatin1Char('#'), 0, 0);
        QFile file(QStringLiteral(":/help/") + page);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << page.toStdString();
        const QByteArray html = file.readAll();
        // The closing quote is part of the search, so 1016 cannot match a longer number that
        // begins with it.
        EXPECT_TRUE(html.contains("name=\"" + QByteArray::number(context) + "\"")
                    || html.contains("id=\"" + QByteArray::number(context) + "\""))
                << context;
    }
    HelpWindow window;
    window.showContext(1016);
    EXPECT_TRUE(window.currentSource().endsWith(HelpPageForContext(1016)));
    // A number without a page of its own leads to the index.
    window.showContext(4711);
    EXPECT_TRUE(window.currentSource().endsWith(QLatin1String("index.html")));
}

TEST(HelpWindow, HelpAlreadyOpenStaysUsableUnderADialogOpenedLater)
{
    ShowHelp(HelpContext::Contents);
    // A QPointer turns null if the window is deleted on closing, which is why the last check
    // accepts either null or hidden.
    QPointer<HelpWindow> help = VisibleTopLevel<HelpWindow>();
    ASSERT_NE(help, nullptr);
    QDialog dialog;
    // Starts negative, so the check below passes only if the callback ran and stored a positive
    // result.
    int scrolled = -2;
    WhenModal<QDialog>([&](QDialog *modal) {
        scrolled = ScrollThenCloseHelp(help);
        modal->reject();
    });
    dialog.exec();
    EXPECT_GT(scrolled, 0);
    EXPECT_TRUE(!help || !help->isVisible());
}

TEST(WavePlayer, PlaysWithoutADeviceSilentlyAndAtOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ring.wav"));
    {
        // 0.1 s of 8 kHz, 8-bit mono silence.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const quint32 samples = 800;
        // WAV numbers are little-endian: 8000, or 0x1F40, becomes the bytes 40 1F 00 00.
        auto le32 = [](quint32 v) {
            const char bytes[] = { char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff),
                                   char(v >> 24) };
            return QByteArray(bytes, 4);
        };
        auto le16 = [](quint16 v) {
            const char bytes[] = { char(v & 0xff), char(v >> 8) };
            return QByteArray(bytes, 2);
        };
        // The RIFF size leaves out its own first 8 bytes: a 44-byte header less 8, plus 800
        // samples, gives 836. Silence is 0x80 because 8-bit samples are unsigned.
        QByteArray wav = QByteArray("RIFF") + le32(36 + samples) + "WAVEfmt " + le32(16) + le16(1)
                + le16(1) + le32(8000) + le32(8000) + le16(1) + le16(8) + "data" + le32(samples)
                + QByteArray(samples, char(0x80));
        file.write(wav);
    }
    QElapsedTimer timer;
    timer.start();
    PlayWave(path);
    PlayWave(dir.filePath(QStringLiteral("missing.wav")));
    PlayWave(QString());
    QCoreApplication::processEvents();
    EXPECT_LT(timer.elapsed(), 5000); // returns; a blocked player would hang here
}
