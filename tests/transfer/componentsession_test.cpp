// The components driving sessions in the engine thread.
#include "faxengine/faxenginethread.h"
#include "faxengine/transfer/faxcomponents.h"
#include "transferfixture.h"

#include <gtest/gtest.h>

namespace {

// A port on a line in memory, in the engine thread.
TVfComPort *EnginePortInMemory()
{
    auto *port = new TVfComPort;
    port->setDevice(std::make_unique<MemorySerialDevice>());
    port->setDeviceName(QStringLiteral("memory-modem"));
    return port;
}

void ClosePort(TVfComPort *port)
{
    FaxEngineThread::RunInThreadOf(port, [port] {
        port->close();
        delete port;
    });
}

TEST(ComponentSession, DestroyingAComponentStopsItsSession)
{
    EnsureApplication();
    QTemporaryDir dir;
    const QString document = dir.filePath(QStringLiteral("doc.apf"));
    ASSERT_TRUE(WriteApf(document, {{QByteArray(100, '\x11'), false, false}}));
    TVfComPort *port = EnginePortInMemory();
    auto fax = std::make_unique<TVfSendFax>();
    fax->SetComPort(port);
    FaxEngineThread::adopt(*port);
    ASSERT_EQ(port->open(), 0);
    fax->SetFaxClass(fcClass2);
    fax->SetPhoneNumber(QStringLiteral("5550100"));
    fax->SetFaxFile(document);
    bool finished = false;
    fax->OnFaxFinish = [&](TVfCustomAbstractFax *, int) { finished = true; };
    fax->BeginTransmit();
    EXPECT_TRUE(fax->Busy());
    QThread::msleep(300); // the start-up waits for a modem that never answers
    fax.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(finished) << "no events reach a component that is gone";
    EXPECT_FALSE(port->inUse());
    ClosePort(port);
}

TEST(ComponentSession, StartFailureArrivesAsErrorAndFinish)
{
    EnsureApplication();
    TVfComPort *port = EnginePortInMemory();
    TVfReceiveFax fax;
    fax.SetComPort(port);
    FaxEngineThread::adopt(*port);
    ASSERT_EQ(port->open(), 0);
    QList<int> errors;
    int finish = 1;
    bool lastStatus = false;
    fax.OnFaxError = [&](TVfCustomAbstractFax *, int code) { errors.append(code); };
    fax.OnFaxStatus = [&](TVfCustomAbstractFax *, bool, bool last) { lastStatus |= last; };
    fax.OnFaxFinish = [&](TVfCustomAbstractFax *, int code) { finish = code; };
    fax.BeginReceive(); // class detection: the silent modem offers no class
    ASSERT_TRUE(WaitFor([&] { return finish != 1; }, 60000));
    EXPECT_EQ(finish, -8071);
    EXPECT_EQ(errors, QList<int> {-8071});
    EXPECT_TRUE(lastStatus);
    EXPECT_FALSE(fax.Busy());
    ClosePort(port);
}

} // namespace
