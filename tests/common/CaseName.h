#pragma once

// Names for the cases of a parameterised suite, so that a case's test name says what it is
// instead of "/3  # GetParam() = 96-byte object <…>".

#include <QString>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace CaseName {

// Letters and digits kept, every other run of characters one "_"; at most 60 characters, so
// ctest's padded lines stay readable. A name made of nothing is "empty".
inline std::string Clean(const std::string& label) {
  std::string name;
  for (const char c : label) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (kept)
      name += c;
    else if (name.empty() || name.back() != '_')
      name += '_';
    if (name.size() == 60) break;
  }
  return name.empty() ? std::string("empty") : name;
}
inline std::string Clean(const char* label) { return Clean(std::string(label ? label : "")); }
inline std::string Clean(const QString& label) { return Clean(label.toStdString()); }

// Two cases whose labels clean to the same name get "_2", "_3"… in their order. gtest asks for
// the names of one instantiation's cases in order from index 0 (once for each test of the suite),
// so the names seen since the last index 0 are that instantiation's.
inline std::string Unique(size_t index, const std::string& name) {
  static std::set<std::string> seen;
  if (index == 0) seen.clear();
  std::string unique = name;
  for (int n = 2; !seen.insert(unique).second; ++n) unique = name + "_" + std::to_string(n);
  return unique;
}

// The name of a case from a label made for it: CaseName::Of(info, c.path + "_at_" + c.document).
template <class Info, class Label>
std::string Of(const Info& info, const Label& label) {
  return Unique(info.index, Clean(label));
}

// A generator naming each case by one of its fields: CaseName::By(&Case::name).
template <class Case, class Field>
auto By(Field Case::*field) {
  return [field](const ::testing::TestParamInfo<Case>& info) { return Of(info, info.param.*field); };
}

// A generator naming each case by its value, for a suite whose parameter is a text.
struct ByValue {
  template <class T>
  std::string operator()(const ::testing::TestParamInfo<T>& info) const {
    return Of(info, info.param);
  }
};

}  // namespace CaseName
