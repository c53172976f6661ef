/*
 * Runs --list. It picks the form from the optional third argument, reads the rows of a file system
 * or a lone BIG archive into a Listing, and hands them to the table, JSON or CSV writer. The table
 * goes line by line through the run log. JSON and CSV go to standard output as one document,
 * followed by a note with the entry count. ListsForTools lets the driver recognise the tool forms
 * from the raw arguments ahead of the run.
 */
#include "driver/list_operation.h"

#include "driver/listing_csv.h"
#include "driver/listing_json.h"
#include "driver/listing_table.h"
#include "driver/operations.h"
#include "driver/run_options.h"
#include "driver/run_target.h"
#include "engine/listing/listing_rows.h"
#include "engine/run/file_system_engine.h"
#include "platform/file_system.h"
#include "platform/system.h"

namespace vestrak {

namespace {

constexpr const char* kJsonWord = "--json";
constexpr const char* kCsvWord = "--csv";

enum class ListForm { kTable, kJson, kCsv };

// archive_count counts the open archive slots, skipping null ones, or is 1 for a lone archive. It
// is passed with file_system to ListingTable.
struct Listing {
  std::vector<ListingRow> rows;
  size_t archive_count = 0;
  bool file_system = false;
};

// The rows of target, or nothing after a fatal report.
std::optional<Listing> ReadListing(RunContext& context, const std::string& target) {
  Listing listing;
  const TargetKind kind = ResolveTarget(target);
  if (kind == TargetKind::kFileSystem) {
    EngineOptions options;
    options.access = BigAccess::kRead;
    FileSystemEngine engine(target, &context.sink, options);
    engine.MountFS();  // repairs what a stopped run left before anything is read
    if (!FileSystemReadableOrReport(context, engine)) return std::nullopt;
    // FileSystemRows takes the engine's archives and this fifa.fat together to fill each row's fat
    // record.
    FatIndex fat(target + "fifa.fat", nullptr);
    fat.Load();
    listing.rows = FileSystemRows(engine.fs_archives(), fat);
    for (const auto& archive : engine.fs_archives()) listing.archive_count += archive ? 1 : 0;
    listing.file_system = true;
    return listing;
  }
  if (kind == TargetKind::kBigArchive) {
    BigArchive big(target, nullptr);
    if (!OpenArchiveOrReport(context, big, BigAccess::kRead)) return std::nullopt;
    // Each row's archive name is the file-name part of target, for example "zdata_03.big" for a
    // full path.
    AppendArchiveRows(big, std::nullopt, platform::FileNamePart(target), listing.rows);
    listing.archive_count = 1;
    return listing;
  }
  context.Report(MessageKind::kFatal, "Nothing found at " + target +
                                          ": give a folder that holds fifa.fat or a BIG archive");
  return std::nullopt;
}

}  // namespace

// Checks only position 3 for the two exact words, and args.size() > 3 guarantees it exists. Any
// other word there is refused later by RunList.
bool ListsForTools(const std::vector<std::string>& args) {
  return IsOptionWord(args, 1) && args[1] == "--list" && args.size() > 3 &&
         (args[3] == kJsonWord || args[3] == kCsvWord);
}

Outcome RunList(RunContext& context) {
  // An empty word selects the table. Any other word than the two keys is refused before anything
  // is read.
  const std::string& word = context.Arg(3);
  ListForm form = ListForm::kTable;
  if (word == kJsonWord) {
    form = ListForm::kJson;
  } else if (word == kCsvWord) {
    form = ListForm::kCsv;
  } else if (!word.empty()) {
    context.Report(MessageKind::kFatal,
                   "--list does not know the form " + word + ": give --json, --csv or nothing");
    return Outcome::kStopped;
  }
  const std::string target = context.Normalized(2, false);
  std::optional<Listing> listing = ReadListing(context, target);
  if (!listing) return Outcome::kStopped;

  if (form == ListForm::kTable) {
    for (const std::string& line :
         ListingTable(listing->rows, listing->file_system, listing->archive_count)) {
      context.log.LogLine(line);
    }
    return Outcome::kCompleted;
  }
  // Only the document goes to standard output. The count goes through Report, whose console lines
  // the driver has sent elsewhere for the tool forms.
  platform::WriteStdout(form == ListForm::kJson ? ListingJson(listing->rows)
                                                : ListingCsv(listing->rows));
  context.Report(MessageKind::kNote, std::to_string(listing->rows.size()) +
                                         " entries written to standard output as " +
                                         (form == ListForm::kJson ? "JSON" : "CSV"));
  return Outcome::kCompleted;
}

}  // namespace vestrak
