#include "faxtext.h"

#include <QLabel>
#include <QLineEdit>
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

    new FaxTextGuard(edit, hint);
    return field;
}

QLabel *FaxTextHint(const QLineEdit *edit)
{
    QWidget *field = edit->parentWidget();
    if (!field || !qobject_cast<const FaxTextValidator *>(edit->validator()))
        return nullptr;
    return field->findChild<QLabel *>(QLatin1String(HintName), Qt::FindDirectChildrenOnly);
}
