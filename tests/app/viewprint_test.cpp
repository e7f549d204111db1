// The View command and the fax viewer window, from the main window's lists.
#include "app/listpane.h"
#include "app/mainscreen.h"
#include "app/view/faxviewerform.h"
#include "app/view/viewprint.h"
#include "common/folders.h"
#include "common/settings.h"
#include "common/uihelpers.h"
#include "faxdoc/faxunpacker.h"
#include "faxdoc/widgets/faxviewer.h"
#include "faxtestutil.h"
#include "platform/inifile.h"
#include "tests/app/modalhelper.h"
#include "tests/app/tablehelper.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <fstream>

namespace {

// What the viewer window showed when it came up.
struct SeenViewer
{
    bool shown = false;
    QString status;
    unsigned pages = 0;
    bool pageButtons = false;
    int zoomLevel = 0;
    int expectedZoomLevel = 0;
    QString checkedZoom;
    MonoBitmap firstPage;
    QString shownFile;
};

// Returns the text of the first checked action in the order of names, or an empty string when none
// is checked. Each name must exist in the window, as the action found is used without a test.
QString checkedItem(TFaxViewer *window, std::initializer_list<const char *> names)
{
    for (const char *name : names)
        if (auto *item = window->findChild<QAction *>(QLatin1String(name)); item->isChecked())
            return item->text();
    return {};
}

// Runs handler once the modal viewer window has loaded its file (or given up). Unpacking lets
// timers run, so the window is only looked at when its status line has left "Loading...".
void WhenViewerReady(std::function<void(TFaxViewer *)> handler)
{
    // The timer has no parent and outlives this call, because the caller opens the modal window
    // only afterwards. It frees itself once the viewer is ready; until then it keeps polling every
    // 5 ms.
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, handler] {
        // The cast gives null for any other modal widget, such as a message box, so polling goes
        // on until a viewer is on top.
        auto *window = qobject_cast<TFaxViewer *>(QApplication::activeModalWidget());
        if (!window || window->findChild<QLabel *>("StatusPanel")->text() == "Loading...")
            return;
        // Stopped before the handler runs, so that an event loop started inside the handler can't
        // call it a second time.
        timer->stop();
        timer->deleteLater();
        handler(window);
    });
    timer->start();
}

