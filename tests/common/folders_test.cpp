/*
 * Checks the folder and file name functions against a real temporary directory: fixed paths,
 * lookup of names in any letter case, creation of folders, numbered fax names and copying. The
 * functions find their root through a process-wide override, which the fixture points at a new
 * directory before each test and clears afterwards. Numbering and lookup read the disk, so the
 * tests first create the files that the answers depend on.
 */
#include "common/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class FoldersTest : public ::testing::Test
{
protected:
    void SetUp() override { SetHomeFolderOverride(home.path()); }
    // Runs before the member directory is deleted, so the override does not go on naming a folder
    // that is gone.
    void TearDown() override { SetHomeFolderOverride(QString()); }

    // Opening with WriteOnly empties an existing file, so this also replaces old content. A failed
    // assertion here leaves just this helper; the test itself goes on.
    static void touch(const QString &path, const QByteArray &content = {})
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(content);
    }
    // A file that cannot be opened reads as an empty array, the same as an empty file.
    static QByteArray read(const QString &path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

    QTemporaryDir home;
};

} // namespace

TEST_F(FoldersTest, PathsHangOffTheHomeFolder)
{
    // QTemporaryDir gives its path without a slash at the end, while the folder functions return
    // one with it, so file names can be appended directly.
    const QString root = home.path() + '/';
    EXPECT_EQ(HomeFolder(), root);
    EXPECT_EQ(SendFolder(), root + "SEND/");
    EXPECT_EQ(CoversFolder(), root + "Covers/");
    EXPECT_EQ(IniFilePath(), root + "VN.INI");
}

TEST_F(FoldersTest, WorkFoldersAreCreatedAndReceiveResolvesInAnyCase)
{
    CreateWorkFolders();
    EXPECT_TRUE(QFileInfo(home.filePath("SEND")).isDir());
    EXPECT_TRUE(QFileInfo(home.filePath("Receive")).isDir());
    touch(home.filePath("Receive/FAX00001.APF"));

    const QString root = home.path() + '/';
    for (const char *spelling :
         { "Receive/FAX00001.APF", "receive/FAX00001.apf", "RECEIVE/fax00001.Apf" })
        EXPECT_EQ(ResolvePathCase(root + spelling), root + "Receive/FAX00001.APF") << spelling;
    EXPECT_EQ(ReceiveFolder(), root + "Receive/");
    // The folder is matched to its spelling on disk, and the file name that does not exist yet is
    // kept as given. A path whose folder is not found either comes back unchanged.
    EXPECT_EQ(ResolvePathCase(root + "receive/NEW.APF"), root + "Receive/NEW.APF");
    EXPECT_EQ(ResolvePathCase(root + "nothing/here.apf"), root + "nothing/here.apf");

    // Creating "RECEIVE" again finds the existing folder instead of a second one.
    ForceFolder(root + "RECEIVE/");
    EXPECT_EQ(QDir(root).entryList({ "*eceive*", "*ECEIVE*" }, QDir::Dirs).size(), 1);
}

TEST_F(FoldersTest, ForceFolderCreatesParentsAndNeverFails)
{
    ForceFolder(home.filePath("a/b/c/"));
    EXPECT_TRUE(QFileInfo(home.filePath("a/b/c")).isDir());
    touch(home.filePath("file"));
    // "file" is a regular file and cannot hold a folder. ForceFolder has no result to check, so a
    // caller who needs the folder must look for it.
    ForceFolder(home.filePath("file/sub")); // cannot be created: silently nothing
    EXPECT_FALSE(QFileInfo(home.filePath("file/sub")).exists());
}

TEST_F(FoldersTest, NextNamesFillGapsAndStopAt99999)
{
    CreateWorkFolders();
    touch(SendFolder() + "FAX00000.APF");
    // A lower-case name counts as taken as well. Numbers 0 and 2 are in use, so 1 is next, and
    // once 1 exists the search passes over 2 and gives 3.
    touch(SendFolder() + "fax00002.apf");
    EXPECT_EQ(NextSendFileName("FAX"), SendFolder() + "FAX00001.APF");
    touch(SendFolder() + "FAX00001.APF");
    EXPECT_EQ(NextSendFileName("FAX"), SendFolder() + "FAX00003.APF");
    EXPECT_EQ(NextSendFileName("COV"), SendFolder() + "COV00000.APF");
    // Looks in the home folder, where no FAX file exists, so the files in SEND do not affect this
    // number.
    EXPECT_EQ(NextWorkFileName("FAX"), HomeFolder() + "FAX00000.APF");
}

TEST_F(FoldersTest, NextNameReturnsTheLastNumberWhenEveryNameIsTaken)
{
    QDir().mkpath(home.filePath("SEND"));
    // Creates numbers 00000 to 99998, leaving the last one free. Each temporary QFile closes its
    // file when it is destroyed, so open handles do not pile up.
    for (int n = 0; n < 99999; ++n)
        QFile(SendFolder() + QStringLiteral("FWD%1.APF").arg(n, 5, 10, QLatin1Char('0')))
                .open(QIODevice::WriteOnly);
    EXPECT_EQ(NextSendFileName("FWD"), SendFolder() + "FWD99999.APF");
    touch(SendFolder() + "FWD99999.APF");
    // The name comes back although the file now exists, so the result alone does not prove that a
    // name is free.
    EXPECT_EQ(NextSendFileName("FWD"), SendFolder() + "FWD99999.APF");
}

TEST_F(FoldersTest, CopyFileBlocks)
{
    const QString source = home.filePath("source.apf");
    QByteArray content;
    // 251 is a prime number, so the pattern does not line up with blocks of a power-of-two size,
    // and a swapped or repeated block would change the content.
    for (int i = 0; i < 5000; ++i)
        content += char(i % 251);
    touch(source, content);

    EXPECT_TRUE(CopyFileBlocks(source, home.filePath("copy.apf")));
    EXPECT_EQ(read(home.filePath("copy.apf")), content);

    // Onto itself: false, untouched, also when spelled with another case.
    EXPECT_FALSE(CopyFileBlocks(source, source));
    EXPECT_FALSE(CopyFileBlocks(source, home.filePath("SOURCE.APF")));
    EXPECT_EQ(read(source), content);

    // Copying an empty file succeeds and leaves the target with no bytes, so nothing of the old
    // content may remain.
    touch(home.filePath("empty"));
    touch(home.filePath("target"), "old content");
    EXPECT_TRUE(CopyFileBlocks(home.filePath("empty"), home.filePath("target")));
    EXPECT_EQ(QFileInfo(home.filePath("target")).size(), 0);

    EXPECT_FALSE(CopyFileBlocks(home.filePath("absent"), home.filePath("x")));
    EXPECT_FALSE(CopyFileBlocks(source, home.filePath("no/such/dir/x")));
}
