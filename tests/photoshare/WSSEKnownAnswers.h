// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Plumeo developers
//
// X-WSSE headers worked out once outside this code, so that the client's header builder and the
// devserver's checker are held to the same fixed answers and cannot drift apart together. Both
// sides' tests include this file.
//
// Computed with Python 3's hashlib and base64 (UTF-8 throughout):
//   password  = sha1(user + key).hexdigest()
//   nonceText = b64encode(sha1(created + " and a few more words").digest())
//   digest    = b64encode(sha1(nonceText + created + password).digest())
//   Nonce     = b64encode(nonceText)
// Both headers are signed at the same instant, 2026-01-14 06:09:26 UTC, seen from two zones
// without daylight saving time that day.
#pragma once

namespace WSSEKnownAnswers {

constexpr char kUser[] = "0123456789abcdef0123456789abcdef01234567";
constexpr char kKey[] = "k2vq8r0xwzt5ndm4a";
constexpr char kPassword[] = "61caacd47c57a4ebeaca10bc248b7d273e0a3ce5";
constexpr char kInstantUtc[] = "2026-01-14T06:09:26Z";

struct Answer {
    const char* zone;  // the TZ the client signs in
    const char* header;
};

constexpr Answer kAnswers[] = {
    {"Asia/Tokyo",
     "UsernameToken Username=\"0123456789abcdef0123456789abcdef01234567\", "
     "PasswordDigest=\"Uz7PcZCutfLp/N/BKBLLkUkdVZI=\", Created=\"2026-01-14T15:09:26+0900\", "
     "Nonce=\"dVFXOEpvT3RzQ3BNQWg5emk5b3JSTEwzay9nPQ==\""},
    {"America/St_Johns",
     "UsernameToken Username=\"0123456789abcdef0123456789abcdef01234567\", "
     "PasswordDigest=\"JvO6Br52f7hdGnYVryI71SFuBGI=\", Created=\"2026-01-14T02:39:26-0330\", "
     "Nonce=\"dG02ZC9IYlJzSEo4elBURXZQcEFhSXN2VnJjPQ==\""},
};

}  // namespace WSSEKnownAnswers