// Gives each test its own temporary home folder and opens the main window on it. A test writes its
// fax files and records first, then calls open, then view.
class ViewPrintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // The home folder is redirected before anything is written, so that the settings and work
        // folders are made under the override.
        SetHomeFolderOverride(home.path());
        IniFile ini(IniFilePath());
        ini.writeString("Modem", "ComPort", "0");
        ASSERT_TRUE(ini.save());
        CreateWorkFolders();
        // This global outlives a test, so it is set each time. The records of these tests are not
        // archived and pass the filter.
        ArchiveFilter = ".not. archived";
    }
    void TearDown() override
    {
        // The window goes first, while the main form pointer and the home folder it was opened
        // with are still in place.
        window.reset();
        SetMainForm(nullptr);
        SetHomeFolderOverride(QString());
    }

    // A failed assertion here ends only this function; the test that called it runs on.
    void open()
    {
        window = std::make_unique<TMainScreen>();
        SetMainForm(window.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->isStarted(); }));
    }

    // Pages of text, each marked by a bar of `mark` bytes on its first line.
    static std::vector<MonoBitmap> markedPages(std::initializer_list<int> marks)
    {
        std::vector<MonoBitmap> pages;
        for (int mark : marks) {
            MonoBitmap page = faxtest::textLikePage(1728, 300, unsigned(mark));
            // The bar fills bytes 0 to mark - 1, so mark may be at most 216, the bytes in a line
            // of 1728 pixels. A test can tell pages apart by looking at a byte that only the
            // longer bar reaches.
            for (int b = 0; b < mark; ++b)
                page.scanLine(0)[b] = 0xFF;
            pages.push_back(page);
        }
        return pages;
    }

    // Runs View on the list shown and records the viewer window, which it then closes.
    SeenViewer view(const std::function<void(TFaxViewer *)> &also = {})
    {
        SeenViewer seen;
        // Set up before the trigger below, which returns only when the modal viewer has closed.
        // That is also why the handler may write to the local variable seen by reference.
        WhenViewerReady([&](TFaxViewer *viewer) {
            TVfFaxViewer *control = viewer->viewer();
            seen.shown = true;
            seen.status = viewer->findChild<QLabel *>("StatusPanel")->text();
            seen.pages = control->PageCount();
            seen.pageButtons = viewer->findChild<QAction *>("NextButton")->isVisible();
            seen.zoomLevel = viewer->zoomLevel();
            // Worked out from the control's real width, so the tests don't depend on how large the
            // window comes up.
            seen.expectedZoomLevel =
                    TFaxViewer::FirstZoomLevel(control->PageWidth(), control->width());
            seen.checkedZoom = checkedItem(
                    viewer,
                    { "N25PercentItem", "N50PercentItem", "N75PercentItem", "N100PercentItem" });
            seen.firstPage = control->apwViewGetBitmap(1);
            seen.shownFile = viewer->shownFile();
            // Runs after everything above is recorded, so zooming or turning in it doesn't change
            // what seen holds, and before the window is closed.
            if (also)
                also(viewer);
            viewer->reject();
        });
        window->findChild<QAction *>("mnuViewPrint")->trigger();
        return seen;
    }

    // Looks only in the home folder itself. The stored faxes lie in the send and receive folders
    // and are not listed, even though FAX00001.APF fits the pattern.
    QStringList workFiles() const
    {
        return QDir(HomeFolder()).entryList({ "FAX*.APF" }, QDir::Files);
    }

    QTemporaryDir home;
    std::unique_ptr<TMainScreen> window;
    faxtest::TempDir scratch;
};

TEST(ViewTitles, FromTheRecord)
{
    EXPECT_EQ(OutgoingFaxTitle("ACME", "Offer"), "To: ACME ,   Subject: Offer");
    EXPECT_EQ(OutgoingFaxTitle("", "Offer"), "Subject: Offer");
    EXPECT_EQ(OutgoingFaxTitle("ACME", ""), "To: ACME ");
    EXPECT_EQ(OutgoingFaxTitle("", ""), "Fax printout");
    EXPECT_EQ(ReceivedFaxTitle("12345", "call back"), "12345 - call back");
    EXPECT_EQ(ReceivedFaxTitle("12345", ""), "12345");
}

TEST(ViewZoom, FirstLevelFromThePageWidth)
{
    // The figures noted at the last two cases are viewer * 150 / page: 427 * 150 / 1728 is 37.07
    // and gives level 50, 426 gives 36.98 and level 25. A viewer wider than the page still gets
    // 50, as 1000 for a page of 800 shows.
    const struct
    {
        int page, viewer, level;
    } cases[] = { { 1728, 594, 50 }, { 1728, 300, 25 }, { 1728, 1728, 50 },
                  { 800, 1000, 50 }, { 1728, 427, 50 }, { 1728, 426, 25 } }; // 37.07 and 36.98
    for (const auto &c : cases)
        EXPECT_EQ(TFaxViewer::FirstZoomLevel(c.page, c.viewer), c.level)
                << c.page << " in " << c.viewer;
}

