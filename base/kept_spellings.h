// Texts the program has always written with these spellings. Stored logs, the
// tools that read them and the users who search for them rely on every byte, so
// they are written here once, each named by what it means, and nobody mends
// them by accident. Code reports them through these names, never a copy.
#ifndef VESTRAK_BASE_KEPT_SPELLINGS_H_
#define VESTRAK_BASE_KEPT_SPELLINGS_H_

namespace vestrak::kept {

// The parser's first heading of every run.
inline constexpr char kInitializingParser[] = "Initalizing parser";
// The heading of the log's closing block; the trailing blank belongs to it.
inline constexpr char kStatisticsHeading[] = "Statisics ";
// A script's copy line that worked.
inline constexpr char kCopyingSucceeded[] = "Copying successed";
// The step that expands the masks of extract and delete tasks.
inline constexpr char kEvaluatingMasks[] =
    "Evaluting filenames with placeholders for extract and delete";
// The heading of the step that loads the files of the tasks.
inline constexpr char kPreparingFiles[] = "Prepairing files";
// The heading of listing and unpacking a file system.
inline constexpr char kDecompilingFs[] = "Decompiling FS";
// A line of the usage text's notes.
inline constexpr char kFileNamesNote[] = " File names' can contain placeholders (*, ?)";

}  // namespace vestrak::kept

#endif  // VESTRAK_BASE_KEPT_SPELLINGS_H_
