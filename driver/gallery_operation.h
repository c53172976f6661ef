// --gallery <FS dir | bigfile> <out.html>: every texture image of a file system
// or a BIG archive as a thumbnail on one self-contained HTML page.
#ifndef VESTRAK_DRIVER_GALLERY_OPERATION_H_
#define VESTRAK_DRIVER_GALLERY_OPERATION_H_

#include "driver/run_context.h"

namespace vestrak {

// Completes when the page was written (or, in a dry run, would be), images that
// cannot be shown included (a warning each); stops with a fatal error when the
// input cannot be read or the page cannot be written, or would replace an input.
Outcome RunGallery(RunContext& context);

}  // namespace vestrak

#endif  // VESTRAK_DRIVER_GALLERY_OPERATION_H_
