#pragma once

// The main QML in a window of the application's size, against the stand-in singletons, on an
// animation clock that only the test moves on (clock): its fades, animations and Timers run
// in the test's time, never in the machine's. Every QML warning the engine reports during a test
// fails it.

#include <memory>
#include <ostream>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "tests/support/AnimationClock.h"
#include "tests/support/QmlStandIns.h"
#include "tests/support/QtTimers.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace kiv::test {

class MainQmlFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        standIns = &QmlStandIns::fresh();
        clock = std::make_unique<AnimationClock>();
        view = std::make_unique<QQuickView>();
        QmlStandIns::useWebEngineStandIn(*view->engine());
        QObject::connect(view->engine(), &QQmlEngine::warnings, [this](const QList<QQmlError>& list) {
            for (const QQmlError& e : list)
                warnings << e.toString();
        });
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(355, 200);
        view->setSource(QUrl("qrc:/qml/KIVconnect_remote/KIVconnect_remote_main.qml"));
        ASSERT_EQ(view->status(), QQuickView::Ready) << warnings.join("\n").toStdString();
        view->show();
        stack = view->rootObject()->findChild<QQuickItem*>("panelStack");
        ASSERT_NE(stack, nullptr);
    }

    void TearDown() override
    {
        view.reset();
        clock.reset();
        EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
    }

    // The panel the stack shows once the UI state has switched to panel number `panel` (asking
    // again for the panel asked for last switches nothing): the UI state's switch comes at once,
    // with no time passing on the animation clock.
    QQuickItem* showPanel(int panel)
    {
        if (panel != standIns->uiState->requestedPanel()) {
            QSignalSpy switched(standIns->uiState.get(), &UIState_KIVtransfer::switchPanelRequested);
            standIns->uiState->requestPanel(panel);
            QTimer* switchTimer = onlyTimerOf(*standIns->uiState);
            EXPECT_TRUE(switchTimer != nullptr && fire(*switchTimer));
            EXPECT_EQ(switched.count(), 1);
        }
        return stack->property("currentItem").value<QQuickItem*>();
    }

    // A component of the bundles, built inside the main QML's context as the panels are.
    std::unique_ptr<QObject> create(const char* url)
    {
        QQmlComponent component(view->engine(), QUrl(url));
        std::unique_ptr<QObject> object(component.create(qmlContext(view->rootObject())));
        EXPECT_NE(object, nullptr) << component.errorString().toStdString();
        return object;
    }

    static QVariant call(QObject* object, const char* function, const QVariantList& args = {})
    {
        QVariant result;
        QGenericArgument a[6];
        for (int i = 0; i < args.size() && i < 6; ++i)
            a[i] = Q_ARG(QVariant, args[i]);
        EXPECT_TRUE(QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result), a[0], a[1], a[2],
                                              a[3], a[4], a[5]));
        return result;
    }

    QmlStandIns* standIns = nullptr;
    std::unique_ptr<AnimationClock> clock;
    std::unique_ptr<QQuickView> view;
    QQuickItem* stack = nullptr;
    QStringList warnings;
};

} // namespace kiv::test
