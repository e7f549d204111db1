/*
 * Builds the about box without showing it and checks the texts, flag and picture it has straight
 * after construction.
 */
#include "app/splashform.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(SplashformTest, ShowsVersionAndThePlatformItRunsOn)
{
    TSplashform box;
    EXPECT_EQ(box.windowTitle(), "About Varnelion");
    EXPECT_EQ(box.Label4->text(), "Version 2.7m");
    EXPECT_TRUE(QRegularExpression("^(32|64)-bit version for Linux, Qt 6\\.\\d+$")
                        .match(box.Label3216->text())
                        .hasMatch())
            << box.Label3216->text().toStdString();
    EXPECT_TRUE(box.windowFlags() & Qt::WindowStaysOnTopHint);
    // isVisibleTo asks whether the button would show along with the box; isVisible would be false
    // here for any child.
    EXPECT_FALSE(box.Okbutton->isVisibleTo(&box));
    EXPECT_FALSE(box.Image1->pixmap().isNull());
}
