#pragma once

#include "coverbuilder.h"
#include "coverelement.h"
#include "faxtestutil.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace covertest {

// Values with every string set, no flags.
TCoverValues sampleValues();

// The page a template draws, as MakeCoverFax draws it (white page, white starting fill).
MonoBitmap renderFile(const QString &templateFile, const TCoverValues &values = sampleValues(),
                      const QStringList &messageLines = {});
MonoBitmap render(faxtest::TempDir &dir, const std::vector<CoverElement> &elements,
                  const TCoverValues &values = sampleValues(),
                  const QStringList &messageLines = {});

// The only page of an APF file as netpbm's g3topbm decodes it.
MonoBitmap decodeOnlyPage(faxtest::TempDir &dir, const std::string &apfFile);

// Where a drawn page lands on the fax: behind the converter's 50-pixel left margin, cut at the
// line's end.
MonoBitmap asFaxed(const MonoBitmap &page);

bool isBlank(const MonoBitmap &page);
int blackPixels(const MonoBitmap &page, int x1, int y1, int x2, int y2); // x2, y2 excluded

CoverElement textElement(int left, int top, const std::string &text, int size = 14);

} // namespace covertest
