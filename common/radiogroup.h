#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;

// A titled group of radio buttons laid out in columns, read and set by item index (-1 when
// nothing is selected).
class TRadioGroup : public QGroupBox
{
    Q_OBJECT

public:
    TRadioGroup(const QString &title, const QStringList &items, int columns,
                QWidget *parent = nullptr);

    int itemIndex() const;
    // An index outside the items clears the selection.
    void setItemIndex(int index);
    int count() const;
    QString itemText(int index) const;

signals:
    void itemIndexChanged(int index);

private:
    QButtonGroup *m_buttons;
};
