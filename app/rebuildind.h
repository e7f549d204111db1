#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class RecordTable;

// "Rebuild Indexes": removes the records marked deleted from the outgoing, received and phone
// book tables and builds their index files anew, showing each step. It starts when shown and
// closes itself when done.
class TRebuildInd : public QDialog
{
    Q_OBJECT

public:
    TRebuildInd(RecordTable *faxTable, RecordTable *recTable, QWidget *parent = nullptr);

    QProgressBar *Gauge1;
    QLabel *WhatAmIDoing;

    // Highest gauge value seen during the last step, for the curious (and the tests).
    int highestProgress() const { return m_highest; }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormActivate();
    void rebuild(RecordTable *table, const QString &packText, const QString &indexText);
    void setProgress(int percent);

    RecordTable *m_faxTable;
    RecordTable *m_recTable;
    bool m_started = false;
    bool m_done = false;
    int m_highest = 0;
};
