/*
 * Simulates a serial port with a byte buffer and flags instead of hardware. Bytes given to feed()
 * wait in m_input until read() takes them, while write() hands its bytes straight to the
 * onHostWrite callback. Readiness is reported through calls queued on m_context, so those
 * callbacks run later from its event loop and check the state again at that moment.
 */
#include "faxengine/memoryserialdevice.h"

#include "faxengine/faxcodes.h"

#include <QMetaObject>

#include <cstring>

MemorySerialDevice::MemorySerialDevice() = default;

MemorySerialDevice::~MemorySerialDevice() = default;

int MemorySerialDevice::open(const QString &path)
{
    // The simulated failure is used up by one open(): the code is cleared here, so the next
    // attempt succeeds unless a new one is set.
    if (m_openError != 0) {
        const int code = m_openError;
        m_openError = 0;
        m_errorText = QStringLiteral("simulated failure");
        return code;
    }
    m_path = path;
    m_open = true;
    m_hungUp = false;
    m_input.clear();
    return 0;
}

void MemorySerialDevice::close()
{
    m_open = false;
}

int MemorySerialDevice::configure(int baud, Flow flow)
{
    if (!m_open)
        return FaxError::PortNotOpen;
    if (baud <= 0)
        return FaxError::BadPortSettings;
    m_baud = baud;
    m_flow = flow;
    return 0;
}

qint64 MemorySerialDevice::read(char *data, qint64 max)
{
    if (!m_open)
        return FaxError::PortNotOpen;
    // Input that arrived before the hang-up is still delivered; the error starts once the buffer
    // is empty.
    if (m_hungUp && m_input.isEmpty())
        return FaxError::PortIoError;
    const qint64 n = std::min<qint64>(max, m_input.size());
    if (n > 0) {
        std::memcpy(data, m_input.constData(), static_cast<size_t>(n));
        m_input.remove(0, n);
    }
    return n;
}

qint64 MemorySerialDevice::write(const char *data, qint64 size)
{
    if (!m_open)
        return FaxError::PortNotOpen;
    if (m_stalled || size <= 0)
        return 0;
    if (onHostWrite)
        onHostWrite(QByteArray(data, size));
    return size;
}

void MemorySerialDevice::setDtr(bool on)
{
    if (m_dtr == on)
        return;
    m_dtr = on;
    if (onDtr)
        onDtr(on);
}

void MemorySerialDevice::setRts(bool on)
{
    m_rts = on;
}

void MemorySerialDevice::setReadNotification(bool enabled)
{
    m_readNotify = enabled;
    // Bytes may have arrived while notification was off, and without this call they would wait
    // unannounced until the next feed().
    if (enabled && !m_input.isEmpty())
        notifyRead();
}

void MemorySerialDevice::setWriteNotification(bool enabled)
{
    m_writeNotify = enabled;
    if (enabled && !m_stalled)
        notifyWrite();
}

void MemorySerialDevice::feed(const QByteArray &bytes)
{
    m_input.append(bytes);
    if (m_readNotify)
        notifyRead();
}

void MemorySerialDevice::setStalled(bool stalled)
{
    m_stalled = stalled;
    if (!stalled && m_writeNotify)
        notifyWrite();
}

void MemorySerialDevice::notifyRead()
{
    if (m_readQueued)
        return;
    m_readQueued = true;
    QMetaObject::invokeMethod(
            &m_context,
            [this] {
                // Cleared before the callback so that a feed() made inside it can queue a fresh
                // notification; until then several feeds share one.
                m_readQueued = false;
                if (m_open && m_readNotify && (!m_input.isEmpty() || m_hungUp) && onReadyRead)
                    onReadyRead();
            },
            Qt::QueuedConnection);
}

void MemorySerialDevice::notifyWrite()
{
    QMetaObject::invokeMethod(
            &m_context,
            [this] {
                if (m_open && m_writeNotify && !m_stalled && onReadyWrite)
                    onReadyWrite();
            },
            Qt::QueuedConnection);
}

void MemorySerialDevice::hangUp()
{
    m_hungUp = true;
    notifyRead();
}
