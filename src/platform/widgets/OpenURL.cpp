/*
 * Accepts only http or https links with a host and mailto links with an address, then passes them
 * to a replaceable handler kept in a function-local static, using QDesktopServices while no
 * handler is set.
 */
#include "platform/widgets/OpenURL.h"

#include <QDesktopServices>

namespace {
std::function<bool(const QUrl&)>& handler() {
    static std::function<bool(const QUrl&)> h;
    return h;
}
}  // namespace

bool openURL(const QUrl& url) {
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    const bool web = (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
    const bool mail = scheme == u"mailto" && !url.path().isEmpty();
    if (!web && !mail) return false;
    return handler() ? handler()(url) : QDesktopServices::openUrl(url);
}

void setOpenURLHandler(std::function<bool(const QUrl&)> h) { handler() = std::move(h); }
