#pragma once

#include "faxengine/memoryserialdevice.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

// A fax modem in memory for engine tests: it sits on the far end of a MemorySerialDevice, takes
// the host's command lines and data blocks in the order a script expects them, answers with the
// scripted bytes (AT results, Class 1 frames and reports), and records what the host sent and
// every deviation from the script.
//
//   ScriptedModem modem(line);
//   modem.expect("AT+FCLASS=?").reply("\r\n0,1,2,2.0\r\n\r\nOK\r\n");
//   modem.expect("AT+FTH=3").reply("\r\nCONNECT\r\n");
//   modem.expectData().reply("\r\nOK\r\n");          // a frame or block ending in DLE ETX
//
// An unexpected command is answered "ERROR" and noted in failures(); a step without reply()
// gets no answer (a modem that never answers).
class ScriptedModem
{
public:
    explicit ScriptedModem(MemorySerialDevice *line);

    // A command line (without its carriage return). A pattern ending in '*' matches by prefix.
    ScriptedModem &expect(const QByteArray &command);
    // A block of bytes up to DLE ETX (frames, training check, page data).
    ScriptedModem &expectData();
    // Answer to the last expected step, after delayMs (0 = at once).
    ScriptedModem &reply(const QByteArray &bytes, int delayMs = 0);
    // Echo command lines back as a modem with E1 does.
    void setEcho(bool on) { m_echo = on; }
    // Bytes sent to the host right now (unsolicited: RING, frames).
    void send(const QByteArray &bytes);

    // FF, control (13 final / 03), FCF, FIF, DLE ETX.
    static QByteArray frame(bool final, unsigned char fcf, const QByteArray &fif = {});

    QByteArray received() const { return m_received; }
    QList<QByteArray> commands() const { return m_commands; }
    QList<QByteArray> dataBlocks() const { return m_dataBlocks; }
    QStringList failures() const { return m_failures; }
    bool scriptDone() const { return m_next >= m_steps.size(); }
    int dtrDrops() const { return m_dtrDrops; }

private:
    struct Step
    {
        bool data = false;
        QByteArray command;
        QByteArray reply;
        int delayMs = 0;
        bool hasReply = false;
    };

    void take(const QByteArray &bytes);
    void commandLine(const QByteArray &line);
    void answer(const Step &step);

    MemorySerialDevice *m_line;
    QList<Step> m_steps;
    qsizetype m_next = 0;
    QByteArray m_lineBuffer;
    QByteArray m_dataBuffer;
    bool m_afterDle = false;
    bool m_echo = false;
    QByteArray m_received;
    QList<QByteArray> m_commands;
    QList<QByteArray> m_dataBlocks;
    QStringList m_failures;
    int m_dtrDrops = 0;
};
