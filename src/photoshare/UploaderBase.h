// UploaderBase: the abstract uploader. upload() takes a picture; exactly one outcome follows at the
// delegate. This base uploads nothing and reports nothing.
//
// Thread: main. The delegate is not owned; the title is.
#pragma once

#include "photoshare/UploaderDelegate.h"
#include "platform/Image.h"

#include <optional>

class UploaderBase {
public:
    virtual ~UploaderBase() = default;

    virtual void upload(const Image& image);

    void setDelegate(UploaderDelegate* delegate) { delegate_ = delegate; }
    const std::optional<QString>& title() const { return title_; }
    void setTitle(std::optional<QString> title) { title_ = std::move(title); }

protected:
    // Pass the outcome to the delegate, if one is set.
    void _dispatchSuccess(const QByteArray& data, int32_t statusCode);
    void _dispatchFailure(const UploadError& error);

private:
    UploaderDelegate* delegate_ = nullptr;
    std::optional<QString> title_;
};
