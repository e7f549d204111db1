// vnfax send and receive against the Class 2 and Class 2.0 modem simulator, as real processes.
#include "interopfixture.h"

namespace {

using namespace interop;

#ifdef VNC2SIM_PATH

TEST_F(Interop, Class2PageRejectedThreeTimesFailsTheFax)
{
    const QString document = dir.filePath(QStringLiteral("doc.apf"));
    ASSERT_TRUE(WriteRowsApf(document, TestRows(50), false));
    ASSERT_TRUE(startModem(QStringLiteral(VNC2SIM_PATH), {QStringLiteral("--page-codes"), QStringLiteral("2,2,2"), QStringLiteral("--calls"), QStringLiteral("1")}));
    const int rc = runVnfax({QStringLiteral("send"), QStringLiteral("--port"), port, QStringLiteral("--class"), QStringLiteral("2"),
                             QStringLiteral("5550100"), document});
    EXPECT_EQ(rc, 1) << log();
    EXPECT_TRUE(vnfax.output.contains(QStringLiteral("Fax failed in mid-session"))) << log();
    modem.finish(10000);
    EXPECT_TRUE(modem.output.contains(QStringLiteral("AT+FKS"))) << log();
}

TEST_F(Interop, Class20Send)
{
    const Rows rows = TestRows(60);
    const QString document = dir.filePath(QStringLiteral("doc.apf"));
    ASSERT_TRUE(WriteRowsApf(document, rows, false));
    const QString saved = dir.filePath(QStringLiteral("saved"));
    QDir().mkpath(saved);
    ASSERT_TRUE(startModem(QStringLiteral(VNC2SIM_PATH), {QStringLiteral("--calls"), QStringLiteral("1"), QStringLiteral("--save"), saved}));
    const int rc = runVnfax({QStringLiteral("send"), QStringLiteral("--port"), port, QStringLiteral("--class"), QStringLiteral("2.0"),
                             QStringLiteral("--station"), QStringLiteral("VN TEST"), QStringLiteral("5550100"), document});
    EXPECT_EQ(rc, 0) << log();
    modem.finish(10000);
    EXPECT_TRUE(QFileInfo::exists(QDir(saved).filePath(QStringLiteral("page-001.g3")))) << log();
}

#endif

} // namespace
