/*
 * Evaluates one script expression by its leading word, tested without regard to letter case in the
 * order registry, string, integer, exists; any other text yields itself, trimmed. Only the
 * registry and integer forms send reports, through the reporter the caller passes in.
 */
#include "script/expression.h"

#include <array>
#include <optional>

#include "base/events.h"
#include "platform/ascii_case.h"
#include "platform/file_system.h"
#include "platform/registry.h"
#include "script/text_helpers.h"

namespace vestrak {

namespace {

constexpr char kLocalMachine[] = "HKEY_LOCAL_MACHINE";
constexpr char kCurrentUser[] = "HKEY_CURRENT_USER";

ExpressionValue EvaluateRegistry(std::string_view expression, const ExpressionReporter& report) {
  const std::array<std::string, 5> fields = SplitFields(BraceArgument(expression), ':');
  // The root is compared in upper case, so a lower-case root works too; any other root leaves
  // value empty, which reads as an empty result and a warning.
  const std::string root = platform::UpperCaseAscii(fields[0]);
  const std::string& key = fields[1];
  const std::string& value_name = fields[2];

  std::optional<std::string> value;
  if (root == kLocalMachine) {
    value = platform::ReadRegistryString(platform::RegistryRoot::kLocalMachine, key, value_name);
  } else if (root == kCurrentUser) {
    value = platform::ReadRegistryString(platform::RegistryRoot::kCurrentUser, key, value_name);
  }
  // A missing key or value and a value holding an empty string both give "" here and both take the
  // warning branch below.
  std::string result = value.value_or("");
  const std::string where = root + "\\" + key + "\\" + value_name;
  if (!result.empty()) {
    report(MessageKind::kNote, where + ": '" + result + "'");
  } else {
    report(MessageKind::kWarning, where + " is empty");
  }
  return ExpressionValue(std::move(result));
}

ExpressionValue EvaluateInteger(std::string_view expression, const ExpressionReporter& report) {
  const std::string argument = BraceArgument(expression);
  if (std::optional<int32_t> number = ParseInt32(argument)) return ExpressionValue(*number);
  report(MessageKind::kWarning, argument + " is not a valid integer");
  // A bad integer still yields an integer, 0, so this form never yields text.
  return ExpressionValue(int32_t{0});
}

}  // namespace

std::string ExpressionValue::Text() const {
  if (const int32_t* number = std::get_if<int32_t>(&value_)) return std::to_string(*number);
  return std::get<std::string>(value_);
}

ExpressionValue EvaluateExpression(const std::string& expression,
                                   const ExpressionReporter& report) {
  const std::string_view trimmed = TrimView(expression);
  // The words are tested only as prefixes, so a text starting with "strings" is taken as a string
  // expression.
  if (StartsWithNoCase(trimmed, "registry")) return EvaluateRegistry(trimmed, report);
  if (StartsWithNoCase(trimmed, "string")) return ExpressionValue(BraceArgument(trimmed));
  if (StartsWithNoCase(trimmed, "integer")) return EvaluateInteger(trimmed, report);
  if (StartsWithNoCase(trimmed, "exists")) {
    const std::string name = BraceArgument(trimmed);
    // An empty argument is false without asking the file system.
    const bool exists = !name.empty() && platform::PathExists(name);
    return ExpressionValue(std::string(exists ? "true" : "false"));
  }
  // Text with none of the four words is a plain text expression, never reported.
  return ExpressionValue(std::string(trimmed));
}

}  // namespace vestrak
