#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Stampa Quarnel"));
    window.setWindowTitle(QStringLiteral("Stampa Quarnel"));
    window.resize(508, 449);
    window.show();
    return app.exec();
}
