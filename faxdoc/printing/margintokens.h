#pragma once

#include <QString>

// What the "$" tokens of a printed header or footer line stand for.
struct MarginTokenValues
{
    QString date; // $D
    QString fileName; // $F
    unsigned totalPages = 0; // $N
    unsigned page = 0; // $P
    QString time; // $T
};

// Replaces every token of `caption`: a token starts with "$" and runs up to the next space or the
// end of the text; the letter after the "$" (either case) picks its value, any other character
// gives nothing. The whole token is replaced, so "$P/$N" is one token and prints the page only.
QString ExpandMarginTokens(const QString &caption, const MarginTokenValues &values);
