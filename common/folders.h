#pragma once

#include <QString>

// Where Varnelion keeps its files. Every folder path ends with a '/'.
//
// HomeFolder is the folder of the running executable when that folder is writable (a build tree
// or a portable install); otherwise, and always for an installed program (see
// InstalledDataFolder), $XDG_DATA_HOME/varnelion/ (default ~/.local/share/varnelion/).
QString HomeFolder();
// The read-only data of an installed program, <prefix>/share/varnelion/ beside <prefix>/bin/
// (the shipped cover templates); empty when the program runs from a build tree.
QString InstalledDataFolder();
// Tests and tools point the program at another home folder; an empty path restores the rule above.
void SetHomeFolderOverride(const QString &folder);

QString SendFolder(); // HomeFolder + "SEND/"
QString ReceiveFolder(); // HomeFolder + "Receive/", whatever case the folder has on disk
QString CoversFolder(); // HomeFolder + "Covers/"
QString IniFilePath(); // HomeFolder + "VN.INI"

// Creates a folder and its missing parents; never reports failure.
void ForceFolder(const QString &path);
// Creates the SEND and Receive folders; a failure of one does not stop the other.
void CreateWorkFolders();

// First free name prefix + five digits + ".APF" in SendFolder / HomeFolder. The counter starts
// at 0 every time, so freed numbers are reused; at 99999 the name is returned even if it exists.
QString NextSendFileName(const QString &prefix);
QString NextWorkFileName(const QString &prefix);

// Copies source to destination in 2048-byte blocks. False (and nothing done) when both names are
// the same text, or when either file cannot be opened.
bool CopyFileBlocks(const QString &source, const QString &destination);

// Resolves a path on a case-sensitive file system the way a case-blind one would: each existing
// component is matched without regard to case ("receive/FAX00001.apf" finds
// "Receive/FAX00001.APF"). Components that do not exist are kept as written.
QString ResolvePathCase(const QString &path);
