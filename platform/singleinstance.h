#pragma once

#include <QLockFile>
#include <QObject>
#include <memory>

class QLocalServer;

// Lets one instance of a program run per user. The first start holds a lock file in the user's
// runtime folder and listens on a local socket; a later start finds the lock taken, tells the
// running instance to wake up and should then end. A lock left by a killed process is noticed
// (its process is gone) and taken over.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(const QString &name, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the running instance. False when another instance runs; it
    // has been asked to wake (or could not be reached, when it is still starting).
    bool start();

    QString lockFilePath() const;
    QString serverName() const;

signals:
    // A later start asked this instance to come to the front.
    void wakeRequested();

private:
    bool wakeRunningInstance() const;

    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};
