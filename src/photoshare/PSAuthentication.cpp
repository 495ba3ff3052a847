#include "photoshare/PSAuthentication.h"

#include "photoshare/DataOverHTTP.h"
#include "photoshare/SecureHash.h"
#include "photoshare/WSSEHeader.h"
#include "platform/Device.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr qint64 kNone = std::numeric_limits<qint64>::min();
// A last second this far ahead of the clock (or further) means the clock was set back.
constexpr qint64 kClockSetBack = 2;

qint64 secondOf(qint64 ms) { return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000); }

// How far `lastSecond` lies ahead of the second of `nowMs`, when that counts: 0 or 1, else -1 (an
// earlier second, none, or a clock set back).
qint64 lead(qint64 nowMs, qint64 lastSecond) {
    const qint64 present = secondOf(nowMs);
    if (lastSecond < present || lastSecond >= present + kClockSetBack) return -1;
    return lastSecond - present;
}

// The last second this process signed in.
std::atomic<qint64> lastInProcess{kNone};

// The last second any process sharing the settings file signed in: "<settings file>.wsse-second",
// one decimal number, read and written under an flock. Open for the life of one operation.
class SharedSecond {
public:
    explicit SharedSecond(int lockType) {
        const QString settings = UserDefaults::standard().path();
        if (settings.isEmpty()) return;                     // settings in memory: nothing to share
        QDir().mkpath(QFileInfo(settings).absolutePath());  // as the first write of a setting would
        fd_ = ::open(QFile::encodeName(settings + QStringLiteral(".wsse-second")).constData(),
                     O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        int r;
        do r = ::flock(fd_, lockType);
        while (r != 0 && errno == EINTR);
        if (r != 0) close();
    }
    ~SharedSecond() { close(); }
    SharedSecond(const SharedSecond&) = delete;
    SharedSecond& operator=(const SharedSecond&) = delete;

    qint64 read() const {
        if (fd_ < 0) return kNone;
        char text[32] = {};
        const ssize_t n = ::pread(fd_, text, sizeof text - 1, 0);
        if (n <= 0) return kNone;
        char* end = nullptr;
        errno = 0;
        const long long value = std::strtoll(text, &end, 10);
        return errno == 0 && end != text ? qint64(value) : kNone;
    }
    // Best effort: a file that cannot be written leaves the rule to this process.
    void write(qint64 second) {
        if (fd_ < 0) return;
        const QByteArray text = QByteArray::number(second) + '\n';
        if (::pwrite(fd_, text.constData(), size_t(text.size()), 0) != text.size()) return;
        // Reading stops at the line break: should the file not shrink, a longer number's tail is harmless.
        if (::ftruncate(fd_, text.size()) != 0) return;
    }

private:
    void close() {
        if (fd_ >= 0) ::close(fd_);  // and so unlocks
        fd_ = -1;
    }
    int fd_ = -1;
};

}  // namespace

QString PSAuthentication::apiBase() {
    QString base = UserDefaults::standard().stringForKey(QString(SettingsKeys::kPhotoShareApiBase)).trimmed();
    if (base.isEmpty()) base = QString::fromLatin1(kDefaultAPIBase);
    while (base.endsWith(u'/')) base.chop(1);
    return base;
}

QString PSAuthentication::passwordFor(const QString& identifier, const QString& key) {
    return SecureHash::hash()->input(identifier + key).result16();
}

void PSAuthentication::authenticateHTTP(DataOverHTTP* http, const QString& key) {
    qint64 second;
    QDateTime signedAt = QDateTime::currentDateTime();
    {
        SharedSecond shared(LOCK_EX);  // held from reading the last second to writing the new one
        const qint64 now = signedAt.toMSecsSinceEpoch();
        second = std::max(secondToSignIn(now, lastInProcess), secondToSignIn(now, shared.read()));
        shared.write(second);
    }
    lastInProcess = second;
    if (second != secondOf(signedAt.toMSecsSinceEpoch())) signedAt = QDateTime::fromSecsSinceEpoch(second);
    const QString password = passwordFor(Device::uniqueIdentifier(), key);
    const QString header = WSSEHeader::HTTPHeaderForUser(Device::uniqueIdentifier(), password, signedAt);
    http->setValue(header, QStringLiteral("X-WSSE"));
}

QString PSAuthentication::urlAddonUpload(const QString& applicationID) {
    return apiBase() + QStringLiteral("/app/%1/upload").arg(applicationID);
}

qint64 PSAuthentication::msUntilFreshSecond() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 shared = SharedSecond(LOCK_SH).read();
    return std::max(msUntilFreshSecond(now, lastInProcess), msUntilFreshSecond(now, shared));
}

qint64 PSAuthentication::msUntilFreshSecond(qint64 nowMs, qint64 lastSecond) {
    if (lead(nowMs, lastSecond) < 0) return 0;
    return (lastSecond + 1) * 1000 - nowMs;
}

qint64 PSAuthentication::secondToSignIn(qint64 nowMs, qint64 lastSecond) {
    return lead(nowMs, lastSecond) < 0 ? secondOf(nowMs) : lastSecond + 1;
}
