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

class ReceiveWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        SetHomeFolderOverride(home.path());
        setIni("Modem", "ComPort", "0");
        ArchiveFilter = QStringLiteral(".not. archived");
    }
    void TearDown() override
    {
        window.reset();
        SetMainForm(nullptr);
        SetHomeFolderOverride(QString());
        ProgramSettings = TProgramSettings();
        ArchiveFilter = QStringLiteral(".not. archived");
    }

    void setIni(const QString &section, const QString &key, const QString &value)
    {
        IniFile ini(IniFilePath());
        ini.writeString(section, key, value);
        ASSERT_TRUE(ini.save());
    }

    // Creates and shows the main window and waits for its first activation to end.
    TMainScreen *open()
    {
        window = std::make_unique<TMainScreen>();
        SetMainForm(window.get());
        window->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->isStarted(); }));
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return window.get();
    }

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

    QTemporaryDir home;
    std::unique_ptr<TMainScreen> window;
};
