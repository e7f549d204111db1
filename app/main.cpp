#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnelion"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Varnelion"));
    window.show();
    return app.exec();
}
