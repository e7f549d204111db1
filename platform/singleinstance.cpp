#include "singleinstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace {

QString runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder;
}

const char WakeMessage[] = "wake\n";
const char AwakeAnswer[] = "awake\n";

} // namespace

SingleInstance::SingleInstance(const QString &name, QObject *parent) : QObject(parent), m_name(name)
{ }

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::lockFilePath() const
{
    return runtimeFolder() + QLatin1Char('/') + m_name + QLatin1String(".lock");
}

QString SingleInstance::serverName() const
{
    return runtimeFolder() + QLatin1Char('/') + m_name + QLatin1String(".wake");
}

bool SingleInstance::start()
{
    m_lock = std::make_unique<QLockFile>(lockFilePath());
    // Only a lock whose process has died is stale; a running instance is never overruled.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError) {
            m_answered = wakeRunningInstance();
            return false;
        }
        // The runtime folder is unusable: run unguarded rather than not at all.
        qWarning("Single-instance lock %s unavailable; running without it",
                 qPrintable(lockFilePath()));
        return true;
    }

    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(serverName());
    if (!m_server->listen(serverName()))
        qWarning("Cannot listen for wake-up requests: %s", qPrintable(m_server->errorString()));
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().contains("wake")) {
                    socket->write(AwakeAnswer);
                    socket->flush();
                    // Queued: what the wake-up starts may run for long, and must not run
                    // inside this socket's signal, which may delete the socket meanwhile.
                    QMetaObject::invokeMethod(this, &SingleInstance::wakeRequested,
                                              Qt::QueuedConnection);
                }
            });
        }
    });
    return true;
}

bool SingleInstance::wakeRunningInstance() const
{
    // The running instance may have taken the lock a moment ago and not yet be listening; once
    // connected, it answers from its event loop, which never stays busy for long.
    constexpr int ConnectAttempts = 12;
    constexpr int AnswerWaitMs = 4000;
    for (int attempt = 0; attempt < ConnectAttempts; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(serverName());
        if (socket.waitForConnected(150)) {
            socket.write(WakeMessage);
            socket.waitForBytesWritten(1000);
            QByteArray answer;
            while (!answer.contains('\n') && socket.waitForReadyRead(AnswerWaitMs))
                answer += socket.readAll();
            socket.disconnectFromServer();
            return answer.startsWith("awake");
        }
        QThread::msleep(100);
    }
    return false;
}

qint64 SingleInstance::runningProcessId() const
{
    qint64 pid = 0;
    QString host, application;
    if (m_lock && m_lock->getLockInfo(&pid, &host, &application))
        return pid;
    return 0;
}

QString SingleInstance::notAnsweringMessage(const QString &programTitle) const
{
    const qint64 pid = runningProcessId();
    const QString process = pid > 0 ? tr(" (process %1)").arg(pid) : QString();
    QString text = tr("%1 is already running%2, but it does not answer.\n\n"
                      "It may be busy for a moment: wait a little and start %1 again.")
                           .arg(programTitle, process);
    if (pid > 0)
        text += tr("\n\nIf it still does not answer, end it in your system monitor or with the "
                   "command\n"
                   "    kill %1\n"
                   "and, only if it is still running a minute later,\n"
                   "    kill -9 %1\n"
                   "then start %2 again.")
                        .arg(pid)
                        .arg(programTitle);
    return text;
}
