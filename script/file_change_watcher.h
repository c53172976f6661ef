// Told by the script runner before an immediate command changes files, so that
// whoever watches (the restore package of --backup) can save what the command is
// about to overwrite or remove. A watcher may raise vestrak::Error to stop the
// run before the command acts; the runner does not catch it.
#ifndef VESTRAK_SCRIPT_FILE_CHANGE_WATCHER_H_
#define VESTRAK_SCRIPT_FILE_CHANGE_WATCHER_H_

#include <string>

namespace vestrak {

class FileChangeWatcher {
 public:
  virtual ~FileChangeWatcher() = default;
  // Before copy: the full paths CopyTree is given.
  virtual void BeforeCopy(const std::string& source, const std::string& destination) = 0;
  // Before rmdir: the full path DeleteTree is given.
  virtual void BeforeDelete(const std::string& path) = 0;
};

}  // namespace vestrak

#endif  // VESTRAK_SCRIPT_FILE_CHANGE_WATCHER_H_
