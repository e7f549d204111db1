#include "faxtext.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char HintName[] = "faxTextHint";
const char GuardName[] = "faxTextGuard";

// Keeps an edit's hint: shown when something the user brought in was replaced or the text holds
// a character that cannot be stored, and kept while the user works in the field, so that a
// replacement is never silent. It goes when the focus leaves the field with nothing left to say.
class FaxTextGuard : public QObject
{
public:
    FaxTextGuard(QLineEdit *edit, QLabel *hint) : QObject(edit), m_edit(edit), m_hint(hint)
    {
        setObjectName(QLatin1String(GuardName));
        // textEdited comes only from the user's own typing, pasting and dropping, never from
        // setText: text from elsewhere is shown as it is.
        connect(edit, &QLineEdit::textEdited, this, &FaxTextGuard::fit);
        // The edit's own text, not the signal's: a change fitted in textEdited still reports the
        // text it came with.
        connect(edit, &QLineEdit::textChanged, this, [this] {
            const QString character = FirstUnstorableCharacter(m_edit->text());
            if (!character.isEmpty())
                say(UnstorableCharacterHint(character));
        });
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_hint && watched == m_edit && event->type() == QEvent::FocusOut
            && FirstUnstorableCharacter(m_edit->text()).isEmpty())
            m_hint->hide();
        return false;
    }

private:
    void fit(const QString &text)
    {
        if (FirstUnstorableCharacter(text).isEmpty())
            return;
        const FittedFaxText fitted = FitFaxText(text);
        const qsizetype cursor =
                FitFaxText(QStringView(text).first(m_edit->cursorPosition())).text.size();
        QString hint = ReplacedCharactersHint(fitted.replaced);
        // A substitute may be longer than its letter; what the field then cannot hold is named.
        if (fitted.text.size() > m_edit->maxLength())
            hint += QLatin1Char(' ')
                    + QCoreApplication::translate("FaxText",
                                                  "The field holds %n characters; \"%1\" did "
                                                  "not fit.",
                                                  nullptr, m_edit->maxLength())
                              .arg(fitted.text.sliced(m_edit->maxLength()));
        m_edit->setText(fitted.text);
        m_edit->setCursorPosition(int(std::min<qsizetype>(cursor, m_edit->text().size())));
        if (!hint.isEmpty())
            say(hint);
    }

    void say(const QString &text)
    {
        if (!m_hint)
            return;
        m_hint->setText(text);
        m_hint->show();
    }

    QLineEdit *m_edit;
    // The hint goes first when the field is destroyed, and the edit may still lose its focus then.
    QPointer<QLabel> m_hint;
};

// The multi-line form fits its text as soon as anything arrives, typed, pasted, dropped or set.
class FaxMemoGuard : public QObject
{
public:
    FaxMemoGuard(QPlainTextEdit *edit, QLabel *hint) : QObject(edit), m_edit(edit), m_hint(hint)
    {
        connect(edit, &QPlainTextEdit::textChanged, this, &FaxMemoGuard::fit);
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (m_hint && watched == m_edit && event->type() == QEvent::FocusOut)
            m_hint->hide();
        return false;
    }

private:
    void fit()
    {
        if (m_fitting)
            return;
        const QString text = m_edit->toPlainText();
        if (FirstUnstorableCharacter(text).isEmpty())
            return;
        const QList<FaxTextReplacement> replaced = FaxTextReplacements(text);
        m_fitting = true;
        // One step for undo; from the end, so that earlier positions stay valid.
        QTextCursor cursor(m_edit->document());
        cursor.beginEditBlock();
        for (auto r = replaced.crbegin(); r != replaced.crend(); ++r) {
            cursor.setPosition(int(r->position));
            cursor.setPosition(int(r->position + r->length), QTextCursor::KeepAnchor);
            cursor.insertText(r->to);
        }
        cursor.endEditBlock();
        m_fitting = false;
        const QString hint = ReplacedCharactersHint(replaced);
        if (m_hint && !hint.isEmpty()) {
            m_hint->setText(hint);
            m_hint->show();
        }
    }

    QPlainTextEdit *m_edit;
    QPointer<QLabel> m_hint;
    bool m_fitting = false;
};

QWidget *guardedField(QWidget *edit, QLabel **hintOut)
{
    auto *field = new QWidget(edit->parentWidget());
    auto *hint = new QLabel(field);
    hint->setObjectName(QLatin1String(HintName));
    hint->setWordWrap(true);
    QFont small = hint->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    hint->setFont(small);
    hint->hide();
    auto *layout = new QVBoxLayout(field);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(edit);
    layout->addWidget(hint);
    field->setFocusProxy(edit);
    *hintOut = hint;
    return field;
}

} // namespace

QWidget *GuardFaxText(QLineEdit *edit)
{
    QLabel *hint = nullptr;
    QWidget *field = guardedField(edit, &hint);
    new FaxTextGuard(edit, hint);
    return field;
}

QWidget *GuardFaxText(QPlainTextEdit *edit)
{
    QLabel *hint = nullptr;
    QWidget *field = guardedField(edit, &hint);
    new FaxMemoGuard(edit, hint);
    return field;
}

QLabel *FaxTextHint(const QLineEdit *edit)
{
    QWidget *field = edit->parentWidget();
    if (!field || !edit->findChild<QObject *>(QLatin1String(GuardName), Qt::FindDirectChildrenOnly))
        return nullptr;
    return field->findChild<QLabel *>(QLatin1String(HintName), Qt::FindDirectChildrenOnly);
}
