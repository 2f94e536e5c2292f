// Names for the cases of a table (INSTANTIATE_TEST_SUITE_P): the case's value
// as its PrintTo prints it, so that a failure list says which case failed
// and the name is the same in every build (a struct without PrintTo would
// print as a dump of its bytes, pointers included).
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

namespace peldo_test {

// A test name holds letters, digits and "_" only: quotes are left out, a
// minus before a digit becomes "minus", every other run of characters one
// "_".
inline std::string CaseName(const std::string& printed) {
  std::string name;
  for (size_t i = 0; i < printed.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(printed[i]);
    const bool digitNext = i + 1 < printed.size() && std::isdigit(static_cast<unsigned char>(printed[i + 1]));
    if (c < 128 && std::isalnum(c))
      name += static_cast<char>(c);
    else if (c == '\'' || c == '"')
      continue;
    else if (c == '-' && digitNext)
      name += "minus";
    else if (name.empty() || name.back() != '_')
      name += '_';
  }
  return name.empty() ? "empty" : name;
}

// The name generator: INSTANTIATE_TEST_SUITE_P(Set, Test, Values(...), peldo_test::PrintedName()).
// Cases that print alike ("1,5" and "1.5") are told apart by their number:
// the second is "1_5_2". The names of one table are made in one go from
// its first case on, so what was seen is forgotten at case 0.
struct PrintedName {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
    static std::map<std::string, int> seen;
    if (info.index == 0)
      seen.clear();
    const std::string name = CaseName(::testing::PrintToString(info.param));
    const int count = ++seen[name];
    return count == 1 ? name : name + "_" + std::to_string(count);
  }
};

}  // namespace peldo_test
