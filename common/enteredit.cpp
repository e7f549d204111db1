/*
 * Turns a plain Enter in a single-line edit into a move to the next field.
 */
#include "enteredit.h"

#include <QKeyEvent>

TEnterEdit::TEnterEdit(QWidget *parent) : QLineEdit(parent) { }

void TEnterEdit::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier, so that one is masked out; Enter with Shift or
    // Ctrl goes to the base class.
    if (!enter || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    if (parentWidget())
        focusNextChild();
}
