/*
 * Builds the small dialog for the note on a received fax. The caller fills Descript and Notes
 * before running it and reads Notes back after Accept; the dialog itself knows nothing of the
 * table.
 */
#include "editreceivenotes.h"

#include "common/enteredit.h"
#include "common/faxtext.h"
#include "common/uihelpers.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TEditReceiveNotes::TEditReceiveNotes(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Received Fax Notes"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    Descript = new QLabel(this);
    Descript->setObjectName(QStringLiteral("Descript"));
    MakeBold(Descript);
    Notes = new TEnterEdit(this);
    Notes->setObjectName(QStringLiteral("Notes"));
    // The limit also applies to text set by the program: a stored note of 70 characters would
    // show, and be accepted, as its first 60.
    Notes->setMaxLength(60);
    // About 50 average characters are visible at the least; a longer note scrolls in the edit.
    Notes->setMinimumWidth(Notes->fontMetrics().averageCharWidth() * 50);

    auto *form = new QFormLayout;
    form->setHorizontalSpacing(10);
    form->addRow(tr("Notes"), GuardFaxText(Notes));

    AcceptButton = new QPushButton(tr("&Accept"), this);
    AcceptButton->setDefault(true);
    Cancelbutton = new QPushButton(tr("Cance&l"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(AcceptButton);
    buttons->addWidget(Cancelbutton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(12);
    layout->addWidget(Descript);
    layout->addLayout(form);
    layout->addSpacing(4);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(AcceptButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancelbutton, &QPushButton::clicked, this, &QDialog::reject);
}
