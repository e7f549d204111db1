#pragma once

#include "faxreader.h"
#include "monobitmap.h"

// The converter's bitmap reader: one page, every bitmap row one fax line, narrow bitmaps
// centred or drawn at double width as the options allow.
class BitmapLineReader : public FaxLineReader
{
public:
    std::string defaultExtension() const override { return {}; }
    int open(ConverterState &state, const std::string &fileName) override;
    int readLine(ConverterState &state, int &length, bool &endOfPage, bool &morePages) override;
    void close(ConverterState &state) override;

    const MonoBitmap *bitmap = nullptr;

private:
    int m_row = 0;
};
