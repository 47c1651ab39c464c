/*
 * Each setter stores its argument before emitting the matching signal, so a slot or binding that
 * reads the property during the emit gets the new value. No argument is range-checked or compared
 * with the value it replaces.
 */
#include "ui_common/UIState.h"

namespace kiv {

void UIState::setDesktopWidth(quint32 width)
{
    desktopWidth_ = width;
    emit desktopWidthChanged();
}

void UIState::setDesktopHeight(quint32 height)
{
    desktopHeight_ = height;
    emit desktopHeightChanged();
}

void UIState::setPixelDensity(double density)
{
    pixelDensity_ = density;
    emit pixelDensityChanged();
}

void UIState::setDevicePixelRatio(double ratio)
{
    devicePixelRatio_ = ratio;
    // This signal has no "device" in its name, and the NOTIFY clause in the header must name it
    // the same way.
    emit pixelRatioChanged();
}

void UIState::setB3dEnabled(bool enabled)
{
    b3dEnabled_ = enabled;
    emit b3dEnabledChanged();
}

void UIState::setSignoutEnabled(bool enabled)
{
    signoutEnabled_ = enabled;
    emit signoutEnabledChanged();
}

void UIState::setSettingsButtonEnabled(bool enabled)
{
    settingsButtonEnabled_ = enabled;
    emit settingsButtonEnabledChanged();
}

void UIState::setSettingsButtonVisible(bool visible)
{
    settingsButtonVisible_ = visible;
    emit settingsButtonVisibleChanged();
}

void UIState::setIsROQ8File(bool isROQ8)
{
    isROQ8File_ = isROQ8;
    emit isROQ8FileChanged();
}

}  // namespace kiv
