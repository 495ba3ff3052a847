// CurlLibrary: libcurl, loaded when the first HTTP exchange starts rather than when the program does.
// libcurl brings some thirty libraries of its own (TLS, Kerberos, LDAP, …); a program that never
// uploads (plumeo-cli process) starts without them. Built against libcurl's headers, so the types and
// constants are checked at compile time; only the functions are looked up at run time.
//
// Thread: instance() from any thread; the functions are libcurl's own.
#pragma once

#include "platform/Status.h"

#include <curl/curl.h>
#include <QString>

struct CurlLibrary {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_multi_init) multi_init;
    CURLMcode (*multi_setopt)(CURLM*, CURLMoption, ...);
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_socket_action) multi_socket_action;
    decltype(&::curl_multi_info_read) multi_info_read;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;

    // The loaded and initialised library (once per process), or why libcurl cannot be loaded.
    static Result<const CurlLibrary*> instance();
};
