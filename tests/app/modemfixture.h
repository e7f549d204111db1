// The pieces the send and modem-tool tests share: a home folder whose VN.INI maps the ports to
// virtual modems, fax pages as rows, and the modem programs run as child processes.
#pragma once

#include "app/modemport.h"
#include "common/folders.h"
#include "common/settings.h"
#include "common/uihelpers.h"
#include "platform/inifile.h"
#include "tests/transfer/interopfixture.h"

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

using interop::ReadApfPage;
using interop::RowBytes;
using interop::Rows;
using interop::TestRows;
using interop::Tool;
using interop::WriteRowsApf;

// What a modem program has printed so far.
inline QString ToolOutput(Tool &tool)
{
    tool.output += QString::fromLocal8Bit(tool.process.readAll());
    return tool.output;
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
