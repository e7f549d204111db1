#pragma once

#include <QTest>
#include <QWidget>

// Types text into a widget one character at a time, as a keyboard (or an input method) delivers
// it; unlike QTest::keyClicks it takes characters beyond ASCII.
inline void TypeText(QWidget *widget, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        const QChar upper = character.at(0).toUpper();
        const Qt::Key key = upper.unicode() < 0x80 ? Qt::Key(upper.unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, widget, key, character, Qt::NoModifier);
        i += length - 1;
    }
}
