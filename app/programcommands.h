#pragma once

class ListPane;
class QWidget;

// Commands that concern the program rather than one fax: index rebuild, preferences, the
// About box and hints. Each ends where the window's enabling is recomputed by the caller.

// Runs the rebuild dialog over both fax tables while their lists let go of them, then shows
// the lists again under ArchiveFilter at the records that were current.
void RebuildIndexes(QWidget *parent, ListPane &outgoing, ListPane &received);
// The Preferences dialog; the first one after a start without a chosen port asks the user
// about himself first.
void EditPreferences(QWidget *parent);
void ShowAboutBox(QWidget *parent);
// Saves the choice and switches the program's pop-up hints.
void SetShowHints(bool on);
