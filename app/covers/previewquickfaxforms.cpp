/*
 * Lets the user pick a cover template from a folder while looking at its picture and description.
 * The caller fills the list with setDirectory() and may set SelectedName to the template to start
 * on; no row is current until showEvent() picks one. From then on a change of row goes through
 * FileListBox1Change(), which loads the files beside the template and updates SelectedName. The
 * name therefore follows the browsing even when the dialog is cancelled, so a caller has to check
 * the dialog's result before using it.
 */
#include "previewquickfaxforms.h"

#include "app/records/beep.h"
#include "common/folders.h"
#include "common/uihelpers.h"
#include "platform/helpwindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The preview pictures are page-sized; the box shows them at this size, their white margins
// cut by the offset.
constexpr QSize PreviewSize(816, 1056);
// The cut is made at the left and top: the container is 816 - 86 = 730 by 1056 - 100 = 956 pixels,
// so the picture's right and bottom edges meet those of the container.
constexpr QPoint PreviewOffset(-86, -100);

// Builds the path from the folder, the base name and an extension given with its dot. Only the
// last suffix is replaced: A.B.FCT with ".bmp" becomes A.B.bmp.
QString sibling(const QString &file, const char *extension)
{
    const QFileInfo info(file);
    return ResolvePathCase(info.path() + QLatin1Char('/') + info.completeBaseName()
                           + QLatin1String(extension));
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    MakeBold(label);
    return label;
}

} // namespace

