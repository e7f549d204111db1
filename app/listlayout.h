#pragma once

#include <QString>

class ListPane;

// A list's column layout in two text files of one value per line (CR LF): base + ".gco" holds
// the field names in list order, hidden fields included; base + ".gcs" the widths in pixels of
// the shown columns, after a first line for the record indicator column. Saving replaces both
// files; loading applies what fits and skips unknown fields and lines that are not widths.
void SaveListLayout(const ListPane &list, const QString &base);
void LoadListLayout(ListPane &list, const QString &base);
