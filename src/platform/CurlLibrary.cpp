/*
 * Loads libcurl with dlopen on first use, looks up every function the program calls into one
 * process-wide table, and starts the library. instance() runs this under call_once, so concurrent
 * first callers wait for a single attempt. The outcome, the table or the reason for failing, is
 * kept in statics and given to every later caller, and a failed load is not tried again.
 */
#include "platform/CurlLibrary.h"

#include <dlfcn.h>
#include <mutex>

namespace {

// Casts the dlsym result to the member's pointer type; false when the symbol is not found, with
// the member left null.
template <typename F>
bool resolve(void* handle, const char* name, F* out) {
    *out = reinterpret_cast<F>(::dlsym(handle, name));
    return *out != nullptr;
}

}  // namespace

Result<const CurlLibrary*> CurlLibrary::instance() {
    static CurlLibrary library;
    static QString failure;
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once, [] {
        // RTLD_NOW binds the library's symbols while loading, so an unresolvable dependency fails
        // here; RTLD_LOCAL keeps its symbols out of the global namespace.
        void* h = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            failure =
                QStringLiteral("libcurl is not available (%1)").arg(QString::fromLocal8Bit(::dlerror()));
            return;
        }
        CurlLibrary& c = library;
        // The && chain stops at the first function not found, and the message does not say which
        // one it was.
        const bool ok = resolve(h, "curl_global_init", &c.global_init) &&
                        resolve(h, "curl_easy_init", &c.easy_init) &&
                        resolve(h, "curl_easy_setopt", &c.easy_setopt) &&
                        resolve(h, "curl_easy_getinfo", &c.easy_getinfo) &&
                        resolve(h, "curl_easy_cleanup", &c.easy_cleanup) &&
                        resolve(h, "curl_easy_strerror", &c.easy_strerror) &&
                        resolve(h, "curl_multi_init", &c.multi_init) &&
                        resolve(h, "curl_multi_setopt", &c.multi_setopt) &&
                        resolve(h, "curl_multi_add_handle", &c.multi_add_handle) &&
                        resolve(h, "curl_multi_remove_handle", &c.multi_remove_handle) &&
                        resolve(h, "curl_multi_socket_action", &c.multi_socket_action) &&
                        resolve(h, "curl_multi_info_read", &c.multi_info_read) &&
                        resolve(h, "curl_multi_cleanup", &c.multi_cleanup) &&
                        resolve(h, "curl_slist_append", &c.slist_append) &&
                        resolve(h, "curl_slist_free_all", &c.slist_free_all);
        if (!ok) {
            failure = QStringLiteral("libcurl is too old (a function is missing)");
            return;
        }
        // libcurl requires curl_global_init before any easy or multi handle is made.
        if (c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            failure = QStringLiteral("libcurl could not start");
            return;
        }
        loaded = true;  // the library stays loaded for the life of the process
    });
    // loaded is written only inside call_once, whose completion every caller observes, so this
    // read needs no lock.
    if (!loaded) return Status::error(failure);
    return &library;
}
