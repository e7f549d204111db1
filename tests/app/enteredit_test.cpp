/*
 * Sends synthetic key presses to the edit in a real, active window and looks at where the focus
 * and the text end up. In one test the edit has a neighbour in a layout to hand the focus to; in
 * the other it stands alone and must keep both.
 */
#include "common/enteredit.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

TEST(EnterEditTest, EnterMovesTheFocusOnLikeTabAndIsSwallowed)
{
    QWidget form;
    auto *recipient = new TEnterEdit(&form);
    auto *number = new QLineEdit(&form);
    auto *layout = new QVBoxLayout(&form);
    layout->addWidget(recipient);
    layout->addWidget(number);
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

    for (Qt::Key key : { Qt::Key_Return, Qt::Key_Enter }) {
        recipient->setFocus();
        // The spy is made anew for each key, so a returnPressed from the first key could not be
        // counted against the second.
        QSignalSpy returnPressed(recipient, &QLineEdit::returnPressed);
        QTest::keyClick(recipient, key);
        EXPECT_TRUE(number->hasFocus());
        EXPECT_EQ(returnPressed.count(), 0);
    }
    recipient->setFocus();
    QTest::keyClicks(recipient, "Ann");
    QTest::keyClick(recipient, Qt::Key_Backspace);
    EXPECT_EQ(recipient->text(), "An");
    EXPECT_TRUE(recipient->hasFocus());
}

TEST(EnterEditTest, AnEditOnItsOwnDoesNothingOnEnter)
{
    TEnterEdit alone;
    alone.setText("x");
    alone.show();
    QApplication::setActiveWindow(&alone);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&alone));
    QTest::keyClick(&alone, Qt::Key_Return);
    EXPECT_EQ(alone.text(), "x");
    EXPECT_TRUE(alone.hasFocus());
}
