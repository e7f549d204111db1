/*
 * Checks how a cover and a document are joined into one work file, and which work files the
 * cleanup removes, using real files in a temporary home folder. Each page carries a black bar
 * whose width in bytes is its mark: writeSendFax() draws it and marksOf() decodes the file and
 * measures it, so a list such as 1, 2, 3 tells which pages came out and in what order. workFiles()
 * shows what is left in the home folder.
 */
#include "app/combinedfax.h"
#include "common/folders.h"
#include "faxdoc/faxerrors.h"
#include "faxdoc/faxunpacker.h"
#include "faxtestutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class CombinedFaxFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // Set before the work folders are made, so they arise in the temporary folder.
        SetHomeFolderOverride(home.path());
        CreateWorkFolders();
    }
    void TearDown() override { SetHomeFolderOverride(QString()); }

    // A fax in SEND/ whose pages carry a bar `mark` bytes wide, one mark per page.
    void writeSendFax(const QString &name, std::vector<int> marks)
    {
        std::vector<MonoBitmap> pages;
        for (int mark : marks) {
            // A line of 1728 dots has 216 bytes, so mark 3 is a bar 24 dots wide.
            MonoBitmap page(1728, 2156);
            for (int y = 0; y < 2156; y += 8)
                for (int b = 0; b < mark; ++b)
                    page.scanLine(y)[b] = 0xFF;
            pages.push_back(page);
        }
        faxtest::writeCodedApf((SendFolder() + name).toStdString(), pages, true);
    }

    // Looks in the home folder alone, so faxes in SEND do not count.
    QStringList workFiles() const
    {
        return QDir(HomeFolder()).entryList({ "FAX*.APF" }, QDir::Files);
    }

    static std::vector<int> marksOf(const QString &file)
    {
        TVfFaxUnpacker unpacker;
        unpacker.SetInFileName(file.toStdString());
        // Scaling would change the width of the bar.
        unpacker.SetAutoScaleMode(asNone);
        std::vector<int> marks;
        for (unsigned n = 1; n <= unpacker.GetPageCount(); ++n) {
            const MonoBitmap page = unpacker.PageToBitmap(n);
            int mark = 0;
            // The limit of 100 keeps the search inside the line even if it is black throughout.
            while (mark < 100 && page.scanLine(0)[mark] == 0xFF)
                ++mark;
            marks.push_back(mark);
        }
        return marks;
    }

    QTemporaryDir home;
};

} // namespace

TEST_F(CombinedFaxFile, CoverComesFirstThenTheDocument)
{
    writeSendFax("COV00000.APF", { 1 });
    writeSendFax("DOC.APF", { 2, 3 });

    const QString combined = BuildCombinedFaxFile("DOC.APF", "COV00000.APF");

    ASSERT_FALSE(combined.isEmpty());
    EXPECT_EQ(marksOf(combined), (std::vector<int>{ 1, 2, 3 }));
    EXPECT_EQ(workFiles(), QStringList{ QFileInfo(combined).fileName() })
            << "only the returned file stays";
    EXPECT_EQ(marksOf(SendFolder() + "DOC.APF"), (std::vector<int>{ 2, 3 })) << "sources kept";
}

// A missing file is left out as if it had not been named. The three calls that find a fax leave
// one work file each; the two that find none return an empty name and add nothing.
TEST_F(CombinedFaxFile, OneFileAloneOrNothing)
{
    writeSendFax("DOC.APF", { 4 });
    writeSendFax("COV00000.APF", { 5 });
    EXPECT_EQ(marksOf(BuildCombinedFaxFile("DOC.APF", "")), std::vector<int>{ 4 });
    EXPECT_EQ(marksOf(BuildCombinedFaxFile("", "COV00000.APF")), std::vector<int>{ 5 });
    EXPECT_EQ(marksOf(BuildCombinedFaxFile("DOC.APF", "MISSING.APF")), std::vector<int>{ 4 });
    EXPECT_EQ(workFiles().size(), 3) << "each call has a name of its own";
    EXPECT_TRUE(BuildCombinedFaxFile("", "").isEmpty());
    EXPECT_TRUE(BuildCombinedFaxFile("GONE.APF", "GONE2.APF").isEmpty());
    EXPECT_EQ(workFiles().size(), 3);
}

// The cover is readable, so the failure comes from the document, and no partly built file may
// remain.
TEST_F(CombinedFaxFile, UnreadableDocumentFailsAndLeavesNothing)
{
    writeSendFax("COV00000.APF", { 1 });
    QFile text(SendFolder() + "DOC.APF");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is no fax");
    text.close();

    EXPECT_THROW(BuildCombinedFaxFile("DOC.APF", "COV00000.APF"), EFaxError);
    EXPECT_TRUE(workFiles().isEmpty());
}

TEST_F(CombinedFaxFile, StaleWorkFilesAreRemovedAtStartAndNothingElse)
{
    // Stale means FAX, five digits and .APF in either case. The kept names miss this by having
    // four digits, letters, six digits or another prefix.
    const QStringList stale = { "FAX00000.APF", "fax00042.apf" };
    const QStringList kept = { "FAX0001.APF", "FAXABCDE.APF", "FAX000001.APF", "COV00000.APF" };
    for (const QString &name : stale + kept) {
        QFile file(HomeFolder() + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    }
    // The same name in SEND shows that only the home folder is cleared.
    writeSendFax("FAX00000.APF", { 3 });

    RemoveStaleWorkFiles();

    for (const QString &name : stale)
        EXPECT_FALSE(QFileInfo::exists(HomeFolder() + name)) << name.toStdString();
    for (const QString &name : kept)
        EXPECT_TRUE(QFileInfo::exists(HomeFolder() + name)) << name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(SendFolder() + "FAX00000.APF")) << "a fax of the SEND folder";
}
