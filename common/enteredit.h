#pragma once

#include <QLineEdit>

// A single-line edit in which Enter moves the focus to the next control in tab order, as Tab
// does. Enter itself is swallowed; an edit that is not on a window does nothing on Enter.
class TEnterEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TEnterEdit(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
