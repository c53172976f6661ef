// The expressions of the script language: a plain text, or one of the words
// registry, string, integer, exists (any letter case) followed by an argument in
// braces. Used by set, the if test, write and the parser's predefined variables.
//
//   registry{HKEY_LOCAL_MACHINE:SOFTWARE\EA SPORTS\FIFA 06:Install Dir}
//   string{text}    integer{-12}    exists{C:\some\path}
#ifndef VESTRAK_SCRIPT_EXPRESSION_H_
#define VESTRAK_SCRIPT_EXPRESSION_H_

#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "base/events.h"

namespace vestrak {

// What an expression yields: a text or a signed 32-bit integer.
class ExpressionValue {
 public:
  ExpressionValue() = default;
  explicit ExpressionValue(std::string text) : value_(std::move(text)) {}
  explicit ExpressionValue(int32_t number) : value_(number) {}

  bool is_integer() const { return std::holds_alternative<int32_t>(value_); }
  // The text, or the integer's decimal digits with a leading "-" when negative.
  std::string Text() const;

  bool operator==(const ExpressionValue&) const = default;

 private:
  std::variant<std::string, int32_t> value_;
};

// Receives the evaluation's reports: a message kind of base/events.h and a text.
using ExpressionReporter = std::function<void(MessageKind kind, const std::string& text)>;

// Evaluates one expression. A registry read reports kNote "ROOT\key\name: 'value'"
// or kWarning "ROOT\key\name is empty"; a bad integer reports kWarning
// "<arg> is not a valid integer" and yields 0. exists{} tests the name as given
// (relative to the current directory), file or directory. A registry value of
// another type than string raises the platform's vestrak::Error.
ExpressionValue EvaluateExpression(const std::string& expression, const ExpressionReporter& report);

}  // namespace vestrak

#endif  // VESTRAK_SCRIPT_EXPRESSION_H_
