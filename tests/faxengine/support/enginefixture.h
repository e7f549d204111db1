#pragma once

#include "../ptyfixture.h"
#include "faxengine/faxsession.h"
#include "faxengine/memoryserialdevice.h"
#include "faxengine/vfcomport.h"
#include "scriptedmodem.h"

#include <QList>

#include <memory>

// Records what the engine tells its component.
class RecordingEvents : public FaxSessionEvents
{
public:
    FaxAnswer nextFax(FaxSession &, QString &phone, QString &fax, QString &cover) override
    {
        if (nextFaxes.isEmpty())
            return FaxAnswer::No;
        const QStringList next = nextFaxes.takeFirst();
        phone = next.value(0);
        fax = next.value(1);
        cover = next.value(2);
        return FaxAnswer::Yes;
    }
    void status(FaxSession &s, int report) override { statuses.append({ s.progress, report }); }
    void log(FaxSession &, int code) override { logs.append(code); }
    FaxAnswer faxName(FaxSession &, QString &answer) override
    {
        answer = name;
        return FaxAnswer::Yes;
    }
    FaxAnswer acceptFax(FaxSession &) override { return accept; }
    void error(FaxSession &, int code) override { errors.append(code); }
    void finished(FaxSession &, int error) override { finishes.append(error); }

    QList<QStringList> nextFaxes;
    QList<std::pair<int, int>> statuses; // (progress, report kind)
    QList<int> logs;
    QList<int> errors;
    QList<int> finishes;
    QString name;
    FaxAnswer accept = FaxAnswer::Yes;
};

// A session on a port over a line in memory with a scripted modem at the far end. The response
// time-out is shortened so that tests of silent modems stay quick.
struct EngineFixture
{
    EngineFixture()
    {
        EnsureApplication();
        auto device = std::make_unique<MemorySerialDevice>();
        line = device.get();
        port.setDevice(std::move(device));
        port.setDeviceName(QStringLiteral("memory-modem"));
        port.open();
        modem = std::make_unique<ScriptedModem>(line);
        session.port = &port;
        session.events = &events;
        session.modem.responseTimeout = 10;
    }

    TVfComPort port;
    MemorySerialDevice *line = nullptr;
    std::unique_ptr<ScriptedModem> modem;
    RecordingEvents events;
    FaxSession session;
};
