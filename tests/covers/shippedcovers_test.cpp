// The cover templates shipped in resources/covers: compiled from their sources by vncovergen,
// previews rendered by the real builder, and each a page that fits the fax.
#include "coverpages.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace covertest;
using faxtest::TempDir;

namespace {

QString coversFolder()
{
    // Falls back to the current directory when VN_SOURCE_DIR is not set. The closing slash lets
    // callers append a bare file name.
    return qEnvironmentVariable("VN_SOURCE_DIR", QStringLiteral(".")) + "/resources/covers/";
}

std::vector<std::uint8_t> bytesOf(const QString &file)
{
    return faxtest::readFile(file.toStdString());
}

} // namespace

TEST(ShippedCovers, CheckedInFilesMatchTheirSources)
{
    const QStringList sources =
            QDir(coversFolder()).entryList({ "*.json" }, QDir::Files, QDir::Name);
    // A missing folder gives an empty list, over which the loop below would pass without checking
    // anything; these names make that fail.
    for (const char *name : { "vn0001", "vnmodern", "vnletter", "vncompact", "vnconfidential" })
        EXPECT_TRUE(sources.contains(QString::fromLatin1(name) + ".json")) << name;

    TempDir dir;
    for (const QString &source : sources) {
        const QString name = QFileInfo(source).completeBaseName();
        const QString shipped = coversFolder() + name;
        const QString built = QString::fromStdString(dir.path(name.toStdString()));
        // The compiler is given the .fct name, and the .des file is expected next to it under the
        // same base name. Stopping here on failure avoids comparing files that were not written.
        ASSERT_EQ(faxtest::run(std::string(VNCOVERGEN_PATH) + " compile "
                               + (shipped + ".json").toStdString() + " "
                               + (built + ".fct").toStdString()),
                  0)
                << name.toStdString();
        EXPECT_EQ(bytesOf(built + ".fct"), bytesOf(shipped + ".fct")) << name.toStdString();
        EXPECT_EQ(bytesOf(built + ".des"), bytesOf(shipped + ".des")) << name.toStdString();
        // The preview is made from the shipped .fct and not from the one just built, so the
        // picture is compared with the template it ships beside.
        ASSERT_EQ(faxtest::run(std::string(VNCOVERGEN_PATH) + " preview "
                               + (shipped + ".fct").toStdString() + " "
                               + (built + ".bmp").toStdString()),
                  0);
        EXPECT_EQ(bytesOf(built + ".bmp"), bytesOf(shipped + ".bmp"))
                << name.toStdString() << ": preview out of date";
    }
}

TEST(ShippedCovers, EachGivesAFaxPageThatHoldsTheWholeTemplate)
{
    TempDir dir;
    TCoverValues values = sampleValues();
    values.Urgent = values.ForReview = values.PleaseComment = values.PleaseReply =
            values.PleaseRecycle = true;
    // Long values and a long message: still nothing is lost at the page's right edge.
    values.Regarding = QStringLiteral("Regarding text of fifty characters, as the table h");
    const QStringList message(20,
                              QStringLiteral("A line of the message that is long enough to "
                                             "wrap at least once in every template's block."));
    for (const QString &fct : QDir(coversFolder()).entryList({ "*.fct" }, QDir::Files)) {
        const QString templateFile = coversFolder() + fct;
        const QString apf = QString::fromStdString(dir.path("cover.apf"));
        MakeCoverFax(apf, templateFile, values, message);
        const MonoBitmap drawn = renderFile(templateFile, values, message);
        // The threshold of 20000 black pixels fails a page that is blank or nearly so, which could
        // satisfy the two checks below.
        EXPECT_GT(blackPixels(drawn, 0, 0, CoverPageWidth, CoverPageHeight), 20000)
                << fct.toStdString();
        // The converter's margin moves the page right by 50 pixels; nothing may be drawn there.
        EXPECT_EQ(blackPixels(drawn, CoverPageWidth - 50, 0, CoverPageWidth, CoverPageHeight), 0)
                << fct.toStdString();
        EXPECT_EQ(decodeOnlyPage(dir, apf.toStdString()), asFaxed(drawn)) << fct.toStdString();
    }
}
