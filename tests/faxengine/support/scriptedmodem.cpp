/*
 * Plays a modem from a script: bytes written by the host are cut into command lines and data
 * blocks, each is held against the next step, and that step's reply is fed back into the line. The
 * constructor hooks take into the line; take collects the bytes and hands finished lines to
 * commandLine, and answer sends the replies. One index marks the next step and moves on just when
 * a step is met, so a wrong command leaves the same step waiting.
 */
#include "scriptedmodem.h"

#include <QTimer>

ScriptedModem::ScriptedModem(MemorySerialDevice *line) : m_line(line)
{
    m_line->onHostWrite = [this](const QByteArray &bytes) { take(bytes); };
    m_line->onDtr = [this](bool on) {
        if (!on)
            ++m_dtrDrops;
    };
}

ScriptedModem &ScriptedModem::expect(const QByteArray &command)
{
    Step step;
    step.command = command;
    m_steps.append(step);
    return *this;
}

ScriptedModem &ScriptedModem::expectData()
{
    Step step;
    step.data = true;
    m_steps.append(step);
    return *this;
}

ScriptedModem &ScriptedModem::reply(const QByteArray &bytes, int delayMs)
{
    // Without a step there is nothing to answer, and the reply is dropped.
    if (!m_steps.isEmpty()) {
        m_steps.last().reply = bytes;
        m_steps.last().delayMs = delayMs;
        m_steps.last().hasReply = true;
    }
    return *this;
}

void ScriptedModem::send(const QByteArray &bytes)
{
    m_line->feed(bytes);
}

QByteArray ScriptedModem::frame(bool final, unsigned char fcf, const QByteArray &fif)
{
    QByteArray bytes;
    bytes += char(0xFF);
    bytes += char(final ? 0x13 : 0x03);
    bytes += char(fcf);
    // Copied as given: a 10h in the FIF is not doubled here.
    bytes += fif;
    bytes += "\x10\x03";
    return bytes;
}

void ScriptedModem::answer(const Step &step)
{
    if (!step.hasReply)
        return;
    if (step.delayMs <= 0) {
        m_line->feed(step.reply);
        return;
    }
    // The timer gets copies, so it needs neither the step nor this object when it fires; the
    // context drops it if the line's context object is gone.
    const QByteArray bytes = step.reply;
    MemorySerialDevice *line = m_line;
    QTimer::singleShot(step.delayMs, line->context(), [line, bytes] { line->feed(bytes); });
}

void ScriptedModem::take(const QByteArray &bytes)
{
    m_received += bytes;
    for (const char c : bytes) {
        // Looked up again for each byte, because one write can end a step and begin the next.
        const bool inData = m_next < m_steps.size() && m_steps[m_next].data;
        if (inData) {
            m_dataBuffer += c;
            if (m_afterDle && c == 0x03) {
                m_dataBlocks.append(m_dataBuffer);
                m_dataBuffer.clear();
                m_afterDle = false;
                answer(m_steps[m_next++]);
                continue;
            }
            // A second DLE cancels the first: in 10 10 03 the 03 is plain data and the block goes
            // on.
            m_afterDle = c == 0x10 && !m_afterDle;
            continue;
        }
        if (c == '\r') {
            commandLine(m_lineBuffer);
            m_lineBuffer.clear();
            continue;
        }
        m_lineBuffer += c;
        // The escape has no carriage return, so it is taken as a command as soon as it stands
        // alone in the buffer.
        if (m_lineBuffer == "+++") {
            commandLine(m_lineBuffer);
            m_lineBuffer.clear();
        }
    }
}

void ScriptedModem::commandLine(const QByteArray &line)
{
    if (line.isEmpty())
        return;
    m_commands.append(line);
    if (m_echo)
        m_line->feed(line + "\r");
    if (m_next >= m_steps.size()) {
        m_failures.append(QStringLiteral("unexpected command after the script: %1")
                                  .arg(QString::fromLatin1(line)));
        m_line->feed("\r\nERROR\r\n");
        return;
    }
    const Step &step = m_steps[m_next];
    const bool matches = step.command.endsWith('*') ? line.startsWith(step.command.chopped(1))
                                                    : line == step.command;
    if (step.data || !matches) {
        m_failures.append(QStringLiteral("expected %1, got %2")
                                  .arg(step.data ? QStringLiteral("a data block")
                                                 : QString::fromLatin1(step.command),
                                       QString::fromLatin1(line)));
        m_line->feed("\r\nERROR\r\n");
        return;
    }
    // Moved on before the reply goes out, so that the host's next command meets the next step.
    ++m_next;
    answer(step);
}
