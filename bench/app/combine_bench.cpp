// How long the user waits for the send and view windows: a cover and a 20-page document
// normalised and joined into one file (BuildCombinedFaxFile). Prints the figure; target: under
// 0.5 s. (Writing the cover itself is timed by faxdoc_cover_bench.)
#include "app/combinedfax.h"
#include "common/folders.h"
#include "faxdoc/cover/coverbuilder.h"
#include "faxtestutil.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // The cover is drawn with fonts, which need a GUI application; no screen is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir home;
    SetHomeFolderOverride(home.path());
    CreateWorkFolders();

    TCoverValues values;
    values.Recipient = QStringLiteral("Alice Example");
    values.RecipientFax = QStringLiteral("555-0100");
    values.Regarding = QStringLiteral("Quarterly figures");
    const QStringList message{ QStringLiteral("Dear Alice,"),
                               QStringLiteral("the figures for the quarter follow.") };
    const QString templateFile = QStringLiteral(VN_SOURCE_DIR "/resources/covers/vn0001.fct");
    MakeCoverFax(SendFolder() + QStringLiteral("COV00000.APF"), templateFile, values, message);

    std::vector<MonoBitmap> pages;
    for (unsigned page = 0; page < 20; ++page)
        pages.push_back(faxtest::textLikePage(1728, 2156, page + 1));
    faxtest::writeCodedApf((SendFolder() + QStringLiteral("FAX00000.APF")).toStdString(), pages,
                           true);

    std::vector<double> combineTimes;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer clock;
        clock.start();
        const QString combined = BuildCombinedFaxFile(QStringLiteral("FAX00000.APF"),
                                                      QStringLiteral("COV00000.APF"));
        combineTimes.push_back(clock.nsecsElapsed() / 1e6);
        QFile::remove(combined);
    }

    std::printf("cover + 20-page document, normalised+joined: median %7.1f ms  (target < 500 ms)\n",
                median(combineTimes));
    SetHomeFolderOverride(QString());
    return 0;
}
