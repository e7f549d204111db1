// vncovergen: compiles cover templates from their readable JSON form into the binary .FCT files
// that the cover builder reads, and renders preview pictures of compiled templates.
//
//   vncovergen compile SOURCE.json TARGET.fct   writes TARGET.fct and its description TARGET.des
//   vncovergen preview TEMPLATE.fct PICTURE      renders the template with sample values at half
//                                               size (.bmp or .png, one bit per pixel)
#include "coverbuilder.h"
#include "coverelement.h"
#include "templatesource.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>

#include <cstdio>

namespace {

// Returns 1 so that a caller can report and leave in one statement. main() passes the value on as
// the exit status.
int fail(const QString &message)
{
    std::fprintf(stderr, "vncovergen: %s\n", qPrintable(message));
    return 1;
}

// The source is parsed to the end before a target is opened, so a faulty source leaves existing
// output files as they were.
int compile(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(source, in.errorString()));
    CoverTemplateSource parsed;
    QString error;
    if (!ParseCoverTemplateSource(in.readAll(), parsed, &error))
        return fail(source + QLatin1String(": ") + error);

    const std::vector<std::uint8_t> bytes = WriteCoverElements(parsed.elements);
    QFile out(target);
    // The byte count catches a short write, and flush() forces buffered data out so that an error
    // such as a full disk shows up while it can still be reported.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || out.write(reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()))
                != qint64(bytes.size())
        || !out.flush())
        return fail(QStringLiteral("cannot write %1: %2").arg(target, out.errorString()));

    // completeBaseName() drops only the last suffix: "covers/fax.v2.fct" gives
    // "covers/fax.v2.des".
    const QFileInfo info(target);
    QFile description(info.path() + QLatin1Char('/') + info.completeBaseName()
                      + QLatin1String(".des"));
    // Without QIODevice::Text the CR LF reaches the disk as written on every platform.
    if (!description.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || description.write(parsed.description.toLatin1() + "\r\n") < 0 || !description.flush())
        return fail(QStringLiteral("cannot write %1: %2")
                            .arg(description.fileName(), description.errorString()));
    return 0;
}

// The values are fixed, date and time included, so repeated previews of a template do not differ
// by the clock.
TCoverValues sampleValues()
{
    TCoverValues values;
    values.Date = QStringLiteral("Tuesday, 15 December 2026");
    values.Time = QStringLiteral("11:52");
    values.Regarding = QStringLiteral("Delivery schedule for January");
    values.Recipient = QStringLiteral("Jane Whitfield");
    values.RecipientFax = QStringLiteral("+44 20 7946 0321");
    values.SenderName = QStringLiteral("Peter Varga");
    values.SenderCompany = QStringLiteral("Northwind Supplies Ltd");
    values.SenderFax = QStringLiteral("+44 161 496 0750");
    values.SenderVoice = QStringLiteral("+44 161 496 0751");
    values.Urgent = true;
    values.PleaseReply = true;
    return values;
}

const QStringList sampleMessage = {
    QStringLiteral("Dear Jane,"),
    QString(),
    QStringLiteral("Please find the delivery schedule for January on the following pages. The "
                   "first shipment leaves our warehouse on the 6th; we would be grateful if you "
                   "could confirm the receiving hours at your dock before then."),
    QString(),
    QStringLiteral("Kind regards,"),
    QStringLiteral("Peter"),
};

// Half size, a pixel black when any of its four is: thin lines stay visible.
QImage halfSize(const MonoBitmap &page)
{
    // Integer division drops an odd last column or row. A page 1729 pixels wide gives 864, so the
    // highest column read is 2 * 863 + 1 = 1727, still inside the page.
    QImage preview(page.width() / 2, page.height() / 2, QImage::Format_Mono);
    // Without a colour table a mono image's colours are undefined.
    preview.setColorTable({ qRgb(255, 255, 255), qRgb(0, 0, 0) });
    // Index 0 is white in the table above; the loop then sets only the black pixels.
    preview.fill(0);
    for (int y = 0; y < preview.height(); ++y)
        for (int x = 0; x < preview.width(); ++x)
            if (page.pixel(2 * x, 2 * y) || page.pixel(2 * x + 1, 2 * y)
                || page.pixel(2 * x, 2 * y + 1) || page.pixel(2 * x + 1, 2 * y + 1))
                preview.setPixel(x, y, 1);
    return preview;
}

int preview(const QString &templateFile, const QString &target)
{
    // Checked first because nothing after this point reports a template that does not exist.
    if (!QFileInfo::exists(templateFile))
        return fail(QStringLiteral("no template %1").arg(templateFile));
    QImage page = NewCoverPage();
    {
        // The painter's destructor ends the painting at the closing brace, so the page is finished
        // before it is converted.
        QPainter canvas(&page);
        canvas.setBrush(Qt::white);
        DrawCoverTemplate(canvas, templateFile, sampleValues(), sampleMessage);
    }
    // save() picks the picture format from the target's suffix, so an unknown suffix also ends in
    // this error.
    if (!halfSize(CoverPageToMonoBitmap(page)).save(target))
        return fail(QStringLiteral("cannot write %1").arg(target));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Fonts only: no display needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The constructor chooses the platform, so the variable must be set before it. It also removes
    // Qt's own options, such as -platform, which is why the arguments are taken from app: the
    // count of 4 covers the program, the command and two file names.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("compile"))
        return compile(args[2], args[3]);
    if (args.size() == 4 && args[1] == QLatin1String("preview"))
        return preview(args[2], args[3]);
    // Reached on a wrong argument count or an unknown command. Status 2 tells this apart from the
    // 1 of a failed command.
    std::fprintf(stderr,
                 "usage: vncovergen compile SOURCE.json TARGET.fct\n"
                 "       vncovergen preview TEMPLATE.fct PICTURE.bmp|.png\n");
    return 2;
}
