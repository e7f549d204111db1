// The pieces the send and modem-tool tests share: a home folder whose VN.INI maps the ports to
// virtual modems, fax pages as rows, and the modem programs run as child processes.
#pragma once

#include "app/modemport.h"
#include "common/folders.h"
#include "common/settings.h"
#include "common/uihelpers.h"
#include "faxdoc/apf.h"
#include "faxdoc/t4encoder.h"
#include "faxdoc/unpacker.h"
#include "platform/inifile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <vector>

namespace modemtest {

using Rows = std::vector<QByteArray>; // 216 bytes a row at 1728 pixels, 1 = black
constexpr int RowBytes = 1728 / 8;

inline Rows TestRows(int count)
{
    Rows rows;
    for (int r = 0; r < count; ++r) {
        QByteArray row(RowBytes, '\0');
        for (int x = (r * 37) % 1400; x < (r * 37) % 1400 + 90 + r % 50; ++x)
            row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        for (int bar = 0; bar < RowBytes; bar += 27)
            row[bar] = char(0x81);
        rows.push_back(row);
    }
    return rows;
}

inline bool WriteRowsApf(const QString &path, const Rows &rows, bool fine)
{
    ApfWriter writer;
    if (writer.create(QFile::encodeName(path).toStdString()) != 0
        || writer.beginPage(fine ? apfFine | apfLineRecords : apfLineRecords) != 0)
        return false;
    std::vector<std::uint8_t> coded(kMaxCodedLine);
    for (const QByteArray &row : rows) {
        const std::size_t n =
                CompressRasterLine(reinterpret_cast<const std::uint8_t *>(row.constData()), 1728, 0,
                                   false, coded.data());
        if (writer.writeLine(coded.data(), n) != 0)
            return false;
    }
    return writer.writeEndOfPage() == 0 && writer.finish("TEST", DosDateTimeNow()) == 0;
}

// One page of an APF file as rows, decoded by the unpacker.
inline Rows ReadApfPage(const QString &path, unsigned page)
{
    std::unique_ptr<UnpackerState> state;
    Rows rows;
    InitUnpacker(state,
                 [&](UnpackerState &, int kind, const std::uint8_t *data, std::size_t length) {
                     if (kind != 0)
                         return;
                     QByteArray row(reinterpret_cast<const char *>(data),
                                    qsizetype(std::min<std::size_t>(length, RowBytes)));
                     row.append(QByteArray(RowBytes - row.size(), '\0'));
                     rows.push_back(row);
                 });
    ClearUnpackFlags(*state, ufYield | ufDoubleHeight);
    SetWhitespace(*state, 0, 0);
    UnpackPage(*state, QFile::encodeName(path).toStdString(), page);
    DoneUnpacker(state);
    return rows;
}

// Every page of a TIFF file as rows (1 = black), decoded by libtiff.
inline std::vector<Rows> ReadTiffPages(const QString &path)
{
    std::vector<Rows> pages;
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return pages;
    do {
        uint32_t width = 0, height = 0;
        uint16_t photometric = PHOTOMETRIC_MINISWHITE;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        Rows rows;
        QByteArray line(int(TIFFScanlineSize(tif)), '\0');
        for (uint32_t r = 0; r < height; ++r) {
            if (TIFFReadScanline(tif, line.data(), r) < 0)
                break;
            QByteArray row = line.left(RowBytes);
            if (photometric == PHOTOMETRIC_MINISBLACK)
                for (char &c : row)
                    c = char(~c);
            rows.push_back(row);
        }
        pages.push_back(rows);
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return pages;
}

struct Tool
{
    QProcess process;
    QString output;

    void start(const QString &program, const QStringList &args)
    {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, args);
    }
    void read() { output += QString::fromLocal8Bit(process.readAll()); }
    ~Tool()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished(5000);
        }
    }
};

// A home folder of its own with VN.INI: Com1..Com6 lead nowhere until a test maps them, the
// program's ports take their locks in a folder of the test.
struct ModemHome : ::testing::Test
{
    QTemporaryDir home;
    QTemporaryDir locks;

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid() && locks.isValid());
        SetHomeFolderOverride(home.path());
        SetModemPortLockFolder(locks.path());
        for (int n = 1; n <= 6; ++n)
            mapPort(n, home.filePath(QStringLiteral("absent%1").arg(n)));
        setIni(QStringLiteral("Modem"), QStringLiteral("ComPort"), QStringLiteral("0"));
        ReadSettings();
    }
    void TearDown() override
    {
        SetMainForm(nullptr);
        SetModemPortLockFolder(QString());
        SetHomeFolderOverride(QString());
        ProgramSettings = TProgramSettings();
    }
    void setIni(const QString &section, const QString &key, const QString &value)
    {
        IniFile ini(IniFilePath());
        ini.writeString(section, key, value);
        ASSERT_TRUE(ini.save());
    }
    void mapPort(int com, const QString &device)
    {
        setIni(QStringLiteral("Ports"), QStringLiteral("Com%1").arg(com), device);
    }
    // A modem program with its port linked at `link`; false when the port did not appear.
    bool startModem(Tool &tool, const QString &program, const QStringList &args,
                    const QString &link)
    {
        tool.start(program, args + QStringList{ QStringLiteral("--link"), link });
        for (int i = 0; i < 100 && !QFileInfo::exists(link); ++i)
            QThread::msleep(50);
        return QFileInfo::exists(link);
    }
};

} // namespace modemtest
