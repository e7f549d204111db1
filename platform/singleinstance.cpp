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

} // namespace

SingleInstance::SingleInstance(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name)
{
}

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
            wakeRunningInstance();
            return false;
        }
        // The runtime folder is unusable: run unguarded rather than not at all.
        qWarning("Single-instance lock %s unavailable; running without it", qPrintable(lockFilePath()));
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
                if (socket->readAll().contains("wake"))
                    emit wakeRequested();
            });
        }
    });
    return true;
}

bool SingleInstance::wakeRunningInstance() const
{
    // The running instance may have taken the lock a moment ago and not yet be listening.
    for (int attempt = 0; attempt < 20; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(serverName());
        if (socket.waitForConnected(250)) {
            socket.write(WakeMessage);
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}
