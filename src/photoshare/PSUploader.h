// PSUploader: a photo-share request that can be started with startUploading, and the XML text
// escaping used in request bodies. This base starts nothing.
//
// Thread: main, as DataOverHTTP.
#pragma once

#include "photoshare/DataOverHTTP.h"

class PSUploader : public DataOverHTTP {
public:
    using DataOverHTTP::DataOverHTTP;

    // Replaces & < > ' " with their entities (the ampersand first, so no entity is escaped twice).
    static QString encodeXML(const QString& text);

    // Returns whether a request went out; this base sends nothing and returns false.
    virtual bool startUploading();
};
