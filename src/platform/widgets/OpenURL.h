// openURL: hands a link to the desktop, which opens it outside the program. Only web and mail links
// (http, https, mailto) with a host or address are handed on; anything else is refused.
//
// Thread: main.
#pragma once

#include <QUrl>
#include <functional>

// True when the link was handed on.
bool openURL(const QUrl& url);
// Replaces what happens to an accepted link (tests); an empty function restores the desktop's.
void setOpenURLHandler(std::function<bool(const QUrl&)> handler);
