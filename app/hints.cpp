#include "hints.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>

namespace {

// Swallows tool tip requests while hints are off.
class HintFilter : public QObject
{
public:
    bool enabled = true;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!enabled && event->type() == QEvent::ToolTip)
            return true;
        return QObject::eventFilter(watched, event);
    }
};

HintFilter *hintFilter()
{
    static HintFilter *filter = [] {
        auto *f = new HintFilter;
        f->setParent(qApp);
        qApp->installEventFilter(f);
        return f;
    }();
    return filter;
}

class ProgramStyle : public QProxyStyle
{
public:
    ProgramStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) { }

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return 1200;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    // Fusion outlines a scroll bar with translucent lines, which the raster engine blends pixel by
    // pixel and hands to its helper threads, waiting for them: on a busy machine each such wait
    // costs milliseconds, and a window that repaints often (a send's status) stutters. A scroll
    // bar is drawn once per look and size, then copied.
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget) const override
    {
        const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
        // A scroll bar widget draws itself at its origin; anything else is drawn as it comes.
        if (control != CC_ScrollBar || !bar || option->rect.isEmpty()
            || option->rect.topLeft() != QPoint(0, 0)) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const qreal ratio = painter->device()->devicePixelRatio();
        const QString key = scrollBarKey(*bar, ratio);
        QPixmap picture;
        if (!QPixmapCache::find(key, &picture)) {
            picture = QPixmap(option->rect.size() * ratio);
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            QPainter onPicture(&picture);
            QProxyStyle::drawComplexControl(control, bar, &onPicture, widget);
            onPicture.end();
            QPixmapCache::insert(key, picture);
        }
        painter->drawPixmap(QPoint(0, 0), picture);
    }

private:
    // Everything Fusion's scroll bar drawing depends on.
    static QString scrollBarKey(const QStyleOptionSlider &bar, qreal ratio)
    {
        return QStringLiteral("vn-scrollbar-%1-%2-%3-%4-%5-%6-%7-%8-%9-%10-%11-%12-%13-%14")
                .arg(bar.rect.width())
                .arg(bar.rect.height())
                .arg(int(bar.orientation))
                .arg(int(bar.state))
                .arg(int(bar.subControls))
                .arg(int(bar.activeSubControls))
                .arg(bar.minimum)
                .arg(bar.maximum)
                .arg(bar.sliderPosition)
                .arg(bar.pageStep)
                .arg(int(bar.upsideDown) * 2 + int(bar.direction == Qt::RightToLeft))
                .arg(bar.palette.cacheKey())
                .arg(ratio)
                .arg(bar.fontMetrics.height());
    }
};

} // namespace

void SetHintsEnabled(bool enabled)
{
    hintFilter()->enabled = enabled;
}

bool HintsEnabled()
{
    return hintFilter()->enabled;
}

void InstallProgramStyle()
{
    QApplication::setStyle(new ProgramStyle);
}
