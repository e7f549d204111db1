/*
 * Checks the message boxes, the saving and restoring of window positions, and the conversion of
 * line ends for display. The boxes are modal and block their caller, so a timer armed beforehand
 * answers them from inside their own event loop. Positions are tested first as plain rectangles on
 * made-up screens and then through VN.INI in a temporary home folder. The home folder and the main
 * form are global state, which the fixture resets after each test.
 */
#include "common/folders.h"
#include "common/uihelpers.h"
#include "platform/inifile.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Q_OBJECT gives the class its own name in Qt's meta-object; without it className() would report
// QWidget. The placement test expects its section to start with "TTestWindow".
class TTestWindow : public QWidget
{
    Q_OBJECT
};

// Answers the next modal message box by recording it and pressing Enter (its default button).
struct BoxSpy
{
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString defaultButton;
    // Call this right before the box is opened. It answers one box, so a second box needs a second
    // call, and the spy must live until the timer has fired.
    void armEnter()
    {
        // A delay of zero fires as soon as an event loop runs, and the next one to run is that of
        // the modal box.
        QTimer::singleShot(0, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // A failure leaves just the lambda. The assertion prevents the use of a null pointer
            // when no message box is active.
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            icon = box->icon();
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            // Ends the box with the code of its default button, so the caller receives the same
            // answer as from a click on it.
            box->done(box->standardButton(box->defaultButton()));
        });
    }
};

class UiHelpersTest : public ::testing::Test
{
protected:
    void SetUp() override { SetHomeFolderOverride(home.path()); }
    void TearDown() override
    {
        // The main form in these tests is a local widget that is already destroyed here, so the
        // stored pointer must not stay.
        SetMainForm(nullptr);
        SetHomeFolderOverride(QString());
    }
    QTemporaryDir home;
};

} // namespace

TEST_F(UiHelpersTest, MessageBoxesHaveTheirTitlesIconsAndDefaults)
{
    BoxSpy spy;
    spy.armEnter();
    ShowInformation("Done.");
    EXPECT_EQ(spy.title, "Information");
    EXPECT_EQ(spy.icon, QMessageBox::Information);

    spy.armEnter();
    EXPECT_TRUE(AskYesNo("Really?", "Question"));
    EXPECT_EQ(spy.title, "Question");
    EXPECT_EQ(spy.icon, QMessageBox::Question);

    spy.armEnter();
    // Enter gives false here and true for AskYesNo above, so the two differ in which button is the
    // default.
    EXPECT_FALSE(AskYesNoDefaultNo("Delete it?", "Delete Fax"));
    EXPECT_EQ(spy.title, "Delete Fax");
    EXPECT_EQ(spy.icon, QMessageBox::Question);
}

TEST_F(UiHelpersTest, PlacementSectionCarriesTheDpiAbove96)
{
    EXPECT_EQ(PlacementSection("TMainScreen", 96), "TMainScreen_Placement");
    // At 96 dpi and below the name has no number, so 72 and 96 share one section. Above that each
    // resolution has its own, and a position saved at 120 is not used at 96.
    EXPECT_EQ(PlacementSection("TMainScreen", 72), "TMainScreen_Placement");
    EXPECT_EQ(PlacementSection("TMainScreen", 120), "TMainScreen_Placement120");
}

