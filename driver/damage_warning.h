// The warning a rebuild of fifa.fat gives for an archive whose entries lie
// outside its file or overlap: the rebuild still records the directory as it
// stands (the games rely on what it writes), but no longer without a word.
#ifndef VESTRAK_DRIVER_DAMAGE_WARNING_H_
#define VESTRAK_DRIVER_DAMAGE_WARNING_H_

#include "driver/run_context.h"
#include "engine/run/file_system_engine.h"

namespace vestrak {

// One kWarning per open archive of the engine's file system with such damage,
// naming the archive and the first damaged entry in the order of the data.
void WarnAboutDamagedArchives(RunContext& context, const FileSystemEngine& engine);

}  // namespace vestrak

#endif  // VESTRAK_DRIVER_DAMAGE_WARNING_H_
