#include "waveplayer.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

void PlayWave(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile() || !QCoreApplication::instance())
        return;
    // One effect for the program's lifetime: a new sound replaces the one still playing.
    static QSoundEffect *effect = [] {
        auto *e = new QSoundEffect(QCoreApplication::instance());
        e->setVolume(1.0);
        return e;
    }();
    effect->stop();
    effect->setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    effect->play();
}