TEST(UiHelpers, TheSavedRectangleReturnsToTheScreenThatHoldsIt)
{
    // A primary screen, one to its right and one to its left at negative coordinates.
    const QRect primary(0, 0, 1920, 1080);
    const QRect right(1920, 0, 1920, 1080);
    const QRect left(-1280, 56, 1280, 1024);
    const QList<QRect> all = { primary, right, left };
    struct Case
    {
        const char *what;
        QList<QRect> screens;
        QRect saved;
        QRect expected;
    };
    // The screen with the largest overlap wins, then the rectangle is moved inside it without a
    // change of size. At x 1800 it has 120 columns on the primary screen and 680 on the right one,
    // so it goes to 1920. At x 1500 it is 420 against 380, so it moves back to 1920 - 800 = 1120.
    // One that is too large keeps its size and starts at the screen's top left corner.
    const Case cases[] = {
        { "on the primary screen", all, QRect(100, 80, 800, 600), QRect(100, 80, 800, 600) },
        { "on the right-hand screen", all, QRect(2300, 100, 800, 600), QRect(2300, 100, 800, 600) },
        { "on the left-hand screen", all, QRect(-1200, 100, 800, 600),
          QRect(-1200, 100, 800, 600) },
        { "across two screens, mostly on the right", all, QRect(1800, 100, 800, 600),
          QRect(1920, 100, 800, 600) },
        { "across two screens, mostly on the primary", all, QRect(1500, 100, 800, 600),
          QRect(1120, 100, 800, 600) },
        { "past the right-hand screen's far edge", all, QRect(3500, 700, 800, 600),
          QRect(3040, 480, 800, 600) },
        { "above the left-hand screen", all, QRect(-1000, 0, 400, 300),
          QRect(-1000, 56, 400, 300) },
        { "the right-hand screen since unplugged",
          { primary, left },
          QRect(2300, 100, 800, 600),
          QRect(1120, 100, 800, 600) },
        { "at negative coordinates with one screen",
          { primary },
          QRect(-500, -300, 800, 600),
          QRect(0, 0, 800, 600) },
        { "larger than its screen",
          { primary },
          QRect(-50, -50, 2500, 1500),
          QRect(0, 0, 2500, 1500) },
        { "with no screen known", {}, QRect(-50, -50, 400, 300), QRect(-50, -50, 400, 300) },
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlaceOnScreens(c.saved, c.screens), c.expected) << c.what;
}

TEST_F(UiHelpersTest, PlacementRoundTripsThroughTheIniFileUnderTheClassSection)
{
    TTestWindow window;
    window.setGeometry(40, 50, 300, 200);
    SavePlacement(&window);
    {
        const IniFile ini(IniFilePath());
        // The section name depends on the resolution of the screen the window is on, so the test
        // works it out the same way instead of assuming 96.
        const int dpi = qRound(window.screen()->logicalDotsPerInch());
        const QString section = PlacementSection("TTestWindow", dpi);
        EXPECT_EQ(ini.readInteger(section, "Left", -1), 40);
        // Right and Bottom are stored as left plus width and top plus height: 40 + 300 = 340 and
        // 50 + 200 = 250. QRect::right() would give 339, one less.
        EXPECT_EQ(ini.readInteger(section, "Right", -1), 340);
        EXPECT_EQ(ini.readInteger(section, "Bottom", -1), 250);
        // The fallback is true, so the check also fails when the key is missing.
        EXPECT_FALSE(ini.readBool(section, "Maximized", true));
    }
    TTestWindow restored;
    // A size other than the saved one, so 300 x 200 can only come from the file.
    restored.resize(10, 10);
    RestorePlacement(&restored);
    EXPECT_EQ(restored.geometry(), QRect(40, 50, 300, 200));
}

TEST_F(UiHelpersTest, NoStoredPositionCentresTheWindow)
{
    QWidget main;
    main.setGeometry(100, 100, 600, 400);
    SetMainForm(&main);
    TTestWindow dialog;
    dialog.resize(200, 100);
    RestorePlacement(&dialog);
    // The centres are compared in steps of ten pixels. For the main form this is (100 + 699) / 2 =
    // 399, which gives 39.
    EXPECT_EQ(dialog.frameGeometry().center().x() / 10, main.frameGeometry().center().x() / 10);
}

#include "uihelpers_test.moc"

TEST(UiHelpers, DisplayLinesTurnsEveryLineEndIntoALineFeed)
{
    // A carriage return directly before a line feed forms one line end with it, while a lone one
    // counts for itself. So "\r\r" keeps its empty line and "\r\n" does not gain one.
    const std::pair<QString, QString> cases[] = {
        { "Port in use\r\rby efax", "Port in use\n\nby efax" },
        { "one\r\ntwo", "one\ntwo" },
        { "already\nfine", "already\nfine" },
        { "", "" },
    };
    for (const auto &[text, shown] : cases)
        EXPECT_EQ(DisplayLines(text), shown) << text.toStdString();
}
