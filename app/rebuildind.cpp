/*
 * Rebuilds up to three tables in the GUI thread behind a modal dialog. The first show event queues
 * FormActivate, which hands the tables to rebuild() one after another. The table's callback drives
 * the label and gauge through setProgress, whose processEvents call keeps the window painted
 * during the work. Until m_done is set after the last table, reject() does nothing; the dialog
 * then accepts itself.
 */
#include "rebuildind.h"

#include "common/recordtable.h"
#include "common/uihelpers.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

// These window flags give a title bar without a close button, but Escape still reaches reject().
TRebuildInd::TRebuildInd(RecordTable *faxTable, RecordTable *recTable, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_faxTable(faxTable),
      m_recTable(recTable)
{
    setWindowTitle(tr("Rebuild Indexes"));
    Gauge1 = new QProgressBar(this);
    Gauge1->setRange(0, 100);
    Gauge1->setValue(0);
    Gauge1->setMinimumWidth(380);
    Gauge1->hide();
    WhatAmIDoing = new QLabel(this);
    WhatAmIDoing->hide();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 24);
    layout->setSpacing(10);
    layout->addWidget(WhatAmIDoing);
    layout->addWidget(Gauge1);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Reserves one line of text, so the label keeps its height while it is empty.
    WhatAmIDoing->setMinimumHeight(WhatAmIDoing->fontMetrics().height());
}

void TRebuildInd::reject()
{
    // The work cannot be interrupted half-way; the dialog closes itself at the end.
    if (m_done)
        QDialog::reject();
}

void TRebuildInd::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_started) {
        m_started = true;
        // The zero timer lets the show event finish before the long work begins; m_started keeps a
        // second show event from starting it again.
        QTimer::singleShot(0, this, &TRebuildInd::FormActivate);
    }
}

void TRebuildInd::setProgress(int percent)
{
    // Values outside the range are clamped: 104 shows as 100 and -3 as 0.
    Gauge1->setValue(qBound(0, percent, 100));
    m_highest = qMax(m_highest, Gauge1->value());
    QCoreApplication::processEvents();
}

void TRebuildInd::rebuild(RecordTable *table, const QString &packText, const QString &indexText)
{
    // The order is read first and set again at the end, after a failed rebuild too.
    const QString order = table->order();
    WhatAmIDoing->setText(packText);
    setProgress(0);
    const bool ok = table->rebuild([&](RebuildStep step, int percent) {
        const QString &text = step == RebuildStep::Pack ? packText : indexText;
        // The label's own text tells which step is running, so the gauge goes back to 0 only when
        // the step changes, not on each report.
        if (WhatAmIDoing->text() != text) {
            WhatAmIDoing->setText(text);
            Gauge1->setValue(0);
        }
        setProgress(percent);
    });
    // The label still shows the step that was running, so the message names the one that failed.
    if (!ok)
        ShowInformation(tr("%1 failed:\n%2\n\nThe table and its index were left as they were; free "
                           "some disk "
                           "space or close the program that holds the file, then rebuild again.")
                                .arg(WhatAmIDoing->text(), table->errorString()));
    table->setOrder(order);
}

void TRebuildInd::FormActivate()
{
    Gauge1->show();
    WhatAmIDoing->clear();
    WhatAmIDoing->show();
    QCoreApplication::processEvents();

    if (m_faxTable)
        rebuild(m_faxTable, tr("Removing FAX file records marked for deletion"),
                tr("Rebuilding FAX file indexes"));
    if (m_recTable)
        rebuild(m_recTable, tr("Removing RECEIVE file records marked for deletion"),
                tr("Rebuilding RECEIVE file indexes"));
    // The phone book is rebuilt only when no other program (the picker) has it open.
    if (std::unique_ptr<RecordTable> phone = OpenRecordTable(TableId::PhoneBook, true)) {
        rebuild(phone.get(), tr("Removing PHONE file records marked for deletion"),
                tr("Rebuilding PHONE file indexes"));
        phone->setOrder(QStringLiteral("NAME"));
    }
    m_done = true;
    // Queued, so the dialog closes from the event loop after this function has returned.
    QMetaObject::invokeMethod(this, &QDialog::accept, Qt::QueuedConnection);
}
