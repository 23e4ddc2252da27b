#pragma once

#include <QString>

namespace dm::qt {

// A notification on the desktop (the freedesktop.org notification service
// on the session bus), for what a user who started the program from a menu
// would otherwise never see: standard error goes nowhere there. Sent and
// not awaited; without a session bus or such a service nothing happens.
void showDesktopNotice(const QString& summary, const QString& body);

}  // namespace dm::qt
