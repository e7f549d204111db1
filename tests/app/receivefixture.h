// The main window in a temporary home folder, for the tests of receive mode: its settings, its
// parts, and the message boxes it shows (answered with OK and remembered).
#pragma once

#include "app/listpane.h"
#include "app/mainscreen.h"
#include "app/receivemode.h"
#include "common/folders.h"
#include "common/recordtable.h"
#include "common/settings.h"
#include "common/uihelpers.h"
#include "platform/inifile.h"
#include "tests/app/mainwindowfixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Texts in test messages as text, line breaks shown as \r.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << QString(text).replace(QLatin1Char('\r'), QLatin1String("\\r")).toStdString()
         << '"';
}

// Answers every message box with its default button and keeps what they said.
class BoxWatch
{
public:
    BoxWatch()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                box && box->isVisible()) {
                texts.append(box->text());
                box->done(box->standardButton(box->defaultButton()));
            }
        });
        m_timer.start();
    }
    QStringList texts;

private:
    QTimer m_timer;
};

class ReceiveWindowTest : public MainWindowFixture
{
protected:
    ReceiveMode *mode() const { return window->receiveMode(); }
    QAction *receiveCommand() const { return window->findChild<QAction *>("mnuReceive"); }
    QToolButton *receiveButton() const { return window->findChild<QToolButton *>("ReceiveButton"); }
    QLabel *status() const { return window->findChild<QLabel *>("Status"); }
    RecordTable *recTable() const { return window->receivedList()->table(); }
    QString receiveFolder() const { return ReceiveFolder(); }

    // The captions of the Receive command: off "Receive", on "STOP".
    void expectCaptions(bool on, const char *when)
    {
        EXPECT_EQ(receiveButton()->text(), on ? "STOP" : "Receive") << when;
        EXPECT_EQ(receiveButton()->toolTip(), on ? "Stop receiving faxes" : "Start receiving faxes")
                << when;
        EXPECT_EQ(receiveCommand()->text(), on ? "Stop Receiving Faxes" : "Receive Faxes") << when;
    }
};
