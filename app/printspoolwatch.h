#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

// Print jobs of the queue Varnelion-Fax arrive in the user's print spool folder
// ($XDG_DATA_HOME/varnelion/print-spool/, written by the CUPS backend as NAME.part and renamed
// to NAME.job when complete). While VN runs it watches the folder and opens the fax printer
// driver (vnprint) on every new job; jobs that came while VN was not running are opened at
// start. A job is renamed to NAME.taken before the driver starts, so it is opened once, and the
// driver removes it when it is done with it.
class PrintSpoolWatch : public QObject
{
    Q_OBJECT

public:
    explicit PrintSpoolWatch(QObject *parent = nullptr);

    static QString SpoolFolder();
    // The driver started for each job (vnprint beside VN); tests put another program here.
    static void SetDriverProgram(const QString &program);

    // Makes the folder when missing, opens the jobs already there and watches for more.
    void start();

signals:
    void jobOpened(const QString &takenFile);

private:
    void takeJobs();

    QFileSystemWatcher m_watcher;
};
