// Status and Result<T>: how the layers below the app and the command line report a failure. A Status
// is either success or carries a one-line reason written for a person ("cannot read photo.jpg: not a
// JPEG or PNG picture"); a Result<T> is a value of T or the Status saying why there is none. Turning
// the reason into an alert or a line on standard error is the caller's business.
//
// Thread: plain values, usable from any thread.
#pragma once

#include <QString>
#include <optional>
#include <utility>

class [[nodiscard]] Status {
public:
    Status() = default;  // success
    static Status success() { return Status(); }
    // A failure; an empty reason still counts as one.
    static Status error(QString reason) {
        Status s;
        s.failed_ = true;
        s.reason_ = std::move(reason);
        return s;
    }

    bool isOk() const { return !failed_; }
    explicit operator bool() const { return isOk(); }
    // Empty on success.
    const QString& message() const { return reason_; }

    // The same failure with more context in front: "cannot save: " + "disk full".
    Status prefixed(const QString& context) const { return isOk() ? *this : error(context + reason_); }

private:
    bool failed_ = false;
    QString reason_;
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}  // NOLINT: a value converts implicitly
    Result(Status failure) : status_(std::move(failure)) {
        if (status_.isOk()) status_ = Status::error(QStringLiteral("no value"));
    }

    bool isOk() const { return value_.has_value(); }
    explicit operator bool() const { return isOk(); }
    const Status& status() const { return status_; }
    const QString& error() const { return status_.message(); }

    // Only on success.
    const T& value() const& { return *value_; }
    T& value() & { return *value_; }
    T&& value() && { return std::move(*value_); }
    const T* operator->() const { return &*value_; }
    T* operator->() { return &*value_; }
    const T& operator*() const& { return *value_; }

    T valueOr(T fallback) const& { return value_ ? *value_ : std::move(fallback); }
    // The value, or nothing: for callers that treat "none" alike whatever the reason.
    const std::optional<T>& asOptional() const { return value_; }

private:
    std::optional<T> value_;
    Status status_;
};
