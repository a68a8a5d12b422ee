#pragma once

#include <QString>

#include <array>
#include <exception>
#include <string>

// Base of every exception the program raises on purpose: a message, an error number and the
// return addresses of the stack where it was made (for the crash file).
class RuntimeException : public std::exception {
 public:
  static constexpr int kMaxFrames = 64;

  RuntimeException() { CaptureFrames(); }
  explicit RuntimeException(QString message, int errorNumber = 0)
      : mMessage(std::move(message)), mErrorNumber(errorNumber), mWhat(mMessage.toStdString()) {
    CaptureFrames();
  }

  const QString& Message() const noexcept { return mMessage; }
  int ErrorNumber() const noexcept { return mErrorNumber; }
  void SetMessage(const QString& message) {
    mMessage = message;
    mWhat = message.toStdString();
  }
  void SetErrorNumber(int number) noexcept { mErrorNumber = number; }

  const char* what() const noexcept override { return mWhat.c_str(); }

  // The message of any exception: our own's as it was given, another's what() read as UTF-8.
  static QString MessageOf(const std::exception& error);

  // Innermost first; copies keep the frames of the original.
  void* const* Frames() const noexcept { return mFrames.data(); }
  int FrameCount() const noexcept { return mFrameCount; }

 private:
  // Fills a fixed array, nothing is resolved: making an exception stays cheap.
  void CaptureFrames() noexcept;

  QString mMessage;
  int mErrorNumber = 0;
  std::string mWhat;
  std::array<void*, kMaxFrames> mFrames{};
  int mFrameCount = 0;
};
