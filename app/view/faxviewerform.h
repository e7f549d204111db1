#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QToolBar;
class TVfFaxViewer;

// "Fax Viewer ": one fax file on screen, paged through, zoomed and turned. The caller gives it
// the file (a temporary copy) and a title before showing it.
//
// Printing and export join from outside: their commands go into fileMenu() and, as buttons,
// into buttonBar() before printSlot().
class TFaxViewer : public QDialog
{
    Q_OBJECT

public:
    explicit TFaxViewer(QWidget *parent = nullptr);

    // The file to show: set before the window is shown.
    void setFaxFile(const QString &fileName) { m_faxFile = fileName; }
    // The file on screen (empty when it could not be loaded).
    QString shownFile() const;
    void setTitle(const QString &title) { m_title = title; }
    QString title() const { return m_title; }
    // 25, 50, 75 or 100: the scale in percent.
    int zoomLevel() const { return m_zoomLevel; }

    TVfFaxViewer *viewer() const { return FaxViewer; }
    QMenu *fileMenu() const { return FileItem; }
    QToolBar *buttonBar() const { return ButtonBar; }
    QAction *printSlot() const { return m_printSlot; }

    // The zoom level chosen first for a page of `pageWidth` pixels in a viewer `viewerWidth`
    // pixels wide.
    static int FirstZoomLevel(int pageWidth, int viewerWidth);

    // Handlers, as the buttons and menu items call them.
    void FirstButtonClick();
    void PrevButtonClick();
    void NextButtonClick();
    void LastButtonClick();
    void ZoomInButtonClick();
    void ZoomOutButtonClick();
    void ZoomTo(int level);
    void RotateTo(int rotation);

signals:
    // A zoom beyond the first or last level, or a copy without a selection, was asked for.
    void beeped();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void buildMenus();
    void buildButtonBar();
    QAction *addButton(const QString &name, const char *icon, const QString &hint);
    void FormActivate();
    void SetFaxFile();
    void FaxViewerPageChange();
    void FaxViewerViewerError(int errorCode);
    void HelpButtonClick();
    void UncheckZoomChoices();
    void UncheckRotationChoices();
    void beep();
    // Runs a viewer request; an error it raises is shown, as for any command.
    void guarded(const std::function<void()> &request);

    QString m_faxFile;
    QString m_workFile;
    QString m_title;
    int m_zoomLevel = 100;
    bool m_firstActivation = true;

    TVfFaxViewer *FaxViewer;
    QLabel *StatusPanel;
    QToolBar *ButtonBar;
    QAction *FirstButton;
    QAction *PrevButton;
    QAction *NextButton;
    QAction *LastButton;
    QAction *m_printSlot;
    QAction *ZoomInButton;
    QAction *ZoomOutButton;
    QAction *Helpbutton;
    QAction *CloseButton;
    QMenuBar *MenuBar;
    QMenu *FileItem;
    QMenu *EditItem;
    QAction *CopyItem;
    QAction *SelectAllItem;
    QMenu *ViewItem;
    QAction *N25PercentItem;
    QAction *N50PercentItem;
    QAction *N75PercentItem;
    QAction *N100PercentItem;
    QAction *NoRotateItem;
    QAction *Rotate90Item;
    QAction *Rotate180Item;
    QAction *Rotate270Item;
};
