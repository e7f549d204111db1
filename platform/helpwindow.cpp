#include "helpwindow.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWindow>

namespace {

const QString HelpRoot = QStringLiteral("qrc:/help/");

// contexts.txt: one "number page.html#anchor" per line.
const QHash<int, QString> &contextTable()
{
    static const QHash<int, QString> table = [] {
        QHash<int, QString> map;
        QFile file(QStringLiteral(":/help/contexts.txt"));
        if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            while (!file.atEnd()) {
                const QList<QByteArray> parts = file.readLine().simplified().split(' ');
                bool ok = false;
                const int number = parts.size() == 2 ? parts[0].toInt(&ok) : 0;
                if (ok)
                    map.insert(number, QString::fromUtf8(parts[1]));
            }
        }
        return map;
    }();
    return table;
}

} // namespace

QString HelpPageForContext(int context)
{
    return contextTable().value(context);
}

HelpWindow::HelpWindow(QWidget *parent)
    : QWidget(parent, Qt::Window), m_browser(new QTextBrowser(this))
{
    setWindowTitle(tr("Varnelion Help"));
    setAttribute(Qt::WA_DeleteOnClose);
    m_browser->setOpenExternalLinks(true);
    QFile css(QStringLiteral(":/help/help.css"));
    if (css.open(QIODevice::ReadOnly))
        m_browser->document()->setDefaultStyleSheet(QString::fromUtf8(css.readAll()));

    auto *back = new QPushButton(tr("&Back"), this);
    auto *contents = new QPushButton(tr("&Contents"), this);
    auto *close = new QPushButton(tr("C&lose"), this);
    back->setEnabled(false);
    connect(back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(contents, &QPushButton::clicked, this, [this] { showContext(HelpContext::Contents); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(back);
    buttons->addWidget(contents);
    buttons->addStretch();
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_browser);
    resize(720, 620);
}

void HelpWindow::showContext(int context)
{
    QString page = HelpPageForContext(context);
    if (page.isEmpty())
        page = QStringLiteral("index.html");
    m_browser->setSource(QUrl(HelpRoot + page));
}

bool HelpWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowBlocked)
        followModalWindow();
    return QWidget::event(event);
}

// A modal dialog blocks every window but its own. Help is read while dialogs are open, so the
// help window joins the topmost modal dialog as its transient window and stays usable; it is
// never a child widget, so it outlives the dialog. When that dialog goes, the help window moves
// on to the dialog below it (or to none).
void HelpWindow::followModalWindow()
{
    QWindow *own = windowHandle();
    QWindow *modal = QGuiApplication::modalWindow();
    if (!own || modal == own || own->transientParent() == modal)
        return;
    own->setTransientParent(modal);
    if (modal) {
        // Queued: the dialog leaves the list of modal windows only after it has been hidden.
        connect(modal, &QWindow::visibleChanged, this, &HelpWindow::followModalWindow,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
        connect(modal, &QObject::destroyed, this, &HelpWindow::followModalWindow,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    }
}

QString HelpWindow::currentSource() const
{
    return m_browser->source().toString();
}

void ShowHelp(int context)
{
    static QPointer<HelpWindow> window;
    if (!window)
        window = new HelpWindow;
    window->showContext(context);
    window->show();
    window->raise();
    window->activateWindow();
}

void InstallHelpKey(QWidget *window, int context)
{
    auto *key = new QShortcut(QKeySequence::HelpContents, window);
    QObject::connect(key, &QShortcut::activated, window, [context] { ShowHelp(context); });
}
