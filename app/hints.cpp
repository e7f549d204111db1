#include "hints.h"

#include <QApplication>
#include <QEvent>
#include <QProxyStyle>
#include <QStyleFactory>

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
