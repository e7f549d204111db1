#pragma once

#include "faxengine/faxclass.h"

#include <QObject>
#include <QPointer>
#include <QString>

class TVfCustomAbstractFax;

// The fax history log: one entry per log event of the linked fax component, appended to a text
// file (default "VNFAX.HIS") that is opened and closed for every entry.
class TVfFaxLog : public QObject
{
    Q_OBJECT
public:
    explicit TVfFaxLog(QObject *owner = nullptr);
    ~TVfFaxLog() override;

    QString FaxHistoryName() const { return m_faxHistoryName; }
    void SetFaxHistoryName(const QString &name) { m_faxHistoryName = name; }

    TVfCustomAbstractFax *Fax() const;
    // Links this log to a fax component (and the component to this log).
    void SetFax(TVfCustomAbstractFax *fax);

    // Appends the entry of a log code. Returns 0, or the negative input/output error when the
    // history file cannot be opened or written.
    virtual int WriteLogEntry(TFaxLogCode code);

private:
    QString m_faxHistoryName = QStringLiteral("VNFAX.HIS");
    QPointer<TVfCustomAbstractFax> m_fax;
};
