#pragma once

#include <QString>
#include <QValidator>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// Text that reaches the tables or a fax page is ISO 8859-1: the tables store nothing else and the
// fax font draws nothing else. Edits that feed them refuse other characters as they are typed or
// pasted and say why beside the field, so that nothing is ever changed behind the user's back.

// The first character of text that cannot be stored (a whole character, also one outside the
// basic plane), or an empty text when all of it can.
QString FirstUnstorableCharacter(QStringView text);
// What the hint beside a field says about such a character.
QString UnstorableCharacterHint(const QString &character);

// Refuses every change that would bring a character outside ISO 8859-1 into an edit.
class FaxTextValidator : public QValidator
{
    Q_OBJECT

public:
    explicit FaxTextValidator(QObject *parent = nullptr);
    State validate(QString &input, int &pos) const override;

signals:
    // A change was refused because of this character.
    void refused(const QString &character) const;
};

// Makes edit refuse such characters and returns the edit together with the hint line below it
// (hidden while there is nothing to say); put it into the layout where the edit would go. The
// hint also shows when text that cannot be stored is set from elsewhere (a settings file); it
// stays while the user works in the field and goes when the focus leaves a field that holds
// nothing unstorable.
QWidget *GuardFaxText(QLineEdit *edit);
// The same for a multi-line edit: characters that cannot be stored are taken out again as soon
// as they arrive (typed, pasted or dropped), and the hint says which one it was.
QWidget *GuardFaxText(QPlainTextEdit *edit);
// The hint line of a guarded edit, or nullptr for an edit without a guard.
QLabel *FaxTextHint(const QLineEdit *edit);
