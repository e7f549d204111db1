#include "listlayout.h"

#include "app/listpane.h"

#include <QFile>
#include <QHeaderView>
#include <QSaveFile>
#include <QTableView>

namespace {

// Out.gcs starts with the width of the record indicator column of the list's original form;
// the current row is shown by its selection here, but the file keeps the line.
constexpr int IndicatorColumnWidth = 11;

QList<QByteArray> readLines(const QString &path)
{
    QList<QByteArray> lines;
    QFile file(path);
    // A layout file is a few short lines; anything far bigger is not one of ours.
    if (file.open(QIODevice::ReadOnly) && file.size() < 64 * 1024)
        for (const QByteArray &line : file.readAll().split('\n'))
            lines.append(line.trimmed());
    return lines;
}

} // namespace

void SaveListLayout(const ListPane &list, const QString &base)
{
    const QHeaderView *header = list.view()->horizontalHeader();
    const QList<ListColumn> &columns = list.model()->columns();
    QByteArray order, widths;
    widths += QByteArray::number(IndicatorColumnWidth) + "\r\n";
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        order += columns[logical].field.toLatin1() + "\r\n";
        if (!header->isSectionHidden(logical))
            widths += QByteArray::number(header->sectionSize(logical)) + "\r\n";
    }
    for (const auto &[suffix, content] :
         { std::pair{ ".gco", order }, std::pair{ ".gcs", widths } }) {
        QSaveFile file(base + QLatin1String(suffix));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(content);
            file.commit();
        }
    }
}

void LoadListLayout(ListPane &list, const QString &base)
{
    QHeaderView *header = list.view()->horizontalHeader();
    const QList<QByteArray> order = readLines(base + QLatin1String(".gco"));
    for (int i = 0; i < order.size() && i < header->count(); ++i) {
        const int logical = list.model()->columnOfField(QString::fromLatin1(order[i]));
        if (logical >= 0)
            header->moveSection(header->visualIndex(logical), i);
    }
    const QList<QByteArray> widths = readLines(base + QLatin1String(".gcs"));
    QList<int> shownColumns;
    for (int visual = 0; visual < header->count(); ++visual)
        if (!header->isSectionHidden(header->logicalIndex(visual)))
            shownColumns.append(header->logicalIndex(visual));
    // Line 0 is the record indicator column, which keeps its own width here.
    for (int i = 1; i < widths.size() && i <= shownColumns.size(); ++i) {
        bool ok = false;
        const int width = widths[i].toInt(&ok);
        if (ok && width > 0 && width <= 10000)
            header->resizeSection(shownColumns[i - 1], width);
    }
}
