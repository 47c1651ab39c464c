// The battery indicator: which icon and which text for a device's battery values.

#include "tests/qml/QmlFixture.h"

namespace kiv::test {
namespace {

using BatteryLevelTest = MainQmlFixture;

TEST_F(BatteryLevelTest, IconByChargeLevelAndChargingFailure)
{
    struct Case {
        int chargeLevel;
        bool notCharging;
        const char* icon;
    };
    const Case cases[] = {
        {3, false, "BatteryIconHigh.png"}, {2, false, "BatteryIconMedium.png"}, {1, false, "BatteryIconLow.png"},
        {0, false, "BatteryIconVeryLow.png"}, {4, false, "BatteryIconVeryLow.png"}, {-1, false, "BatteryIconVeryLow.png"},
        {3, true, "BatteryIconFail.png"}, {0, true, "BatteryIconFail.png"},
    };
    auto bar = create("qrc:/qml/KIVconnect_remote/Panels/Components/BatteryLevelBar.qml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.icon);
        // Either input alone changes the picture.
        bar->setProperty("notCharging", c.notCharging);
        bar->setProperty("chargeLevel", c.chargeLevel);
        EXPECT_EQ(bar->property("source").toUrl().toString().toStdString(),
                  std::string("qrc:/qml/KIVconnect_remote/images/") + c.icon);
        EXPECT_EQ(bar->property("status").toInt(), 1) << "the icon loads (Image.Ready)";
    }
}

TEST_F(BatteryLevelTest, TextFromTheDeviceRow)
{
    struct Case {
        double batteryValue;
        bool batteryTestOK;
        const char* text;
    };
    const Case cases[] = {
        {4.1, true, "4.1V"},
        {4.056, true, "4.06V"},
        {3.994, true, "3.99V"},
        {3.999, true, "4V"},
        {4.1, false, "unable to charge"},
    };
    auto item = create("qrc:/qml/KIVconnect_remote/Panels/Components/BatteryLevelItem.qml");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QVariantMap row{{"batteryValue", c.batteryValue}, {"chargeCode", 2U}, {"batteryTestOK", c.batteryTestOK}};
        call(item.get(), "showDevice", {row});
        EXPECT_EQ(item->property("text").toString().toStdString(), c.text);
        EXPECT_EQ(item->property("chargeLevel").toInt(), 2);
    }
}

// A logger the device list holds no row for (an mK3 today): the device list's row 0 then has
// no value in any role. The item shows no battery level and the engine warns of nothing (the
// fixture fails on any warning), also after a logger with one.
TEST_F(BatteryLevelTest, ARowWithoutBatteryLevelShowsNone)
{
    const QVariantMap known{{"batteryValue", 4.1}, {"chargeCode", 3U}, {"batteryTestOK", false}};
    const QVariantMap noRow{{"batteryValue", QVariant()}, {"chargeCode", QVariant()}, {"batteryTestOK", QVariant()}};
    auto item = create("qrc:/qml/KIVconnect_remote/Panels/Components/BatteryLevelItem.qml");
    QQuickItem* bar = nullptr;  // the BatteryLevelBar: the child with a charge level
    for (QQuickItem* child : qobject_cast<QQuickItem*>(item.get())->childItems())
        if (child->property("chargeLevel").isValid())
            bar = child;
    ASSERT_NE(bar, nullptr);
    for (const QVariantMap& row : {noRow, known, noRow, QVariantMap()}) {
        const bool hasLevel = row.value("chargeCode").isValid();
        SCOPED_TRACE(hasLevel ? "a row with a level" : "a row without one");
        call(item.get(), "showDevice", {row});
        EXPECT_EQ(item->property("text").toString(), QString(hasLevel ? "unable to charge" : ""));
        EXPECT_EQ(bar->isVisible(), hasLevel);
    }
}

} // namespace
} // namespace kiv::test
