#pragma once
// The program's exception hierarchy. Every failure meant for the user carries
// an Italian message; the application layer shows it in a message box.

#include <QString>

#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toStdString()) {}
    const QString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FUtf8.c_str(); }

private:
    QString FMessage;
    std::string FUtf8;
};

// A value cannot be converted (empty, not a number, out of range).
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// The per-user settings store refused a read or a write.
class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

// A resource of a module was not found.
class EResNotFound : public Exception {
public:
    using Exception::Exception;
};

// A file or stream could not be read or written.
class EStreamError : public Exception {
public:
    using Exception::Exception;
};
