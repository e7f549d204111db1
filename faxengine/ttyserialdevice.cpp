/*
 * Drives a Linux tty through one non-blocking descriptor, held from a successful open() until
 * close(). Two socket notifiers turn readiness of that descriptor into the onReadyRead and
 * onReadyWrite callbacks, so they need a running event loop in their thread. Line settings are
 * applied separately by configure(), which needs an open device. Without a descriptor, configure,
 * read and write return PortNotOpen, while the modem-line and flush calls do nothing.
 */
#include "faxengine/ttyserialdevice.h"

#include "faxengine/faxcodes.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

TtySerialDevice::TtySerialDevice() = default;

TtySerialDevice::~TtySerialDevice()
{
    close();
}

int TtySerialDevice::open(const QString &path)
{
    // Reopening first drops the earlier descriptor and its notifiers, so a failed open leaves the
    // device closed.
    close();
    m_errorText.clear();
    const QByteArray name = path.toLocal8Bit();
    // O_NOCTTY keeps the line from becoming our controlling terminal, O_NONBLOCK also keeps the
    // open from waiting for carrier, and O_CLOEXEC keeps programs we start from inheriting the
    // descriptor.
    const int fd = ::open(name.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, since later calls may change errno before the switch reads it.
        const int err = errno;
        m_errorText = QString::fromLocal8Bit(std::strerror(err));
        switch (err) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case EIO: // a ttyS node without a UART behind it
        case ENOTDIR:
            return FaxError::NoSuchPort;
        case EBUSY:
            return FaxError::PortInUse;
        case EACCES:
        case EPERM:
            return FaxError::PortAccessDenied;
        default:
            return FaxError::PortIoError;
        }
    }
    termios tio{};
    // Succeeds only on a terminal, so an ordinary file that opened without error is turned away
    // here.
    if (::tcgetattr(fd, &tio) != 0) {
        m_errorText = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return FaxError::NotSerialPort;
    }
    // Keep other programs (and other opens of ours) off the line while we hold it.
    ::ioctl(fd, TIOCEXCL);
    m_fd = fd;
    m_readNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_readNotifier.get(), &QSocketNotifier::activated, [this] {
        if (onReadyRead)
            onReadyRead();
    });
    m_writeNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    // An idle tty is nearly always writable, so this notifier would fire continuously if left on.
    // It stays off until setWriteNotification() asks for it.
    m_writeNotifier->setEnabled(false);
    QObject::connect(m_writeNotifier.get(), &QSocketNotifier::activated, [this] {
        if (onReadyWrite)
            onReadyWrite();
    });
    return 0;
}

void TtySerialDevice::close()
{
    // The notifiers go before the descriptor is closed; otherwise they would watch a dead number,
    // or one the system has since given to another file.
    m_readNotifier.reset();
    m_writeNotifier.reset();
    if (m_fd >= 0) {
        ::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
        m_fd = -1;
    }
}

static speed_t SpeedConstant(int baud)
{
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        // To termios B0 means hang up, not a speed, so it can mark an unsupported rate;
        // configure() stops on it before touching the line.
        return B0;
    }
}

int TtySerialDevice::configure(int baud, Flow flow)
{
    if (m_fd < 0)
        return FaxError::PortNotOpen;
    const speed_t speed = SpeedConstant(baud);
    if (speed == B0) {
        m_errorText = QStringLiteral("unsupported baud rate %1").arg(baud);
        return FaxError::BadPortSettings;
    }
    termios tio{};
    if (::tcgetattr(m_fd, &tio) != 0)
        return FaxError::PortIoError;
    ::cfmakeraw(&tio);
    // Raw mode leaves the stop bits, CRTSCTS and IXOFF as the previous user set them, so they are
    // cleared before the chosen flow control is switched on.
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    // CLOCAL makes the driver ignore carrier, so the end of a call does not hang up the tty; CREAD
    // enables the receiver.
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (flow == Flow::Hardware)
        tio.c_cflag |= CRTSCTS;
    else if (flow == Flow::SoftwareTransmit)
        tio.c_iflag |= IXON;
    else if (flow == Flow::SoftwareReceive)
        tio.c_iflag |= IXOFF;
    tio.c_cc[VSTART] = 17;
    tio.c_cc[VSTOP] = 19;
    // With both at 0 a read returns immediately, giving 0 when nothing waits. That is why read()
    // needs the poll to recognise a hang-up.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(m_fd, TCSANOW, &tio) != 0) {
        m_errorText = QString::fromLocal8Bit(std::strerror(errno));
        return FaxError::BadPortSettings;
    }
    return 0;
}

