/*
 * Works out, by looking only, which lock file stands for a serial device: the device path becomes
 * a file name, the first usable folder decides the path, and a recorded holder is reported only
 * while its process runs. Nothing is created or locked, so the answer can be outdated at once.
 */
#include "platform/qt_lock_file.hpp"

#include <signal.h>

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringList>
#include <cerrno>

namespace dm {
namespace {

// Qt's lock folders, in the order it tries them.
QStringList lockFolders() {
    return {QStringLiteral("/var/lock"),
            QStringLiteral("/etc/locks"),
            QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"),
            QStringLiteral("/tmp"),
            QStringLiteral("/var/tmp"),
            QStringLiteral("/var/lock/lockdev"),
            QStringLiteral("/run/lock"),
            QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
}

bool isRunning(qint64 process) {
    // Signal 0 delivers nothing and only tests existence; EPERM means the process exists under
    // another user. Zero and negative ids would address process groups.
    return process > 0 && (::kill(static_cast<pid_t>(process), 0) == 0 || errno == EPERM);
}

}  // namespace

std::optional<QtLockFile> qtLockFileOf(const std::filesystem::path& device) {
    QString name = QString::fromStdString(device.string());
    // "/dev/pts/4" becomes "pts/4", then "/LCK..pts_4".
    if (name.startsWith(QLatin1String("/dev/"))) {
        name = name.mid(5);
    }
    const QString fileName = QStringLiteral("/LCK..") + name.replace(QLatin1Char('/'), '_');
    for (const QString& folder : lockFolders()) {
        const QFileInfo folderInfo(folder);
        const QString path = folder + fileName;
        const bool present = QFile::exists(path);
        // An existing file needs only a readable folder; a missing one also needs a writable
        // folder, or the search moves on.
        if (!folderInfo.isReadable() || !(present || folderInfo.isWritable())) {
            continue;
        }
        QtLockFile lock{path.toStdString(), present, std::nullopt};
        qint64 holder = 0;
        QString hostName;
        QString application;
        if (present && QLockFile(path).getLockInfo(&holder, &hostName, &application) &&
            isRunning(holder)) {
            lock.holder = holder;
        }
        return lock;
    }
    return std::nullopt;
}

}  // namespace dm
