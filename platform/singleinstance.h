#pragma once

#include <QLockFile>
#include <QObject>
#include <memory>

class QLocalServer;

// Lets one instance of a program run per user. The first start holds a lock file in the user's
// runtime folder and listens on a local socket; a later start finds the lock taken, tells the
// running instance to wake up and should then end. The running instance answers; one that holds
// the lock but does not answer (hung, or stopped) is reported so that the user can end it. A
// lock left by a killed process is noticed (its process is gone) and taken over.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(const QString &name, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the running instance. False when another instance runs; it
    // has been asked to wake, and runningInstanceAnswered() tells whether it did.
    bool start();
    bool runningInstanceAnswered() const { return m_answered; }
    // The process id of the running instance, from its lock file (0 when unknown).
    qint64 runningProcessId() const;
    // What to tell the user when the running instance does not answer: that it runs, and how
    // to end it.
    QString notAnsweringMessage(const QString &programTitle) const;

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
    bool m_answered = false;
};
