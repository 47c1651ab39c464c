// main() of the Qt test programs: one QApplication for every test in the program.
// gtest_discover_tests runs the program at build time without the tests' environment, so with no
// platform and no display chosen it falls back to offscreen rendering with the software scene graph.

#include <cstdlib>

#include <QApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    // The sign-in view's web engine needs contexts shared before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    if (QApplication::platformName() == "offscreen")
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    return RUN_ALL_TESTS();
}