qint64 TtySerialDevice::read(char *data, qint64 max)
{
    if (m_fd < 0)
        return FaxError::PortNotOpen;
    const ssize_t n = ::read(m_fd, data, static_cast<size_t>(max));
    if (n > 0)
        return n;
    const int err = n < 0 ? errno : 0;
    if (n < 0 && err != EAGAIN && err != EINTR) {
        m_errorText = QString::fromLocal8Bit(std::strerror(err));
        return FaxError::PortIoError;
    }
    // Raw mode reads 0 both for "nothing yet" and for a hung-up line (which stays readable for
    // ever); only the hang-up sets POLLHUP.
    pollfd look{ m_fd, POLLIN, 0 };
    // The zero timeout keeps this from blocking, and the hang-up and error bits are reported
    // without being requested. It runs only after a read brought no data, so waiting input is
    // delivered first.
    if (::poll(&look, 1, 0) > 0 && (look.revents & (POLLHUP | POLLERR | POLLNVAL))) {
        m_errorText = QStringLiteral("the line was hung up");
        return FaxError::PortIoError;
    }
    return 0;
}

qint64 TtySerialDevice::write(const char *data, qint64 size)
{
    if (m_fd < 0)
        return FaxError::PortNotOpen;
    const ssize_t n = ::write(m_fd, data, static_cast<size_t>(size));
    if (n >= 0)
        return n;
    // A full output queue is not an error: 0 tells the caller that no bytes were taken and that it
    // still has to send them.
    if (errno == EAGAIN || errno == EINTR)
        return 0;
    return FaxError::PortIoError;
}

// The set and clear requests touch only the given bit, so changing DTR leaves RTS as it was.
void TtySerialDevice::setModemLine(int line, bool on)
{
    // Pseudo-terminals have no modem lines; the failure is harmless and ignored.
    if (m_fd >= 0)
        ::ioctl(m_fd, on ? TIOCMBIS : TIOCMBIC, &line);
}

void TtySerialDevice::setDtr(bool on)
{
    setModemLine(TIOCM_DTR, on);
}

void TtySerialDevice::setRts(bool on)
{
    setModemLine(TIOCM_RTS, on);
}

bool TtySerialDevice::carrierDetect() const
{
    int lines = 0;
    // A device that cannot report its modem lines, such as a pseudo-terminal, counts as having no
    // carrier.
    if (m_fd < 0 || ::ioctl(m_fd, TIOCMGET, &lines) != 0)
        return false;
    return (lines & TIOCM_CAR) != 0;
}

int TtySerialDevice::outputQueued() const
{
    int bytes = 0;
    if (m_fd < 0 || ::ioctl(m_fd, TIOCOUTQ, &bytes) != 0)
        return 0;
    return bytes;
}

void TtySerialDevice::flushInput()
{
    if (m_fd >= 0)
        ::tcflush(m_fd, TCIFLUSH);
}

void TtySerialDevice::flushOutput()
{
    if (m_fd >= 0)
        ::tcflush(m_fd, TCOFLUSH);
}

void TtySerialDevice::setReadNotification(bool enabled)
{
    // Notifiers exist only while the device is open. A call made before open() is not remembered;
    // each open starts with reading on and writing off.
    if (m_readNotifier)
        m_readNotifier->setEnabled(enabled);
}

void TtySerialDevice::setWriteNotification(bool enabled)
{
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(enabled);
}
