// A file offered for dragging, as a file manager offers it: press on the window and drag the
// file onto another program's window. Usage: journey_dragsource FILE
#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <cstdio>

namespace {

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

class DragSource : public QLabel
{
public:
    explicit DragSource(const QString &file) : QLabel(file), m_file(file) { }

protected:
    void mousePressEvent(QMouseEvent *event) override { m_pressedAt = event->position(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton)
            || (event->position() - m_pressedAt).manhattanLength()
                    < QApplication::startDragDistance())
            return;
        auto *data = new QMimeData;
        data->setUrls({ QUrl::fromLocalFile(m_file) });
        QDrag drag(this);
        drag.setMimeData(data);
        // What the drag meets, for the test that moves the mouse: it lets go once a window
        // has taken the offer.
        say("dragging");
        connect(&drag, &QDrag::actionChanged, this,
                [](Qt::DropAction action) { say(action == Qt::CopyAction ? "accepted" : "refused"); });
        say(drag.exec(Qt::CopyAction) == Qt::CopyAction ? "dropped" : "not dropped");
    }

private:
    QString m_file;
    QPointF m_pressedAt;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 2)
        return 2;
    DragSource source(QString::fromLocal8Bit(argv[1]));
    source.setWindowTitle(QStringLiteral("Drag source"));
    source.resize(240, 120);
    source.show();
    return app.exec();
}
