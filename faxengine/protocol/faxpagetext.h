#pragma once

#include "faxengine/modemdata.h"

#include "font/faxfont.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <string>

// Coded scan lines the transmit machine makes itself: blank lines, rendered text (the header line
// and text cover pages) and the end of a page. All in the T.4 form of the modem's page data.

// The blank scan line (EOL and one white run).
QByteArray CodedBlankLine(bool wide);
// One coded line per pixel row of `text` in `font` (rows doubled at fine resolution), drawn from
// the left edge of a 1728 or 2048 pixel line.
QList<QByteArray> RenderTextLine(const FaxFont &font, const QString &text, bool wide);
// The 12-byte end of page (EOLs and a zero byte).
QByteArray CodedEndOfPage();
// A line read from a text cover, without its line end: UTF-8 when it is valid UTF-8, else
// ISO 8859-1.
QString DecodeTextLine(const QByteArray &raw);

// The modulation for page data after the training check: V.17 ("121", "145") sends its pages
// with short training ("122", "146") when the modem lists it, else with long training; the
// others are used as they are.
std::string PageModulation(const ModemData &modem);