TPreviewQuickFaxForms::TPreviewQuickFaxForms(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Select  Fax Cover Template"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(true);

    FileListBox1 = new QListWidget(this);
    FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
    FileListBox1->setToolTip(tr("Select the fax cover form to use as a template"));
    FileListBox1->setMinimumWidth(180);
    FileListBox1->setMaximumWidth(240);
    FileListBox1->setSpacing(2);

    // The picture sits in a page-white box; its container is smaller than the picture by the
    // offset, so the page's margins stay out of view.
    auto *page = new QWidget;
    page->setFixedSize(PreviewSize.width() + PreviewOffset.x(),
                       PreviewSize.height() + PreviewOffset.y());
    page->setAutoFillBackground(true);
    Image1 = new QLabel(page);
    Image1->setObjectName(QStringLiteral("Image1"));
    // Stretches a bitmap of whatever size to the geometry below, which the offset relies on.
    Image1->setScaledContents(true);
    Image1->setGeometry(QRect(PreviewOffset, PreviewSize));
    PreviewBox = new QScrollArea(this);
    PreviewBox->setObjectName(QStringLiteral("PreviewBox"));
    QPalette white = PreviewBox->palette();
    white.setColor(QPalette::Window, Qt::white);
    PreviewBox->setPalette(white);
    page->setPalette(white);
    PreviewBox->setBackgroundRole(QPalette::Window);
    // The scroll area takes ownership of page, which was created without a parent, and scrolls
    // over its fixed size.
    PreviewBox->setWidget(page);
    PreviewBox->setMinimumSize(420, 380);

    DescriptionPanel = new QLabel(this);
    DescriptionPanel->setObjectName(QStringLiteral("DescriptionPanel"));
    MakeBold(DescriptionPanel);
    DescriptionPanel->setFrameShape(QFrame::StyledPanel);
    DescriptionPanel->setContentsMargins(10, 6, 10, 6);
    DescriptionPanel->setMinimumHeight(DescriptionPanel->fontMetrics().height() + 16);

    Helpbutton = new QPushButton(tr("Help"), this);
    OKButton = new QPushButton(tr("Ok"), this);
    OKButton->setDefault(true);
    OKButton->setToolTip(tr("Click to accept selection"));
    Cancelbutton = new QPushButton(tr("Cancel"), this);

    auto *left = new QVBoxLayout;
    left->addWidget(caption(tr("Fax Cover Templates"), this));
    left->addWidget(FileListBox1, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(caption(tr("Preview"), this));
    right->addWidget(PreviewBox, 1);
    auto *columns = new QHBoxLayout;
    columns->setSpacing(12);
    columns->addLayout(left, 0);
    columns->addLayout(right, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Helpbutton);
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(Cancelbutton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 12);
    layout->setSpacing(10);
    layout->addLayout(columns, 1);
    layout->addWidget(DescriptionPanel);
    layout->addLayout(buttons);
    resize(680, 560);

    connect(FileListBox1, &QListWidget::currentRowChanged, this,
            &TPreviewQuickFaxForms::FileListBox1Change);
    connect(FileListBox1, &QListWidget::itemDoubleClicked, this,
            &TPreviewQuickFaxForms::OKButtonClick);
    connect(OKButton, &QPushButton::clicked, this, &TPreviewQuickFaxForms::OKButtonClick);
    connect(Cancelbutton, &QPushButton::clicked, this, &QDialog::reject);
    connect(Helpbutton, &QPushButton::clicked, this, [] { ShowHelp(HelpContext::CoverChooser); });
    InstallHelpKey(this, HelpContext::CoverChooser);

    // Comes after resize(), so that the default size cannot overwrite a restored one; done() does
    // the saving.
    RestorePlacement(this);
}

void TPreviewQuickFaxForms::setDirectory(const QString &folder)
{
    m_folder = folder;
    QDir dir(folder);
    // Name filters ignore case, as the templates' own file system did.
    const QStringList files =
            dir.entryList({ QStringLiteral("*.FCT") }, QDir::Files, QDir::Name | QDir::IgnoreCase);
    // With the list's signals blocked, clearing and filling do not run FileListBox1Change(), so
    // SelectedName survives until showEvent() looks for it.
    const QSignalBlocker quiet(FileListBox1);
    FileListBox1->clear();
    FileListBox1->addItems(files);
    FileListBox1->setCurrentRow(-1);
}

void TPreviewQuickFaxForms::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A row that is already current is kept when the dialog is shown again.
    if (FileListBox1->count() == 0 || FileListBox1->currentRow() >= 0)
        return;
    // The first template is taken when SelectedName is empty or not in the list.
    int row = 0;
    for (int i = 0; i < FileListBox1->count(); ++i)
        if (FileListBox1->item(i)->text().compare(SelectedName, Qt::CaseInsensitive) == 0) {
            row = i;
            break;
        }
    // The row is set silently and the handler called directly, so it runs once for the opening
    // selection.
    const QSignalBlocker quiet(FileListBox1);
    FileListBox1->setCurrentRow(row);
    FileListBox1Change();
}

void TPreviewQuickFaxForms::FileListBox1Change()
{
    QListWidgetItem *item = FileListBox1->currentItem();
    if (!item)
        return;
    const QString file = QDir(m_folder).filePath(item->text());
    const QString picture = sibling(file, ".bmp");
    QPixmap preview;
    if (QFileInfo(picture).isFile() && preview.load(picture))
        Image1->setPixmap(preview);
    else
        ShowInformation(tr("Image not available"));
    // Set whether or not the picture could be loaded: a template without a preview can still be
    // chosen.
    SelectedName = item->text();
    QFile description(sibling(file, ".des"));
    if (description.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromLatin1(description.readAll());
        // Keeps the text before the first LF and drops the CR of a CR LF ending: "Letter\r\nNotes"
        // shows as "Letter".
        DescriptionPanel->setText(text.section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('\r')));
    }
}

void TPreviewQuickFaxForms::OKButtonClick()
{
    // Without a current row there is no template to accept, so the dialog stays open.
    if (!FileListBox1->currentItem()) {
        CommandBeep();
        return;
    }
    accept();
}

void TPreviewQuickFaxForms::done(int result)
{
    // accept() and reject() both end in done(), so the placement is saved for either result, and
    // before QDialog::done() hides the window.
    SavePlacement(this);
    QDialog::done(result);
}
