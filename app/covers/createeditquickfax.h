#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TEnterEdit;
struct TCoverValues;

// "Fax Cover Sheet Editor": the values of one cover sheet, the template it is drawn from and
// the importance flags.
class TCreateEditQuickFax : public QDialog
{
    Q_OBJECT

public:
    explicit TCreateEditQuickFax(QWidget *parent = nullptr);

    // The template's file name (name only; the file lies in the Covers folder).
    QString templateName() const { return m_templateName; }
    void setTemplateName(const QString &name);

    // The message as lines; no lines when the box is empty.
    QStringList messageLines() const;
    void setMessageLines(const QStringList &lines);
    // The five check boxes, in and out of a cover's values.
    void setFlags(const TCoverValues &values);
    void takeFlags(TCoverValues *values) const;

    TEnterEdit *Recipient;
    TEnterEdit *RecipientFax;
    TEnterEdit *Regarding;
    QPlainTextEdit *FaxMessage;
    TEnterEdit *Notes;
    TEnterEdit *Codes;
    QCheckBox *cUrgent;
    QCheckBox *cForReview;
    QCheckBox *cPleaseComment;
    QCheckBox *cPleaseReply;
    QCheckBox *cPleaseRecycle;
    QPushButton *AddressButton;
    QLabel *CurrentQFileLabel;
    QPushButton *Helpbutton;
    QPushButton *ExplorerButton1;
    QPushButton *ChangeSenderInfoButton;
    QPushButton *OkButton;
    QPushButton *Cancelbutton;

    void OkButtonClick();
    void AddressButtonClick();
    void ExplorerButton1Click();
    void ChangeSenderInfoButtonClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showSenderHint();

    QString m_templateName = QStringLiteral("vn0001.fct");
};