TEST_F(ViewPrintTest, AnOutgoingFaxShowsItsCoverThenItsDocument)
{
    // Different marks for the cover and the two document pages let the test see which one comes
    // first.
    faxtest::writeCodedApf((SendFolder() + "COV00001.APF").toStdString(), markedPages({ 7 }), true);
    faxtest::writeCodedApf((SendFolder() + "FAX00001.APF").toStdString(), markedPages({ 3, 5 }),
                           true);
    // OutgoingFax always names FAX00001.APF as the document, so the file written above has to bear
    // that name.
    AddRecord(TableId::Outgoing,
              OutgoingFax("Offer", "ACME", QDate(2026, 3, 1), "10:00", false, "COV00001.APF"));
    open();
    const SeenViewer seen = view();
    ASSERT_TRUE(seen.shown);
    // One cover page and two document pages.
    EXPECT_EQ(seen.pages, 3u);
    EXPECT_TRUE(seen.pageButtons);
    EXPECT_EQ(seen.status, "To: ACME ,   Subject: Offer: Page 1 of 3");
    EXPECT_EQ(seen.firstPage.scanLine(0)[6], 0xFF); // only the cover's mark is 7 bytes long
    EXPECT_EQ(seen.zoomLevel, seen.expectedZoomLevel);
    // The menu texts are twice the level: level 50 is shown as "100%" and level 25 as "50%".
    EXPECT_EQ(seen.checkedZoom, seen.zoomLevel == 50 ? "100%" : "50%");
    // The copy shown is gone once the window closes; the stored faxes stay.
    EXPECT_TRUE(seen.shownFile.startsWith(HomeFolder()));
    // The name was recorded while the window was open, so it can still be checked now that the
    // window has closed.
    EXPECT_FALSE(QFile::exists(seen.shownFile));
    EXPECT_TRUE(workFiles().isEmpty());
    EXPECT_TRUE(QFile::exists(SendFolder() + "FAX00001.APF"));
}

TEST_F(ViewPrintTest, AReceivedFaxOfOnePageZoomsAndTurns)
{
    faxtest::writeCodedApf((ReceiveFolder() + "REC00001.APF").toStdString(), markedPages({ 4 }),
                           true);
    QVariantMap fax = ReceivedFax("12345", QDate(2026, 3, 2), "11:00");
    fax["NOTES"] = "call back";
    AddRecord(TableId::Received, fax);
    open();
    // View works on the list shown, so the received faxes must be in front before it is triggered.
    window->findChild<QTabBar *>("TabSet1")->setCurrentIndex(1);
    int beeps = 0;
    QSize copied, shownSize;
    QStringList zooms;
    int rotation = -1;
    QString rotationItem;
    const SeenViewer seen = view([&](TFaxViewer *viewer) {
        QSignalSpy beeped(viewer, &TFaxViewer::beeped);
        const auto zoomItem = [viewer] {
            return checkedItem(
                    viewer,
                    { "N25PercentItem", "N50PercentItem", "N75PercentItem", "N100PercentItem" });
        };
        // A fixed start, whatever level the window chose first: one step in from 75 reaches the
        // top level.
        viewer->ZoomTo(75);
        viewer->ZoomInButtonClick();
        zooms << zoomItem();
        viewer->ZoomInButtonClick(); // beyond "200%": only a beep
        zooms << zoomItem();
        // Three steps lead from level 100 by 75 and 50 down to 25, the lowest.
        for (int i = 0; i < 3; ++i)
            viewer->ZoomOutButtonClick();
        zooms << zoomItem();
        viewer->ZoomOutButtonClick(); // below "50%": only a beep
        zooms << zoomItem();
        viewer->findChild<QAction *>("CopyItem")->trigger(); // nothing selected: a beep
        // Counted before the copy that succeeds: one beep at each end of the zoom range and one
        // for copying without a selection.
        beeps = beeped.count();
        viewer->findChild<QAction *>("SelectAllItem")->trigger();
        viewer->findChild<QAction *>("CopyItem")->trigger();
        copied = QGuiApplication::clipboard()->image().size();
        // Read before the page is turned, so that it describes the same view as the copied
        // picture.
        shownSize = viewer->viewer()->DisplayedPageSize();
        viewer->findChild<QAction *>("Rotate270Item")->trigger();
        rotation = viewer->viewer()->PageRotation();
        rotationItem = checkedItem(
                viewer, { "NoRotateItem", "Rotate90Item", "Rotate180Item", "Rotate270Item" });
    });
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.pages, 1u);
    EXPECT_FALSE(seen.pageButtons);
    EXPECT_EQ(seen.status, "12345 - call back: Page 1 of 1");
    EXPECT_EQ(seen.zoomLevel, seen.expectedZoomLevel);
    EXPECT_EQ(zooms, QStringList({ "200%", "200%", "50%", "50%" }));
    EXPECT_EQ(beeps, 3);
    EXPECT_EQ(copied, shownSize);
    EXPECT_FALSE(copied.isEmpty());
    // Rotation counts quarter turns, so 270 degrees is 3.
    EXPECT_EQ(rotation, 3);
    EXPECT_EQ(rotationItem, "Rotate 270 degrees");
    EXPECT_TRUE(workFiles().isEmpty());
}

