// PSUploader: a photo-share request that can be started with startUploading, and the XML text
// escaping used in request bodies. This base starts nothing.
//
// Thread: main, as DataOverHTTP.
#pragma once

#include "photoshare/DataOverHTTP.h"
#include "platform/Status.h"

class PSUploader : public DataOverHTTP {
public:
    using DataOverHTTP::DataOverHTTP;

    // Replaces & < > ' " with their entities (the ampersand first, so no entity is escaped twice).
    static QString encodeXML(const QString& text);

    // Success when a request went out, else why not; this base sends nothing and says so.
    virtual Status startUploading();
};
