/*
 * Shows one fax file in a window with a menu bar, a tool bar and a status line around a viewer
 * control. The constructor only builds the window; the file is loaded once, by a timer started
 * from the first showEvent, so the file name and title must be set before that. Buttons and menu
 * items end in calls on the viewer control, which reports page changes and errors back through
 * signals. Page moves, zoom and rotation go through guarded, which turns a fax error into a
 * message box, while loading has its own handling. The zoom level kept here drives both the
 * viewer's scale and the check marks in the View menu.
 */
#include "faxviewerform.h"

#include "common/uihelpers.h"
#include "faxdoc/faxerrors.h"
#include "faxdoc/widgets/faxviewer.h"
#include "platform/helpwindow.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

// In the order of the items array in ZoomTo, which pairs the two by index.
constexpr int kZoomLevels[] = { 25, 50, 75, 100 };

// Modal: it returns only when the user has closed the box, and events go on being handled
// meanwhile.
void ShowError(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, QObject::tr("Error"), text, QMessageBox::Ok, parent);
    box.exec();
}

} // namespace

TFaxViewer::TFaxViewer(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FaxViewer"));
    setWindowTitle(tr("Fax Viewer "));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);

    FaxViewer = new TVfFaxViewer(this);
    FaxViewer->setObjectName(QStringLiteral("FaxViewerControl"));
    FaxViewer->SetScaling(false);
    FaxViewer->SetAutoScaleMode(asHalfWidth);
    FaxViewer->SetBusyCursor(Qt::WaitCursor);
    connect(FaxViewer, &TVfFaxViewer::OnPageChange, this, &TFaxViewer::FaxViewerPageChange);
    connect(FaxViewer, &TVfFaxViewer::OnViewerError, this, &TFaxViewer::FaxViewerViewerError);

    StatusPanel = new QLabel(tr("Loading..."), this);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    StatusPanel->setAlignment(Qt::AlignCenter);
    StatusPanel->setStyleSheet(QStringLiteral("color: blue"));
    StatusPanel->setContentsMargins(4, 3, 4, 3);

    // The buttons come first because buildMenus puts CloseButton into the File menu.
    buildButtonBar();
    buildMenus();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(6, 0, 6, 6);
    column->setSpacing(4);
    column->setMenuBar(MenuBar);
    column->addWidget(FaxViewer, 1);
    column->addWidget(StatusPanel);
    column->addWidget(ButtonBar);

    // The starting size, set before RestorePlacement so that a restored placement is not
    // overwritten.
    resize(760, 620);
    RestorePlacement(this);
}

// The hint serves as both the action's text and its tool tip. The bar shows icons only, but the
// text appears where the same action sits in a menu, as CloseButton does. The action belongs to
// the window, not to the bar.
QAction *TFaxViewer::addButton(const QString &name, const char *icon, const QString &hint)
{
    auto *action = new QAction(QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(icon))),
                               hint, this);
    action->setObjectName(name);
    action->setToolTip(hint);
    ButtonBar->addAction(action);
    return action;
}

