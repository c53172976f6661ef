// The fault build's write points (see write_points.h). VESTRAK_FAULT says what
// to do; the calls are counted from 1 in the order they are made:
//
//   count          each call as it is made ("vestrak-faults: call 12: rename
//                  fs/zdata_01.big"), and at exit "vestrak-faults: <N> disk
//                  changes", on standard error
//   fail:K:EIO     the K-th call is not made and fails with EIO (or ENOSPC, the
//   fail:K:ENOSPC  disk full), through the caller's usual error path
//   crash:K        the process stops right after the K-th call, with exit code
//                  kCrashExitCode and nothing flushed that the call did not
//
// A fault that fires names its call on standard error first ("vestrak-faults:
// crash after call 12: rename fs/zdata_01.big"). Without the variable nothing
// happens but the counting.
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/write_points.h"

namespace vestrak::platform {

namespace {

// Tells a stop at a write point from every exit of the program itself.
constexpr int kCrashExitCode = 86;

enum class FaultMode { kNone, kCount, kFail, kCrash };

struct FaultPlan {
  FaultMode mode = FaultMode::kNone;
  uint64_t call = 0;
  int error = 0;
};

std::string_view DiskChangeName(DiskChange kind) {
  switch (kind) {
    case DiskChange::kCreate:
      return "create";
    case DiskChange::kWrite:
      return "write";
    case DiskChange::kFlush:
      return "flush";
    case DiskChange::kTruncate:
      return "truncate";
    case DiskChange::kRename:
      return "rename";
    case DiskChange::kRemove:
      return "remove";
    case DiskChange::kAttributes:
      return "attributes";
    case DiskChange::kMakeFolder:
      return "mkdir";
    case DiskChange::kRemoveFolder:
      return "rmdir";
  }
  return "change";
}

void Say(const std::string& text) {
  std::fputs(("vestrak-faults: " + text + "\n").c_str(), stderr);
  std::fflush(stderr);
}

[[noreturn]] void RefusePlan(const std::string& text) {
  Say("VESTRAK_FAULT=" + text + " is none of count, fail:K:EIO, fail:K:ENOSPC, crash:K");
  std::_Exit(2);
}

// The digits of text from at up to the next ':' or the end; 0 when none.
uint64_t CallNumber(const std::string& text, size_t at, size_t* end) {
  uint64_t number = 0;
  *end = at;
  while (*end < text.size() && text[*end] >= '0' && text[*end] <= '9') {
    number = number * 10 + static_cast<uint64_t>(text[*end] - '0');
    ++*end;
  }
  return *end == at ? 0 : number;
}

FaultPlan ReadPlan() {
  FaultPlan plan;
  const char* variable = std::getenv("VESTRAK_FAULT");
  if (variable == nullptr || *variable == '\0') return plan;
  const std::string text = variable;
  size_t end = 0;
  if (text == "count") {
    plan.mode = FaultMode::kCount;
  } else if (text.rfind("crash:", 0) == 0) {
    plan.mode = FaultMode::kCrash;
    plan.call = CallNumber(text, 6, &end);
    if (plan.call == 0 || end != text.size()) RefusePlan(text);
  } else if (text.rfind("fail:", 0) == 0) {
    plan.mode = FaultMode::kFail;
    plan.call = CallNumber(text, 5, &end);
    const std::string error = end < text.size() ? text.substr(end + 1) : "";
    if (plan.call == 0 || text[end] != ':') RefusePlan(text);
    if (error == "EIO") {
      plan.error = EIO;
    } else if (error == "ENOSPC") {
      plan.error = ENOSPC;
    } else {
      RefusePlan(text);
    }
  } else {
    RefusePlan(text);
  }
  return plan;
}

std::atomic<uint64_t> calls{0};

// Reports the count when the program ends through exit (a return from main).
struct CountAtExit {
  ~CountAtExit() { Say(std::to_string(calls.load()) + " disk changes"); }
};

const FaultPlan& Plan() {
  static const FaultPlan plan = ReadPlan();
  if (plan.mode == FaultMode::kCount) static CountAtExit report;
  return plan;
}

// Set on the thread that made the call after which the process stops.
thread_local bool stop_after_call = false;

std::string CallText(uint64_t call, DiskChange kind, std::string_view path) {
  return "call " + std::to_string(call) + ": " + std::string(DiskChangeName(kind)) + " " +
         std::string(path);
}

}  // namespace

int BeforeDiskChange(DiskChange kind, std::string_view path) {
  const FaultPlan& plan = Plan();
  const uint64_t call = ++calls;
  if (plan.mode == FaultMode::kCount) Say(CallText(call, kind, path));
  if (call != plan.call) return 0;
  if (plan.mode == FaultMode::kFail) {
    Say("fail " + CallText(call, kind, path) + " with " + (plan.error == EIO ? "EIO" : "ENOSPC"));
    return plan.error;
  }
  Say("crash after " + CallText(call, kind, path));
  stop_after_call = true;
  return 0;
}

void AfterDiskChange() {
  if (stop_after_call) std::_Exit(kCrashExitCode);
}

}  // namespace vestrak::platform
