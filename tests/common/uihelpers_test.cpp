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
    void armEnter()
    {
        QTimer::singleShot(0, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            icon = box->icon();
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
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
    EXPECT_FALSE(AskYesNoDefaultNo("Delete it?", "Delete Fax"));
    EXPECT_EQ(spy.title, "Delete Fax");
    EXPECT_EQ(spy.icon, QMessageBox::Question);
}

TEST_F(UiHelpersTest, PlacementSectionCarriesTheDpiAbove96)
{
    EXPECT_EQ(PlacementSection("TMainScreen", 96), "TMainScreen_Placement");
    EXPECT_EQ(PlacementSection("TMainScreen", 72), "TMainScreen_Placement");
    EXPECT_EQ(PlacementSection("TMainScreen", 120), "TMainScreen_Placement120");
}

TEST_F(UiHelpersTest, ClampingShiftsTheRectangleAndKeepsItsSize)
{
    const QRect stored(QPoint(700, 500), QPoint(1299, 899)); // right 1300, bottom 900 exclusive
    const QRect clamped = ClampToScreen(stored, QSize(1024, 768));
    EXPECT_EQ(clamped.size(), stored.size());
    EXPECT_EQ(clamped.right() + 1, 1024);
    EXPECT_EQ(clamped.bottom() + 1, 768);
    EXPECT_EQ(ClampToScreen(QRect(10, 10, 100, 100), QSize(1024, 768)), QRect(10, 10, 100, 100));
}

TEST_F(UiHelpersTest, PlacementRoundTripsThroughTheIniFileUnderTheClassSection)
{
    TTestWindow window;
    window.setGeometry(40, 50, 300, 200);
    SavePlacement(&window);
    {
        const IniFile ini(IniFilePath());
        const int dpi = qRound(window.screen()->logicalDotsPerInch());
        const QString section = PlacementSection("TTestWindow", dpi);
        EXPECT_EQ(ini.readInteger(section, "Left", -1), 40);
        EXPECT_EQ(ini.readInteger(section, "Right", -1), 340);
        EXPECT_EQ(ini.readInteger(section, "Bottom", -1), 250);
        EXPECT_FALSE(ini.readBool(section, "Maximized", true));
    }
    TTestWindow restored;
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
    EXPECT_EQ(dialog.frameGeometry().center().x() / 10, main.frameGeometry().center().x() / 10);
}

#include "uihelpers_test.moc"