void TFaxViewer::buildButtonBar()
{
    ButtonBar = new QToolBar(this);
    ButtonBar->setObjectName(QStringLiteral("ButtonBar"));
    ButtonBar->setIconSize(QSize(32, 32));
    ButtonBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    FirstButton = addButton(QStringLiteral("FirstButton"), "go-first", tr("First page"));
    PrevButton = addButton(QStringLiteral("PrevButton"), "go-previous", tr("Previous page"));
    NextButton = addButton(QStringLiteral("NextButton"), "go-next", tr("Next page"));
    LastButton = addButton(QStringLiteral("LastButton"), "go-last", tr("Last page"));
    // Hidden until SetFaxFile knows that there is more than one page to move between.
    for (QAction *page : { FirstButton, PrevButton, NextButton, LastButton })
        page->setVisible(false);
    m_printSlot = ButtonBar->addSeparator();
    ZoomInButton = addButton(QStringLiteral("ZoomInButton"), "zoom-in", tr("Zoom in"));
    ZoomOutButton = addButton(QStringLiteral("ZoomOutButton"), "zoom-out", tr("Zoom out"));
    ButtonBar->addSeparator();
    Helpbutton = addButton(QStringLiteral("Helpbutton"), "help-browser", tr("&Help"));
    // An empty widget that takes up the spare width and so pushes the Close button to the far end
    // of the bar.
    auto *stretch = new QWidget(ButtonBar);
    stretch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    ButtonBar->addWidget(stretch);
    CloseButton = addButton(QStringLiteral("CloseButton"), "window-close", tr("C&lose"));
    CloseButton->setShortcuts({ QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter) });

    connect(FirstButton, &QAction::triggered, this, &TFaxViewer::FirstButtonClick);
    connect(PrevButton, &QAction::triggered, this, &TFaxViewer::PrevButtonClick);
    connect(NextButton, &QAction::triggered, this, &TFaxViewer::NextButtonClick);
    connect(LastButton, &QAction::triggered, this, &TFaxViewer::LastButtonClick);
    connect(ZoomInButton, &QAction::triggered, this, &TFaxViewer::ZoomInButtonClick);
    connect(ZoomOutButton, &QAction::triggered, this, &TFaxViewer::ZoomOutButtonClick);
    connect(Helpbutton, &QAction::triggered, this, &TFaxViewer::HelpButtonClick);
    connect(CloseButton, &QAction::triggered, this, &QDialog::reject);
}

void TFaxViewer::buildMenus()
{
    MenuBar = new QMenuBar(this);
    FileItem = MenuBar->addMenu(tr("&File"));
    FileItem->setObjectName(QStringLiteral("FileItem"));
    FileItem->addAction(CloseButton);

    // Beyond the page display: the selection (drawn with the mouse) copied as a picture.
    EditItem = MenuBar->addMenu(tr("&Edit"));
    EditItem->setObjectName(QStringLiteral("EditItem"));
    CopyItem = EditItem->addAction(tr("&Copy"));
    CopyItem->setObjectName(QStringLiteral("CopyItem"));
    CopyItem->setShortcut(QKeySequence::Copy);
    SelectAllItem = EditItem->addAction(tr("Select &All"));
    SelectAllItem->setObjectName(QStringLiteral("SelectAllItem"));
    SelectAllItem->setShortcut(QKeySequence::SelectAll);
    connect(CopyItem, &QAction::triggered, this, [this] {
        if (FaxViewer->apwViewCopy() != 0)
            beep(); // nothing selected, or no file
    });
    connect(SelectAllItem, &QAction::triggered, this, [this] {
        if (FaxViewer->apwViewSelectAll() != 0)
            beep();
    });

    ViewItem = MenuBar->addMenu(tr("&View"));
    ViewItem->setObjectName(QStringLiteral("ViewItem"));
    // The items are checkable but not in an exclusive group, so ZoomTo and RotateTo clear the
    // other marks themselves.
    const auto item = [this](const char *name, const QString &text) {
        QAction *action = ViewItem->addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setCheckable(true);
        return action;
    };
    // The captions are twice the level: level 50 shows a page at the size "100%" means.
    N25PercentItem = item("N25PercentItem", tr("50%"));
    N50PercentItem = item("N50PercentItem", tr("100%"));
    N75PercentItem = item("N75PercentItem", tr("150%"));
    N100PercentItem = item("N100PercentItem", tr("200%"));
    ViewItem->addSeparator();
    NoRotateItem = item("NoRotateItem", tr("No rotation"));
    Rotate90Item = item("Rotate90Item", tr("Rotate 90 degrees"));
    Rotate180Item = item("Rotate180Item", tr("Rotate 180 degrees"));
    Rotate270Item = item("Rotate270Item", tr("Rotate 270 degrees"));

    connect(N25PercentItem, &QAction::triggered, this, [this] { ZoomTo(25); });
    connect(N50PercentItem, &QAction::triggered, this, [this] { ZoomTo(50); });
    connect(N75PercentItem, &QAction::triggered, this, [this] { ZoomTo(75); });
    connect(N100PercentItem, &QAction::triggered, this, [this] { ZoomTo(100); });
    connect(NoRotateItem, &QAction::triggered, this, [this] { RotateTo(0); });
    connect(Rotate90Item, &QAction::triggered, this, [this] { RotateTo(1); });
    connect(Rotate180Item, &QAction::triggered, this, [this] { RotateTo(2); });
    connect(Rotate270Item, &QAction::triggered, this, [this] { RotateTo(3); });
}

