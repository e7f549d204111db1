#pragma once

#include <QString>

class TMainScreen;

// The main window's commands that change one fax record together with the files it names. Each
// acts on the current record of the list on the active tab and changes only the tables and
// files: the lists and the enabled commands follow the tables by themselves. A command that
// makes a fax returns its record number (0 when it made none) for the window to make current.
// Edit, Delete and Archive remember the record before they ask and change that record
// afterwards, whatever was added to the table meanwhile.

// Edit: the received fax's notes, the cover editor for an outgoing fax with a cover, else the
// fax information editor.
void EditButtonClick(TMainScreen &window);
void EditAPFFax(TMainScreen &window);
void EditReceivedFax(TMainScreen &window);

// Clone: a new outgoing fax with copies of the files, subject "[clone]" + subject.
int CloneButtonClick(TMainScreen &window);
// documentPath and coverPath are full paths, either may be empty. A cover is copied only with
// its values file.
int CloneAPFFax(TMainScreen &window, const QString &documentPath, const QString &coverPath,
                const QString &phone, const QString &recipient, const QString &subject);

// Delete: the cover, the body or the whole outgoing fax; a received fax with its file.
void DeleteButtonClick(TMainScreen &window);
void DeleteFromSend(TMainScreen &window);
void DeleteFromRec(TMainScreen &window);

// Archive or UnArchive: flips ARCHIVED of the current record.
void ArchivebuttonClick(TMainScreen &window);

// Forward: the received fax's file becomes the body of a new outgoing fax.
int ForwardButtonClick(TMainScreen &window);

// Asked before Send: a fax without a number (one kept from before numbers were required) is
// refused with a message, and nothing is dialled.
bool CurrentFaxHasNumber(TMainScreen &window);
