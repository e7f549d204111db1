#pragma once

#include <QString>

// Plays a wave file in the background. Without a sound device, or with a file that cannot be
// played, nothing is heard and nothing is reported: a sound is a courtesy, never an error.
void PlayWave(const QString &path);
