#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QListWidget;
class QPushButton;
class QScrollArea;

// "Select  Fax Cover Template": the cover templates (*.FCT) of a folder, each with its preview
// picture (NAME.bmp) and its description (first line of NAME.des).
class TPreviewQuickFaxForms : public QDialog
{
    Q_OBJECT

public:
    explicit TPreviewQuickFaxForms(QWidget *parent = nullptr);

    // Lists the templates of the folder.
    void setDirectory(const QString &folder);
    // The chosen template's file name (name only), as listed.
    QString SelectedName;

    QListWidget *FileListBox1;
    QScrollArea *PreviewBox;
    QLabel *Image1;
    QLabel *DescriptionPanel;
    QPushButton *Helpbutton;
    QPushButton *OKButton;
    QPushButton *Cancelbutton;

    void FileListBox1Change();
    void OKButtonClick();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    QString m_folder;
    bool m_placed = false;
};
