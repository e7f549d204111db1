#pragma once

#include "faxreader.h"
#include "font/faxfont.h"
#include "monobitmap.h"

#include <functional>
#include <memory>
#include <string>

// The converter core: reads a document line by line through its reader, codes every raster line
// with T.4 and writes the pages into an APF file. Operations return 0 or a negative code of
// faxerrors.h.

using ConverterPtr = std::unique_ptr<ConverterState>;

// A converter state with the defaults and the given reader.
int InitConverter(ConverterPtr &state, std::unique_ptr<FaxLineReader> reader);
void DoneConverter(ConverterPtr &state);
// The text reader: tab stop 4, no limit of lines per page, the standard font.
int InitTextConverter(ConverterPtr &state);
inline void DoneTextConverter(ConverterPtr &state)
{
    DoneConverter(state);
}
// The bitmap reader; give it its bitmap with SetBitmapHandle.
int InitBitmapConverter(ConverterPtr &state);
inline void DoneBitmapConverter(ConverterPtr &state)
{
    DoneConverter(state);
}

// The bitmap the bitmap reader converts (one page); it must stay alive until the conversion
// ends. -1002 for no bitmap, an empty one, or a converter without a bitmap reader.
int SetBitmapHandle(ConverterState &state, const MonoBitmap *bitmap);

void SetConverterOptions(ConverterState &state, std::uint16_t options);
void ClearConverterOptions(ConverterState &state, std::uint16_t options);
void SetMargins(ConverterState &state, std::uint32_t left, std::uint32_t top);
void SetResolution(ConverterState &state, bool fine);
// 1 = 1728 pixels, 2 = 2048 pixels; anything else -1002.
int SetWidth(ConverterState &state, int width);
// At most 20 characters (never cutting a UTF-8 character in two).
void SetStationID(ConverterState &state, const std::string &id);
void SetStatusCallback(ConverterState &state, ConverterStatusCallback status);
// Text reader settings: a tab stop of 0 is ignored. -1002 for a converter of another reader.
int SetTabStop(ConverterState &state, unsigned tabStop);
int SetLinesPerPage(ConverterState &state, unsigned linesPerPage);
// Loads the standard or small built-in font for the text reader, rows doubled at fine
// resolution (so set the resolution first). The font file name is accepted and not used.
int LoadConverterFont(ConverterState &state, TFaxFont type, const std::string &fontFile = {});

// Codes state.raster into state.coded (the left margin, double width); returns and keeps the
// length in state.codedLength.
std::size_t CompressRasterLine(ConverterState &state);

// Coded lines handed out as they are written (optional; the file is written all the same).
void SetOutputLineCallback(ConverterState &state, ConverterOutputLineCallback callback);

// Converts `input` into the APF file `output`. An output name without extension gets ".APF";
// an empty one is the input's name with ".APF". An input name without extension gets the
// reader's default extension. On failure the half-written output file is deleted. An output
// that is the input file itself is refused with -1002 before anything is written.
int ConvertFile(ConverterState &state, const std::string &input, const std::string &output);

// The output name ConvertFile uses for these names.
std::string ConverterOutputName(const std::string &input, const std::string &output);
