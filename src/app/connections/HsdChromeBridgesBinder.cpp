#include "app/connections/HsdChromeBridgesBinder.h"

#include "tools/helmet/CranialDeformityBridge.h"
#include "tools/region/RegionPushBridge.h"
#include "tools/shellfeatures/layers/HsdLayersBridge.h"
#include "viewport/VtkWidget.h"

namespace fendral::app {

void HsdChromeBridgesBinder::bind(viewport::VtkWidget* view, core::EventBus* bus, QObject* owner)
{
    if (!view) {
        return;
    }
    view->setChromeContextProperty(QStringLiteral("cranialDeformity"), new tools::CranialDeformityBridge(bus, owner));
    view->setChromeContextProperty(QStringLiteral("hsdLayers"), new tools::shellfeatures::HsdLayersBridge(bus, owner));
    view->setChromeContextProperty(QStringLiteral("regionPush"), new tools::RegionPushBridge(bus, owner));
}

} // namespace fendral::app
