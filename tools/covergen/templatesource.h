#pragma once

#include "coverelement.h"

#include <QByteArray>
#include <QString>

#include <vector>

// A cover template in its readable JSON form:
//   { "description": "...", "elements": [ { "kind": "text", "left": 40, ... }, ... ] }
// Names stand for the numbers of the binary form ("kind": "field", "field": "Recipient");
// numbers are accepted everywhere too. Missing values take the defaults of CoverElement, except
// "font" ("Arial"), "size" (12) and "pen" (1).
struct CoverTemplateSource
{
    QString description;
    std::vector<CoverElement> elements;
};

// False with a message naming the element and key for anything unknown or malformed.
bool ParseCoverTemplateSource(const QByteArray &json, CoverTemplateSource &result, QString *error);
