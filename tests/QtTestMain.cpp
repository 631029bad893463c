// The main of the Qt test areas: a QApplication on the offscreen platform unless the environment
// chooses another (the X server tests run under xvfb-run with QT_QPA_PLATFORM=xcb), then every test.
// Qt Quick draws with its software renderer, as in the app: no OpenGL driver is loaded.
#include <QApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery only lists the tests; it needs no display and no application.
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
