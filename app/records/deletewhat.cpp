/*
 * Builds the dialog that asks which part of an outgoing fax to delete. It deletes nothing itself:
 * the caller runs it and, once it is accepted, reads the item index of WhatToDelete.
 */
#include "deletewhat.h"

#include "common/radiogroup.h"
#include "platform/helpwindow.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TDeleteWhat::TDeleteWhat(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Delete Fax"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // The doubled ampersand shows as one; it marks no shortcut.
    WhatToDelete = new TRadioGroup(tr("What do you want to delete?"),
                                   { tr("Delete Fax Cover"), tr("Delete Fax Body"),
                                     tr("Delete Both Fax Cover && Fax Body") },
                                   1, this);
    WhatToDelete->setObjectName(QStringLiteral("WhatToDelete"));
    // The order of the items above must match the Choice enum, because the caller uses the index
    // as a Choice: 0 is the cover, 1 the body, 2 both. Pressing Ok at once therefore deletes the
    // whole fax.
    WhatToDelete->setItemIndex(DeleteBoth);

    OkButton = new QPushButton(tr("&Ok"), this);
    OkButton->setDefault(true);
    Cancelbutton = new QPushButton(tr("Cance&l"), this);
    Helpbutton = new QPushButton(tr("&Help"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Helpbutton);
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(Cancelbutton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(14);
    layout->addWidget(WhatToDelete);
    layout->addLayout(buttons);
    // The dialog keeps the size its layout asks for and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancelbutton, &QPushButton::clicked, this, &QDialog::reject);
    connect(Helpbutton, &QPushButton::clicked, this, [] { ShowHelp(HelpContext::DeleteFax); });
    InstallHelpKey(this, HelpContext::DeleteFax);
}
