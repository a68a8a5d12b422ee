#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace Files {

class FileSnapshot;

// A value that a header carries without including its type's header: copies share the one
// value, which is never changed once it is made (assigning makes a new one). Empty (by default
// or from nullopt) it reads as its type's default value, and tests false, as an empty optional
// does. Only the files that look into the value need its type complete.
template <typename T>
class Held {
 public:
  Held() = default;
  Held(std::nullopt_t) {}
  Held(const T& value) : mValue(std::make_shared<const T>(value)) {}
  Held(T&& value) : mValue(std::make_shared<const T>(std::move(value))) {}

  bool has_value() const { return mValue != nullptr; }
  explicit operator bool() const { return has_value(); }
  void reset() { mValue.reset(); }

  const T& value() const { return mValue ? *mValue : Default(); }
  T value_or(const T& other) const { return mValue ? *mValue : other; }
  const T& operator*() const { return value(); }
  const T* operator->() const { return &value(); }
  operator const T&() const { return value(); }

 private:
  static const T& Default() {
    static const T none{};
    return none;
  }

  std::shared_ptr<const T> mValue;
};

// A FileSnapshot held so, with the few looks that its carriers ask of it by name.
class HeldSnapshot : public Held<FileSnapshot> {
 public:
  using Held<FileSnapshot>::Held;

  bool Exists() const;
  const QString& Identity() const;
  QString Hex(const std::function<bool()>& cancelled = {}) const;
  bool HexPending() const;
};

}  // namespace Files
