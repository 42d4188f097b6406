/*
 * Hosts a QML scene inside a frameless dialog and closes it on a press outside. A subclass calls
 * addQmlFace() from its constructor, which prepares the engine and context before loading the
 * scene. An application-wide event filter, installed for the dialog's lifetime, spots the outside
 * presses.
 */
#include "ui/components/dialogs/AppDialog.h"

#include "ui/QmlBridge.h"
#include "ui/QmlModules.h"
#include "ui/QmlSettingsService.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickWidget>
#include <QScreen>
#include <QStyleOption>
#include <QVBoxLayout>

namespace fendral::ui {

namespace {

// Each dialog scene runs in an engine of its own, whose theme singleton starts in the default
// accent: this hands it the chosen accent before the scene loads, and every later choice.
void followChosenAccent(QQuickWidget* view)
{
    QQmlComponent component(view->engine());
    component.setData("import QtQml\nimport FendralTheme\n"
                      "QtObject { property string name; onNameChanged: Theme.setAccent(name);"
                      " Component.onCompleted: Theme.setAccent(name) }",
                      QUrl());
    QmlSettingsService* settings = QmlBridge::instance()->settingsService();
    // The name is given at creation, so Component.onCompleted already applies the chosen accent. A
    // null result means creation failed, and the scene then keeps its default accent.
    QObject* follower = component.createWithInitialProperties({{QStringLiteral("name"), settings->accentColor()}});
    if (!follower)
        return;
    // C++ ownership keeps the QML garbage collector from deleting the follower; as a child of the
    // view it goes with it. It is also the connection's context, so no accent change reaches it
    // afterwards.
    QQmlEngine::setObjectOwnership(follower, QQmlEngine::CppOwnership);
    follower->setParent(view);
    QObject::connect(settings, &QmlSettingsService::accentColorChanged, follower,
                     [follower](const QString& accent) { follower->setProperty("name", accent); });
}

} // namespace

AppDialog::AppDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

AppDialog::~AppDialog()
{
    // Left to the base destructor, the view would outlive this class's part of the object while
    // the scene still refers to it. The guarded pointer is null if the view is already gone, and
    // deleting null does nothing.
    delete face_.data();
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool AppDialog::closesOnOutsideClick() const
{
    return true;
}

bool AppDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && closesOnOutsideClick() && isVisible()) {
        const auto* press = static_cast<QMouseEvent*>(event);
        // The filter sees presses on any widget, so the comparison is in global coordinates. A
        // dialog at (100, 100) sized 300 x 200 covers x 100 to 399, and a press at x 400 is
        // outside.
        const QRect area(mapToGlobal(QPoint(0, 0)), size());
        if (!area.contains(press->globalPosition().toPoint()))
            QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
    }
    Q_UNUSED(watched);
    // The press is never swallowed; it goes on to its target.
    return false;
}

void AppDialog::paintEvent(QPaintEvent* /*event*/)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void AppDialog::centreOnParentOrScreen()
{
    QRect target;
    if (QWidget* owner = parentWidget()) {
        target = owner->window()->geometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        target = screen->availableGeometry();
    }
    // Without a parent or screen the rectangle stays invalid and the dialog is not moved.
    // Otherwise the size must be final by now, since half of it is subtracted.
    if (target.isValid())
        move(target.center() - rect().center());
}

QQuickWidget* AppDialog::addQmlFace(const QString& source, QQuickWidget::ResizeMode mode, const QmlFaceExtras& extras)
{
    registerQmlModules();
    // A widget holds one layout, so this is called once per dialog.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new QQuickWidget(this);
    view->setResizeMode(mode);
    view->setClearColor(Qt::transparent);
    view->engine()->addImportPath(QStringLiteral("qrc:/qml_ui"));
    followChosenAccent(view);
    // Image provider and context properties come before setSource(), because the scene's bindings
    // look them up while it loads.
    if (extras.imageProvider)
        view->engine()->addImageProvider(extras.imageProviderId, extras.imageProvider);
    QmlBridge* bridge = QmlBridge::instance();
    view->rootContext()->setContextProperty(QStringLiteral("backend"), this);
    if (extras.translationTable)
        view->rootContext()->setContextProperty(QStringLiteral("translationsData"), bridge->translations());
    view->rootContext()->setContextProperty(QStringLiteral("_langBridge"), bridge);
    view->setSource(QUrl(source));
    layout->addWidget(view);
    // Remembered so that the destructor can delete the view first.
    face_ = view;
    return view;
}

} // namespace fendral::ui
