// The shipped cover templates land in an empty Covers folder at start, and only there.
#include "app/covertemplates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray contents(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(ShippedCoverTemplates, FillAnEmptyCoversFolderWithTemplatesPreviewsAndDescriptions)
{
    QTemporaryDir home;
    const QString covers = home.path() + "/Covers/";
    EXPECT_EQ(InstallShippedCoverTemplates(covers), 5);

    const QString source = qEnvironmentVariable("VN_SOURCE_DIR") + "/resources/covers/";
    for (const char *name : { "vn0001", "vnmodern", "vnletter", "vncompact", "vnconfidential" })
        for (const char *extension : { ".fct", ".bmp", ".des" }) {
            const QString copy = covers + name + extension;
            EXPECT_EQ(contents(copy), contents(source + name + extension)) << copy.toStdString();
            EXPECT_TRUE(QFileInfo(copy).isWritable()) << copy.toStdString();
        }
    // A second start finds the templates and copies nothing.
    EXPECT_EQ(InstallShippedCoverTemplates(covers), 0);
}

TEST(ShippedCoverTemplates, LeaveAFolderWithTemplatesAndTheUsersFilesAlone)
{
    QTemporaryDir home;
    const QString covers = home.path() + "/Covers/";
    QDir().mkpath(covers);
    writeFile(covers + "MINE.FCT", "\x01");
    EXPECT_EQ(InstallShippedCoverTemplates(covers), 0);
    EXPECT_EQ(QDir(covers).entryList(QDir::Files), QStringList{ "MINE.FCT" });

    // No template yet, but a preview of the user's own: installed around it.
    QFile::remove(covers + "MINE.FCT");
    writeFile(covers + "vn0001.bmp", "mine");
    EXPECT_EQ(InstallShippedCoverTemplates(covers), 5);
    EXPECT_EQ(contents(covers + "vn0001.bmp"), QByteArray("mine"));
    EXPECT_TRUE(QFileInfo::exists(covers + "vn0001.fct"));
}
