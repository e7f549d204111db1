/*
 * Runs the convert command: it turns the options into settings of a fax converter and lets that
 * write the fax file. Mistakes in the command line are caught first and end with the usage status;
 * after them come the checks on the input and output files, which end with the general failure
 * status. The converter is set up only when all of these have passed, so a refused command writes
 * nothing. The name of the finished file goes to stdout and errors go to stderr.
 */
#include "commands.h"

#include "anydocument.h"
#include "apf.h"
#include "clicommon.h"
#include "converter.h"
#include "faxconverter.h"
#include "faxerrors.h"

#include <QCommandLineParser>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>

namespace {

const char kHelp[] =
        R"(Usage: vnfax convert INPUT [-o OUTPUT.APF] [--type TYPE] [--fine|--standard] [--wide]
                     [--station ID]

Turns a text file or a picture into a fax file (APF).

  -o, --output FILE   the fax file to write (default: INPUT with the extension .APF; a name
                      without extension gets .APF)
  --type TYPE         text, tiff, pcx, dcx, bmp, image, pdf or ps; by default PDF and
                      PostScript are known by their content, then the extension tells (.txt
                      text, .tif/.tiff, .pcx, .dcx, .bmp), and any other picture Qt can read
                      (PNG, JPEG, GIF, ...) is image. TIFF (any compression, every page), PCX
                      and DCX must be 1-bit; BMP and image pictures of more colours, and the
                      greys and colours of PDF and PostScript pages, are dithered.
  --fine              fine resolution (196 lines per inch)
  --standard          standard resolution (98 lines per inch)
                      Without either, a TIFF or picture whose file gives its vertical
                      resolution makes a fine fax from 150 lines per inch up and a standard
                      one below; anything else is standard. A picture keeps its size: the
                      rows of a fine TIFF are halved on a standard fax, those of a standard
                      TIFF doubled on a fine one.
  --wide              2048 pixels per line (default 1728)
  --station ID        the sender ID in the file header (at most 20 characters)

Text is drawn in the built-in fax font, 60 lines a page; a form feed starts a new page.
PDF and PostScript pages are drawn at 204 pixels per inch across the whole line, page by page
(PostScript through Ghostscript, which must be installed).
)";

} // namespace

int runConvert(const QStringList &args)
{
    QCommandLineParser parser;
    const QCommandLineOption outputOption({ QStringLiteral("o"), QStringLiteral("output") },
                                          QString(), QStringLiteral("file"));
    const QCommandLineOption typeOption(QStringLiteral("type"), QString(), QStringLiteral("type"));
    const QCommandLineOption stationOption(QStringLiteral("station"), QString(),
                                           QStringLiteral("id"));
    const QCommandLineOption fineOption(QStringLiteral("fine"));
    const QCommandLineOption standardOption(QStringLiteral("standard"));
    const QCommandLineOption wideOption(QStringLiteral("wide"));
    parser.addOptions(
            { outputOption, typeOption, stationOption, fineOption, standardOption, wideOption });
    // A value here means that the command is already over, after the help or a wrong option, and
    // holds its exit status.
    if (const auto exit = parseArguments(parser, "convert", kHelp, args))
        return *exit;
    const std::string output = parser.value(outputOption).toStdString();
    // "--output=" sets the option to an empty name, which would otherwise look the same as leaving
    // it out and select the default name.
    if (parser.isSet(outputOption) && output.empty())
        return usageError("convert", "-o needs the fax file to write");
    // Stays empty without --type, which is how the code further down knows that it has to find the
    // type from the file.
    std::optional<DocumentType> type;
    if (parser.isSet(typeOption)) {
        type = DocumentTypeFromName(parser.value(typeOption).toStdString());
        if (!type)
            return usageError("convert",
                              "--type must be text, tiff, pcx, dcx, bmp, image, pdf or ps");
    }
    const std::string station = parser.value(stationOption).toStdString();
    const bool fine = parser.isSet(fineOption);
    const bool standard = parser.isSet(standardOption);
    if (fine && standard)
        return usageError("convert", "give --fine or --standard, not both");
    const bool wide = parser.isSet(wideOption);
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1)
        return usageError("convert", "give one input file");
    if (positional.isEmpty())
        return usageError("convert", "give the file to convert");
    const std::string input = positional.first().toStdString();
    std::error_code ec;
    // The error code form does not throw. An input that does not exist is simply not a folder
    // here, and the command goes on.
    if (std::filesystem::is_directory(input, ec))
        return fail("convert", input + " is a folder. Give a file to convert.");
    if (IsApfFile(input))
        return fail("convert",
                    input + " is already a fax file. Use 'vnfax info' or 'vnfax unpack' on it.");
    // The final name is worked out before the conversion, with the default name and extension
    // applied, so that the next check sees the file that would really be written.
    const std::string outputName = ConverterOutputName(input, output);
    // equivalent() compares the files themselves, not the names, so it also catches a link or
    // another spelling of the same path. It needs files that exist, hence the test before it; an
    // output that is not there yet cannot overwrite the input.
    if (std::filesystem::exists(outputName, ec)
        && std::filesystem::equivalent(input, outputName, ec))
        return fail("convert",
                    "the fax file would overwrite " + input + ". Give another name with -o.");
    // A type given by the user wins over what the file looks like.
    const DocumentType inputType = type ? *type : DocumentTypeOfFile(input);

    TVfFaxConverter converter;
    converter.SetDocumentFile(input);
    converter.SetOutFileName(outputName);
    converter.SetResolution(fine ? frHigh : frNormal);
    // Without --fine or --standard the frNormal set above is only the starting value, and the
    // input's own resolution may decide. Either option switches that off, so --standard is not the
    // same as giving neither.
    converter.SetResolutionFromImage(!fine && !standard);
    converter.SetWidth(wide ? fwWide : fwNormal);
    converter.SetStationID(station);
    try {
        ConvertDocument(converter, inputType);
    } catch (const EFaxError &e) {
        // Names the input in the message, whichever step of the conversion failed.
        return fail("convert", describeFaxError(e.code(), input));
    }
    // Prints the name the converter holds, so that a script can pick up the file even when the
    // default name was used.
    std::cout << converter.OutFileName() << '\n';
    return ExitOk;
}
