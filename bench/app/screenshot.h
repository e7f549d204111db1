#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdio>

// Saves a picture of a window (after pending paints) as folder/name and prints its path.
inline bool SaveScreenshot(QWidget *window, const QString &folder, const char *name)
{
    QCoreApplication::processEvents();
    const QString path = QDir(folder).filePath(QLatin1String(name));
    if (!window->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}
