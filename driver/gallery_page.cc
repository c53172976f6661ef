/*
 * Builds the gallery page as one string. It writes a head with the inline style, a sticky header
 * with the escaped title, a search box and two counters, then one figure element per tile in the
 * given order, and the filter script last. Every text that comes from a tile passes through
 * HtmlEscaped, which uses Utf8SequenceLength to keep valid UTF-8 and replace everything else. A
 * tile that is not shown gets the failed class and its error text in place of the thumbnail.
 */
#include "driver/gallery_page.h"

#include <cstdint>

#include "driver/json_string.h"
#include "image/base64.h"

namespace vestrak {

namespace {

// Tiles flow in rows; the hidden attribute must win over the tiles' display.
constexpr const char* kStyle = R"(
[hidden]{display:none!important}
body{margin:0;font:13px/1.35 system-ui,sans-serif;background:#eceff1;color:#202124}
header{position:sticky;top:0;z-index:1;display:flex;flex-wrap:wrap;gap:6px 16px;align-items:center;padding:10px 16px;background:#fff;border-bottom:1px solid #c8ccd0}
h1{margin:0;font-size:17px}
#search{flex:1 1 240px;max-width:420px;padding:5px 8px;font-size:15px}
#tiles{display:flex;flex-wrap:wrap;gap:10px;padding:14px 16px}
.tile{width:148px;margin:0;padding:6px;background:#fff;border:1px solid #d0d4d8;border-radius:4px;overflow-wrap:anywhere}
.thumb{display:flex;align-items:center;justify-content:center;height:96px;margin-bottom:4px;background:repeating-conic-gradient(#d8dadc 0 25%,#fff 0 50%) 0 0/12px 12px}
.thumb img{display:block}
.failed .thumb{background:#fde8e8;color:#a3191d;padding:4px;font-size:12px;text-align:center;overflow:auto}
.image{font-weight:600}
.where,.info{color:#5f6368}
)";

// Shows the tiles whose search text holds every word typed, in any letter case.
constexpr const char* kScript = R"(
(function () {
  var box = document.getElementById('search');
  var shown = document.getElementById('shown');
  var tiles = Array.prototype.slice.call(document.querySelectorAll('.tile'));
  function filter() {
    var words = box.value.toLowerCase().split(/\s+/).filter(Boolean);
    var count = 0;
    tiles.forEach(function (tile) {
      var text = tile.getAttribute('data-search').toLowerCase();
      var match = words.every(function (word) { return text.indexOf(word) >= 0; });
      tile.hidden = !match;
      if (match) count++;
    });
    shown.textContent = count + ' of ' + tiles.length + ' shown';
  }
  box.addEventListener('input', filter);
  filter();
})();
)";

// "256x128", with the letter x that one types when searching for it, or the
// multiplication sign U+00D7 that reads better on the tile.
std::string SizeText(const GalleryTile& tile, const char* times) {
  return std::to_string(tile.width) + times + std::to_string(tile.height);
}

void AppendTile(std::string& out, const GalleryTile& tile) {
  // The search text joins archive, entry, image, format and the size written with a plain x.
  // Typing "256x128" or "kit" therefore finds a tile, and the script lower-cases both the text and
  // the words.
  const std::string search = tile.archive + " " + tile.entry + " " + tile.image + " " +
                             tile.format + " " + SizeText(tile, "x");
  // Failed tiles get the extra class that the .failed .thumb style colours red.
  out += tile.shown() ? "<figure class=\"tile\"" : "<figure class=\"tile failed\"";
  out += " data-search=\"" + HtmlEscaped(search) + "\">";
  out += "<div class=\"thumb\">";
  if (tile.shown()) {
    // The img width and height are the thumbnail's, not the texture's, so the browser reserves the
    // tile's space before the lazy image loads. The PNG bytes are embedded as base64, so the page
    // needs no other file.
    out += "<img loading=\"lazy\" width=\"" + std::to_string(tile.thumbnail_width) +
           "\" height=\"" + std::to_string(tile.thumbnail_height) + "\" alt=\"" +
           HtmlEscaped(tile.image) + "\" src=\"data:image/png;base64,";
    out += Base64Encode(tile.thumbnail_png);
    out += "\">";
  } else {
    out += "cannot show: " + HtmlEscaped(tile.error);
  }
  out += "</div><figcaption><div class=\"image\">" + HtmlEscaped(tile.image) + "</div>";
  out += "<div class=\"entry\">" + HtmlEscaped(tile.entry) + "</div>";
  out += "<div class=\"where\">" + HtmlEscaped(tile.archive) + "</div>";
  out += "<div class=\"info\">";
  // The size is left out only when both width and height are 0. The format is written in either
  // case.
  if (tile.width > 0 || tile.height > 0) out += SizeText(tile, "\xC3\x97") + " ";
  out += HtmlEscaped(tile.format) + "</div></figcaption></figure>\n";
}

}  // namespace

std::string HtmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Walks text by whole UTF-8 sequences. A byte that starts no valid sequence, or a single control
  // byte, becomes U+FFFD, and the walk advances by only that byte so the following bytes are still
  // judged on their own.
  for (size_t at = 0; at < text.size();) {
    const size_t length = Utf8SequenceLength(text, at);
    const auto c = static_cast<uint8_t>(text[at]);
    if (length == 0 || (length == 1 && (c < 0x20 || c == 0x7F))) {
      out += "\xEF\xBF\xBD";  // U+FFFD REPLACEMENT CHARACTER
      ++at;
      continue;
    }
    // Only single-byte characters can be markup. A multibyte sequence switches on 0 and reaches
    // default, which copies all of its bytes. For example, "a<b" gives "a&lt;b".
    switch (length == 1 ? c : 0) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}

std::string GalleryPage(std::string_view title, const std::vector<GalleryTile>& tiles) {
  size_t failed = 0;
  // failed feeds only the static summary. The "shown" counter starts at the full tile count, and
  // the script rewrites it as soon as it runs.
  for (const GalleryTile& tile : tiles) failed += tile.shown() ? 0 : 1;
  const std::string heading = "Textures of " + HtmlEscaped(title);

  std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  out += "<title>" + heading + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
  out += "<header><h1>" + heading + "</h1>";
  out +=
      "<input id=\"search\" type=\"search\" placeholder=\"Search archive, entry, image, format\""
      " aria-label=\"Search\" autofocus>";
  out += "<span id=\"shown\">" + std::to_string(tiles.size()) + " of " +
         std::to_string(tiles.size()) + " shown</span>";
  out += "<span id=\"summary\">" + std::to_string(tiles.size()) +
         (tiles.size() == 1 ? " image" : " images");
  if (failed > 0) out += ", " + std::to_string(failed) + " cannot be shown";
  out += "</span></header>\n<main id=\"tiles\">\n";
  // An empty gallery still gets a complete page, with this note in place of tiles and both
  // counters at 0.
  if (tiles.empty()) out += "<p>No FSH texture was found.</p>\n";
  for (const GalleryTile& tile : tiles) AppendTile(out, tile);
  // The script follows main, so querySelectorAll finds every tile and filter() can run at once.
  out += "</main>\n<script>";
  out += kScript;
  out += "</script>\n</body>\n</html>\n";
  return out;
}

}  // namespace vestrak
