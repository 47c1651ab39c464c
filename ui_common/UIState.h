/*
 * Exposes a set of plain values to QML through Qt's property system. A QML assignment goes through
 * the WRITE setter, which stores the value and emits the NOTIFY signal, and bindings then fetch it
 * again through the READ getter. C++ code calling a setter takes the same path, so both sides stay
 * in step.
 */
#pragma once
// Screen metrics and button states that the family's desktop tools share with their QML. The
// program only stores them: QML reads them and may write them.

#include <QObject>

namespace kiv {

class UIState : public QObject {
    Q_OBJECT
    Q_PROPERTY(quint32 desktopWidth READ desktopWidth WRITE setDesktopWidth NOTIFY desktopWidthChanged)
    Q_PROPERTY(quint32 desktopHeight READ desktopHeight WRITE setDesktopHeight NOTIFY desktopHeightChanged)
    Q_PROPERTY(double pixelDensity READ pixelDensity WRITE setPixelDensity NOTIFY pixelDensityChanged)
    Q_PROPERTY(double devicePixelRatio READ devicePixelRatio WRITE setDevicePixelRatio NOTIFY pixelRatioChanged)
    Q_PROPERTY(bool b3dEnabled READ b3dEnabled WRITE setB3dEnabled NOTIFY b3dEnabledChanged)
    Q_PROPERTY(bool signoutEnabled READ signoutEnabled WRITE setSignoutEnabled NOTIFY signoutEnabledChanged)
    Q_PROPERTY(bool settingsButtonEnabled READ settingsButtonEnabled WRITE setSettingsButtonEnabled NOTIFY
                   settingsButtonEnabledChanged)
    Q_PROPERTY(bool settingsButtonVisible READ settingsButtonVisible WRITE setSettingsButtonVisible NOTIFY
                   settingsButtonVisibleChanged)
    Q_PROPERTY(bool isROQ8File READ isROQ8File WRITE setIsROQ8File NOTIFY isROQ8FileChanged)

public:
    // Takes no parent, so unless setParent is called later, the lifetime of the object is up to
    // whoever creates it.
    UIState() = default;

    quint32 desktopWidth() const { return desktopWidth_; }
    quint32 desktopHeight() const { return desktopHeight_; }
    double pixelDensity() const { return pixelDensity_; }
    double devicePixelRatio() const { return devicePixelRatio_; }
    bool b3dEnabled() const { return b3dEnabled_; }
    bool signoutEnabled() const { return signoutEnabled_; }
    bool settingsButtonEnabled() const { return settingsButtonEnabled_; }
    bool settingsButtonVisible() const { return settingsButtonVisible_; }
    bool isROQ8File() const { return isROQ8File_; }

    // Every setter notifies, even when the value is unchanged: QML bindings rely on it.
    void setDesktopWidth(quint32 width);
    // Because a repeated value still notifies, a directly connected handler of
    // desktopHeightChanged that sets the height again would re-enter this setter without end.
    void setDesktopHeight(quint32 height);
    void setPixelDensity(double density);
    void setDevicePixelRatio(double ratio);
    void setB3dEnabled(bool enabled);
    void setSignoutEnabled(bool enabled);
    void setSettingsButtonEnabled(bool enabled);
    void setSettingsButtonVisible(bool visible);
    void setIsROQ8File(bool isROQ8);

signals:
    // The signals carry no value, so a receiver reads the getter to learn the new state.
    void desktopWidthChanged();
    void desktopHeightChanged();
    void pixelDensityChanged();
    void pixelRatioChanged();
    void b3dEnabledChanged();
    void signoutEnabledChanged();
    void settingsButtonEnabledChanged();
    void settingsButtonVisibleChanged();
    void isROQ8FileChanged();

private:
    // These defaults are what QML reads until a setter runs, and no signal announces them. A
    // binding evaluated early therefore sees 1024 by 768 and is updated at the first
    // setDesktopWidth or setDesktopHeight.
    quint32 desktopWidth_ = 1024;
    quint32 desktopHeight_ = 768;
    double pixelDensity_ = 80.0;
    double devicePixelRatio_ = 1.0;
    bool b3dEnabled_ = true;
    bool signoutEnabled_ = true;
    // The settings button starts out visible but disabled, so showing it and making it usable are
    // two separate steps.
    bool settingsButtonEnabled_ = false;
    bool settingsButtonVisible_ = true;
    bool isROQ8File_ = false;
};

}  // namespace kiv
