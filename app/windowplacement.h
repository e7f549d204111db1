#pragma once

#include <QList>
#include <QRect>

class QWidget;

// Where a window saved at `saved` comes back among the screens attached now (their geometries,
// the primary screen first): onto the screen that holds the most of it, or onto the primary
// screen when none holds any of it, moved just far enough to lie on that screen. Its size stays;
// when it is larger than the screen, its top-left corner is the part kept on screen.
QRect PlaceOnScreens(QRect saved, const QList<QRect> &screens);

// Restores the position that SavePlacement kept for the window, onto the screen that holds it
// (PlaceOnScreens); without a saved position the window is centred.
void RestorePlacementOnScreens(QWidget *window);