// Asks the viewer rather than m_workFile, which keeps its name even when loading has failed.
QString TFaxViewer::shownFile() const
{
    return FaxViewer->FileName();
}

// A page that fits starts at 50. A wider one does so too while the viewer has at least 37/150,
// about a quarter, of its width: for a page of 1728 pixels, a viewer of 748 gives 64 and level 50,
// one of 400 gives 34 and level 25. A page width of 0 returns early, so it never reaches the
// division.
int TFaxViewer::FirstZoomLevel(int pageWidth, int viewerWidth)
{
    if (pageWidth <= viewerWidth)
        return 50;
    const int v = static_cast<int>(std::floor(double(viewerWidth) / pageWidth * 150.0));
    return v >= 37 ? 50 : 25;
}

void TFaxViewer::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Loading waits until the show event is over: it needs the viewer's width as laid out, and it
    // may open an error box, which should not happen inside the event.
    if (m_firstActivation)
        QTimer::singleShot(0, this, &TFaxViewer::FormActivate);
}

// Esc, the Close action and the window's close button all arrive here through reject. The
// placement is saved first, while the window is still on screen, because QDialog::done hides it.
void TFaxViewer::done(int result)
{
    SavePlacement(this);
    QDialog::done(result);
}

void TFaxViewer::FormActivate()
{
    // Two shows before the timer fires would queue two calls; the second one stops here.
    if (!m_firstActivation)
        return;
    // Cleared before loading, because an error box opened there handles events and could let a
    // second queued call in.
    m_firstActivation = false;
    m_workFile = m_faxFile;
    UncheckZoomChoices();
    UncheckRotationChoices();
    SetFaxFile();
}

// Resets the scale to 1/1, loads the file, then picks the first zoom from the page width, which is
// known only after loading. FirstZoomLevel returns 25 or 50, so on the first load ZoomTo sees a
// change from the initial 100 and sets both the scale and the check mark.
void TFaxViewer::SetFaxFile()
{
    FaxViewer->StartUpdate();
    FaxViewer->SetScaling(false);
    FaxViewer->SetHorizMult(1);
    FaxViewer->SetHorizDiv(1);
    FaxViewer->SetVertMult(1);
    FaxViewer->SetVertDiv(1);
    FaxViewer->EndUpdate();
    try {
        FaxViewer->SetFileName(m_workFile);
        ZoomTo(FirstZoomLevel(FaxViewer->PageWidth(), FaxViewer->width()));
        // Called directly so that "Loading..." is replaced whether or not the viewer has signalled
        // a page change.
        FaxViewerPageChange();
    } catch (const EFaxError &) {
        // Leaves the viewer without a file name, which is how shownFile and FaxViewerPageChange
        // recognise a failed load.
        FaxViewer->SetFileName(QString());
        ShowError(this, tr("Error opening fax file"));
        StatusPanel->setText(tr("No file loaded"));
    }
    const bool pages = FaxViewer->PageCount() > 1;
    for (QAction *page : { FirstButton, PrevButton, NextButton, LastButton })
        page->setVisible(pages);
}

void TFaxViewer::FaxViewerPageChange()
{
    if (FaxViewer->FileName().isEmpty()) {
        StatusPanel->setText(tr("No file loaded"));
        return;
    }
    const QString page =
            tr("Page %1 of %2").arg(FaxViewer->CurrentPage()).arg(FaxViewer->PageCount());
    // With the title "Order" this gives "Order: Page 2 of 5". The title is joined on rather than
    // passed through arg, so a "%1" in it stays as it is. A title set later shows only at the next
    // page change.
    StatusPanel->setText(m_title.isEmpty() ? page : m_title + QStringLiteral(": ") + page);
}

