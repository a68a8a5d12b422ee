#pragma once

#include <QString>

#include <exception>
#include <string>

// Base of every exception the program raises on purpose: a message and an error number.
class RuntimeException : public std::exception {
 public:
  RuntimeException() = default;
  explicit RuntimeException(QString message, int errorNumber = 0)
      : mMessage(std::move(message)), mErrorNumber(errorNumber), mWhat(mMessage.toStdString()) {}

  const QString& Message() const noexcept { return mMessage; }
  int ErrorNumber() const noexcept { return mErrorNumber; }
  void SetMessage(const QString& message) {
    mMessage = message;
    mWhat = message.toStdString();
  }
  void SetErrorNumber(int number) noexcept { mErrorNumber = number; }

  const char* what() const noexcept override { return mWhat.c_str(); }

 private:
  QString mMessage;
  int mErrorNumber = 0;
  std::string mWhat;
};
