#include "faxengine/porthelpers.h"

#include "faxengine/faxcodes.h"
#include "faxengine/faxenginethread.h"
#include "faxengine/faxticks.h"
#include "faxengine/portwords.h"
#include "faxengine/vfcomport.h"

#include <exception>

static bool OpenInPortThread(TVfComPort &port, QString &message)
{
    message.clear();
    const QString number = QString::number(port.comNumber());
    const QString cannotOpen =
            QStringLiteral("Unable to open the specified communications port ( Com") + number
            + QStringLiteral(" )");
    int code = 0;
    try {
        code = port.open();
    } catch (const std::exception &failure) {
        message = QStringLiteral("Unable to open the specified communications port( Com") + number
                + QStringLiteral(" )\rError message: ") + QString::fromLocal8Bit(failure.what());
        return false;
    }
    if (code == 0)
        return true;
    switch (code) {
    case FaxError::PortInUse:
    case FaxError::PortAlreadyOpen:
        message = QStringLiteral("The communications port is in use ( Com ") + number
                + QStringLiteral(" )\r\r")
                + QStringLiteral("Please make sure that all communication programs (internet, AOL, "
                                 "etc) are closed, and then try again.");
        break;
    case FaxError::NoSuchPort:
        message = cannotOpen;
        break;
    default: {
        const std::string text = ErrorText(code);
        message = cannotOpen + QStringLiteral("\rError message: ")
                + (text.empty() ? QStringLiteral("Unknown error") : QString::fromStdString(text));
        break;
    }
    }
    // Then what a Linux user does about it.
    const QString advice = PortOpenAdvice(code, port.devicePath(), port.lockHolder());
    if (!advice.isEmpty())
        message += QStringLiteral("\r\r") + advice;
    return false;
}

bool WriteLineWaitOk(TVfComPort &port, const QByteArray &line, int ticks)
{
    if (!port.isOpen())
        return false;
    // An "OK" still waiting from earlier (a reset's echo, a late answer) must not count as the
    // answer to this command.
    port.flushInBuffer();
    if (port.putString(line + '\r') != 0)
        return false;

    // No trigger handler runs while the helper polls the line itself.
    port.suspendDispatch();
    struct Resume
    {
        TVfComPort &port;
        ~Resume() { port.resumeDispatch(); }
    } resume{ port };
    FaxTicks::EventTimer limit;
    limit.arm(ticks);
    QByteArray answer;
    for (;;) {
        while (port.charReady()) {
            answer += port.getChar();
            if (answer.size() > 256)
                answer.remove(0, answer.size() - 256);
        }
        const QByteArray upper = answer.toUpper();
        if (upper.contains("OK"))
            return true;
        if (upper.contains("ERROR"))
            return false;
        if (limit.expired() || port.lineLost())
            return false;
        // Let the bytes still queued go out, then give the modem a moment.
        port.processPortEvents();
        FaxTicks::DelayMs(5);
    }
}

static bool SendInPortThread(TVfComPort &port, QString &command)
{
    if (!command.toUpper().contains(QLatin1String("AT")))
        command.prepend(QLatin1String("AT"));
    return WriteLineWaitOk(port, command.toLatin1(), 36);
}

// The port may live in the engine thread: the work is done there, the caller waits.
bool OpenPortWithMessage(TVfComPort &port, QString &message)
{
    bool result = false;
    FaxEngineThread::RunInThreadOf(&port, [&] { result = OpenInPortThread(port, message); });
    return result;
}

bool SendCommandWaitOk(TVfComPort &port, QString &command)
{
    bool result = false;
    FaxEngineThread::RunInThreadOf(&port, [&] { result = SendInPortThread(port, command); });
    return result;
}