// The box opens after the event that failed has been handled: a file dropped from another
// program waits for the end of the drop, which a box opened inside it would hold up.
void TFaxViewer::FaxViewerViewerError(int errorCode)
{
    const QString text = tr("Viewer error %1: %2")
                                 .arg(errorCode)
                                 .arg(QString::fromStdString(FaxErrorText(errorCode)));
    // The text is made now and captured by value. With this window as the context, the queued call
    // is dropped if the window is destroyed first.
    QMetaObject::invokeMethod(
            this, [this, text] { ShowError(this, text); }, Qt::QueuedConnection);
}

// Catches EFaxError only; other exceptions pass through to the caller. After an error the box is
// closed first, then the caller carries on with its next statement.
void TFaxViewer::guarded(const std::function<void()> &request)
{
    try {
        request();
    } catch (const EFaxError &error) {
        ShowError(this, QString::fromStdString(error.what()));
    }
}

// Like the other three page handlers, this only asks the viewer to move; the status line is
// rewritten by FaxViewerPageChange when the viewer signals the change.
void TFaxViewer::FirstButtonClick()
{
    guarded([this] { FaxViewer->GoFirstPage(); });
}

void TFaxViewer::PrevButtonClick()
{
    guarded([this] { FaxViewer->GoPrevPage(); });
}

void TFaxViewer::NextButtonClick()
{
    guarded([this] { FaxViewer->GoNextPage(); });
}

void TFaxViewer::LastButtonClick()
{
    guarded([this] { FaxViewer->GoLastPage(); });
}

void TFaxViewer::beep()
{
    // The class name is needed: a plain beep() here would call this method again without end.
    QApplication::beep();
    emit beeped();
}

// Testing for exactly 100, and for 25 in ZoomOutButtonClick, is enough only because levels move in
// steps of 25. ZoomTo does not check its argument, so its callers must pass one of kZoomLevels.
void TFaxViewer::ZoomInButtonClick()
{
    if (m_zoomLevel == 100)
        beep();
    else
        ZoomTo(m_zoomLevel + 25);
}

void TFaxViewer::ZoomOutButtonClick()
{
    if (m_zoomLevel == 25)
        beep();
    else
        ZoomTo(m_zoomLevel - 25);
}

void TFaxViewer::ZoomTo(int level)
{
    if (level == m_zoomLevel)
        return;
    m_zoomLevel = level;
    guarded([this, level] {
        // Full size turns scaling off instead of setting 100/100. The other levels become a
        // fraction of 100, so 75 gives 75/100 in both directions.
        if (level == 100) {
            FaxViewer->SetScaling(false);
            return;
        }
        FaxViewer->StartUpdate();
        FaxViewer->SetScaling(true);
        FaxViewer->SetHorizMult(unsigned(level));
        FaxViewer->SetVertMult(unsigned(level));
        FaxViewer->SetHorizDiv(100);
        FaxViewer->SetVertDiv(100);
        FaxViewer->EndUpdate();
    });
    UncheckZoomChoices();
    QAction *items[] = { N25PercentItem, N50PercentItem, N75PercentItem, N100PercentItem };
    for (int i = 0; i < 4; ++i)
        items[i]->setChecked(kZoomLevels[i] == level);
}

// The rotation counts quarter turns, 0 to 3. Qt has already toggled the clicked item when this
// runs, so all four marks are cleared and the chosen one is set again, even if it was the current
// one.
void TFaxViewer::RotateTo(int rotation)
{
    guarded([this, rotation] { FaxViewer->SetPageRotation(rotation); });
    UncheckRotationChoices();
    QAction *items[] = { NoRotateItem, Rotate90Item, Rotate180Item, Rotate270Item };
    // The mask keeps the index inside the array: 4 marks item 0 and -1 marks item 3.
    items[rotation & 3]->setChecked(true);
}

void TFaxViewer::UncheckZoomChoices()
{
    for (QAction *item : { N25PercentItem, N50PercentItem, N75PercentItem, N100PercentItem })
        item->setChecked(false);
}

void TFaxViewer::UncheckRotationChoices()
{
    for (QAction *item : { NoRotateItem, Rotate90Item, Rotate180Item, Rotate270Item })
        item->setChecked(false);
}

void TFaxViewer::HelpButtonClick()
{
    ShowHelp(HelpContext::FaxViewer);
}
