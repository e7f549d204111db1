#include "mainscreen.h"

#include "platform/helpwindow.h"

#include <QLabel>
#include <QMenuBar>

TMainScreen::TMainScreen(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Varnelion"));
    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("E&xit"), this, &QWidget::close);
    QMenu *help = menuBar()->addMenu(tr("&Help"));
    help->addAction(tr("&Contents"), this, [] { ShowHelp(HelpContext::Contents); });
    help->addAction(tr("&Troubleshooting Tips"), this, [] { ShowHelp(HelpContext::TroubleshootingTips); });
    resize(900, 600);
}

void TMainScreen::wakeUp()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}
