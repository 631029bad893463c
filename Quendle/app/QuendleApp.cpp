// The menu-bar application's entry, called by the executable once it knows the process is the app.
#include <QApplication>

extern "C" __attribute__((visibility("default"))) int quendleAppMain(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return app.exec();
}
