// The driver window offscreen, on a fax made from a real document.
#include "driverwindow.h"
#include "printjob.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

TEST(DriverWindow, ShowsTheFirstPageAndAsksForTheRecipient)
{
    QTemporaryDir dir;
    // The folder is made before the job, which is given its path; the fax file made here feeds the
    // window below.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("SEND")));
    // Page 1 black in its top half, page 2 white: the preview must be page 1.
    std::ofstream(dir.filePath("doc.ps").toStdString())
            << "%!PS\n<< /PageSize [595 842] >> setpagedevice\n0 421 595 421 rectfill showpage\n"
               "showpage\n";
    PrintJob job(dir.filePath("SEND"));
    ASSERT_TRUE(job.convert({ dir.filePath("doc.ps") })) << job.errorString().toStdString();

    TDriverWindow window(job.faxFile(), 2);
    window.show();
    EXPECT_EQ(window.windowTitle(), "Varnelion Printer Driver");
    const QImage preview = window.findChild<QLabel *>("Preview")->pixmap().toImage();
    ASSERT_FALSE(preview.isNull());
    // PostScript counts y from the bottom, so the rectangle from 421 up to 842 is the top half.
    // The samples lie in the middle column, a quarter and three quarters down. Grey runs from 0
    // (black) to 255 (white), and the limits 64 and 192 leave room for smoothing when the page is
    // scaled.
    EXPECT_LT(qGray(preview.pixel(preview.width() / 2, preview.height() / 4)), 64);
    EXPECT_GT(qGray(preview.pixel(preview.width() / 2, preview.height() * 3 / 4)), 192);

    auto *send = window.findChild<QPushButton *>("SendButton");
    EXPECT_FALSE(send->isEnabled()) << "no fax without a number";
    // Typed as key events, so the window reacts as it would to a user.
    QTest::keyClicks(window.findChild<QLineEdit *>("FaxNumber"), "555 0100");
    QTest::keyClicks(window.findChild<QLineEdit *>("RecipientName"), "Smith");
    EXPECT_TRUE(send->isEnabled());
    // Taken after the typing; the subject was never touched and must come out empty.
    const FaxDescriptor descriptor = window.descriptor();
    EXPECT_EQ(descriptor.number, "555 0100");
    EXPECT_EQ(descriptor.recipient, "Smith");
    EXPECT_EQ(descriptor.subject, "");
}

} // namespace
