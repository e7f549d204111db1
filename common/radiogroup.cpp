/*
 * Makes one radio button per item, with the item's index as its id in the button group; reading,
 * selecting and notifying all work through these ids.
 */
#include "radiogroup.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

TRadioGroup::TRadioGroup(const QString &title, const QStringList &items, int columns,
                         QWidget *parent)
    : QGroupBox(title, parent), m_buttons(new QButtonGroup(this))
{
    auto *grid = new QGridLayout(this);
    grid->setHorizontalSpacing(16);
    // Rounds up: 7 items in 3 columns give (7 + 2) / 3 = 3 rows, so item 4 lands in row 1 of
    // column 1.
    const int rows = (int(items.size()) + columns - 1) / qMax(columns, 1);
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items[i], this);
        m_buttons->addButton(button, i);
        // Items run down the first column, then the next, as radio groups do.
        grid->addWidget(button, i % qMax(rows, 1), i / qMax(rows, 1));
    }
    // A new selection toggles two buttons; only the one that becomes checked is reported.
    connect(m_buttons, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            emit itemIndexChanged(id);
    });
}

int TRadioGroup::itemIndex() const
{
    return m_buttons->checkedId();
}

void TRadioGroup::setItemIndex(int index)
{
    if (QAbstractButton *button = m_buttons->button(index)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group keeps its checked button checked, so exclusivity is lifted while
    // clearing.
    m_buttons->setExclusive(false);
    for (QAbstractButton *button : m_buttons->buttons())
        button->setChecked(false);
    m_buttons->setExclusive(true);
}

int TRadioGroup::count() const
{
    return int(m_buttons->buttons().size());
}

QString TRadioGroup::itemText(int index) const
{
    QAbstractButton *button = m_buttons->button(index);
    return button ? button->text() : QString();
}
