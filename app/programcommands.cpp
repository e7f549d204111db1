/*
 * Runs the window's program-wide commands, each through a modal dialog on the stack or a write to
 * the global settings.
 */
#include "programcommands.h"

#include "app/hints.h"
#include "app/listpane.h"
#include "app/preferences.h"
#include "app/rebuildind.h"
#include "app/splashform.h"
#include "common/settings.h"
#include "common/uihelpers.h"

#include <QPushButton>

void RebuildIndexes(QWidget *parent, ListPane &outgoing, ListPane &received)
{
    if (!outgoing.table() || !received.table())
        return;
    outgoing.suspend();
    received.suspend();
    {
        // This block destroys the dialog, which holds both table pointers, before the lists
        // resume.
        TRebuildInd dialog(outgoing.table(), received.table(), parent);
        dialog.adjustSize();
        CentreForm(&dialog);
        dialog.exec();
    }
    // Set before resume(), so the lists come back already filtered.
    outgoing.table()->setFilter(ArchiveFilter);
    received.table()->setFilter(ArchiveFilter);
    outgoing.resume();
    received.resume();
}

void EditPreferences(QWidget *parent)
{
    const bool firstRun = PortNeverSet;
    // Cleared before the dialog opens, so a later call passes false even if this one is cancelled.
    PortNeverSet = false;
    ExecutePreferences(parent, firstRun);
}

void ShowAboutBox(QWidget *parent)
{
    TSplashform box(parent);
    box.Okbutton->setVisible(true);
    box.adjustSize();
    CentreForm(&box);
    box.exec();
}

void SetShowHints(bool on)
{
    ProgramSettings.ShowHints = on;
    WriteSettings();
    SetHintsEnabled(on);
}
