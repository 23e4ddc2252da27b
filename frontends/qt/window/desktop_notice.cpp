/*
 * Sends one fire-and-forget call to the desktop's notification service over the session bus, and
 * returns early when there is no bus.
 */
#include "desktop_notice.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace dm::qt {

void showDesktopNotice(const QString& summary, const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return;
    }
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    constexpr int shownForMilliseconds = 20000;
    // Notify takes its arguments by position and type: 0U, unsigned, replaces no earlier notice,
    // and the empty list and map mean no actions and no hints.
    notify << QStringLiteral("dualmaster") << 0U << QStringLiteral("dualmaster") << summary << body
           << QStringList() << QVariantMap() << shownForMilliseconds;
    // No reply is awaited: a missing service must not hold up the window.
    notify.setAutoStartService(true);
    static_cast<void>(bus.send(notify));
}

}  // namespace dm::qt
