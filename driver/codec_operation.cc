// -compress and -decompress: every file that matches a name or mask, in place.
#include "codecs/refpack.h"
#include "driver/operations.h"
#include "platform/file_system.h"

namespace vestrak {

Outcome RunCodecOperation(RunContext& context) {
  bool compress = context.Arg(1) == "-compress";
  std::string mask = context.Normalized(2, false);
  std::string directory = platform::DirectoryPart(mask);
  if (mask.empty()) return Outcome::kCompleted;
  for (const std::string& name : platform::FindFiles(mask)) {
    if (compress) {
      context.Report(MessageKind::kNote, "Compressing " + name);
      CompressFile(directory + name);
    } else {
      context.Report(MessageKind::kNote, "Decompressing " + name);
      DecompressFile(directory + name);
    }
  }
  return Outcome::kCompleted;
}

}  // namespace vestrak
