/*
 * Builds the About box together with the text and the picture it shows. PlatformLine puts its
 * sentence together from build-time and run-time facts, and ProductLogo paints its picture in
 * code, with no image file. The constructor calls each of them once, so both are fixed when the
 * box is created.
 */
#include "splashform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLibraryInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>
#include <QVersionNumber>

// The word size and the three named systems are settled when the program is built, so a 32-bit
// build says 32 even on a 64-bit system. The Qt version is that of the library loaded at run time.
QString PlatformLine()
{
    QString system;
#if defined(Q_OS_WIN)
    system = QStringLiteral("Windows");
#elif defined(Q_OS_MACOS)
    system = QStringLiteral("macOS");
#elif defined(Q_OS_LINUX)
    system = QStringLiteral("Linux");
#else
    system = QSysInfo::kernelType();
#endif
    const QVersionNumber qt = QLibraryInfo::version();
    return QStringLiteral("%1-bit version for %2, Qt %3.%4")
            .arg(QSysInfo::WordSize)
            .arg(system)
            .arg(qt.majorVersion())
            .arg(qt.minorVersion());
}

// Shapes are given on a 64 by 64 grid and scaled: at size 96 the factor is 1.5, so the tile's 2 to
// 62 becomes 3 to 93. Later shapes cover earlier ones, so their order matters. The size must be
// positive.
QPixmap ProductLogo(int size)
{
    QPixmap pixmap(size, size);
    // A new pixmap has undefined content, which would show around the tile's round corners.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);

    // A rounded blue tile with a fax page leaving it.
    QLinearGradient tile(0, 0, 0, 64);
    tile.setColorAt(0, QColor(0x3d, 0x8b, 0xd9));
    tile.setColorAt(1, QColor(0x1c, 0x5a, 0xa6));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

    QPainterPath page;
    page.moveTo(18, 10);
    page.lineTo(40, 10);
    page.lineTo(48, 18);
    page.lineTo(48, 46);
    page.lineTo(18, 46);
    page.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.setBrush(QColor(0xc8, 0xd8, 0xec));
    QPainterPath fold;
    fold.moveTo(40, 10);
    fold.lineTo(40, 18);
    fold.lineTo(48, 18);
    fold.closeSubpath();
    p.drawPath(fold);
    p.setPen(QPen(QColor(0x7a, 0x8c, 0xa3), 2, Qt::SolidLine, Qt::RoundCap));
    for (int y = 24; y <= 40; y += 5)
        p.drawLine(QPointF(23, y), QPointF(y == 40 ? 34 : 43, y));

    // The machine's slot.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x10, 0x2f, 0x5a));
    // Starts at 44 while the page reaches down to 46, so it hides the page's lower edge.
    p.drawRoundedRect(QRectF(10, 44, 44, 10), 4, 4);
    p.setBrush(QColor(0x7c, 0xe0, 0x8c));
    p.drawEllipse(QPointF(47, 49), 2, 2);
    return pixmap;
}

TSplashform::TSplashform(QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint
                      | Qt::WindowCloseButtonHint)
{
    setWindowTitle(tr("About Varnelion"));

    Image1 = new QLabel(this);
    Image1->setPixmap(ProductLogo(96));
    auto *title = new QLabel(QStringLiteral("Varnelion"), this);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    title->setFont(big);
    auto *tagline = new QLabel(tr("Fax manager for fax modems"), this);
    Label4 = new QLabel(tr("Version 2.7m"), this);
    Label3216 = new QLabel(PlatformLine(), this);
    QPalette dim = Label3216->palette();
    dim.setColor(QPalette::WindowText, dim.color(QPalette::PlaceholderText));
    Label3216->setPalette(dim);
    tagline->setPalette(dim);

    Okbutton = new QPushButton(tr("OK"), this);
    Okbutton->setDefault(true);
    // Hidden explicitly, so showing the dialog does not bring it up; it appears only after
    // setVisible(true). Until then Esc or the title bar closes the box.
    Okbutton->setVisible(false);
    connect(Okbutton, &QPushButton::clicked, this, &QDialog::accept);

    auto *text = new QVBoxLayout;
    text->setSpacing(4);
    text->addWidget(title);
    text->addWidget(tagline);
    text->addSpacing(10);
    text->addWidget(Label4);
    text->addWidget(Label3216);
    text->addStretch();
    auto *top = new QHBoxLayout;
    top->setSpacing(20);
    top->addWidget(Image1, 0, Qt::AlignTop);
    top->addLayout(text);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Okbutton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->addLayout(top);
    layout->addSpacing(12);
    layout->addLayout(buttons);
    // Keeps the window at its size hint: the user cannot resize it, and it refits itself if
    // Okbutton is made visible.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}
