// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Plumeo developers
//
// devserver::Status and devserver::Result<T>: how the service's parts report a failure. The
// service includes nothing of the client it checks, so it keeps this small type of its own. A
// failure carries a one-line reason and says whose it is, because that decides the reply:
//   Refused   what came in is not acceptable (the client's fault: a 4xx)
//   NotFound  what was asked for is not there
//   IOError   the server could not do its part: a file, the database, the disk (a 5xx)
// A Result<T> is a value of T or the Status saying why there is none.
//
// Thread: plain values, usable from any thread.
#pragma once

#include <QString>
#include <optional>
#include <utility>

namespace devserver {

class [[nodiscard]] Status {
public:
    enum class Code { Ok, Refused, NotFound, IOError };

    Status() = default;  // success
    static Status refused(QString reason) { return Status(Code::Refused, std::move(reason)); }
    static Status notFound(QString reason) { return Status(Code::NotFound, std::move(reason)); }
    static Status ioError(QString reason) { return Status(Code::IOError, std::move(reason)); }

    bool isOk() const { return code_ == Code::Ok; }
    explicit operator bool() const { return isOk(); }
    Code code() const { return code_; }
    bool isRefused() const { return code_ == Code::Refused; }
    bool isNotFound() const { return code_ == Code::NotFound; }
    bool isIOError() const { return code_ == Code::IOError; }
    // Empty on success.
    const QString& message() const { return reason_; }

    // The same failure with more context in front: "cannot sync x: " + "No space left on device".
    Status prefixed(const QString& context) const {
        return isOk() ? *this : Status(code_, context + reason_);
    }

private:
    Status(Code code, QString reason) : code_(code), reason_(std::move(reason)) {}

    Code code_ = Code::Ok;
    QString reason_;
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}  // NOLINT: a value converts implicitly
    Result(Status failure) : status_(std::move(failure)) {
        if (status_.isOk()) status_ = Status::ioError(QStringLiteral("no value"));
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
    T& operator*() & { return *value_; }

private:
    std::optional<T> value_;
    Status status_;
};

}  // namespace devserver
