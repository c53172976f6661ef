// The texture gallery as one self-contained HTML page: every tile a thumbnail
// embedded as a data: URI with its archive, entry, image name, size and format,
// a search box that hides the tiles its words do not match, and the images that
// cannot be shown as tiles saying why. Inline CSS and JavaScript only: the page
// opens from disk in any browser and loads nothing from anywhere.
#ifndef VESTRAK_DRIVER_GALLERY_PAGE_H_
#define VESTRAK_DRIVER_GALLERY_PAGE_H_

#include <string>
#include <string_view>
#include <vector>

#include "engine/textures/texture_gallery.h"

namespace vestrak {

// text as HTML text or attribute value: & < > " ' as character references,
// valid UTF-8 as it is, control bytes and bytes that are not part of a UTF-8
// sequence as U+FFFD. Names from archives are untrusted: nothing in them can
// become markup.
std::string HtmlEscaped(std::string_view text);

// The page; title names what it shows ("fs", "zdata_03.big"). The tiles keep
// their order.
std::string GalleryPage(std::string_view title, const std::vector<GalleryTile>& tiles);

}  // namespace vestrak

#endif  // VESTRAK_DRIVER_GALLERY_PAGE_H_
