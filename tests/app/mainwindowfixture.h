// The main window in a temporary home folder, for the tests of the window and its commands.
#pragma once

#include "app/mainscreen.h"
#include "common/folders.h"
#include "common/settings.h"
#include "common/uihelpers.h"
#include "platform/inifile.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

class MainWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        SetHomeFolderOverride(home.path());
        setIni("Modem", "ComPort", "0");
        ArchiveFilter = ".not. archived";
    }
    void TearDown() override
    {
        window.reset();
        SetMainForm(nullptr);
        SetHomeFolderOverride(QString());
        ProgramSettings = TProgramSettings();
        ArchiveFilter = ".not. archived";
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
        activate();
        return window.get();
    }
    // Offscreen, no window is active again after a modal dialog closes: shortcuts need one.
    void activate()
    {
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    QTemporaryDir home;
    std::unique_ptr<TMainScreen> window;
};
