#pragma once

#include "app/listpane.h"
#include "app/mainscreen.h"
#include "app/records/beep.h"
#include "common/folders.h"
#include "common/settings.h"
#include "common/uihelpers.h"
#include "platform/inifile.h"
#include "tests/app/modalhelper.h"
#include "tests/app/tablehelper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

// The main window over real tables and fax files in a home folder of its own, for the cover
// sheet and record command tests. Beeps are counted instead of sounded.
class FaxWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        useHome(home.path());
        SetBeepHandler([this] { ++beeps; });
    }
    // Starts over in a new, empty home folder (for the next case of a table).
    void useHome(const QString &folder)
    {
        window.reset();
        ForceFolder(folder);
        SetHomeFolderOverride(folder);
        IniFile ini(IniFilePath());
        ini.writeString("Modem", "ComPort", "0");
        ASSERT_TRUE(ini.save());
        ArchiveFilter = ".not. archived";
        CreateWorkFolders();
        ForceFolder(CoversFolder());
    }
    void TearDown() override
    {
        window.reset();
        SetMainForm(nullptr);
        SetBeepHandler({});
        SetHomeFolderOverride(QString());
        ProgramSettings = TProgramSettings();
        ArchiveFilter = ".not. archived";
    }

    TMainScreen *open()
    {
        window = std::make_unique<TMainScreen>();
        SetMainForm(window.get());
        window->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->isStarted(); }));
        return window.get();
    }

    ListPane &outgoing() const { return *window->outgoingList(); }
    ListPane &received() const { return *window->receivedList(); }
    QAction *action(const char *name) const
    {
        return window->findChild<QAction *>(QLatin1String(name));
    }

    // A field of a record as the window's table holds it now.
    static QVariant field(ListPane &list, int record, const char *name)
    {
        RecordTable *table = list.table();
        const int row = table->rowOfRecord(record);
        return row >= 0 ? table->value(row, QLatin1String(name)) : QVariant();
    }

    static QByteArray fileBytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QStringList filesIn(const QString &folder)
    {
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }

    QTemporaryDir home;
    std::unique_ptr<TMainScreen> window;
    int beeps = 0;
};