TEST_F(ViewPrintTest, NothingToViewOrAFileThatIsNoFax)
{
    const std::string text = "Dear all,\nthis is no fax.\n";
    // The files exist but hold plain text, so viewing them gets past finding the file and fails on
    // its content.
    std::ofstream((SendFolder() + "FAX00001.APF").toStdString()) << text;
    std::ofstream((ReceiveFolder() + "REC00001.APF").toStdString()) << text;
    QVariantMap none = OutgoingFax("Nothing", "Nobody", QDate(2026, 3, 1), "09:00");
    none["FAXDOC"] = "";
    AddRecord(TableId::Outgoing, none);
    AddRecord(TableId::Outgoing, OutgoingFax("Text", "Somebody", QDate(2026, 3, 2), "09:00"));
    AddRecord(TableId::Received, ReceivedFax("12345", QDate(2026, 3, 2), "11:00"));
    open();
    const struct
    {
        int tab;
        const char *field;
        const char *value;
        const char *message;
    } cases[] = { { 0, "SUBJECT", "Nothing", "Error - nothing to view" },
                  { 0, "SUBJECT", "Text", "Error opening fax file" },
                  { 1, "FROM", "12345", "Error opening fax file" } };
    for (const auto &c : cases) {
        window->findChild<QTabBar *>("TabSet1")->setCurrentIndex(c.tab);
        ListPane *list = c.tab == 0 ? window->outgoingList() : window->receivedList();
        // The row is searched by value, so the test doesn't rely on the order of the list. Without
        // a match the last row stays current, and the assertion below stops the test.
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            list->view()->setCurrentIndex(list->model()->index(row, 0));
            if (list->currentValue(c.field).toString() == c.value)
                break;
        }
        ASSERT_EQ(list->currentValue(c.field).toString(), c.value);
        // Must be armed before the trigger, which doesn't return while a message box is open.
        auto box = AnswerNextBox();
        window->findChild<QAction *>("mnuViewPrint")->trigger();
        EXPECT_TRUE(box->shown) << c.message;
        EXPECT_EQ(box->text, c.message);
        EXPECT_EQ(box->title, "Information");
        EXPECT_TRUE(workFiles().isEmpty()) << c.message;
    }
}

// Uses the viewer window alone, without a main window or a record. The file is named before show,
// and the test then waits for the message box.
TEST_F(ViewPrintTest, TheWindowSaysWhenItCannotLoadTheFile)
{
    const std::string text = scratch.path("notes.txt");
    std::ofstream(text) << "no fax";
    TFaxViewer viewer;
    viewer.setFaxFile(QString::fromStdString(text));
    viewer.setTitle("Offer");
    auto box = AnswerNextBox();
    viewer.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->shown; }));
    EXPECT_EQ(box->text, "Error opening fax file");
    // Waited for separately, since the status line may change only after the box has been
    // answered.
    EXPECT_TRUE(QTest::qWaitFor(
            [&] { return viewer.findChild<QLabel *>("StatusPanel")->text() == "No file loaded"; }));
    EXPECT_TRUE(viewer.shownFile().isEmpty());
    EXPECT_FALSE(viewer.findChild<QAction *>("FirstButton")->isVisible());
}

} // namespace
