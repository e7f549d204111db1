#pragma once

#include <QByteArray>

// A fax whose pages mix standard and fine resolution: a page goes out in the resolution in force
// on the line (the one the last DCS announced), so that it arrives in its own proportions. A
// standard page on a fine line sends each scan line twice; a fine page on a standard line every
// other one. It works on the coded one-dimensional line records of an APF page, which stand alone;
// the end-of-page record always goes once.
class ResolutionMatch
{
public:
    void startPage(bool pageFine, bool lineFine);
    // How many times the coded line `record` goes out: 1 when the resolutions agree, 2 for a
    // standard page on a fine line, 1 and 0 in turn for a fine page on a standard line.
    int copiesOf(const QByteArray &record);
    bool converts() const { return m_change != Change::None; }

private:
    enum class Change { None, DoubleLines, HalveLines };
    Change m_change = Change::None;
    bool m_dropNext = false;
};
