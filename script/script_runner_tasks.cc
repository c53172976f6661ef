// The task lines: "-r", "-a", "-ar" (one task per file found on disk), "-e" and
// "-del". Each cuts its fields and hands them to the plan builder, which appends
// the tasks; the engine checks the names against the archives later.
#include <array>

#include "platform/file_system.h"
#include "script/script_runner.h"
#include "script/text_helpers.h"

namespace vestrak {

void ScriptRunner::RunFileTask(TaskOp op, const std::string& argument) {
  const std::array<std::string, 5> fields = SplitFields(argument, ',');
  FileTaskRequest request;
  request.op = op;
  request.name = fields[0];
  // "name|c" asks for compression; any other text after the "|" (an upper-case
  // C included) stays part of the name.
  const size_t bar = request.name.find('|');
  if (bar != std::string::npos && bar + 1 < request.name.size() && request.name[bar + 1] == 'c') {
    request.compress = true;
    request.name.resize(bar);
  }
  request.pattern = platform::NormalizePath(fields[1], false);
  request.big_id = fields[2];
  request.big_number = big_number_;
  builder_.AddFileTasks(request);
}

void ScriptRunner::RunExtractTask(const std::string& argument) {
  const std::array<std::string, 5> fields = SplitFields(argument, ',');
  builder_.AddExtractTask(fields[0], platform::NormalizePath(fields[1], false), fields[2],
                          big_number_);
}

void ScriptRunner::RunDeleteTask(const std::string& argument) {
  const std::array<std::string, 5> fields = SplitFields(argument, ',');
  builder_.AddDeleteTask(fields[0], fields[1], big_number_);
}

}  // namespace vestrak
