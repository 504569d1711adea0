#include "../web/BrowserKeys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace host {
namespace {

// The simulated keyboard's own list of keys, so that a key added to it
// fails here until the table gives it a code.
TEST(BrowserKeys, CoversEveryKeyOfTheSimulatedKeyboard) {
  for (int index = 0; index < pcat::KeyCount; ++index) {
    const auto key = static_cast<pcat::Key>(index);
    const std::string_view code = CodeForKey(key);
    EXPECT_FALSE(code.empty()) << "no KeyboardEvent code for " << pcat::KeyName(key);
    EXPECT_EQ(KeyForCode(code), key) << pcat::KeyName(key) << " by " << code;
  }
}

TEST(BrowserKeys, EveryRowNamesOneKeyByOneCode) {
  std::set<std::string_view> codes;
  std::set<std::string_view> names;
  for (const BrowserKeyCode& row : BrowserKeyCodes()) {
    EXPECT_TRUE(pcat::KeyFromName(row.key_name).has_value())
        << row.code << " names " << row.key_name << ", which is no key";
    EXPECT_TRUE(codes.insert(row.code).second) << row.code << " twice";
    EXPECT_TRUE(names.insert(row.key_name).second) << row.key_name << " twice";
  }
}

TEST(BrowserKeys, CodesAreThoseOfUiEvents) {
  struct Case {
    const char* code;
    const char* key;  // script name; "" for no key
  };
  const Case cases[] = {
      {"KeyA", "A"},
      {"Digit0", "0"},
      {"Equal", "Equals"},
      {"BracketLeft", "LeftBracket"},
      {"IntlBackslash", "IntlBackslash"},
      {"ShiftRight", "RShift"},
      {"AltRight", "RAlt"},
      {"ControlRight", "RCtrl"},
      {"ArrowUp", "Up"},
      {"PrintScreen", "PrintScreen"},
      {"Pause", "Pause"},
      {"NumpadSubtract", "KeypadMinus"},
      {"NumpadDecimal", "KeypadPeriod"},
      {"NumpadEnter", "KeypadEnter"},
      {"Numpad7", "Keypad7"},
      // Keys the 101/102-key MF2 keyboard does not have, and no codes at all.
      {"MetaLeft", ""},
      {"ContextMenu", ""},
      {"AudioVolumeUp", ""},
      {"Unidentified", ""},
      {"keya", ""},
      {"", ""},
  };
  for (const Case& test_case : cases) {
    const std::optional<pcat::Key> key = KeyForCode(test_case.code);
    EXPECT_EQ(key ? std::string(pcat::KeyName(*key)) : std::string(), test_case.key)
        << test_case.code;
  }
}

}  // namespace
}  // namespace host
