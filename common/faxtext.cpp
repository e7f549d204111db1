#include "faxtext.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QPointer>
#include <QEvent>
#include <QVBoxLayout>

namespace {

const char HintName[] = "faxTextHint";

// Keeps an edit's hint: shown when a character is refused or the text holds one that cannot be
// stored, and kept while the user works in the field, so that a refusal is never silent. It
// goes when the focus leaves the field with nothing left to say.
class FaxTextGuard : public QObject
{
public:
    FaxTextGuard(QLineEdit *edit, QLabel *hint) : QObject(edit), m_edit(edit), m_hint(hint)
    {
        auto *validator = new FaxTextValidator(this);
        edit->setValidator(validator);
        connect(validator, &FaxTextValidator::refused, this, &FaxTextGuard::say);
        connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) {
            const QString character = FirstUnstorableCharacter(text);
            if (!character.isEmpty())
                say(character);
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
    void say(const QString &character)
    {
        if (!m_hint)
            return;
        m_hint->setText(UnstorableCharacterHint(character));
        m_hint->show();
    }

    QLineEdit *m_edit;
    // The hint goes first when the field is destroyed, and the edit may still lose its focus then.
    QPointer<QLabel> m_hint;
};

// The multi-line form has no validator: a character that cannot be stored is taken out again as
// soon as it arrives, and the hint names it.
class FaxMemoGuard : public QObject
{
public:
    FaxMemoGuard(QPlainTextEdit *edit, QLabel *hint) : QObject(edit), m_edit(edit), m_hint(hint)
    {
        connect(edit, &QPlainTextEdit::textChanged, this, &FaxMemoGuard::takeOutUnstorable);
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
    void takeOutUnstorable()
    {
        if (m_removing)
            return;
        const QString text = m_edit->toPlainText();
        const QString first = FirstUnstorableCharacter(text);
        if (first.isEmpty())
            return;
        m_removing = true;
        QTextCursor cursor(m_edit->document());
        cursor.beginEditBlock();
        // From the end, so that earlier positions stay valid.
        for (qsizetype i = text.size(); i-- > 0;) {
            if (text.at(i).unicode() <= 0xFF)
                continue;
            cursor.setPosition(int(i));
            cursor.setPosition(int(i) + 1, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        cursor.endEditBlock();
        m_removing = false;
        if (m_hint) {
            m_hint->setText(UnstorableCharacterHint(first));
            m_hint->show();
        }
    }

    QPlainTextEdit *m_edit;
    QPointer<QLabel> m_hint;
    bool m_removing = false;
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

QString FirstUnstorableCharacter(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).unicode() <= 0xFF)
            continue;
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size()
                && text.at(i + 1).isLowSurrogate();
        return text.mid(i, pair ? 2 : 1).toString();
    }
    return {};
}

QString UnstorableCharacterHint(const QString &character)
{
    return QObject::tr("Faxes can only carry Western European letters; %1 cannot be stored")
            .arg(character);
}

FaxTextValidator::FaxTextValidator(QObject *parent) : QValidator(parent) { }

QValidator::State FaxTextValidator::validate(QString &input, int &) const
{
    const QString character = FirstUnstorableCharacter(input);
    if (character.isEmpty())
        return Acceptable;
    emit refused(character);
    return Invalid;
}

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
    if (!field || !qobject_cast<const FaxTextValidator *>(edit->validator()))
        return nullptr;
    return field->findChild<QLabel *>(QLatin1String(HintName), Qt::FindDirectChildrenOnly);
}
